#include "device/DeviceQuery.h"

#include "SKDeviceManager.h"
#include "internal/SKComOwners.h"
#include "internal/SKDeviceQuery.h"

namespace {

constexpr VARTYPE DEVICE_NAMES_TYPE = VT_ARRAY | VT_BSTR;  // 0x2008, nothing else is accepted

// The failure, naming the device by the name the manager was asked for (none: as it stands).
sk::Result NamedAsAsked(sk::Result failure, const sk::UniqueBstr& name)
{
    return name ? failure.Subject(std::wstring_view(name.get(), ::SysStringLen(name.get()))) : failure;
}

}  // namespace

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
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).FailedCall("GetDeviceNames");
    if (list.names.get()->vt != DEVICE_NAMES_TYPE)
        return Result(Cause::DEVICE_NAMES).TypeFound(list.names.get()->vt, DEVICE_NAMES_TYPE);
    return Result();
}

sk::Result LockDeviceNames(DeviceNameList& list)
{
    using sk::Cause;
    using sk::Result;
    HRESULT hr = ::SafeArrayCopy(list.names.get()->parray, list.copy.put());
    if (FAILED(hr) || !list.copy)
        return Result(Cause::DEVICE_NAMES, DWORD(FAILED(hr) ? hr : E_POINTER)).FailedCall("SafeArrayCopy");
    const sk::SafeArrayLockGuard& lock = list.lock.emplace(list.copy);
    if (!lock)
        return Result(Cause::DEVICE_NAMES, DWORD(lock.status())).FailedCall("SafeArrayLock");

    LONG upper = 0;
    hr = ::SafeArrayGetLBound(list.copy.get(), 1, &list.lower);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).FailedCall("SafeArrayGetLBound");
    hr = ::SafeArrayGetUBound(list.copy.get(), 1, &upper);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).FailedCall("SafeArrayGetUBound");
    list.count = NameCount(*list.copy.get());
    return Result();
}

sk::Result GetNamedDevice(IDeviceManager& manager, const DeviceRequest& device, sk::UniqueBstr& name,
                          sk::ComPtr<IUnknown>& deviceObject)
{
    using sk::Cause;
    using sk::Result;
    if (device.isWide) {
        name.reset(::SysAllocStringLen(device.wide.data(), UINT(device.wide.size())));
        if (!name)
            return Result(Cause::OUT_OF_MEMORY).FailedCall("SysAllocStringLen");
    } else {
        // The thread's code page, as the device manager's own conversions of ANSI text use it.
        const UINT codePage = CP_THREAD_ACP;
        const int byteCount = int(device.ansi.size());
        const int charCount = ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, nullptr, 0);
        name.reset(::SysAllocStringLen(nullptr, UINT(charCount)));
        if (!name)
            return Result(Cause::OUT_OF_MEMORY).FailedCall("SysAllocStringLen");
        ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, name.get(), charCount);
    }
    const HRESULT hr = manager.GetDevice(name.get(), 0, deviceObject.put());
    if (FAILED(hr) || !deviceObject)
        return NamedAsAsked(Result(Cause::DEVICE_NOT_FOUND, DWORD(FAILED(hr) ? hr : E_POINTER)), name);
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
        return Result(Cause::DEVICE_LIST_EMPTY).NameList(list.count, list.lower);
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
    // A manager that reports success without writing the value leaves the device not active.
    value = VARIANT_FALSE;
    HRESULT hr = deviceObject.QueryInterface(IID_IDeviceState, state.put_void());
    if (FAILED(hr) || !state)
        return Result(Cause::DEVICE_STATE, DWORD(FAILED(hr) ? hr : E_POINTER)).FailedCall("QueryInterface for IDeviceState");
    hr = state->get_Active(&value);
    if (FAILED(hr))
        return Result(Cause::DEVICE_STATE, DWORD(hr)).FailedCall("get_Active");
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
    // The name the manager is asked for, kept until the end so that a failure names the device
    // exactly as it was asked for (an ANSI name as the thread's code page made it).
    sk::UniqueBstr name;

    sk::Result step = CreateDeviceManager(manager);
    if (!step)
        return step;
    if (!(step = FetchDeviceNames(*manager.get(), list)) || !(step = LockDeviceNames(list)))
        return step;
    if (list.count == 0)
        return sk::Result(sk::Cause::DEVICE_LIST_EMPTY).NameList(0, list.lower);

    step = device.empty() ? GetIndexZeroDevice(*manager.get(), list, deviceObject)
                          : GetNamedDevice(*manager.get(), device, name, deviceObject);
    if (!step)
        return step;

    VARIANT_BOOL value = VARIANT_FALSE;
    step = ReadDeviceState(*deviceObject.get(), state, value);
    if (!step)
        return NamedAsAsked(step, name);

    active = skdevice::ReadsAsActive(value);
    return sk::Result();
}
