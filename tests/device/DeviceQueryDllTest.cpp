// SKControlIsDeviceActive through the real library against the sample device manager: the
// answers and failures of one query, what reaches the manager, and that nothing stays held.
#include "SampleDeviceManager.h"
#include "support/ComApartment.h"
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

using sktest::AutomationCounter;
using sktest::ComApartment;
using sktest::ImportHook;
using sktest::SampleDeviceManager;
using sktest::SkDll;

namespace {

// Query presets the flag to this value. It is neither 0 nor 1, so a flag that was never written
// cannot pass for an answer.
constexpr int UNTOUCHED = 0x55555555;
// Bit 31 is set, so FAILED() holds for it. The cast is needed because the literal does not fit a
// signed 32-bit HRESULT.
constexpr HRESULT E_SAMPLE = HRESULT(0x80041234);

// Each test gets its own apartment, manager and library. Members are built in the order declared
// and destroyed in reverse, so the library object goes first and COM is left last; keep that order
// when adding members.
class DeviceDllTest : public ::testing::Test {
protected:
    ComApartment com;
    SampleDeviceManager manager;
    SkDll dll;

    // A fatal failure here makes GoogleTest skip the test body, so the tests may use all three
    // members without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded()) << SampleDeviceManager::Path();
        ASSERT_TRUE(manager.registered());
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    }

    // Runs one query; the flag stays UNTOUCHED when the export writes nothing.
    int Query(int& flag) const
    {
        // Wipes what an earlier query left: in a test with two queries, the 1 from the first
        // cannot satisfy the check on the second.
        flag = UNTOUCHED;
        return dll->IsDeviceActive(&flag);
    }
};

// One row of the table: how the manager is made to behave, and what the caller and GetDevice must
// then see.
struct Scenario {
    const char* name;
    const char* deviceName;           // given to SKControlInit
    // A plain function pointer, so the lambdas in the table cannot capture. It receives the
    // default configuration, and a row states only what differs from it.
    void (*steer)(DeviceManagerConfig&);
    int expectedResult;               // of SKControlIsDeviceActive
    int expectedFlag;                 // UNTOUCHED when nothing may be written
    bool getDeviceCalled;
    // Must be null only where getDeviceCalled is false, because the test compares it with a
    // std::wstring, which would read through the pointer.
    const wchar_t* nameReceived;      // by GetDevice, when it is called
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Scenario. Without it a failing row is printed as raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void TwoDevices(DeviceManagerConfig& c) { c.deviceCount = 2; }

// A names array of the contract's VARIANT type (VT_ARRAY | VT_BSTR) laid out as given; cell k names
// device k modulo the device count.
void Names(DeviceManagerConfig& c, VARTYPE element, LONG dimensions, SAFEARRAYBOUND first,
           SAFEARRAYBOUND second = {1, 0})
{
    c.namesShape = NAMES_CUSTOM;
    // The label stays "array of BSTR" whatever the element type is, so a row can make the label
    // and the array's real contents disagree.
    c.customVariantType = VT_ARRAY | VT_BSTR;
    c.customElementType = element;
    c.customDimensions = dimensions;
    // A SAFEARRAYBOUND is {element count, lower bound}: {3, 0} means indices 0 to 2, and {2, -1}
    // means indices -1 and 0.
    c.customBounds[0] = first;
    c.customBounds[1] = second;
}

// Row names become part of the test names, so they must be unique and hold only letters and
// digits.
const Scenario kScenarios[] = {
    // Answers.
    {"FirstListedActive", "", [](DeviceManagerConfig&) {}, 0, 1, true, L"Wireless Headset"},
    {"FirstListedInactive", "", [](DeviceManagerConfig& c) { c.devices[0].active = VARIANT_FALSE; }, 0, 0, true,
     L"Wireless Headset"},
    {"ActiveOneIsNotTrue", "", [](DeviceManagerConfig& c) { c.devices[0].active = 1; }, 0, 0, true,
     L"Wireless Headset"},
    {"ActiveOtherValueIsNotTrue", "", [](DeviceManagerConfig& c) { c.devices[0].active = 0x7FFF; }, 0, 0, true,
     L"Wireless Headset"},
    {"ActiveUnwrittenIsNotActive", "", [](DeviceManagerConfig& c) { c.activeLeftUnwritten = TRUE; }, 0, 0, true,
     L"Wireless Headset"},
    {"ByNameInactive", "Wireless Mouse", [](DeviceManagerConfig&) {}, 0, 0, true, L"Wireless Mouse"},
    {"ByNameActive", "Wireless Keypad", [](DeviceManagerConfig&) {}, 0, 1, true, L"Wireless Keypad"},
    {"LowerBoundMinusOneTakesIndexZero", "",
     [](DeviceManagerConfig& c) {
         // The headset sits at index -1 and the mouse at index 0. Their states are opposite, so a
         // query that took the first cell instead of index 0 would answer 0 rather than 1.
         TwoDevices(c);
         c.devices[0].active = VARIANT_FALSE;
         c.devices[1].active = VARIANT_TRUE;
         c.lowerBound = -1;
     },
     0, 1, true, L"Wireless Mouse"},
    {"ByNameIgnoresIndexRule", "Wireless Headset", [](DeviceManagerConfig& c) { c.lowerBound = 1; }, 0, 1, true,
     L"Wireless Headset"},
    // S_FALSE is success.
    {"GetDeviceNamesFalse", "", [](DeviceManagerConfig& c) { c.getDeviceNamesResult = S_FALSE; }, 0, 1, true,
     L"Wireless Headset"},
    {"GetDeviceFalse", "", [](DeviceManagerConfig& c) { c.getDeviceResult = S_FALSE; }, 0, 1, true,
     L"Wireless Headset"},
    {"QueryStateFalse", "", [](DeviceManagerConfig& c) { c.queryStateResult = S_FALSE; }, 0, 1, true,
     L"Wireless Headset"},
    {"GetActiveFalse", "", [](DeviceManagerConfig& c) { c.getActiveResult = S_FALSE; }, 0, 1, true,
     L"Wireless Headset"},
    // The names refused before any device is asked for.
    {"GetDeviceNamesFails", "", [](DeviceManagerConfig& c) { c.getDeviceNamesResult = E_SAMPLE; }, 1, UNTOUCHED,
     false, nullptr},
    {"ArrayOfVariants", "", [](DeviceManagerConfig& c) { c.namesShape = NAMES_VARIANT_ARRAY; }, 1, UNTOUCHED, false,
     nullptr},
    {"LoneBstr", "", [](DeviceManagerConfig& c) { c.namesShape = NAMES_LONE_BSTR; }, 1, UNTOUCHED, false, nullptr},
    {"ByRefArray", "", [](DeviceManagerConfig& c) { c.namesShape = NAMES_BYREF_BSTR_ARRAY; }, 1, UNTOUCHED, false,
     nullptr},
    {"NullArray", "", [](DeviceManagerConfig& c) { c.namesShape = NAMES_NULL_BSTR_ARRAY; }, 1, UNTOUCHED, false,
     nullptr},
    {"EmptyList", "", [](DeviceManagerConfig& c) { c.deviceCount = 0; }, 1, UNTOUCHED, false, nullptr},
    {"EmptyListByName", "Wireless Mouse", [](DeviceManagerConfig& c) { c.deviceCount = 0; }, 1, UNTOUCHED, false,
     nullptr},
    {"EmptyListLowerBoundMinusOne", "",
     [](DeviceManagerConfig& c) {
         c.deviceCount = 0;
         // With no elements the upper bound is -1 + 0 - 1 = -2. The lower bound alone would admit
         // index 0; the upper bound rules it out.
         c.lowerBound = -1;
     },
     1, UNTOUCHED, false, nullptr},
    {"LowerBoundOneHasNoIndexZero", "", [](DeviceManagerConfig& c) { c.lowerBound = 1; }, 1, UNTOUCHED, false,
     nullptr},
    {"UpperBoundBelowZero", "",
     [](DeviceManagerConfig& c) {
         TwoDevices(c);
         // Two names from -3 fill indices -3 and -2, so the list is not empty and yet has no index
         // 0.
         c.lowerBound = -3;
     },
     1, UNTOUCHED, false, nullptr},
    // Arrays whose element 0 of dimension 1 is no name: refused before anything is read from them.
    {"NumbersLabelledAsNames", "", [](DeviceManagerConfig& c) { Names(c, VT_I4, 1, {3, 0}); }, 1, UNTOUCHED, false,
     nullptr},
    {"VariantsLabelledAsNames", "", [](DeviceManagerConfig& c) { Names(c, VT_VARIANT, 1, {3, 0}); }, 1, UNTOUCHED,
     false, nullptr},
    {"SecondDimensionEmpty", "", [](DeviceManagerConfig& c) { Names(c, VT_BSTR, 2, {3, 0}, {0, 0}); }, 1, UNTOUCHED,
     false, nullptr},
    {"NoDimensions", "", [](DeviceManagerConfig& c) { Names(c, VT_BSTR, 0, {3, 0}); }, 1, UNTOUCHED, false, nullptr},
    // An empty list at the lowest lower bound, whose upper bound wraps round to the highest.
    {"EmptyListAtLowestBound", "", [](DeviceManagerConfig& c) { Names(c, VT_BSTR, 1, {0, LONG_MIN}); }, 1,
     UNTOUCHED, false, nullptr},
    {"EmptyListAtLowestBoundByName", "Wireless Mouse",
     [](DeviceManagerConfig& c) { Names(c, VT_BSTR, 1, {0, LONG_MIN}); }, 1, UNTOUCHED, false, nullptr},
    // Dimension 1 is the one that varies fastest: cell 1 is index 0 of dimension 1 here.
    {"TwoDimensionsTakeIndexZeroOfTheFirst", "",
     [](DeviceManagerConfig& c) { Names(c, VT_BSTR, 2, {2, -1}, {2, 5}); }, 0, 0, true, L"Wireless Mouse"},
    // Failures after the device was asked for.
    {"UnknownName", "Wireless Speaker", [](DeviceManagerConfig&) {}, 1, UNTOUCHED, true, L"Wireless Speaker"},
    {"GetDeviceFails", "", [](DeviceManagerConfig& c) { c.getDeviceResult = E_SAMPLE; }, 1, UNTOUCHED, true,
     L"Wireless Headset"},
    {"GetDeviceFailsByName", "Wireless Mouse", [](DeviceManagerConfig& c) { c.getDeviceResult = E_SAMPLE; }, 1,
     UNTOUCHED, true, L"Wireless Mouse"},
    {"GetDeviceFailsButSetsPointer", "",
     [](DeviceManagerConfig& c) {
         // The failure code must outweigh the pointer that comes with it: the result is 1, the
         // flag stays unwritten, and the live reference count must still end at zero.
         c.getDeviceResult = E_SAMPLE;
         c.setDeviceOnFailure = TRUE;
     },
     1, UNTOUCHED, true, L"Wireless Headset"},
    {"QueryStateFails", "", [](DeviceManagerConfig& c) { c.queryStateResult = E_NOINTERFACE; }, 1, UNTOUCHED, true,
     L"Wireless Headset"},
    {"QueryStateFailsButSetsPointer", "",
     [](DeviceManagerConfig& c) {
         // The same rule one step later, when the device is already held: both it and whatever the
         // failing call set must be gone afterwards.
         c.queryStateResult = E_SAMPLE;
         c.setStateOnFailure = TRUE;
     },
     1, UNTOUCHED, true, L"Wireless Headset"},
    {"GetActiveFails", "", [](DeviceManagerConfig& c) { c.getActiveResult = E_SAMPLE; }, 1, UNTOUCHED, true,
     L"Wireless Headset"},
    {"GetDeviceSucceedsWithoutDevice", "", [](DeviceManagerConfig& c) { c.deviceLeftNullOnSuccess = TRUE; }, 1,
     UNTOUCHED, true, L"Wireless Headset"},
    {"QueryStateSucceedsWithoutState", "", [](DeviceManagerConfig& c) { c.stateLeftNullOnSuccess = TRUE; }, 1,
     UNTOUCHED, true, L"Wireless Headset"},
    {"GetDeviceNamesFailsButFillsTheNames", "",
     [](DeviceManagerConfig& c) {
         // Filled names do not excuse a failed call. GetDevice must not be reached, yet the
         // VARIANT must still be cleared once.
         c.getDeviceNamesResult = E_SAMPLE;
         c.namesSetOnFailure = TRUE;
     },
     1, UNTOUCHED, false, nullptr},
};

class DeviceScenarioTest : public DeviceDllTest, public ::testing::WithParamInterface<Scenario> {};

}  // namespace

// Every row takes the same path: steer the defaults, initialise with the row's name, query once,
// then compare the answer, the manager's statistics and the Automation call counts.
TEST_P(DeviceScenarioTest, AnswersAndReleasesEverything)
{
    const Scenario& s = GetParam();
    DeviceManagerConfig config = manager.DefaultConfig();
    s.steer(config);
    // Must come before the query, which is when the manager is created and asked for its names.
    manager.Configure(config);
    ASSERT_SK_OK(dll, Init(s.deviceName));
    // Built after Init, so the counts cover the query alone and not what initialising does.
    AutomationCounter automation(dll.module());
    ASSERT_TRUE(automation.active());

    int flag = 0;
    EXPECT_EQ(Query(flag), s.expectedResult);
    EXPECT_EQ(flag, s.expectedFlag);

    const DeviceManagerStats stats = manager.Stats();
    // Holds for the failing rows too, since each of them fails after the manager was created and
    // asked for its names.
    EXPECT_EQ(stats.managersCreated, 1);
    EXPECT_EQ(stats.getDeviceNamesCalls, 1);
    EXPECT_EQ(stats.getDeviceCalls, s.getDeviceCalled ? 1 : 0);
    // In the other rows nameReceived is null and GetDevice has recorded no name, so there is
    // nothing to compare.
    if (s.getDeviceCalled) {
        EXPECT_FALSE(stats.lastNameWasNull);
        // Built from pointer and length, so a wrong BSTR length or an embedded null shows up as a
        // difference.
        EXPECT_EQ(std::wstring(stats.lastName, stats.lastNameLength), s.nameReceived);
        EXPECT_EQ(stats.lastReserved, 0);
    }
    // Nothing the query obtained outlives it.
    EXPECT_EQ(stats.liveReferences, 0);
    EXPECT_EQ(stats.liveObjects, 0);
    const sktest::AutomationCounts counts = automation.counts();
    EXPECT_EQ(counts.bstrAllocs, counts.bstrFrees);
    // The condition groups as (name given && GetDevice called) ? 1 : 0. ByNameActive expects one
    // BSTR; EmptyListByName expects none, because the list is refused first; FirstListedActive
    // expects none, because the name comes from the array.
    EXPECT_EQ(counts.bstrAllocs, *s.deviceName && s.getDeviceCalled ? 1 : 0);
    // Only the balance is checked here, because a row refused early may never copy or lock the
    // array.
    EXPECT_EQ(counts.arrayCopies, counts.arrayDestroys);
    EXPECT_EQ(counts.arrayLocks, counts.arrayUnlocks);
    // Exactly one VARIANT per query, on success and on failure alike.
    EXPECT_EQ(counts.variantInits, 1);
    EXPECT_EQ(counts.variantClears, 1);
}

// The generator replaces the default numeric suffix with the row's name, so a single scenario can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Query, DeviceScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(DeviceDllTest, TwoQueriesCreateTwoManagers)
{
    // A null name selects the first listed device, just as an empty one does in the table.
    ASSERT_SK_OK(dll, Init(nullptr));
    int flag = 0;
    EXPECT_EQ(Query(flag), 0);
    EXPECT_EQ(Query(flag), 0);
    EXPECT_EQ(flag, 1);
    // No manager is kept from one query to the next.
    EXPECT_EQ(manager.Stats().managersCreated, 2);
    EXPECT_EQ(manager.Stats().liveReferences, 0);
}

// Hooks the library's import of CoCreateInstance, records the arguments and passes the call on, so
// the query still runs to its normal answer.
TEST_F(DeviceDllTest, CreatesTheManagerInProcessOnly)
{
    CLSID clsid{};
    IID iid{};
    DWORD context = 0;
    IUnknown* outer = nullptr;
    // The lambda writes to the locals above by reference, so they must be declared before the hook
    // and outlive it.
    ImportHook<decltype(&CoCreateInstance)> hook(
        dll.module(), "ole32.dll", "CoCreateInstance",
        [&](REFCLSID requested, LPUNKNOWN aggregate, DWORD requestedContext, REFIID requestedIid, LPVOID* object) {
            // The identifiers arrive as references to the caller's storage, so their values are
            // copied for the checks after the query.
            clsid = requested;
            outer = aggregate;
            context = requestedContext;
            iid = requestedIid;
            return hook.original()(requested, aggregate, requestedContext, requestedIid, object);
        });
    ASSERT_TRUE(hook.active());
    ASSERT_SK_OK(dll, Init(""));
    int flag = 0;
    EXPECT_EQ(Query(flag), 0);
    const CLSID expectedClsid = {0xD70F1166, 0xD253, 0x4D7C, {0xA6, 0xA7, 0xCF, 0x42, 0x45, 0xA7, 0xC6, 0xB3}};
    const IID expectedIid = {0xF0E57EFA, 0x8F08, 0x4AA5, {0x99, 0x2D, 0xFE, 0xCA, 0x39, 0xB8, 0xFF, 0x71}};
    EXPECT_TRUE(IsEqualCLSID(clsid, expectedClsid));
    EXPECT_TRUE(IsEqualIID(iid, expectedIid));
    // The local starts out null, so this proves something only together with the CLSID check,
    // which fails if the hook was never reached.
    EXPECT_EQ(outer, nullptr);
    // An exact comparison: an added flag such as CLSCTX_LOCAL_SERVER would fail it.
    EXPECT_EQ(context, DWORD(CLSCTX_INPROC_SERVER));
}

TEST_F(DeviceDllTest, ComponentNotRegisteredFails)
{
    // Undoes the registration that SetUp has just checked. Init still succeeds, because the
    // component is needed only when a query runs.
    ASSERT_HRESULT_SUCCEEDED(manager.Unregister());
    ASSERT_SK_OK(dll, Init(nullptr));
    int flag = 0;
    EXPECT_EQ(Query(flag), 1);
    EXPECT_EQ(flag, UNTOUCHED);
    EXPECT_EQ(manager.Stats().managersCreated, 0);
}

TEST_F(DeviceDllTest, ThreadWithoutComFails)
{
    ASSERT_SK_OK(dll, Init(nullptr));
    // Neither 0 nor 1, so the value itself shows whether the thread stored a result.
    int result = -1;
    int flag = UNTOUCHED;
    // Only this test's main thread has entered COM, as a single-threaded apartment, so the new
    // thread has no apartment at all.
    std::thread([&] { result = dll->IsDeviceActive(&flag); }).join();
    // The join has finished, so both locals can be read without a race.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(flag, UNTOUCHED);
    // Must be checked before the next query, which creates a manager itself.
    EXPECT_EQ(manager.Stats().managersCreated, 0);
    // The same library and manager answer on the thread that did initialise COM.
    EXPECT_EQ(Query(flag), 0);
}

TEST_F(DeviceDllTest, NameBstrIsFreedWhenGetDeviceFails)
{
    DeviceManagerConfig config = manager.DefaultConfig();
    config.getDeviceResult = E_SAMPLE;
    manager.Configure(config);
    ASSERT_SK_OK(dll, Init("Wireless Mouse"));
    AutomationCounter automation(dll.module());
    ASSERT_TRUE(automation.active());
    int flag = 0;
    EXPECT_EQ(Query(flag), 1);
    EXPECT_EQ(manager.Stats().getDeviceCalls, 1);
    EXPECT_EQ(automation.counts().bstrAllocs, 1);
    EXPECT_EQ(automation.counts().bstrFrees, 1);
    // Equal counts alone would not say which string was freed; the text shows it was the converted
    // name.
    EXPECT_EQ(automation.lastFreedText(), L"Wireless Mouse");
}

// The name is converted in the ANSI code page of the calling thread's locale, not the process's.
TEST_F(DeviceDllTest, NameIsConvertedInTheThreadLocaleCodePage)
{
    // The locale belongs to the thread that runs the tests, so it has to be put back for the tests
    // that follow.
    const LCID before = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT)));
    ASSERT_SK_OK(dll, Init("\xC0\xE1\xE2"));  // three Cyrillic letters in code page 1251
    int flag = 0;
    EXPECT_EQ(Query(flag), 1);  // no such device
    // Restored only after the query, which is when the name is converted, and before the ASSERT
    // below, which could leave the function early.
    SetThreadLocale(before);
    const DeviceManagerStats stats = manager.Stats();
    ASSERT_EQ(stats.getDeviceCalls, 1);
    // In code page 1251 the bytes C0 to FF map to U+0410 onwards: E1 is 0x21 past C0, hence
    // U+0431.
    EXPECT_EQ(std::wstring(stats.lastName, stats.lastNameLength), L"\x0410\x0431\x0432");
}

