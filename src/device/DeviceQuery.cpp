#include "device/DeviceQuery.h"

#include "SKDeviceManager.h"
#include "internal/SKComOwners.h"

#include <climits>

namespace {

// The locale's code page is decimal text; anything that is not a number in range counts as
// unreadable (0).
UINT ParseCodePage(const char* text)
{
    if (text == nullptr)
        return 0;
    unsigned long long value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + unsigned(*p - '0');
        if (value > UINT_MAX)
            return 0;
    }
    return *p == '\0' ? UINT(value) : 0;
}

constexpr VARTYPE DEVICE_NAMES_TYPE = VT_ARRAY | VT_BSTR;  // 0x2008, nothing else is accepted

}  // namespace

UINT ChooseConversionCodePage(const OSVERSIONINFOA* version, const char* localeCodePage, UINT systemCodePage)
{
    if (version != nullptr && version->dwPlatformId == VER_PLATFORM_WIN32_NT && version->dwMajorVersion >= 5)
        return CP_THREAD_ACP;
    UINT localeValue = ParseCodePage(localeCodePage);
    return localeValue != 0 ? localeValue : systemCodePage;
}

ULONG NameCount(const SAFEARRAY& names)
{
    // The descriptor keeps its dimensions last to first.
    return names.rgsabound[names.cDims - 1].cElements;
}

bool HoldsNameCells(const SAFEARRAY& names)
{
    if (names.cDims == 0 || names.pvData == nullptr || (names.fFeatures & FADF_BSTR) == 0 ||
        names.cbElements != sizeof(BSTR))
        return false;
    for (USHORT d = 0; d + 1 < names.cDims; ++d)
        if (names.rgsabound[d].cElements == 0)
            return false;
    return true;
}

LONGLONG FirstNameCell(const SAFEARRAY& names)
{
    if (!HoldsNameCells(names))
        return -1;
    const SAFEARRAYBOUND& first = names.rgsabound[names.cDims - 1];
    const LONGLONG cell = -LONGLONG(first.lLbound);
    if (cell < 0 || cell >= LONGLONG(first.cElements))
        return -1;
    return cell;
}

UINT ConversionCodePage()
{
    // A plain cache, not a guarded local static: the runtime's guard for a thread-safe static
    // allocates on first use, and when that allocation fails it crashes the host instead of
    // failing the query. The host calls one export at a time, so no lock is needed.
    static UINT s_uCodePage = 0;  // constant-initialised: no guard
    if (s_uCodePage == 0) {
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof(version);
        const bool versionRead = ::GetVersionExA(&version) != FALSE;
        char localeText[16] = {};
        const bool localeRead =
            ::GetLocaleInfoA(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, localeText, sizeof(localeText)) > 0;
        s_uCodePage = ChooseConversionCodePage(versionRead ? &version : nullptr, localeRead ? localeText : nullptr,
                                               ::GetACP());
    }
    return s_uCodePage;
}

sk::Result CreateDeviceManager(sk::ComPtr<IDeviceManager>& manager)
{
    const HRESULT hr = ::CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                          manager.put_void());
    if (FAILED(hr) || !manager)
        return sk::Result(sk::Cause::DEVICE_MANAGER_CREATE, DWORD(FAILED(hr) ? hr : E_POINTER));
    return sk::Result();
}

sk::Result FetchDeviceNames(IDeviceManager& manager, DeviceNameList& list)
{
    using sk::Cause;
    using sk::Result;
    const HRESULT hr = manager.GetDeviceNames(list.names.get());
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("GetDeviceNames");
    if (list.names.get()->vt != DEVICE_NAMES_TYPE)
        return Result(Cause::DEVICE_NAMES).Number(list.names.get()->vt).Expected(DEVICE_NAMES_TYPE, 0);
    return Result();
}

sk::Result LockDeviceNames(DeviceNameList& list)
{
    using sk::Cause;
    using sk::Result;
    HRESULT hr = ::SafeArrayCopy(list.names.get()->parray, list.copy.put());
    if (FAILED(hr) || !list.copy)
        return Result(Cause::DEVICE_NAMES, DWORD(FAILED(hr) ? hr : E_POINTER)).What("SafeArrayCopy");
    const sk::SafeArrayLockGuard& lock = list.lock.emplace(list.copy);
    if (!lock)
        return Result(Cause::DEVICE_NAMES, DWORD(lock.status())).What("SafeArrayLock");

    LONG upper = 0;
    hr = ::SafeArrayGetLBound(list.copy.get(), 1, &list.lower);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("SafeArrayGetLBound");
    hr = ::SafeArrayGetUBound(list.copy.get(), 1, &upper);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("SafeArrayGetUBound");
    list.count = NameCount(*list.copy.get());
    return Result();
}

sk::Result GetNamedDevice(IDeviceManager& manager, const DeviceRequest& device, sk::ComPtr<IUnknown>& deviceObject)
{
    using sk::Cause;
    using sk::Result;
    sk::UniqueBstr name;
    if (device.isWide) {
        name.reset(::SysAllocStringLen(device.wide.data(), UINT(device.wide.size())));
        if (!name)
            return Result(Cause::OUT_OF_MEMORY).What("SysAllocStringLen");
    } else {
        const UINT codePage = ConversionCodePage();
        const int byteCount = int(device.ansi.size());
        const int charCount = ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, nullptr, 0);
        name.reset(::SysAllocStringLen(nullptr, UINT(charCount)));
        if (!name)
            return Result(Cause::OUT_OF_MEMORY).What("SysAllocStringLen");
        ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, name.get(), charCount);
    }
    const HRESULT hr = manager.GetDevice(name.get(), 0, deviceObject.put());
    name.reset();  // freed as soon as the call is back, whatever it gave
    if (FAILED(hr) || !deviceObject) {
        Result failure(Cause::DEVICE_NOT_FOUND, DWORD(FAILED(hr) ? hr : E_POINTER));
        return device.Named(failure);
    }
    return Result();
}

sk::Result GetIndexZeroDevice(IDeviceManager& manager, const DeviceNameList& list, sk::ComPtr<IUnknown>& deviceObject)
{
    using sk::Cause;
    using sk::Result;
    // Only a name that is really there is read: the type the VARIANT claims does not make the
    // array's elements BSTRs, nor does dimension 1 alone make a cell exist.
    const LONGLONG cell = FirstNameCell(*list.copy.get());
    if (cell < 0)
        return Result(Cause::DEVICE_LIST_EMPTY).Number(list.count).Expected(0, DWORD(list.lower));
    // Element 0 of dimension 1, handed over as it stands in the copy.
    BSTR first = static_cast<BSTR*>(list.copy.get()->pvData)[cell];
    const HRESULT hr = manager.GetDevice(first, 0, deviceObject.put());
    if (FAILED(hr) || !deviceObject)
        return Result(Cause::DEVICE_NOT_FOUND, DWORD(FAILED(hr) ? hr : E_POINTER));
    return Result();
}

sk::Result ReadDeviceState(IUnknown& deviceObject, sk::ComPtr<IDeviceState>& state, VARIANT_BOOL& value)
{
    using sk::Cause;
    using sk::Result;
    HRESULT hr = deviceObject.QueryInterface(IID_IDeviceState, state.put_void());
    if (FAILED(hr) || !state)
        return Result(Cause::DEVICE_STATE, DWORD(FAILED(hr) ? hr : E_POINTER)).What("QueryInterface for IDeviceState");
    hr = state->get_Active(&value);
    if (FAILED(hr))
        return Result(Cause::DEVICE_STATE, DWORD(hr)).What("get_Active");
    return Result();
}

sk::Result QueryDeviceActive(const DeviceRequest& device, bool& active)
{
    // Declared in the order of their making: leaving the scope releases the array copy (unlock,
    // then destroy), clears the names, then releases the state, the device and the manager.
    sk::ComPtr<IDeviceManager> manager;
    sk::ComPtr<IUnknown> deviceObject;
    sk::ComPtr<IDeviceState> state;
    DeviceNameList list;

    sk::Result step = CreateDeviceManager(manager);
    if (!step)
        return step;
    if (!(step = FetchDeviceNames(*manager.get(), list)) || !(step = LockDeviceNames(list)))
        return step;
    if (list.count == 0)
        return sk::Result(sk::Cause::DEVICE_LIST_EMPTY).Number(0).Expected(0, DWORD(list.lower));

    step = device.empty() ? GetIndexZeroDevice(*manager.get(), list, deviceObject)
                          : GetNamedDevice(*manager.get(), device, deviceObject);
    if (!step)
        return step;

    // A manager that reports success without writing the value leaves the device not active.
    VARIANT_BOOL value = VARIANT_FALSE;
    step = ReadDeviceState(*deviceObject.get(), state, value);
    if (!step)
        return device.Named(step);

    active = value == VARIANT_TRUE;
    return sk::Result();
}
