// SKControlIsDeviceActive through the real library against a device manager whose every answer
// comes from a seeded generator: the names VARIANT's type and payload, the array's dimensions,
// bounds, element type and null names, and the results and out values of GetDeviceNames,
// GetDevice, QueryInterface and get_Active. After every case: the export returned 0 or 1, wrote
// nothing on 1, wrote the device's answer on 0 (as the contract decides it), and nothing the query
// obtained or made outlives it.
//
// SK_DEVICE_SWEEP_SEED (decimal or 0x hex) runs another seed, SK_DEVICE_SWEEP_CASES another count.
#include "SampleDeviceManager.h"
#include "support/ComApartment.h"
#include "support/ExportCall.h"
#include "support/SeededGenerator.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using sktest::AutomationCounter;
using sktest::ComApartment;
using sktest::EnvNumber;
using sktest::Generator;
using sktest::SampleDeviceManager;
using sktest::SkDll;

namespace {

// This presets the flag to a value that is neither 0 nor 1, so a write by the query shows even
// when the result is 1.
constexpr int UNTOUCHED = 0x55555555;
constexpr std::uint64_t DEFAULT_SEED = 0x5EED0013;
constexpr unsigned long DEFAULT_CASES = 20000;



// Names are drawn with repetition, so one manager can hold two devices of the same name, and also
// a device whose name is empty.
const wchar_t* const kDeviceNames[] = {L"Wireless Headset", L"Wireless Mouse", L"", L"Pad"};
// Wireless Speaker is in no device list, so asking for it makes the lookup miss. The other three
// miss whenever the draw left them out.
const char* const kAskedNames[] = {"Wireless Headset", "Wireless Mouse", "Pad", "Wireless Speaker"};
// Only VARIANT_TRUE, which is -1, may become flag 1. The values 1 and 0x7FFF are nonzero but must
// still come out as 0.
const short kActiveValues[] = {VARIANT_TRUE, VARIANT_FALSE, 1, 0x7FFF};
// S_FALSE and 2 are success codes, so a query that compares with S_OK instead of using FAILED
// would disagree with Expect on them.
const HRESULT kResults[] = {S_FALSE, E_FAIL, E_NOINTERFACE, HRESULT(0x80000000), HRESULT(0xFFFFFFFF),
                            E_OUTOFMEMORY, HRESULT(2)};
// VT_EMPTY combined with VT_ARRAY gives a VARIANT type that claims an array but names no element
// type.
const VARTYPE kBaseTypes[] = {VT_BSTR, VT_VARIANT, VT_I4, VT_EMPTY};
const VARTYPE kTypeFlags[] = {0, VT_ARRAY, VT_BYREF, VT_ARRAY | VT_BYREF};
const VARTYPE kElementTypes[] = {VT_BSTR, VT_VARIANT, VT_I4};
// Near the ends of the LONG range, adding an element count can overflow: LONG_MAX with two
// elements has no upper bound that fits a LONG.
const LONG kExtremeBounds[] = {LONG_MIN, LONG_MIN + 1, LONG_MAX, LONG_MAX - 1, -1000000, 1000000};

HRESULT Result(Generator& g) { return g.Chance(75) ? S_OK : g.Pick(kResults); }

// An empty deviceName stands for a query without a configured name, which takes its name from the
// array instead.
struct Case {
    DeviceManagerConfig config;
    std::string deviceName;
};

// Starts from the defaults, so fields not drawn here keep them. The order of the draws is part of
// what a seed means: adding, removing or moving one changes the cases that follow it under the
// same seed.
Case Generate(Generator& g, const DeviceManagerConfig& defaults)
{
    Case c{defaults, ""};
    DeviceManagerConfig& m = c.config;
    // There is at least one device, which Expect relies on when it takes a cell number modulo
    // deviceCount.
    m.deviceCount = LONG(1 + g.Below(5));
    for (LONG i = 0; i < m.deviceCount; ++i) {
        const wchar_t* name = g.Pick(kDeviceNames);
        // wcsncpy fills the rest of the count with zeros, so nothing of a longer default name is
        // left behind the new one.
        wcsncpy(m.devices[i].name, name, DEVICE_MANAGER_MAX_NAME - 1);
        m.devices[i].active = g.Pick(kActiveValues);
    }
    m.namesShape = NAMES_CUSTOM;
    // Most answers have the contract's type, so that the later steps are reached often.
    m.customVariantType = g.Chance(60) ? VARTYPE(VT_ARRAY | VT_BSTR) : VARTYPE(g.Pick(kTypeFlags) | g.Pick(kBaseTypes));
    // The mask strips VT_ARRAY and VT_BYREF, so VT_ARRAY | VT_BSTR leaves VT_BSTR to be compared
    // with the element type.
    const VARTYPE base = m.customVariantType & VT_TYPEMASK;
    m.customElementType = base != VT_EMPTY && g.Chance(75) ? base : g.Pick(kElementTypes);
    m.customNullArray = g.Chance(8);
    // Of the twenty values, 0 gives no dimension, 1 to 11 give one, 12 to 15 give two and 16 to 19
    // give three.
    const unsigned dims = g.Below(20);
    m.customDimensions = dims == 0 ? 0 : dims < 12 ? 1 : dims < 16 ? 2 : 3;
    // All bounds are drawn whatever the number of dimensions. Expect reads only the ones in use,
    // and a count of 0 makes an empty dimension.
    for (SAFEARRAYBOUND& bound : m.customBounds) {
        bound.cElements = g.Below(6);
        bound.lLbound = g.Chance(85) ? LONG(g.Below(7)) - 3 : g.Pick(kExtremeBounds);
    }
    // Bit n marks cell n as a null name, as Expect reads it. For example, 0x5 makes cells 0 and 2
    // null.
    m.customNullNames = g.Chance(25) ? ULONG(g.Next()) : 0;
    m.getDeviceNamesResult = Result(g);
    m.getDeviceResult = Result(g);
    m.queryStateResult = Result(g);
    m.getActiveResult = Result(g);
    // A failing call may still hand out a value. Expect gives these three switches no say in the
    // answer, so they show up only in the counts of what is left held.
    m.namesSetOnFailure = g.Chance(50);
    m.setDeviceOnFailure = g.Chance(50);
    m.setStateOnFailure = g.Chance(50);
    m.deviceLeftNullOnSuccess = g.Chance(10);
    m.stateLeftNullOnSuccess = g.Chance(10);
    m.activeLeftUnwritten = g.Chance(10);
    if (g.Chance(35))
        c.deviceName = g.Pick(kAskedNames);
    return c;
}

// The text is built before the call, because ReportCrash can then print it without formatting a
// case inside the exception filter.
std::string Describe(const Case& c)
{
    const DeviceManagerConfig& m = c.config;
    std::ostringstream out;
    out << std::hex << "name '" << c.deviceName << "' vt 0x" << m.customVariantType << " element 0x"
        << m.customElementType << std::dec << " nullArray " << m.customNullArray << " dims " << m.customDimensions
        << " bounds";
    // Every bound is printed, including those past the number of dimensions, which the text gives
    // separately.
    for (const SAFEARRAYBOUND& b : m.customBounds)
        out << " [" << b.lLbound << " x" << b.cElements << "]";
    out << std::hex << " nullNames 0x" << m.customNullNames << " results 0x" << ULONG(m.getDeviceNamesResult)
        << " 0x" << ULONG(m.getDeviceResult) << " 0x" << ULONG(m.queryStateResult) << " 0x"
        << ULONG(m.getActiveResult) << std::dec << " setOnFailure " << m.namesSetOnFailure << m.setDeviceOnFailure
        << m.setStateOnFailure << " nullOnSuccess " << m.deviceLeftNullOnSuccess << m.stateLeftNullOnSuccess
        << " unwritten " << m.activeLeftUnwritten << " devices";
    for (LONG i = 0; i < m.deviceCount; ++i) {
        const std::wstring name = m.devices[i].name;
        out << " '" << std::string(name.begin(), name.end()) << "'=" << m.devices[i].active;
    }
    return out.str();
}

// What the contract makes of a case: the export's result and flag, and what GetDevice receives.
struct Expected {
    // The defaults describe a refusal, so Expect can return at any step that fails and needs to
    // set a result only for an answer.
    int result = 1;
    int flag = UNTOUCHED;
    bool getDeviceCalled = false;
    bool nameNull = false;
    std::wstring name;
};

// Follows the steps of the query in order and returns at the first one that refuses. The order
// matters, since it decides whether GetDevice counts as called.
Expected Expect(const Case& c)
{
    const DeviceManagerConfig& m = c.config;
    Expected e;
    const VARTYPE base = m.customVariantType & VT_TYPEMASK;
    // The type must match exactly, so an array by reference is refused, while a success code other
    // than S_OK goes on.
    if (FAILED(m.getDeviceNamesResult) || m.customVariantType != (VT_ARRAY | VT_BSTR))
        return e;
    if (m.customNullArray || base == VT_EMPTY || m.customDimensions == 0)
        return e;  // no array, or one the copy refuses
    const SAFEARRAYBOUND& first = m.customBounds[0];
    // This comes before the configured name is looked at: an empty first dimension refuses the
    // query even when the name would not come from the array.
    if (first.cElements == 0)
        return e;
    // With a configured name, neither the element type nor the lower bound of the array affects
    // the outcome.
    if (!c.deviceName.empty()) {
        e.name.assign(c.deviceName.begin(), c.deviceName.end());
    } else {
        // Element 0 of dimension 1 must exist as a name: in the bounds, in a BSTR array whose
        // other dimensions are not empty.
        if (first.lLbound > 0 || LONGLONG(first.lLbound) + LONGLONG(first.cElements) - 1 < 0)
            return e;
        if (m.customElementType != VT_BSTR)
            return e;
        for (LONG d = 1; d < m.customDimensions; ++d)
            if (m.customBounds[d].cElements == 0)
                return e;
        // The cell is the distance from the lower bound to index 0, so a lower bound of -3 gives
        // cell 3. The checks above keep it inside the first dimension.
        const ULONG cell = ULONG(-LONGLONG(first.lLbound));
        // The test against 32 keeps the shift within the width of the mask.
        e.nameNull = cell < 32 && (m.customNullNames & (1UL << cell)) != 0;
        // Names repeat cyclically over the cells: with two devices, cell 3 holds the name of
        // device 1.
        if (!e.nameNull)
            e.name = m.devices[cell % ULONG(m.deviceCount)].name;
    }
    // Set before the result is examined, because a GetDevice that fails has still been called.
    e.getDeviceCalled = true;
    if (FAILED(m.getDeviceResult))
        return e;
    LONG index = -1;
    // The first of several devices with the same name wins. A null name leaves e.name empty and
    // therefore matches a device whose name is empty.
    for (LONG i = 0; i < m.deviceCount && index < 0; ++i)
        if (e.name == m.devices[i].name)
            index = i;
    if (index < 0 || m.deviceLeftNullOnSuccess)
        return e;
    if (FAILED(m.queryStateResult) || m.stateLeftNullOnSuccess || FAILED(m.getActiveResult))
        return e;
    // If get_Active succeeds without writing, the answer is inactive, so the query has to start
    // its variable at VARIANT_FALSE.
    const short value = m.activeLeftUnwritten ? VARIANT_FALSE : m.devices[index].active;
    e.result = 0;
    e.flag = value == VARIANT_TRUE ? 1 : 0;
    return e;
}

// A crash in the library ends the process: say which case it was.
const std::string* g_currentCase = nullptr;

// Returning EXCEPTION_CONTINUE_SEARCH leaves the exception unhandled, so the process still ends as
// a crash after the case is printed.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    std::fprintf(stderr, "crash 0x%08lx in case: %s\n", static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 g_currentCase ? g_currentCase->c_str() : "(none)");
    std::fflush(stderr);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TEST(DeviceAnswerSweepTest, EveryGeneratedAnswerIsHandledAndNothingIsLeftHeld)
{
    const std::uint64_t seed = EnvNumber("SK_DEVICE_SWEEP_SEED", DEFAULT_SEED);
    const unsigned long cases = static_cast<unsigned long>(EnvNumber("SK_DEVICE_SWEEP_CASES", DEFAULT_CASES));
    // The seed is printed and flushed before the first case, so the output of a run that crashes
    // still says how to repeat it.
    std::printf("device answer sweep: seed 0x%llx, %lu cases (SK_DEVICE_SWEEP_SEED / SK_DEVICE_SWEEP_CASES)\n",
                static_cast<unsigned long long>(seed), cases);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));

    // Locals are destroyed in reverse order, so the apartment outlives the manager and the
    // library, and the counter, which is built on the library's module, goes first.
    ComApartment com;
    ASSERT_TRUE(com.ok());
    SampleDeviceManager manager;
    ASSERT_TRUE(manager.loaded()) << SampleDeviceManager::Path();
    ASSERT_TRUE(manager.registered());
    SkDll dll;
    ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    AutomationCounter automation(dll.module());
    ASSERT_TRUE(automation.active());
    LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(&ReportCrash);

    Generator generator(seed);
    // Read once before the first Configure, so that each case starts from the same base and not
    // from the case before it.
    const DeviceManagerConfig defaults = manager.DefaultConfig();
    int failures = 0;
    unsigned long answered = 0;
    // The fifth failing case ends the sweep.
    for (unsigned long i = 0; i < cases && failures < 5; ++i) {
        const Case c = Generate(generator, defaults);
        const std::string description = "#" + std::to_string(i) + " " + Describe(c);
        g_currentCase = &description;
        const Expected e = Expect(c);
        manager.Configure(c.config);
        manager.ResetStats();
        ASSERT_SK_OK(dll, Init(c.deviceName.c_str()));
        // The counts are reset after Init, so they cover IsDeviceActive alone.
        automation.reset();

        int flag = UNTOUCHED;
        const int result = dll->IsDeviceActive(&flag);

        const DeviceManagerStats stats = manager.Stats();
        const sktest::AutomationCounts counts = automation.counts();
        // A VARIANT that holds an array of the manager's own: clearing it must have destroyed it.
        const bool arrayByValue = (c.config.customVariantType & (VT_ARRAY | VT_BYREF)) == VT_ARRAY &&
                                  (c.config.customVariantType & VT_TYPEMASK) != VT_EMPTY;
        // Each case must create one manager and initialise and clear one VARIANT, refusals
        // included. The name and the reserved argument are compared only where GetDevice is
        // expected, and the allocation, copy and lock counts must balance in pairs.
        const bool ok = (result == 0 || result == 1) && result == e.result && flag == e.flag &&
                        stats.managersCreated == 1 && stats.getDeviceCalls == (e.getDeviceCalled ? 1 : 0) &&
                        (!e.getDeviceCalled ||
                         (bool(stats.lastNameWasNull) == e.nameNull &&
                          std::wstring(stats.lastName, stats.lastNameLength) == e.name && stats.lastReserved == 0)) &&
                        stats.liveReferences == 0 && stats.liveObjects == 0 && counts.bstrAllocs == counts.bstrFrees &&
                        counts.arrayCopies == counts.arrayDestroys && counts.arrayLocks == counts.arrayUnlocks &&
                        counts.variantInits == 1 && counts.variantClearCalls == 1 &&
                        (!arrayByValue || counts.variantClears == 1);
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "seed 0x" << std::hex << seed << std::dec << " case " << description << "\n  result "
                          << result << " (expected " << e.result << "), flag " << flag << " (expected " << e.flag
                          << "), GetDevice calls " << stats.getDeviceCalls << " (expected " << e.getDeviceCalled
                          << "), name null " << stats.lastNameWasNull << " '"
                          << std::string(stats.lastName, stats.lastName + stats.lastNameLength) << "' (expected "
                          << e.nameNull << " '" << std::string(e.name.begin(), e.name.end()) << "'), live references "
                          << stats.liveReferences << ", live objects " << stats.liveObjects << ", BSTRs "
                          << counts.bstrAllocs << "/" << counts.bstrFrees << ", copies " << counts.arrayCopies << "/"
                          << counts.arrayDestroys << ", locks " << counts.arrayLocks << "/" << counts.arrayUnlocks
                          << ", VARIANTs " << counts.variantInits << "/" << counts.variantClearCalls << " ("
                          << counts.variantClears << " cleared)";
        }
        // The check at the end needs more than a fiftieth of the cases to be answered, which is
        // more than 400 of the default 20000.
        answered += result == 0 ? 1 : 0;
    }
    g_currentCase = nullptr;
    SetUnhandledExceptionFilter(previousFilter);
    std::printf("device answer sweep: %lu of %lu cases answered\n", answered, cases);
    // The generator reaches the answers, not only the early refusals.
    EXPECT_GT(answered, cases / 50);
}
