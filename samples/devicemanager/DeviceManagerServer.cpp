// The sample device manager: a class factory, the manager object and one device object per
// GetDevice call, each counting its references into the module's totals.
#include "DeviceManagerControl.h"
#include "SKDeviceManager.h"
#include "SampleDeviceManagerFaults.h"
#include "internal/SKComOwners.h"

#include <olectl.h>

#include <cstdio>
#include <cwchar>
#include <new>
#include <string>

namespace {

using sample::DeviceManagerFault;

// Set at DLL_PROCESS_ATTACH and passed to GetModuleFileNameW by DllRegisterServer; a null handle
// there would give the path of the host program instead of this DLL's.
HINSTANCE g_module = nullptr;
// The live totals stand apart from g_stats, so DeviceManagerResetStats leaves them alone;
// DeviceManagerGetStats copies them into its answer.
LONG g_liveReferences = 0;
LONG g_liveObjects = 0;
LONG g_serverLocks = 0;
// Read afresh by each call rather than copied into a manager, so DeviceManagerConfigure also
// changes how existing objects answer. A device's own values are the exception: CDevice copies
// them when it is made.
DeviceManagerConfig g_config;
DeviceManagerStats g_stats;
// DEVICE_MANAGER_FAULT as the DLL found it when it loaded, and whether it names a known fault;
// DEVICE_MANAGER_LOG, the file of its log ("" for none).
std::string g_faultName;
bool g_faultKnown = true;
std::string g_logPath;
// The last block of the fault that leaks on every list (namesLeakBytes): kept, never freed, so that
// the leak is the fault's and not an oversight.
void* g_leaked = nullptr;

void FillDevice(SampleDevice& device, const wchar_t* name, short active, LONG signal, LONG battery)
{
    // wcsncpy writes no terminator when the name fills the count, so the last slot is set by hand:
    // a name of 70 characters is kept as its first 63.
    wcsncpy(device.name, name, DEVICE_MANAGER_MAX_NAME - 1);
    device.name[DEVICE_MANAGER_MAX_NAME - 1] = L'\0';
    device.active = active;
    device.signalStrength = signal;
    device.batteryLevel = battery;
}

void DefaultConfig(DeviceManagerConfig& config)
{
    // Zeroing everything first is what makes the normal behaviour: S_OK is 0, the flags are FALSE
    // and devices 3 to 7 have empty names. Only what differs from zero needs setting after it.
    config = DeviceManagerConfig{};
    config.deviceCount = 3;
    FillDevice(config.devices[0], L"Wireless Headset", VARIANT_TRUE, 80, 65);
    FillDevice(config.devices[1], L"Wireless Mouse", VARIANT_FALSE, 55, 20);
    FillDevice(config.devices[2], L"Wireless Keypad", VARIANT_TRUE, 90, -1);
    config.namesShape = NAMES_BSTR_ARRAY;
    config.lowerBound = 0;
}

// A fault of SampleDeviceManagerFaults.h on top of a configuration.
void ApplyFault(DeviceManagerConfig& config, DeviceManagerFault fault)
{
    // Each case changes only the fields of its own fault, so faults applied one after another to
    // the same configuration add up where their fields differ.
    switch (fault) {
    case DeviceManagerFault::None:
        break;
    case DeviceManagerFault::NamesFail:
        config.getDeviceNamesResult = E_FAIL;
        break;
    case DeviceManagerFault::VariantArray:
        config.namesShape = NAMES_VARIANT_ARRAY;
        break;
    case DeviceManagerFault::LoneBstr:
        config.namesShape = NAMES_LONE_BSTR;
        break;
    case DeviceManagerFault::ByrefArray:
        config.namesShape = NAMES_BYREF_BSTR_ARRAY;
        break;
    case DeviceManagerFault::NullArray:
        config.namesShape = NAMES_NULL_BSTR_ARRAY;
        break;
    case DeviceManagerFault::LowerBound1:
        // With the three built-in devices the names then stand at indexes 1 to 3; with -1 below,
        // at -1 to 1.
        config.lowerBound = 1;
        break;
    case DeviceManagerFault::LowerBoundMinus1:
        config.lowerBound = -1;
        break;
    case DeviceManagerFault::EmptyList:
        // The list becomes an array of zero elements, not a null array, and GetDevice finds no
        // name in it.
        config.deviceCount = 0;
        break;
    case DeviceManagerFault::NullName:
        // The list as it should be, but its second name is a null BSTR.
        config.namesShape = NAMES_CUSTOM;
        config.customVariantType = VT_ARRAY | VT_BSTR;
        config.customElementType = VT_BSTR;
        config.customDimensions = 1;
        // The custom layout has its own bounds and ignores config.lowerBound: three devices give
        // indexes 0 to 2.
        config.customBounds[0] = SAFEARRAYBOUND{ULONG(config.deviceCount), 0};
        // Bit k stands for cell k, so bit 1 is the second name. With a single device there is no
        // cell 1 and the bit has no effect.
        config.customNullNames = 1u << 1;
        break;
    case DeviceManagerFault::GetDeviceFails:
        config.getDeviceResult = E_FAIL;
        break;
    case DeviceManagerFault::QueryStateFails:
        config.queryStateResult = E_NOINTERFACE;
        break;
    case DeviceManagerFault::GetActiveFails:
        config.getActiveResult = E_FAIL;
        break;
    case DeviceManagerFault::ActiveOne:
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0); a reader that compares with
        // VARIANT_TRUE, as ReadsAsActive does, takes such a device as not active.
        for (SampleDevice& device : config.devices)
            device.active = 1;
        break;
    case DeviceManagerFault::LeakReference:
        // After the caller's last Release the count is still 1, so the device is never deleted and
        // DllCanUnloadNow keeps answering S_FALSE.
        config.extraDeviceReference = TRUE;
        break;
    case DeviceManagerFault::LeakMemory:
        // 65536 bytes for each GetDeviceNames call, so 100 calls leave 6553600 bytes behind.
        config.namesLeakBytes = 64 * 1024;
        break;
    case DeviceManagerFault::CyrillicName:
        FillDevice(config.devices[1], sample::CYRILLIC_DEVICE_NAME, VARIANT_FALSE, 55, 20);
        break;
    }
}


// Appends one line to the log that DEVICE_MANAGER_LOG named when the DLL loaded: "<pid> <event> <detail>".
void Log(const char* event, const std::string& detail)
{
    if (g_logPath.empty())
        return;
    // The file is opened anew for each line. FILE_APPEND_DATA without FILE_WRITE_DATA puts the
    // write at the end of the file as it is at that moment, and the share flags let other
    // processes keep it open too.
    const sk::UniqueFile file(CreateFileA(g_logPath.c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    const std::string line = std::to_string(GetCurrentProcessId()) + " " + event + " " + detail + "\n";
    DWORD written = 0;
    WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

// A negative count reads as 0. The upper limit is kept by DeviceManagerConfigure, so the loops and
// index checks that use this stay within g_config.devices.
LONG DeviceCount() { return g_config.deviceCount < 0 ? 0 : g_config.deviceCount; }


// Base of every object handed out: one reference count, mirrored in the module totals.
template <class Interface>
class CountedObject : public Interface {
public:
    CountedObject() { InterlockedIncrement(&g_liveObjects); }
    virtual ~CountedObject() { InterlockedDecrement(&g_liveObjects); }
    // A generated copy would take over the other object's reference count and miss the increment
    // of g_liveObjects, while its destructor would still decrement it.
    CountedObject(const CountedObject&) = delete;
    CountedObject& operator=(const CountedObject&) = delete;

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        InterlockedIncrement(&g_liveReferences);
        return ULONG(InterlockedIncrement(&m_references));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        InterlockedDecrement(&g_liveReferences);
        // The result of the decrement decides, not a second read of m_references: once the count
        // has dropped, another thread's Release may already have deleted the object. For the same
        // reason the return value comes from the local variable.
        LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    // Starts at 0, so whoever creates an object must call AddRef before using or handing it out.
    // Without that, the first Release would take the count to -1 and the object would never be
    // deleted.
    LONG m_references = 0;
};

// One entry of the list, copied when the device is made, so its name and values stay as they were
// then. The results of its steps still come from g_config at the time of each call.
class CDevice final : public CountedObject<IDeviceState> {
public:
    explicit CDevice(const SampleDevice& device) : m_device(device) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IDeviceState)) {
            ++g_stats.queryStateCalls;
            // Two independent choices in one condition. A failing result hands out nothing unless
            // setStateOnFailure is set; a succeeding one hands out the state unless
            // stateLeftNullOnSuccess is set. With E_NOINTERFACE and setStateOnFailure, the caller
            // gets the error and a pointer as well.
            if (FAILED(g_config.queryStateResult) ? g_config.setStateOnFailure == 0 : g_config.stateLeftNullOnSuccess != 0)
                return g_config.queryStateResult;
            *ppv = static_cast<IDeviceState*>(this);
            // The reference is counted even when the result is a failure, so a caller that ignores
            // the pointer then leaks it, which shows in liveReferences.
            AddRef();
            return g_config.queryStateResult;
        }
        // Asking for IUnknown is outside the configured faults: it succeeds whatever
        // queryStateResult says and does not count as a state query.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* pName) override
    {
        if (pName == nullptr)
            return E_POINTER;
        *pName = SysAllocString(m_device.name);
        return *pName ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_SignalStrength(LONG* pPercent) override
    {
        if (pPercent == nullptr)
            return E_POINTER;
        *pPercent = m_device.signalStrength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BatteryLevel(LONG* pPercent) override
    {
        if (pPercent == nullptr)
            return E_POINTER;
        *pPercent = m_device.batteryLevel;
        // S_FALSE is a success code, so FAILED does not catch it: for "Wireless Keypad" the caller
        // gets -1 together with S_FALSE.
        return m_device.batteryLevel < 0 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Paired(VARIANT_BOOL* pPaired) override
    {
        if (pPaired == nullptr)
            return E_POINTER;
        *pPaired = VARIANT_TRUE;  // every listed device is paired
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Active(VARIANT_BOOL* pActive) override
    {
        // Counted before the argument check, so a call with a null pointer is counted as well.
        ++g_stats.getActiveCalls;
        if (pActive == nullptr)
            return E_POINTER;
        if (FAILED(g_config.getActiveResult))
            return g_config.getActiveResult;
        // When the value is left unwritten the caller keeps whatever it put there before the call.
        // Otherwise the stored number goes out unconverted, so a configured 1 arrives as 1.
        if (!g_config.activeLeftUnwritten)
            *pActive = m_device.active;
        return g_config.getActiveResult;
    }

private:
    SampleDevice m_device;
};

// The index must already be checked against DeviceCount(). On success the caller owns the
// reference in *ppDevice; on failure *ppDevice is not touched, so callers set it to null first.
HRESULT NewDevice(LONG index, IUnknown** ppDevice)
{
    CDevice* device = new (std::nothrow) CDevice(g_config.devices[index]);
    if (device == nullptr)
        return E_OUTOFMEMORY;
    device->AddRef();
    if (g_config.extraDeviceReference)
        device->AddRef();
    *ppDevice = static_cast<IUnknown*>(device);
    return S_OK;
}

// Builds the one-dimensional list for both element types. The caller owns the result; null means
// that the array or one of its elements could not be made.
SAFEARRAY* NewNameArray(VARTYPE elementType)
{
    SAFEARRAYBOUND bound{ULONG(DeviceCount()), g_config.lowerBound};
    sk::UniqueSafeArray array(SafeArrayCreate(elementType, 1, &bound));
    if (!array)
        return nullptr;
    for (LONG i = 0; i < DeviceCount(); ++i) {
        // SafeArrayPutElement takes the index counted from the lower bound, while devices[] counts
        // from 0: with lower bound -1, device 0 goes to index -1 and device 2 to index 1.
        LONG index = g_config.lowerBound + i;
        const sk::UniqueBstr name(SysAllocString(g_config.devices[i].name));
        HRESULT hr = S_OK;
        if (elementType == VT_VARIANT) {
            VARIANT element;
            VariantInit(&element);
            element.vt = VT_BSTR;
            // The VARIANT only borrows the string that `name` owns, so it must not be cleared
            // here: that would free the string a second time.
            element.bstrVal = name.get();
            hr = SafeArrayPutElement(array.get(), &index, &element);  // copies
        } else {
            hr = SafeArrayPutElement(array.get(), &index, name.get());  // copies
        }
        // Leaving here destroys the array through its owner, together with the names already
        // copied into it.
        if (FAILED(hr))
            return nullptr;
    }
    return array.release();
}

// The name of cell k of a custom names array (null: a null BSTR).
const wchar_t* CustomCellName(ULONG k)
{
    // The mask has 32 bits, and a shift by 32 or more is undefined, so cells from 32 on cannot be
    // made null and have a name.
    if (k < 32 && (g_config.customNullNames & (1UL << k)) != 0)
        return nullptr;
    // With three devices cell 4 gets 4 % 3 = 1, "Wireless Mouse". The count is tested first
    // because a modulo by 0 must not happen; an empty list gives empty strings.
    return DeviceCount() > 0 ? g_config.devices[k % ULONG(DeviceCount())].name : L"";
}

// The array of a NAMES_CUSTOM answer, null when it is configured null or cannot be made.
SAFEARRAY* NewCustomArray()
{
    const VARTYPE element = g_config.customElementType;
    if (g_config.customNullArray || (element != VT_BSTR && element != VT_VARIANT && element != VT_I4))
        return nullptr;
    const LONG dimensions = g_config.customDimensions;
    SAFEARRAY* array = nullptr;
    if (dimensions <= 0) {
        // No call makes an array without dimensions; a descriptor is cut down to one.
        if (FAILED(SafeArrayAllocDescriptorEx(element, 1, &array)))
            return nullptr;
        array->cDims = 0;
        return array;
    }
    SAFEARRAYBOUND bounds[DEVICE_MANAGER_MAX_DIMENSIONS];
    ULONG cells = 1;
    // The configured number of dimensions is cut to 3, the size of both customBounds and the local
    // array, so a larger number does not read past them.
    const LONG used = dimensions < DEVICE_MANAGER_MAX_DIMENSIONS ? dimensions : DEVICE_MANAGER_MAX_DIMENSIONS;
    for (LONG d = 0; d < used; ++d) {
        bounds[d] = g_config.customBounds[d];
        // The product of the element counts: bounds of 2 and 3 elements make 6 cells. One empty
        // dimension makes it 0, and the array is then returned with nothing to fill.
        cells *= bounds[d].cElements;
    }
    array = SafeArrayCreate(element, UINT(used), bounds);
    if (array == nullptr)
        return nullptr;
    if (cells == 0 || FAILED(SafeArrayLock(array)))
        return array;
    // Cells are written straight into pvData, without SafeArrayPutElement and its copy, so each
    // new string belongs to the array at once. With bounds of 2 and 3 elements, cell 3 is the
    // second of dimension 1 in the second of dimension 2 (1 + 2 * 1).
    for (ULONG k = 0; k < cells; ++k) {
        const wchar_t* name = CustomCellName(k);
        if (element == VT_I4) {
            static_cast<LONG*>(array->pvData)[k] = LONG(k);
        } else if (element == VT_BSTR) {
            static_cast<BSTR*>(array->pvData)[k] = name ? SysAllocString(name) : nullptr;
        } else {
            VARIANT& cell = static_cast<VARIANT*>(array->pvData)[k];
            // The type is set for a null name too, so such a cell is a VT_BSTR holding a null
            // pointer, not VT_EMPTY.
            cell.vt = VT_BSTR;
            cell.bstrVal = name ? SysAllocString(name) : nullptr;
        }
    }
    SafeArrayUnlock(array);
    return array;
}

// Answers from g_config and keeps no list of its own; what it does hold is the storage that its
// VT_BYREF answers point at.
class CDeviceManager final : public CountedObject<IDeviceManager> {
public:
    CDeviceManager() { ++g_stats.managersCreated; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDeviceManager))
            return E_NOINTERFACE;
        *ppv = static_cast<IDeviceManager*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceCount(LONG* pCount) override
    {
        if (pCount == nullptr)
            return E_POINTER;
        *pCount = DeviceCount();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceName(LONG index, BSTR* pName) override
    {
        if (pName == nullptr)
            return E_POINTER;
        *pName = nullptr;
        // Counts from 0 whatever lowerBound says: that bound applies only to the arrays of
        // GetDeviceNames.
        if (index < 0 || index >= DeviceCount())
            return E_INVALIDARG;
        *pName = SysAllocString(g_config.devices[index].name);
        return *pName ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindDevice(BSTR name, LONG* pIndex) override
    {
        if (pIndex == nullptr)
            return E_POINTER;
        *pIndex = IndexOf(name);
        return *pIndex < 0 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceAt(LONG index, IUnknown** ppDevice) override
    {
        if (ppDevice == nullptr)
            return E_POINTER;
        *ppDevice = nullptr;
        if (index < 0 || index >= DeviceCount())
            return E_INVALIDARG;
        // getDeviceResult and the GetDevice counters do not apply on this path, but
        // extraDeviceReference does, because NewDevice adds it.
        return NewDevice(index, ppDevice);
    }
    HRESULT STDMETHODCALLTYPE Refresh() override
    {
        // The sample's list is fixed by its configuration; there is nothing to look for.
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceNames(VARIANT* pNames) override
    {
        ++g_stats.getDeviceNamesCalls;
        if (pNames == nullptr)
            return E_POINTER;
        // Done before the configured failure is looked at, so a call that fails by configuration
        // leaks its block too.
        if (g_config.namesLeakBytes > 0)
            g_leaked = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, SIZE_T(g_config.namesLeakBytes));
        // With namesSetOnFailure the call goes on, fills the VARIANT as usual and returns the
        // failure code at the end.
        if (FAILED(g_config.getDeviceNamesResult) && !g_config.namesSetOnFailure)
            return g_config.getDeviceNamesResult;
        switch (g_config.namesShape) {
        case NAMES_BSTR_ARRAY:
        case NAMES_VARIANT_ARRAY: {
            const VARTYPE element = g_config.namesShape == NAMES_BSTR_ARRAY ? VT_BSTR : VT_VARIANT;
            SAFEARRAY* array = NewNameArray(element);
            if (array == nullptr)
                return E_OUTOFMEMORY;
            // The array passes to the caller, who frees it with the VARIANT. The VARIANT's old
            // content is overwritten without being cleared, so it must hold nothing that needs
            // freeing.
            pNames->vt = VARTYPE(VT_ARRAY | element);
            pNames->parray = array;
            break;
        }
        case NAMES_LONE_BSTR:
            pNames->vt = VT_BSTR;
            pNames->bstrVal = SysAllocString(DeviceCount() > 0 ? g_config.devices[0].name : L"");
            break;
        case NAMES_BYREF_BSTR_ARRAY:
            // The array stays the manager's; the VARIANT only points at it.
            if (!m_byRefArray)
                m_byRefArray.reset(NewNameArray(VT_BSTR));
            if (!m_byRefArray)
                return E_OUTOFMEMORY;
            pNames->vt = VT_BYREF | VT_ARRAY | VT_BSTR;
            // Points at the member itself, so the answer is valid only while this manager lives.
            // VariantClear on a VT_BYREF VARIANT frees nothing, which leaves the array to its
            // owner.
            pNames->pparray = m_byRefArray.address();
            break;
        case NAMES_NULL_BSTR_ARRAY:
            pNames->vt = VT_ARRAY | VT_BSTR;
            pNames->parray = nullptr;
            break;
        case NAMES_CUSTOM:
            FillCustomNames(*pNames);
            break;
        default:
            return E_UNEXPECTED;
        }
        return g_config.getDeviceNamesResult;
    }

    HRESULT STDMETHODCALLTYPE GetDevice(BSTR name, LONG reserved, IUnknown** ppDevice) override
    {
        ++g_stats.getDeviceCalls;
        // Recorded before any check, so the statistics also show the arguments of calls that fail.
        RecordName(name, reserved);
        if (ppDevice == nullptr)
            return E_POINTER;
        *ppDevice = nullptr;
        const LONG index = IndexOf(name);
        // The configured failure comes before the search result: an unknown name then gets
        // getDeviceResult, not ERROR_NOT_FOUND. A device goes out with the failure only when the
        // name is known.
        if (FAILED(g_config.getDeviceResult)) {
            if (g_config.setDeviceOnFailure && index >= 0)
                NewDevice(index, ppDevice);
            return g_config.getDeviceResult;
        }
        if (index < 0)
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        if (g_config.deviceLeftNullOnSuccess)
            return g_config.getDeviceResult;
        HRESULT hr = NewDevice(index, ppDevice);
        // A failure to make the device wins; otherwise the configured success code goes back,
        // which may be S_FALSE.
        return FAILED(hr) ? hr : g_config.getDeviceResult;
    }

private:
    // A NAMES_CUSTOM answer. What a by-reference VARIANT points at stays the manager's.
    void FillCustomNames(VARIANT& names)
    {
        const VARTYPE type = g_config.customVariantType;
        // Strips the array and by-reference flags: VT_BYREF | VT_ARRAY | VT_BSTR is 0x6008 and
        // leaves 8, VT_BSTR.
        const VARTYPE base = type & VT_TYPEMASK;
        names.vt = type;
        if (type & VT_ARRAY) {
            SAFEARRAY* array = base == VT_EMPTY ? nullptr : NewCustomArray();
            if (type & VT_BYREF) {
                // Destroys the array of the previous by-reference answer. An earlier VARIANT
                // points at this same member, so it now leads to the new array.
                m_byRefArray.reset(array);
                names.pparray = m_byRefArray.address();
            } else {
                names.parray = array;
            }
            return;
        }
        const wchar_t* first = CustomCellName(0);
        if (type & VT_BYREF) {
            m_keptName.reset(first ? SysAllocString(first) : nullptr);
            m_keptVariant.clear();
            m_keptVariant.get()->vt = VT_BSTR;
            // A second copy of the string, because m_keptName and m_keptVariant each free their
            // own; sharing one would free it twice.
            m_keptVariant.get()->bstrVal = first ? SysAllocString(first) : nullptr;
            if (base == VT_BSTR)
                names.pbstrVal = m_keptName.address();
            else if (base == VT_VARIANT)
                names.pvarVal = m_keptVariant.get();
            else
                names.plVal = &m_keptNumber;
            return;
        }
        // For any other base type only vt has been set, and the value field stays as the caller
        // left it.
        if (base == VT_BSTR)
            names.bstrVal = first ? SysAllocString(first) : nullptr;
        else if (base == VT_I4)
            names.lVal = 0;
    }

    static LONG IndexOf(BSTR name)
    {
        // SysStringLen gives 0 for a null BSTR, so a null name is looked up like an empty one and
        // matches only a device whose name is empty.
        const UINT length = SysStringLen(name);
        for (LONG i = 0; i < DeviceCount(); ++i) {
            const wchar_t* candidate = g_config.devices[i].name;
            // Lengths must agree before the characters are compared, so "Wireless" does not find
            // "Wireless Mouse". Case counts, and of two equal names the first is found.
            if (wcslen(candidate) == length && wmemcmp(candidate, name ? name : L"", length) == 0)
                return i;
        }
        return -1;
    }

    static void RecordName(BSTR name, LONG reserved)
    {
        g_stats.lastNameWasNull = name == nullptr ? TRUE : FALSE;
        g_stats.lastNameLength = SysStringLen(name);
        // At most 63 characters are kept, leaving room for the terminator, while lastNameLength
        // holds the full length: a name of 80 characters gives 80 and its first 63.
        const UINT copied = g_stats.lastNameLength < DEVICE_MANAGER_MAX_NAME - 1 ? g_stats.lastNameLength
                                                                                  : DEVICE_MANAGER_MAX_NAME - 1;
        if (name)
            wmemcpy(g_stats.lastName, name, copied);
        g_stats.lastName[copied] = L'\0';
        g_stats.lastReserved = reserved;
    }

    sk::UniqueSafeArray m_byRefArray;
    sk::UniqueBstr m_keptName;
    sk::UniqueVariant m_keptVariant;  // VT_EMPTY
    LONG m_keptNumber = 0;
};

class CDeviceManagerFactory final : public CountedObject<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        if (!g_faultKnown) {
            // A host's test that asked for a fault by a misspelt name must not pass against a good
            // device manager.
            char code[16];
            std::snprintf(code, sizeof(code), "0x%08lX",
                          static_cast<unsigned long>(sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT));
            Log("unknown-fault", sample::DeviceManagerFaultProblem(g_faultName) +
                                     "; the device manager is not created (ERROR_BAD_ENVIRONMENT, " + code + ")");
            return sample::DEVICE_MANAGER_UNKNOWN_FAULT_RESULT;
        }
        // Held by one reference of its own while asked, so a refused interface lets it go.
        sk::ComPtr<CDeviceManager> manager(new (std::nothrow) CDeviceManager);
        if (!manager)
            return E_OUTOFMEMORY;
        // Takes the count to 1; a successful QueryInterface makes it 2, and the owner's release on
        // return leaves the caller's 1. When the interface is refused, that release brings it to 0
        // and deletes the manager.
        manager->AddRef();
        return manager->QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_serverLocks);
        else
            InterlockedDecrement(&g_serverLocks);
        return S_OK;
    }
};

std::wstring ClsidKeyPath()
{
    // The text of a GUID with its braces has 38 characters, 39 with the terminator, so it fits.
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_DeviceManager, clsid, 40);
    return std::wstring(L"CLSID\\") + clsid;
}

LONG SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The registry wants the size in bytes with the terminator included: "Both" is (4 + 1) * 2 =
    // 10 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1) * DWORD(sizeof(wchar_t)));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // The defaults must come first, because ApplyFault changes only a few fields of a complete
        // configuration.
        DefaultConfig(g_config);
        g_faultName = sample::EnvironmentValue("DEVICE_MANAGER_FAULT");
        g_logPath = sample::EnvironmentValue("DEVICE_MANAGER_LOG");
        DeviceManagerFault fault = DeviceManagerFault::None;
        // An unknown name does not stop the DLL from loading; it is remembered here, and
        // CreateInstance refuses later, where the reason can be logged.
        g_faultKnown = sample::ParseDeviceManagerFault(g_faultName, fault);
        ApplyFault(g_config, fault);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_DeviceManager))
        return CLASS_E_CLASSNOTAVAILABLE;
    sk::ComPtr<CDeviceManagerFactory> factory(new (std::nothrow) CDeviceManagerFactory);
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    return factory->QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Factories, managers and devices all count as live objects, so a single unreleased device is
    // enough to keep the DLL loaded.
    return g_liveObjects == 0 && g_serverLocks == 0 ? S_OK : S_FALSE;
}

// Registers the server in the registry view of the process that runs it (32-bit regsvr32: the
// 32-bit view), with the path this DLL was loaded from.
extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path did not fit; a cut-off path must
    // not be registered.
    if (length == 0 || length >= MAX_PATH)
        return SELFREG_E_CLASS;
    sk::UniqueHKey classKey;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, ClsidKeyPath().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, classKey.put(),
                        nullptr) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    sk::UniqueHKey serverKey;
    LONG status = SetStringValue(classKey.get(), nullptr, L"Sample Device Manager");
    // Each step runs only if the one before succeeded, and the first error decides the result.
    // Keys already written are left in place.
    if (status == ERROR_SUCCESS)
        status = RegCreateKeyExW(classKey.get(), L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, serverKey.put(),
                                 nullptr);
    if (status == ERROR_SUCCESS) {
        status = SetStringValue(serverKey.get(), nullptr, path);
        // "Both" lets COM create the object directly in the caller's apartment, single-threaded or
        // multithreaded, without a proxy between them.
        if (status == ERROR_SUCCESS)
            status = SetStringValue(serverKey.get(), L"ThreadingModel", L"Both");
    }
    return status == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKeyPath().c_str());
    // A key that is not there counts as success, so unregistering twice does no harm.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

extern "C" void __cdecl DeviceManagerDefaultConfig(DeviceManagerConfig* config) { DefaultConfig(*config); }

extern "C" int __cdecl DeviceManagerApplyFault(DeviceManagerConfig* config, const char* fault)
{
    DeviceManagerFault known = DeviceManagerFault::None;
    // A null name is parsed as an empty one. An unknown name returns before ApplyFault, so the
    // caller's configuration is unchanged.
    if (!sample::ParseDeviceManagerFault(fault ? fault : "", known))
        return 0;
    ApplyFault(*config, known);
    return 1;
}

extern "C" void __cdecl DeviceManagerConfigure(const DeviceManagerConfig* config)
{
    // Replaces the whole configuration, including a fault that the environment selected at load.
    // g_faultKnown is not changed, so after an unknown name CreateInstance goes on refusing.
    g_config = *config;
    // A count of 12 becomes 8, the size of devices[]; a negative count is kept and read as 0 by
    // DeviceCount.
    if (g_config.deviceCount > DEVICE_MANAGER_MAX_DEVICES)
        g_config.deviceCount = DEVICE_MANAGER_MAX_DEVICES;
}

extern "C" void __cdecl DeviceManagerResetStats()
{
    g_stats = DeviceManagerStats{};
}

extern "C" void __cdecl DeviceManagerGetStats(DeviceManagerStats* stats)
{
    *stats = g_stats;
    // g_stats never receives the live totals itself, so they are filled in after the copy, which
    // would otherwise overwrite them.
    stats->liveReferences = g_liveReferences;
    stats->liveObjects = g_liveObjects;
}
