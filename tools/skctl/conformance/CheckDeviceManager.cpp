// The device manager check: each step of the library's device query (include/internal/
// SKDeviceQuery.h) is taken as the library takes it, on this thread's COM, and judged on its own.
#include "Conformance.h"

#include "HResultNames.h"
#include "base/Files.h"
#include "Text.h"

#include "internal/SKDeviceQuery.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace skctl {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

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

std::string VariantTypeText(VARTYPE type)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", unsigned(type));
    std::string flags;
    if (type & VT_BYREF)
        flags += "VT_BYREF|";
    if (type & VT_ARRAY)
        flags += "VT_ARRAY|";
    const VARTYPE base = type & VT_TYPEMASK;
    const char* name = base == VT_BSTR ? "VT_BSTR" : base == VT_VARIANT ? "VT_VARIANT" : base == VT_EMPTY ? "VT_EMPTY"
                       : base == VT_I4 ? "VT_I4" : nullptr;
    return std::string("0x") + text + " (" + flags + (name ? name : "type " + std::to_string(base)) + ")";
}

// What the clauses share: the manager and its list, made by the clauses before them, and the
// final release counts that the references clause judges.
struct Conversation {
    sk::ComPtr<IDeviceManager> manager;
    std::unique_ptr<skdevice::NameList> list = std::make_unique<skdevice::NameList>();
    std::vector<std::wstring> names;  // the names to ask for (null names left out)
    std::vector<std::pair<std::wstring, sk::ComPtr<IUnknown>>> devices;  // what GetDevice gave for them
    std::vector<std::string> releaseProblems;
};

std::string Shown(const std::wstring& name) { return "\"" + NarrowFrom(name, CP_ACP) + "\""; }

std::string StepText(const skdevice::StepFailure& failure)
{
    return std::string(failure.failedCall ? failure.failedCall : "the call") + " gave " + HResultText(HRESULT(failure.systemCode));
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

Clause Judged(const char* id, bool passed, std::string detail, double ms = -1)
{
    Clause clause{id};
    clause.verdict = passed ? Verdict::Pass : Verdict::Fail;
    clause.detail = std::move(detail);
    clause.ms = ms;
    return clause;
}

Clause RegisteredClause(const std::wstring& server)
{
    const PeFacts pe = server.empty() ? PeFacts() : ReadPeFile(server);
    return Judged("registered", pe.valid && pe.machine == ThisMachine(),
                   server.empty() ? "no InprocServer32 in this process's registry view"
                   : !pe.valid    ? NarrowFrom(server, CP_ACP) + ": no such program file"
                                  : NarrowFrom(server, CP_ACP) + " (" + MachineName(pe.machine) + ", this process " +
                                        MachineName(ThisMachine()) + ")");
}

Clause CreateClause(Conversation& c)
{
    const Clock::time_point started = Clock::now();
    const skdevice::StepFailure failure = skdevice::CreateManager(c.manager);
    const double ms = MsSince(started);
    return Judged("create", !failure.failed(),
                   failure.failed() ? "CoCreateInstance gave " + HResultText(HRESULT(failure.systemCode))
                                    : "created in-process",
                   ms);
}

Clause NamesTypeClause(Conversation& c)
{
    const skdevice::StepFailure failure = c.list->Fetch(*c.manager.get());
    // Only a failed GetDeviceNames gives a code; otherwise the type was wrong.
    return Judged("names-type", !failure.failed(),
                   failure.systemCode != 0 ? StepText(failure) : "type " + VariantTypeText(c.list->type()));
}

// The library reads any list whose index 0 exists; the contract asks for one dimension from 0
// with at least one name and no null name.
Clause NamesBoundsClause(Conversation& c)
{
    const skdevice::StepFailure failure = c.list->Lock();
    if (failure.failed())
        return Judged("names-bounds", false, NarrowFrom(failure.text, CP_ACP));
    const std::vector<skdevice::ListedName> listed = c.list->Names();
    int nulls = 0;
    for (const skdevice::ListedName& name : listed) {
        if (name.null)
            ++nulls;
        else
            c.names.push_back(name.text);
    }
    const UINT dimensions = c.list->dimensions();
    const LONG lower = c.list->lower();
    const ULONG count = c.list->count();
    if (dimensions != 1) {
        c.names.clear();
        return Judged("names-bounds", false, std::to_string(dimensions) + " dimensions");
    }
    std::string detail = "1 dimension, bounds " + std::to_string(lower) + ".." +
                         std::to_string(LONGLONG(lower) + LONGLONG(count) - 1) + ", " + std::to_string(count) +
                         (count == 1 ? " name" : " names");
    if (nulls > 0)
        detail += ", " + std::to_string(nulls) + " of them NULL";
    if (lower != 0)
        detail += "; the list must start at index 0";
    return Judged("names-bounds", lower == 0 && count > 0 && nulls == 0, detail);
}

Clause GetDeviceClause(Conversation& c)
{
    std::vector<std::string> problems;
    for (const std::wstring& name : c.names) {
        sk::ComPtr<IUnknown> device;
        const skdevice::StepFailure failure = skdevice::GetDevice(*c.manager.get(), name, device);
        if (failure.failed())
            problems.push_back(Shown(name) + ": " + HResultText(HRESULT(failure.systemCode)));
        else
            c.devices.emplace_back(name, std::move(device));
    }
    return Judged("get-device", c.devices.size() == c.names.size(),
                   std::to_string(c.devices.size()) + " of " + std::to_string(c.names.size()) + " names" +
                       (problems.empty() ? "" : "; " + Joined(problems)));
}

// Each device that GetDevice gave answers VARIANT_TRUE or VARIANT_FALSE, and its final release
// gives 0.
Clause DeviceStateClause(Conversation& c)
{
    if (c.devices.empty())
        return SkippedClause("device-state", "get-device");
    size_t states = 0, oddValues = 0;
    std::vector<std::string> problems;
    for (auto& [name, device] : c.devices) {
        VARIANT_BOOL value = VARIANT_FALSE;
        const skdevice::StepFailure failure = skdevice::ReadState(*device.get(), value);
        if (failure.failed()) {
            problems.push_back(Shown(name) + ": " + StepText(failure));
        } else if (value != VARIANT_TRUE && value != VARIANT_FALSE) {
            ++oddValues;
            problems.push_back(Shown(name) + " gives " + std::to_string(value) + ", which hosts read as " +
                               (skdevice::ReadsAsActive(value) ? "active" : "not active"));
        } else {
            ++states;
        }
        const ULONG left = device.ReleaseCounting();
        if (left != 0)
            c.releaseProblems.push_back(Shown(name) + "'s final Release gave " + std::to_string(left));
    }
    const size_t gotten = c.devices.size();
    c.devices.clear();
    Clause clause = Judged("device-state", states == gotten,
                            std::to_string(states) + " of " + std::to_string(gotten) +
                                " devices answer VARIANT_TRUE or VARIANT_FALSE" +
                                (problems.empty() ? "" : "; " + Joined(problems)));
    if (states != gotten && states + oddValues == gotten)
        clause.verdict = Verdict::Warning;
    return clause;
}

// Everything the clauses obtained is released: the list, then the manager, whose final release
// must give 0; then the loaded server must agree to be unloaded.
Clause ReferencesClause(Conversation& c, const std::wstring& server)
{
    c.list.reset();
    const ULONG managerLeft = c.manager.ReleaseCounting();
    if (managerLeft != 0)
        c.releaseProblems.push_back("the manager's final Release gave " + std::to_string(managerLeft));
    HMODULE module = GetModuleHandleW(server.c_str());
    auto canUnloadNow = module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                     reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")))
                               : nullptr;
    const HRESULT unload = canUnloadNow ? canUnloadNow() : E_NOTIMPL;
    return Judged("references", c.releaseProblems.empty() && unload == S_OK,
                   (c.releaseProblems.empty() ? std::string("every object released to zero") : Joined(c.releaseProblems)) +
                       "; DllCanUnloadNow " +
                       (canUnloadNow ? "gave " + (unload == S_OK ? std::string("S_OK") : HResultText(unload))
                                     : std::string("not found in the loaded server")));
}

constexpr int REPEAT_QUERIES = 1000;
constexpr SIZE_T REPEAT_ALLOWANCE = SIZE_T(512) * 1024;

// The library's whole query, as a host without a device name makes it, again and again.
Clause RepeatClause()
{
    std::string firstFailure;
    auto query = [&firstFailure] {
        bool active = false;
        const skdevice::StepFailure failure = skdevice::QueryDeviceActive(std::wstring(), active);
        if (failure.failed() && firstFailure.empty())
            firstFailure = NarrowFrom(failure.text, CP_ACP);
        return !failure.failed();
    };
    for (int i = 0; i < 10; ++i)  // the heap and COM settle first
        query();
    firstFailure.clear();
    const SIZE_T before = CommittedPrivateBytes();
    const Clock::time_point started = Clock::now();
    int failed = 0;
    for (int i = 0; i < REPEAT_QUERIES; ++i)
        failed += query() ? 0 : 1;
    const double ms = MsSince(started);
    const long long grown = static_cast<long long>(CommittedPrivateBytes()) - static_cast<long long>(before);
    return Judged("repeat", failed == 0 && grown <= static_cast<long long>(REPEAT_ALLOWANCE),
                   std::to_string(REPEAT_QUERIES - failed) + " of " + std::to_string(REPEAT_QUERIES) +
                       " queries succeeded; private bytes grew by " + std::to_string(grown / 1024) + " KiB (allowance " +
                       std::to_string(REPEAT_ALLOWANCE / 1024) + " KiB)" +
                       (firstFailure.empty() ? "" : "; the library's query: " + firstFailure),
                   ms);
}

}  // namespace

CheckReport CheckDeviceManager(CheckListener* listener)
{
    CheckReport report;
    auto add = [&](const Clause& clause) {
        report.clauses.push_back(clause);
        if (listener != nullptr)
            listener->ClauseEnded(clause);
        return clause.verdict == Verdict::Pass || clause.verdict == Verdict::Warning;
    };
    const std::wstring server = RegisteredServer();
    add(GuardedClause("registered", [&] { return RegisteredClause(server); }));

    Conversation c;
    if (!add(GuardedClause("create", [&] { return CreateClause(c); }))) {
        for (const char* id : {"names-type", "names-bounds", "get-device", "device-state", "references", "repeat"})
            add(SkippedClause(id, "create"));
        return report;
    }
    if (add(GuardedClause("names-type", [&] { return NamesTypeClause(c); }))) {
        add(GuardedClause("names-bounds", [&] { return NamesBoundsClause(c); }));
        if (c.names.empty()) {
            add(SkippedClause("get-device", "names-bounds (no name to ask for)"));
            add(SkippedClause("device-state", "get-device"));
        } else {
            add(GuardedClause("get-device", [&] { return GetDeviceClause(c); }));
            add(GuardedClause("device-state", [&] { return DeviceStateClause(c); }));
        }
    } else {
        for (const char* id : {"names-bounds", "get-device", "device-state"})
            add(SkippedClause(id, "names-type"));
    }
    add(GuardedClause("references", [&] { return ReferencesClause(c, server); }));
    add(GuardedClause("repeat", [&] { return RepeatClause(); }));
    return report;
}

}  // namespace skctl
