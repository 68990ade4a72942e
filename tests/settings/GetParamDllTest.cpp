// SKControlGetParam through the real DLL, against values the test writes to the client's
// settings key: kinds, wrong types, the text cases in a guard-filled buffer, refused ids, fresh
// reads and the key's lifetime across SKControlInit.
#include "settings/ParamExpectations.h"
#include "settings/RegSpy.h"
#include "support/ExportCall.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using sktest::CLIENT_SETTINGS_KEY;
using sktest::EXPECTED_PARAMS;
using sktest::FIRST_UNKNOWN_ID;
using sktest::PARAM_COUNT;
using sktest::PARAM_BUFFER_SIZE;
using sktest::RegSpy;
using sktest::SkDll;
using sktest::StoreRaw;
using sktest::TestKey;

namespace {

using namespace std::string_literals;

// Not zero, so a stray terminator shows up as clearly as stray text. No text or number the tests
// store contains this byte.
constexpr unsigned char kGuard = 0xA5;
// The same byte four times over, for reads into a DWORD. It differs from every number stored
// below, so a value still equal to it shows that the failed read wrote nothing.
constexpr DWORD kDwordGuard = 0xA5A5A5A5;

// Output buffer of the full size a text read may need, filled with the guard byte. After a
// successful read it is no longer all guard, so a later check of what was written needs a new one.
struct GuardedBuffer {
    unsigned char bytes[PARAM_BUFFER_SIZE];
    GuardedBuffer() { std::fill(std::begin(bytes), std::end(bytes), kGuard); }
    // Checks from the byte at `from` to the end. When `from` equals the buffer's size the range is
    // empty and the answer is true, so a text that fills the buffer to its last byte can still
    // pass.
    bool Untouched(size_t from = 0) const
    {
        return std::all_of(bytes + from, std::end(bytes), [](unsigned char b) { return b == kGuard; });
    }
    // The text and one zero were written, and nothing after them.
    ::testing::AssertionResult Holds(const std::string& text) const
    {
        // The text must be shorter than the buffer, since the byte after it is read too. For
        // "abc", bytes 0 to 2 are compared, byte 3 must be zero, and byte 4 onwards must still be
        // guard.
        if (std::string(reinterpret_cast<const char*>(bytes), text.size()) != text)
            return ::testing::AssertionFailure() << "text differs";
        if (bytes[text.size()] != 0)
            return ::testing::AssertionFailure() << "no zero after the text";
        if (!Untouched(text.size() + 1))
            return ::testing::AssertionFailure() << "bytes written after the zero";
        return ::testing::AssertionSuccess();
    }
};

// Gives each test an empty settings key and a new control object that has read nothing yet, so a
// spy set up in the test body sees the first opening of the key.
class GetParamTest : public ::testing::Test {
protected:
    SkDll dll;
    std::unique_ptr<TestKey> key;

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        // Values left by a run that was cut short would satisfy the tests that expect a value to
        // be missing.
        ASSERT_TRUE(TestKey::DeleteTree(CLIENT_SETTINGS_KEY));
        key = std::make_unique<TestKey>(CLIENT_SETTINGS_KEY);
        ASSERT_TRUE(key->ok());
        ASSERT_SK_OK(dll, Init(nullptr));
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion in SetUp failed, so the pointer may
        // still be empty here; resetting it then does nothing.
        key.reset();
        TestKey::DeleteTree(CLIENT_SETTINGS_KEY);
    }

    // GetParam takes a bare pointer and no size, so the id must be of a number setting: a text
    // would overrun the four bytes.
    int GetNumber(int id, DWORD& value) const { return dll->GetParam(id, &value); }
    int GetText(int id, GuardedBuffer& buffer) const { return dll->GetParam(id, buffer.bytes); }
};

}  // namespace

TEST_F(GetParamTest, EveryIdIsReadWithItsKindThroughOneOpenKey)
{
    // Each id gets a value of its own, so an id that read its neighbour's value would fail: a
    // number at id 3 is 1003, a text there names server3.
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (EXPECTED_PARAMS[id].isText)
            ASSERT_TRUE(key->SetString(EXPECTED_PARAMS[id].name, "https://server" + std::to_string(id) + ".example/path"));
        else
            ASSERT_TRUE(key->SetDword(EXPECTED_PARAMS[id].name, 1000 + id));
    }
    // Set up after Init and before the first read, so that the one opening is counted.
    RegSpy spy(dll.module(), CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(spy.active());
    // The second round tells a reused handle from a kept value: the opening count stays at 1 while
    // the queries double.
    for (int round = 0; round < 2; ++round) {
        for (int id = 0; id < PARAM_COUNT; ++id) {
            SCOPED_TRACE(EXPECTED_PARAMS[id].name);
            if (EXPECTED_PARAMS[id].isText) {
                GuardedBuffer buffer;
                ASSERT_EQ(GetText(id, buffer), 0);
                EXPECT_TRUE(buffer.Holds("https://server" + std::to_string(id) + ".example/path"));
            } else {
                DWORD value = kDwordGuard;
                ASSERT_EQ(GetNumber(id, value), 0);
                EXPECT_EQ(value, DWORD(1000 + id));
            }
        }
    }
    EXPECT_EQ(spy.log().openCalls, 1) << "the key is opened at the first read and reused";
    EXPECT_EQ(spy.log().queryCalls, 2 * PARAM_COUNT) << "one query per read, nothing kept";
}

TEST_F(GetParamTest, ValueOfAnotherTypeOrSizeFailsAndWritesNothing)
{
    // Every id stored with the other kind's type, plus the near misses of each kind.
    struct Case {
        int id;
        DWORD type;
        std::string data;
    };
    // The s suffix keeps embedded zeros in the data; a plain literal would end at its first zero
    // and store fewer bytes.
    std::vector<Case> cases;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (EXPECTED_PARAMS[id].isText)
            cases.push_back({id, REG_DWORD, "\x07\0\0\0"s});
        else
            cases.push_back({id, REG_SZ, "42\0"s});
    }
    // From here on ids repeat, which is fine because each value is stored just before its own read
    // and replaces the earlier one.
    cases.push_back({4, REG_EXPAND_SZ, "%SystemRoot%\0"s});
    cases.push_back({5, REG_MULTI_SZ, "a\0b\0\0"s});
    cases.push_back({6, REG_BINARY, "abc\0"s});
    cases.push_back({0, REG_QWORD, "\x01\0\0\0\0\0\0\0"s});
    // The right type with only two bytes. The two cases after it turn this round: four bytes, but
    // under another type.
    cases.push_back({1, REG_DWORD, "\x01\x02"s});
    cases.push_back({2, REG_DWORD_BIG_ENDIAN, "\0\0\0\x01"s});
    cases.push_back({3, REG_BINARY, "\x01\0\0\0"s});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EXPECTED_PARAMS[c.id].name) + " as type " + std::to_string(c.type));
        StoreRaw(*key, EXPECTED_PARAMS[c.id].name, c.type, c.data);
        GuardedBuffer buffer;
        // Number ids also get the full buffer here, so a wrong write of more than four bytes lands
        // among guard bytes and is seen.
        EXPECT_EQ(dll->GetParam(c.id, buffer.bytes), 1);
        EXPECT_TRUE(buffer.Untouched());
    }
}

TEST_F(GetParamTest, RegDwordOfAnySizeButFourBytesIsAWrongType)
{
    // Longer data does not fit the query's four bytes (the query says ERROR_MORE_DATA), shorter
    // data fits: either way the value's form is what the user must mend, not a failed read.
    struct Case {
        DWORD size;
        bool ok;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {8, false}};
    // 42 in little-endian order, then zeros. Every non-empty prefix would give 42 if padded or cut
    // to four bytes, so only a check of the size can refuse the other lengths.
    const std::string bytes = "\x2A\0\0\0\0\0\0\0"s;
    for (int id = 0; id < PARAM_COUNT; ++id) {
        if (EXPECTED_PARAMS[id].isText)
            continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(EXPECTED_PARAMS[id].name) + ", " + std::to_string(c.size) + " bytes");
            StoreRaw(*key, EXPECTED_PARAMS[id].name, REG_DWORD, bytes.substr(0, c.size));
            DWORD value = kDwordGuard;
            ASSERT_EQ(GetNumber(id, value), c.ok ? 0 : 1);
            if (c.ok) {
                EXPECT_EQ(value, 42u);
                continue;
            }
            EXPECT_EQ(value, kDwordGuard);
            skcontrol::LastFailure failure;
            ASSERT_TRUE(skcontrol::ReadLastFailure(*dll, failure));
            EXPECT_EQ(failure.cause, SKCONTROL_CAUSE_SETTING_TYPE) << failure.text;
            // Holds for 5 and 8 bytes as well, where the query itself reports an error: that code
            // must not be passed on.
            EXPECT_EQ(failure.systemCode, 0u) << "the type is the whole cause: " << failure.text;
            const std::string named = "\"" + std::string(EXPECTED_PARAMS[id].name) + "\" under ";
            EXPECT_NE(failure.text.find(named), std::string::npos) << failure.text;
            // The size differs from case to case, so a failure left over from the case before
            // would not match.
            const std::string size = "is a REG_DWORD of " + std::to_string(c.size) + " bytes, not 4";
            EXPECT_NE(failure.text.find(size), std::string::npos) << failure.text;
        }
    }
}

TEST_F(GetParamTest, TextIsCopiedUpToItsFirstZeroAndNothingBeyond)
{
    struct Case {
        const char* what;
        std::string data;
        bool ok;
        std::string text;
    };
    // The limit is 260 bytes with the zero. 259 unterminated characters leave room for an added
    // zero, 260 bytes pass only with a zero among them, and 300 bytes fail although they are
    // terminated.
    const std::vector<Case> cases = {
        {"empty data", "", true, ""},
        {"a single zero", "\0"s, true, ""},
        {"terminated", "abc\0"s, true, "abc"},
        {"unterminated", "abc", true, "abc"},
        {"embedded zero", "ab\0cd\0"s, true, "ab"},
        {"259 characters unterminated", std::string(259, 'u'), true, std::string(259, 'u')},
        {"260 bytes ending in a zero", std::string(259, 't') + '\0', true, std::string(259, 't')},
        {"260 bytes with a zero inside", std::string(10, 'i') + '\0' + std::string(249, 'j'), true,
         std::string(10, 'i')},
        {"260 bytes without a zero", std::string(260, 'n'), false, ""},
        {"300 bytes", std::string(299, 'o') + '\0', false, ""},
    };
    for (const Case& c : cases) {
        for (int id : {4, 9}) {
            SCOPED_TRACE(std::string(c.what) + ", id " + std::to_string(id));
            // Stored raw, because the exact byte count and the presence of a terminator are what
            // the cases vary.
            StoreRaw(*key, EXPECTED_PARAMS[id].name, REG_SZ, c.data);
            GuardedBuffer buffer;
            ASSERT_EQ(GetText(id, buffer), c.ok ? 0 : 1);
            if (c.ok)
                EXPECT_TRUE(buffer.Holds(c.text));
            else
                EXPECT_TRUE(buffer.Untouched());
        }
    }
}

TEST_F(GetParamTest, MissingValuesAndKeyFailUntilTheyExist)
{
    DWORD number = kDwordGuard;
    GuardedBuffer buffer;
    // The key exists here but is empty; the missing key is tried further down.
    EXPECT_EQ(GetNumber(3, number), 1);
    EXPECT_EQ(GetText(8, buffer), 1);
    EXPECT_EQ(number, kDwordGuard);
    EXPECT_TRUE(buffer.Untouched());

    // A fresh control object finds no key; once the key exists the next read opens it.
    key.reset();
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(GetNumber(3, number), 1);
    EXPECT_EQ(number, kDwordGuard);
    key = std::make_unique<TestKey>(CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key->SetDword("MaxNetRetries", 5));
    ASSERT_TRUE(key->SetString("LoadBalanceMode", "RoundRobin"));
    EXPECT_EQ(GetNumber(3, number), 0);
    EXPECT_EQ(number, 5u);
    // The buffer can be used again because the failed read above left it all guard.
    EXPECT_EQ(GetText(8, buffer), 0);
    EXPECT_TRUE(buffer.Holds("RoundRobin"));
}

TEST_F(GetParamTest, IdsOutsideTheTableWriteNothingAndTouchNoRegistry)
{
    ASSERT_TRUE(key->SetDword("LocateServiceTimeout", 30));
    RegSpy spy(dll.module(), CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(spy.active());
    // Ids on both sides of the table, so a check of only one bound fails; the extremes would also
    // expose arithmetic on the id that overflows.
    for (int id : {FIRST_UNKNOWN_ID, FIRST_UNKNOWN_ID + 1, 255, -1, -10, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(id);
        GuardedBuffer buffer;
        EXPECT_EQ(dll->GetParam(id, buffer.bytes), 1);
        EXPECT_TRUE(buffer.Untouched());
    }
    // No opening and no query means that the id is refused before the registry is reached.
    EXPECT_EQ(spy.log().openCalls, 0);
    EXPECT_EQ(spy.log().queryCalls, 0);

    // The key was still closed: the first valid read is the one that opens it.
    DWORD value = 0;
    EXPECT_EQ(GetNumber(0, value), 0);
    EXPECT_EQ(value, 30u);
    EXPECT_EQ(spy.log().openCalls, 1);
}

TEST_F(GetParamTest, ValueChangedBetweenTwoReadsIsReadAnew)
{
    ASSERT_TRUE(key->SetDword("RetryInterval", 1));
    ASSERT_TRUE(key->SetString("RetryType", "Linear"));
    DWORD number = 0;
    // Two buffers, because "Exp" is shorter than "Linear": in a shared one the old letters after
    // the new zero would make Holds fail.
    GuardedBuffer first, second;
    ASSERT_EQ(GetNumber(7, number), 0);
    ASSERT_EQ(GetText(6, first), 0);
    EXPECT_EQ(number, 1u);
    EXPECT_TRUE(first.Holds("Linear"));

    ASSERT_TRUE(key->SetDword("RetryInterval", 2));
    ASSERT_TRUE(key->SetString("RetryType", "Exp"));
    ASSERT_EQ(GetNumber(7, number), 0);
    ASSERT_EQ(GetText(6, second), 0);
    EXPECT_EQ(number, 2u);
    EXPECT_TRUE(second.Holds("Exp"));
}

TEST_F(GetParamTest, KeyDeletedAndCreatedAgainIsReadAgainWithoutInit)
{
    ASSERT_TRUE(key->SetString("Branding", "Old"));
    RegSpy spy(dll.module(), CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(spy.active());
    GuardedBuffer buffer;
    ASSERT_EQ(GetText(9, buffer), 0);
    ASSERT_EQ(spy.log().opened.size(), 1u);

    // An installer repair: the key is deleted and imported again while the host runs.
    key.reset();
    GuardedBuffer absent;
    // The library still holds a handle to the deleted key at this point; the read must fail and
    // not answer with the old text.
    EXPECT_EQ(GetText(9, absent), 1);
    EXPECT_TRUE(absent.Untouched());
    key = std::make_unique<TestKey>(CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key->SetString("Branding", "New"));
    GuardedBuffer repaired;
    ASSERT_EQ(GetText(9, repaired), 0);
    EXPECT_TRUE(repaired.Holds("New"));
    // The first opening and the one after the repair. The read in between found no key and so
    // added no handle.
    ASSERT_EQ(spy.log().opened.size(), 2u);
    EXPECT_EQ(spy.log().closed, std::vector<HKEY>{spy.log().opened[0]}) << "the deleted key's handle is closed";

    // Deleted and created again between two reads, with no failed read in between.
    key.reset();
    key = std::make_unique<TestKey>(CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key->SetString("Branding", "Newer"));
    GuardedBuffer again;
    // The held handle again belongs to a deleted key, but now a new key is in place, so this
    // single read has to notice, open the new one and succeed.
    ASSERT_EQ(GetText(9, again), 0);
    EXPECT_TRUE(again.Holds("Newer"));
    EXPECT_EQ(spy.log().opened.size(), 3u);
}

TEST_F(GetParamTest, ReInitClosesTheOldKeyAndTheNewObjectOpensItAgain)
{
    ASSERT_TRUE(key->SetString("Branding", "Old"));
    // The spy watches the DLL's module and not one control object, so its log runs on across the
    // Init below.
    RegSpy spy(dll.module(), CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(spy.active());
    GuardedBuffer buffer;
    ASSERT_EQ(GetText(9, buffer), 0);
    ASSERT_EQ(spy.log().opened.size(), 1u);

    ASSERT_SK_OK(dll, Init(nullptr));
    // Compared before the next read, while the old object's handle is the only one opened; equal
    // lists mean it was closed exactly once.
    EXPECT_EQ(spy.log().closed, spy.log().opened) << "the old object's key is closed";
    EXPECT_EQ(spy.log().openCalls, 1) << "the new object opens nothing before its first read";

    ASSERT_TRUE(key->SetString("Branding", "New"));
    GuardedBuffer fresh;
    ASSERT_EQ(GetText(9, fresh), 0);
    EXPECT_TRUE(fresh.Holds("New"));
    EXPECT_EQ(spy.log().openCalls, 2);
}
