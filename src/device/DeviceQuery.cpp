#include "device/DeviceQuery.h"

#include "SKDeviceManager.h"
#include "common/ComOwners.h"

namespace {

constexpr VARTYPE DEVICE_NAMES_TYPE = VT_ARRAY | VT_BSTR;  // 0x2008, nothing else is accepted

}  // namespace

ULONG NameCount(const SAFEARRAY& names)
{
    // The descriptor keeps its dimensions last to first.
    return names.rgsabound[names.cDims - 1].cElements;
}

LONGLONG FirstNameCell(const SAFEARRAY& names)
{
    if (names.cDims == 0 || names.pvData == nullptr || (names.fFeatures & FADF_BSTR) == 0 ||
        names.cbElements != sizeof(BSTR))
        return -1;
    const SAFEARRAYBOUND& first = names.rgsabound[names.cDims - 1];
    const LONGLONG cell = -LONGLONG(first.lLbound);
    if (cell < 0 || cell >= LONGLONG(first.cElements))
        return -1;
    for (USHORT d = 0; d + 1 < names.cDims; ++d)
        if (names.rgsabound[d].cElements == 0)
            return -1;
    return cell;
}

sk::Result QueryDeviceActive(const DeviceRequest& device, bool& active)
{
    using sk::Cause;
    using sk::Result;
    // Declared in the order of their making: leaving the scope releases the array copy (unlock,
    // then destroy), clears the names, then releases the state, the device and the manager.
    sk::ComPtr<IDeviceManager> manager;
    sk::ComPtr<IUnknown> deviceObject;
    sk::ComPtr<IDeviceState> state;
    // The name the manager is asked for, kept until the end so that a failure names the device
    // exactly as it was asked for (an ANSI name as the thread's code page made it).
    sk::UniqueBstr name;
    auto named = [&name](Result failure) {
        return name ? failure.Subject(std::wstring_view(name.get(), ::SysStringLen(name.get()))) : failure;
    };

    HRESULT hr = ::CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                    manager.put_void());
    if (FAILED(hr) || !manager)
        return Result(Cause::DEVICE_MANAGER_CREATE, DWORD(FAILED(hr) ? hr : E_POINTER));

    sk::UniqueVariant names;
    hr = manager->GetDeviceNames(names.get());
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("GetDeviceNames");
    if (names.get()->vt != DEVICE_NAMES_TYPE)
        return Result(Cause::DEVICE_NAMES).TypeFound(names.get()->vt, DEVICE_NAMES_TYPE);

    // Only a locked copy is read, so the manager's own array stays as it handed it out.
    sk::UniqueSafeArray nameArray;
    hr = ::SafeArrayCopy(names.get()->parray, nameArray.put());
    if (FAILED(hr) || !nameArray)
        return Result(Cause::DEVICE_NAMES, DWORD(FAILED(hr) ? hr : E_POINTER)).What("SafeArrayCopy");
    sk::SafeArrayLockGuard lock(nameArray);
    if (!lock)
        return Result(Cause::DEVICE_NAMES, DWORD(lock.status())).What("SafeArrayLock");

    LONG lower = 0;
    LONG upper = 0;
    hr = ::SafeArrayGetLBound(nameArray.get(), 1, &lower);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("SafeArrayGetLBound");
    hr = ::SafeArrayGetUBound(nameArray.get(), 1, &upper);
    if (FAILED(hr))
        return Result(Cause::DEVICE_NAMES, DWORD(hr)).What("SafeArrayGetUBound");
    const ULONG count = NameCount(*nameArray.get());
    if (count == 0)
        return Result(Cause::DEVICE_LIST_EMPTY).NameList(0, lower);

    if (!device.empty()) {
        if (device.isWide) {
            name.reset(::SysAllocStringLen(device.wide.data(), UINT(device.wide.size())));
            if (!name)
                return Result(Cause::OUT_OF_MEMORY).What("SysAllocStringLen");
        } else {
            // The thread's code page, as the device manager's own conversions of ANSI text use it.
            const UINT codePage = CP_THREAD_ACP;
            const int byteCount = int(device.ansi.size());
            const int charCount = ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, nullptr, 0);
            name.reset(::SysAllocStringLen(nullptr, UINT(charCount)));
            if (!name)
                return Result(Cause::OUT_OF_MEMORY).What("SysAllocStringLen");
            ::MultiByteToWideChar(codePage, 0, device.ansi.data(), byteCount, name.get(), charCount);
        }
        hr = manager->GetDevice(name.get(), 0, deviceObject.put());
    } else {
        // Only a name that is really there is read: the type the VARIANT claims does not make the
        // array's elements BSTRs, nor does dimension 1 alone make a cell exist.
        const LONGLONG cell = FirstNameCell(*nameArray.get());
        if (cell < 0)
            return Result(Cause::DEVICE_LIST_EMPTY).NameList(count, lower);
        // Element 0 of dimension 1, handed over as it stands in the copy.
        BSTR first = static_cast<BSTR*>(nameArray.get()->pvData)[cell];
        hr = manager->GetDevice(first, 0, deviceObject.put());
    }
    if (FAILED(hr) || !deviceObject) {
        return named(Result(Cause::DEVICE_NOT_FOUND, DWORD(FAILED(hr) ? hr : E_POINTER)));
    }

    hr = deviceObject->QueryInterface(IID_IDeviceState, state.put_void());
    if (FAILED(hr) || !state) {
        return named(Result(Cause::DEVICE_STATE, DWORD(FAILED(hr) ? hr : E_POINTER)).What("QueryInterface for IDeviceState"));
    }
    // A manager that reports success without writing the value leaves the device not active.
    VARIANT_BOOL value = VARIANT_FALSE;
    hr = state->get_Active(&value);
    if (FAILED(hr)) {
        return named(Result(Cause::DEVICE_STATE, DWORD(hr)).What("get_Active"));
    }

    active = value == VARIANT_TRUE;
    return Result();
}
