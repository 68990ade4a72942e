// The device manager check: the manager is created as the library creates it (in-process, on
// this thread's COM) and each step of the device query is asked and judged on its own.
#include "Conformance.h"

#include "HResultNames.h"
#include "Text.h"

#include "SKDeviceManager.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace skctl {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Pads to eight digits; VariantTypeText depends on that fixed width.
std::string Hex(unsigned long value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", value);
    return text;
}

// The private memory this process has committed, summed over its address space (Wine reports
// no PrivateUsage).
SIZE_T CommittedPrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region{};
    // Steps from region to region, each time to the first address after the one just described.
    // VirtualQuery returns 0 beyond the user address space, which ends the walk.
    for (const char* address = nullptr;
         VirtualQuery(address, &region, sizeof(region)) == sizeof(region);
         address = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        // If the next address wraps past the top of the address space, the walk would start again
        // from the bottom and never end.
        if (static_cast<const char*>(region.BaseAddress) + region.RegionSize < address)
            break;
    }
    return total;
}

// Judged by pointer size, so it is the bitness this program was built for, not the system's. It
// never gives 0, so FileMachine's 0 cannot match it.
WORD OwnMachine() { return sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386; }

// The machine in a file's header; 0 when the file is no Windows program or cannot be read.
WORD FileMachine(const std::wstring& path)
{
    // Shares reading, writing and deleting, so that a file which others hold open with such access
    // can still be opened.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    IMAGE_DOS_HEADER dos{};
    // The signature and file header have the same layout in 32-bit and 64-bit programs, and only
    // those are read, so the 32-bit struct serves both. It starts zeroed: a file that ends before
    // this header fails the signature test.
    IMAGE_NT_HEADERS32 nt{};
    DWORD read = 0;
    WORD machine = 0;
    if (ReadFile(file, &dos, sizeof(dos), &read, nullptr) && read == sizeof(dos) && dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        ReadFile(file, &nt, sizeof(nt.Signature) + sizeof(nt.FileHeader), &read, nullptr) &&
        nt.Signature == IMAGE_NT_SIGNATURE)
        machine = nt.FileHeader.Machine;
    CloseHandle(file);
    return machine;
}

std::string MachineName(WORD machine)
{
    return machine == IMAGE_FILE_MACHINE_I386 ? "32-bit" : machine == IMAGE_FILE_MACHINE_AMD64 ? "64-bit"
                                                                                            : Hex(machine);
}

// InprocServer32's file in this process's registry view (a REG_EXPAND_SZ expanded); empty when there is none.
std::wstring RegisteredServer()
{
    // A CLSID in text form takes 38 characters and a terminator, so 40 are enough.
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_DeviceManager, clsid, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
    wchar_t value[MAX_PATH] = {};
    // Leaves out the last character, which stays zero. A path too long for the buffer makes the
    // read fail and then counts as not registered.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

// Names a VARIANT's type for the report. For an array of strings Hex gives "0x00002008"; from
// position 6 that leaves "2008", and the result is "0x2008 (VT_ARRAY|VT_BSTR)". A base type
// without a name here is shown by its decimal number.
std::string VariantTypeText(VARTYPE type)
{
    std::string text = Hex(type).substr(6);
    std::string flags;
    if (type & VT_BYREF)
        flags += "VT_BYREF|";
    if (type & VT_ARRAY)
        flags += "VT_ARRAY|";
    const VARTYPE base = type & VT_TYPEMASK;
    const char* name = base == VT_BSTR ? "VT_BSTR" : base == VT_VARIANT ? "VT_VARIANT" : base == VT_EMPTY ? "VT_EMPTY"
                       : base == VT_I4 ? "VT_I4" : nullptr;
    return "0x" + text + " (" + flags + (name ? name : "type " + std::to_string(base)) + ")";
}

// One device state read: QueryInterface for IDeviceState and get_Active, then both released;
// the device's final release must give 0.
struct StateRead {
    // Both results start as failures, so a step that was never reached does not read as a success:
    // `read` stays E_FAIL when the interface was not obtained.
    HRESULT queried = E_FAIL;
    HRESULT read = E_FAIL;
    VARIANT_BOOL active = 0;
    ULONG lastRelease = 0;
};

// Takes over the caller's reference to the device, which must not be used or released afterwards.
StateRead ReadState(IUnknown* device)
{
    StateRead state;
    IDeviceState* deviceState = nullptr;
    state.queried = device->QueryInterface(IID_IDeviceState, reinterpret_cast<void**>(&deviceState));
    if (SUCCEEDED(state.queried) && deviceState != nullptr)
        state.read = deviceState->get_Active(&state.active);
    else if (SUCCEEDED(state.queried))
        state.queried = E_POINTER;  // success with no interface handed out
    // Goes before the device's own release; otherwise this reference would still count, and the
    // device's last Release could not give 0.
    if (deviceState != nullptr)
        deviceState->Release();
    state.lastRelease = device->Release();
    return state;
}

// One whole query as a host makes it: the device at index 0 of dimension 1.
bool WholeQuery()
{
    // From here `ok` carries the verdict along: each step runs only if those before it succeeded,
    // while the clean-up at the end runs either way. That matters because CheckDeviceManager
    // measures memory over many of these queries, and a reference left behind here would look like
    // the manager's leak.
    IDeviceManager* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                reinterpret_cast<void**>(&manager))) ||
        manager == nullptr)
        return false;
    VARIANT names;
    VariantInit(&names);
    bool ok = SUCCEEDED(manager->GetDeviceNames(&names)) && names.vt == (VT_ARRAY | VT_BSTR) &&
              names.parray != nullptr;
    // Starts as an empty range (0 to -1), and passes only when index 0 lies within the bounds.
    LONG lower = 0, upper = -1;
    ok = ok && SUCCEEDED(SafeArrayGetLBound(names.parray, 1, &lower)) &&
         SUCCEEDED(SafeArrayGetUBound(names.parray, 1, &upper)) && lower <= 0 && 0 <= upper;
    BSTR first = nullptr;
    LONG index = 0;
    // SafeArrayGetElement hands out a copy of the string, which is freed below apart from the
    // array.
    ok = ok && SUCCEEDED(SafeArrayGetElement(names.parray, &index, &first));
    IUnknown* device = nullptr;
    ok = ok && SUCCEEDED(manager->GetDevice(first, 0, &device)) && device != nullptr;
    // ReadState releases the device, so there is no Release for it here.
    if (device != nullptr) {
        const StateRead state = ReadState(device);
        ok = ok && SUCCEEDED(state.queried) && SUCCEEDED(state.read);
    }
    // Accepts null, so it needs no test when no name was read.
    SysFreeString(first);
    VariantClear(&names);
    manager->Release();
    return ok;
}

constexpr int REPEAT_QUERIES = 1000;
// Spread over the 1000 queries, 512 KiB is about 524 bytes a query; a steady leak above that fails
// the clause, while a little heap growth does not.
constexpr SIZE_T REPEAT_ALLOWANCE = 512 * 1024;

// The names of the list, as far as they can be read (null names left out); false with why when
// the list is not one dimension from 0 with at least one name and no null name.
bool ReadNames(SAFEARRAY* array, std::vector<std::wstring>& names, std::string& detail)
{
    if (array == nullptr) {
        detail = "the VARIANT holds no array";
        return false;
    }
    const UINT dimensions = SafeArrayGetDim(array);
    LONG lower = 0, upper = -1;
    if (dimensions != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        detail = std::to_string(dimensions) + " dimensions";
        return false;
    }
    // Counts elements that could not be read together with null ones; the detail calls both NULL.
    int nulls = 0;
    for (LONG i = lower; i <= upper; ++i) {
        BSTR name = nullptr;
        if (FAILED(SafeArrayGetElement(array, &i, &name)) || name == nullptr) {
            ++nulls;
            continue;
        }
        // The length is passed on, so a name with a null character inside it is kept whole.
        names.emplace_back(name, SysStringLen(name));
        SysFreeString(name);
    }
    // Bounds 0..2 give 3 names; an empty list, 0..-1, gives 0 and fails below.
    const LONG count = upper - lower + 1;
    detail = "1 dimension, bounds " + std::to_string(lower) + ".." + std::to_string(upper) + ", " +
             std::to_string(count) + (count == 1 ? " name" : " names");
    if (nulls > 0)
        detail += ", " + std::to_string(nulls) + " of them NULL";
    if (lower != 0)
        detail += "; the list must start at index 0";
    // `names` may hold entries even when this is false: with bounds 1..3 the verdict is false, but
    // the three names are there for the caller to go on with.
    return lower == 0 && count > 0 && nulls == 0;
}

}  // namespace

// Judges the registered device manager in eight clauses, which are reported in the same order on
// every path; a step that cannot be asked is added as skipped, with the clause it depends on. COM
// must already be initialized on the calling thread, since nothing here does it. `listener` may be
// null.
CheckReport CheckDeviceManager(CheckListener* listener)
{
    CheckReport report;
    auto add = [&](const Clause& clause) {
        report.clauses.push_back(clause);
        if (listener != nullptr)
            listener->ClauseEnded(clause);
    };

    Clause registered{"registered"};
    const std::wstring server = RegisteredServer();
    const WORD machine = server.empty() ? 0 : FileMachine(server);
    // A machine of 0, for no registration or an unreadable file, matches no process and fails. The
    // check goes on regardless: creation is tried whatever this clause says.
    registered.verdict = machine == OwnMachine() ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    registered.detail = server.empty() ? "no InprocServer32 in this process's registry view"
                        : machine == 0 ? NarrowFrom(server, CP_ACP) + ": no such program file"
                                       : NarrowFrom(server, CP_ACP) + " (" + MachineName(machine) + ", this process " +
                                             MachineName(OwnMachine()) + ")";
    add(registered);

    Clause create{"create"};
    IDeviceManager* manager = nullptr;
    Clock::time_point started = Clock::now();
    const HRESULT created = CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                             reinterpret_cast<void**>(&manager));
    create.ms = MsSince(started);
    create.verdict = SUCCEEDED(created) && manager != nullptr ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    create.detail = create.verdict == ClauseVerdict::Pass ? "created in-process" : "CoCreateInstance gave " + HResultText(created);
    add(create);
    if (create.verdict != ClauseVerdict::Pass) {
        // All remaining clauses need the manager, so they are skipped in their usual order and the
        // check ends.
        for (const char* id : {"names-type", "names-bounds", "get-device", "device-state", "references", "repeat"})
            add(SkippedClause(id, "create"));
        return report;
    }

    Clause namesType{"names-type"};
    VARIANT names;
    VariantInit(&names);
    const HRESULT listed = manager->GetDeviceNames(&names);
    // Only an array of BSTR passes. An array of VARIANT, for example, fails here, and its elements
    // are never read as strings.
    namesType.verdict = SUCCEEDED(listed) && names.vt == (VT_ARRAY | VT_BSTR) ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    namesType.detail = FAILED(listed) ? "GetDeviceNames gave " + HResultText(listed) : "type " + VariantTypeText(names.vt);
    add(namesType);

    Clause namesBounds{"names-bounds"}, getDevice{"get-device"}, deviceState{"device-state"};
    std::vector<std::wstring> deviceNames;
    // Gathered while the devices are read and judged only in the "references" clause, after the
    // manager's own release.
    bool releasedToZero = true;
    std::string releaseDetail;
    if (namesType.verdict == ClauseVerdict::Pass) {
        namesBounds.verdict = ReadNames(names.parray, deviceNames, namesBounds.detail) ? ClauseVerdict::Pass : ClauseVerdict::Fail;
        // Depends on the names, not on the verdict: a list with wrong bounds fails its clause, yet
        // the devices it names are still asked for.
        if (deviceNames.empty()) {
            getDevice = SkippedClause("get-device", "names-bounds (no name to ask for)");
            deviceState = SkippedClause("device-state", "get-device");
        } else {
            // Each device handed out adds to `gotten`, and then to `states` for a proper value, to
            // `oddValues` for another value, or to neither when the read failed.
            int gotten = 0, states = 0, oddValues = 0;
            std::string deviceProblems, stateProblems;
            for (const std::wstring& name : deviceNames) {
                const std::string shown = "\"" + NarrowFrom(name, CP_ACP) + "\"";
                BSTR text = SysAllocStringLen(name.data(), UINT(name.size()));
                IUnknown* device = nullptr;
                // The manager only borrows the string, which is freed right after the call.
                const HRESULT got = manager->GetDevice(text, 0, &device);
                SysFreeString(text);
                if (FAILED(got) || device == nullptr) {
                    deviceProblems += (deviceProblems.empty() ? "" : "; ") + shown + ": " +
                                      (FAILED(got) ? HResultText(got) : std::string("no device handed out"));
                    // A call may fail and still hand out a device; it is released here because
                    // ReadState, which would do so, is not reached.
                    if (device != nullptr)
                        device->Release();
                    continue;
                }
                ++gotten;
                const StateRead state = ReadState(device);
                if (state.lastRelease != 0) {
                    releasedToZero = false;
                    releaseDetail += (releaseDetail.empty() ? "" : "; ") + shown + "'s final Release gave " +
                                     std::to_string(state.lastRelease);
                }
                if (FAILED(state.queried) || FAILED(state.read)) {
                    stateProblems += (stateProblems.empty() ? "" : "; ") + shown + ": " +
                                     (FAILED(state.queried) ? "QueryInterface gave " + HResultText(state.queried)
                                                            : "get_Active gave " + HResultText(state.read));
                } else if (state.active != VARIANT_TRUE && state.active != VARIANT_FALSE) {
                    // VARIANT_TRUE is -1, so a device that answers 1 for true is counted here.
                    ++oddValues;
                    stateProblems += (stateProblems.empty() ? "" : "; ") + shown + " gives " +
                                     std::to_string(state.active) + ", which hosts read as not active";
                } else {
                    ++states;
                }
            }
            getDevice.verdict = gotten == int(deviceNames.size()) ? ClauseVerdict::Pass : ClauseVerdict::Fail;
            getDevice.detail = std::to_string(gotten) + " of " + std::to_string(deviceNames.size()) + " names" +
                               (deviceProblems.empty() ? "" : "; " + deviceProblems);
            if (gotten == 0) {
                deviceState = SkippedClause("device-state", "get-device");
            } else {
                // With 3 devices: 3 proper values pass, 2 proper and 1 odd give a warning, 2
                // proper and 1 failed read fail.
                deviceState.verdict = states == gotten ? ClauseVerdict::Pass
                                      : states + oddValues == gotten ? ClauseVerdict::Warning
                                                                     : ClauseVerdict::Fail;
                deviceState.detail = std::to_string(states) + " of " + std::to_string(gotten) +
                                     " devices answer VARIANT_TRUE or VARIANT_FALSE" +
                                     (stateProblems.empty() ? "" : "; " + stateProblems);
            }
        }
    } else {
        namesBounds = SkippedClause("names-bounds", "names-type");
        getDevice = SkippedClause("get-device", "names-type");
        deviceState = SkippedClause("device-state", "names-type");
    }
    add(namesBounds);
    add(getDevice);
    add(deviceState);

    Clause references{"references"};
    // The list and the manager must go before DllCanUnloadNow is asked, because a live object
    // rightly keeps the server from unloading.
    VariantClear(&names);
    const ULONG managerLeft = manager->Release();
    if (managerLeft != 0) {
        releasedToZero = false;
        releaseDetail += (releaseDetail.empty() ? "" : "; ") + std::string("the manager's final Release gave ") +
                         std::to_string(managerLeft);
    }
    // Finds the server only if it is loaded already, and adds no reference to it, so the question
    // itself does not change the answer.
    HMODULE module = GetModuleHandleW(server.c_str());
    auto canUnloadNow = module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                     reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")))
                               : nullptr;
    // Without the function E_NOTIMPL stands in, which fails the clause. The test below is for S_OK
    // itself, since S_FALSE is a success code too but means that the server is still in use.
    const HRESULT unload = canUnloadNow ? canUnloadNow() : E_NOTIMPL;
    references.verdict = releasedToZero && unload == S_OK ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    references.detail = (releasedToZero ? std::string("every object released to zero") : releaseDetail) +
                        "; DllCanUnloadNow " +
                        (canUnloadNow ? "gave " + (unload == S_OK ? std::string("S_OK") : HResultText(unload))
                                      : std::string("not found in the loaded server"));
    add(references);

    Clause repeat{"repeat"};
    for (int i = 0; i < 10; ++i)  // the heap and COM settle first
        WholeQuery();
    // Taken after the warm-up queries, so allocations made once on first use are not counted as
    // growth.
    const SIZE_T before = CommittedPrivateBytes();
    started = Clock::now();
    int failed = 0;
    for (int i = 0; i < REPEAT_QUERIES; ++i)
        failed += WholeQuery() ? 0 : 1;
    repeat.ms = MsSince(started);
    const SIZE_T after = CommittedPrivateBytes();
    // Signed, because memory can shrink: a negative growth passes.
    const long long grown = static_cast<long long>(after) - static_cast<long long>(before);
    // Compared in bytes but shown in whole KiB, so a growth of 524289 bytes fails although the
    // detail says 512 KiB, the same as the allowance.
    repeat.verdict = failed == 0 && grown <= static_cast<long long>(REPEAT_ALLOWANCE) ? ClauseVerdict::Pass : ClauseVerdict::Fail;
    repeat.detail = std::to_string(REPEAT_QUERIES - failed) + " of " + std::to_string(REPEAT_QUERIES) +
                    " queries succeeded; private bytes grew by " + std::to_string(grown / 1024) + " KiB (allowance " +
                    std::to_string(REPEAT_ALLOWANCE / 1024) + " KiB)";
    add(repeat);
    return report;
}

// Appends the manager's devices to `devices`, which is not cleared first. It returns false, with
// `why` filled in, only when the manager cannot be created or its list has the wrong type; a
// single device that fails is still listed. COM must be initialized on this thread.
bool ListDevices(std::vector<ListedDevice>& devices, skcontrol::LastFailure& why)
{
    IDeviceManager* manager = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                  reinterpret_cast<void**>(&manager));
    if (FAILED(hr) || manager == nullptr) {
        why = {SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE, unsigned(hr),
               "the device manager could not be created (" + HResultText(hr) + ")"};
        return false;
    }
    VARIANT names;
    VariantInit(&names);
    hr = manager->GetDeviceNames(&names);
    std::vector<std::wstring> list;
    // Filled by ReadNames but not used, like its verdict: names from a list with wrong bounds are
    // listed all the same.
    std::string detail;
    bool ok = SUCCEEDED(hr) && names.vt == (VT_ARRAY | VT_BSTR);
    if (!ok)
        why = {SKCONTROL_CAUSE_DEVICE_NAMES, FAILED(hr) ? unsigned(hr) : 0u,
               FAILED(hr) ? "GetDeviceNames gave " + HResultText(hr) : "the list has type " + VariantTypeText(names.vt)};
    else
        ReadNames(names.parray, list, detail);
    // After a wrong type the list is empty, so this does nothing and the clean-up below still
    // runs.
    for (const std::wstring& name : list) {
        ListedDevice listed;
        listed.name = Utf8FromWide(name);
        BSTR text = SysAllocStringLen(name.data(), UINT(name.size()));
        IUnknown* device = nullptr;
        if (SUCCEEDED(manager->GetDevice(text, 0, &device)) && device != nullptr) {
            // Uses up the device's reference. If the read fails, `active` keeps the value
            // ListedDevice starts with; a value other than VARIANT_TRUE, such as 1, becomes 0.
            const StateRead state = ReadState(device);
            if (SUCCEEDED(state.queried) && SUCCEEDED(state.read))
                listed.active = state.active == VARIANT_TRUE ? 1 : 0;
        } else if (device != nullptr) {
            device->Release();
        }
        SysFreeString(text);
        devices.push_back(listed);
    }
    VariantClear(&names);
    manager->Release();
    return ok;
}

}  // namespace skctl
