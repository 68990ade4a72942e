// The settings reader against real registry keys that each test creates and deletes, plus the
// pure helpers that decide what a query yielded and what a failure report says.
#include "settings/RegSettings.h"
#include "settings/RegSpy.h"
#include "support/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sktest::RegSpy;
using sktest::StoreRaw;
using sktest::TestKey;

namespace {

using namespace std::string_literals;

// Each test has a key of its own, so the test programs may run side by side.
std::string KeyPathOfCurrentTest()
{
    // The s suffix makes the first operand a std::string, so + joins text instead of adding
    // pointers. Only the test's own name goes into the path, not its suite's, so two fixtures
    // using this helper would share a key if they had tests of the same name. current_test_info()
    // is null outside a running test, so call this only from a test or its fixture.
    return "SOFTWARE\\SKControlTests\\RegSettings\\"s +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The bytes stand in memory order, low byte first: 7 gives 07 00 00 00. The explicit length keeps
// the zero bytes, which a constructor taking a C string would stop at.
std::string DwordBytes(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof(value)); }

// A failed deletion in SetUp is an ASSERT, so the test body does not run on stale values. TearDown
// runs after the body's locals are gone, so readers and TestKeys have let go of the key by then.
class RegSettingsTest : public ::testing::Test {
protected:
    const std::string path = KeyPathOfCurrentTest();
    void SetUp() override { ASSERT_TRUE(TestKey::DeleteTree(path)); }  // left behind by a crashed run
    void TearDown() override { TestKey::DeleteTree(path); }
};

}  // namespace

// A text passes when its type is REG_SZ, it has at most 260 bytes, and it either contains a zero
// or is shorter than 260. So 259 bytes without a zero pass, 260 without one fail, and 261 fail
// even though the last byte is a zero.
TEST_F(RegSettingsTest, ReadStringTakesOnlyRegSzUpToItsFirstZeroWithin260Bytes)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        bool ok;
        std::string text;
    };
    // The s suffix decides what is stored: "abc\0"s has four bytes with the zero counted, while
    // plain "abc" becomes three bytes without a terminator. Dropping the suffix would turn the
    // terminated cases into unterminated ones without any error.
    const std::vector<Case> cases = {
        {"Terminated", REG_SZ, "abc\0"s, true, "abc"},
        {"Unterminated", REG_SZ, "abc", true, "abc"},
        {"EmbeddedZero", REG_SZ, "ab\0cd\0"s, true, "ab"},
        {"NoBytes", REG_SZ, "", true, ""},
        {"OnlyAZero", REG_SZ, "\0"s, true, ""},
        {"Bytes259Terminated", REG_SZ, std::string(258, 'a') + '\0', true, std::string(258, 'a')},
        {"Bytes259Unterminated", REG_SZ, std::string(259, 'b'), true, std::string(259, 'b')},
        {"Bytes260EndingInZero", REG_SZ, std::string(259, 'c') + '\0', true, std::string(259, 'c')},
        {"Bytes260ZeroInside", REG_SZ, std::string(100, 'd') + '\0' + std::string(159, 'e'), true,
         std::string(100, 'd')},
        {"Bytes260WithoutZero", REG_SZ, std::string(260, 'f'), false, ""},
        {"Bytes261", REG_SZ, std::string(260, 'g') + '\0', false, ""},
        {"Bytes300", REG_SZ, std::string(299, 'h') + '\0', false, ""},
        {"ExpandSz", REG_EXPAND_SZ, "abc\0"s, false, ""},
        {"MultiSz", REG_MULTI_SZ, "abc\0\0"s, false, ""},
        {"Dword", REG_DWORD, DwordBytes(7), false, ""},
        {"Binary", REG_BINARY, "abc\0"s, false, ""},
    };
    TestKey key(path);
    ASSERT_TRUE(key.ok());
    for (const Case& c : cases)
        StoreRaw(key, c.name, c.type, c.data);

    CRegSettings reader(path, KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh marker for each case shows that a failed read leaves the caller's string alone.
        // It also tells a successful empty text, as in NoBytes and OnlyAZero, from a failure.
        std::string value = "untouched";
        EXPECT_EQ(bool(reader.ReadString(c.name, value)), c.ok);
        EXPECT_EQ(value, c.ok ? c.text : "untouched");
        EXPECT_LE(value.size(), 259u);
    }
    std::string value = "untouched";
    EXPECT_FALSE(reader.ReadString("Missing", value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(RegSettingsTest, ReadWideStringTakesOnlyRegSzUpToItsFirstZeroWithin260Characters)
{
    struct Case {
        const char* name;
        DWORD type;
        std::wstring units;
        bool ok;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {"Terminated", REG_SZ, L"Тест\0"s, true, L"Тест"},
        {"Unterminated", REG_SZ, L"テスト", true, L"テスト"},
        {"EmbeddedZero", REG_SZ, L"ab\0Жd\0"s, true, L"ab"},
        {"NoUnits", REG_SZ, L"", true, L""},
        {"Units259Unterminated", REG_SZ, std::wstring(259, L'ж'), true, std::wstring(259, L'ж')},
        {"Units260EndingInZero", REG_SZ, std::wstring(259, L'ж') + L'\0', true, std::wstring(259, L'ж')},
        {"Units260WithoutZero", REG_SZ, std::wstring(260, L'ж'), false, L""},
        {"Units261", REG_SZ, std::wstring(260, L'ж') + L'\0', false, L""},
        {"ExpandSz", REG_EXPAND_SZ, L"abc\0"s, false, L""},
    };
    TestKey key(path);
    ASSERT_TRUE(key.ok());
    for (const Case& c : cases)
        ASSERT_TRUE(key.SetWideRaw(c.name, c.type, c.units)) << c.name;

    CRegSettings reader(path, KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring value = L"untouched";
        const sk::Result read = reader.ReadWideString(c.name, value);
        EXPECT_EQ(bool(read), c.ok);
        EXPECT_EQ(value, c.ok ? c.text : L"untouched");
        if (read.cause() == sk::Cause::SETTING_TOO_LONG) {
            EXPECT_STREQ(read.unit(), UTF16_TEXT_UNIT);
        }
    }
}

// A text too long is said with its length in the read's unit: the text's own, the terminating zero
// it is stored with not counted.
TEST_F(RegSettingsTest, ATextTooLongIsSaidWithItsLengthWithoutTheTerminatingZero)
{
    struct Case {
        const char* name;
        std::wstring units;
        DWORD length;
    };
    const Case cases[] = {
        {"Units260WithoutZero", std::wstring(260, L'f'), 260},
        {"Units260AndZero", std::wstring(260, L'g') + L'\0', 260},
        {"Units300AndZero", std::wstring(300, L'h') + L'\0', 300},
    };
    TestKey key(path);
    ASSERT_TRUE(key.ok());
    CRegSettings reader(path, KEY_READ);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(key.SetWideRaw(c.name, REG_SZ, c.units));
        std::wstring wide;
        const sk::Result wideRead = reader.ReadWideString(c.name, wide);
        EXPECT_EQ(wideRead.cause(), sk::Cause::SETTING_TOO_LONG);
        EXPECT_EQ(wideRead.dataSize(), c.length) << "UTF-16 characters";
        std::string ansi;
        const sk::Result ansiRead = reader.ReadString(c.name, ansi);
        EXPECT_EQ(ansiRead.cause(), sk::Cause::SETTING_TOO_LONG);
        EXPECT_EQ(ansiRead.dataSize(), c.length) << "bytes of ASCII text";
    }
}

// Type and length must both match, and nothing is converted: a big-endian number of four bytes, a
// REG_QWORD whose value would fit, and a text of digits are all refused.
TEST_F(RegSettingsTest, ReadDwordTakesOnlyFourByteRegDword)
{
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        bool ok;
        DWORD value;
    };
    // Zero and AllOnes show that both ends of the range are ordinary values, so no number can
    // stand for a failure. Callers must look at the returned result.
    const std::vector<Case> cases = {
        {"Number", REG_DWORD, DwordBytes(0x12345678), true, 0x12345678},
        {"Zero", REG_DWORD, DwordBytes(0), true, 0},
        {"AllOnes", REG_DWORD, DwordBytes(0xFFFFFFFF), true, 0xFFFFFFFF},
        {"ShortTwoBytes", REG_DWORD, "\x01\x02", false, 0},
        {"ShortNoBytes", REG_DWORD, "", false, 0},
        {"LongFiveBytes", REG_DWORD, DwordBytes(1) + '\x01', false, 0},
        {"LongEightBytes", REG_DWORD, DwordBytes(1) + DwordBytes(0), false, 0},
        {"Qword", REG_QWORD, DwordBytes(5) + DwordBytes(0), false, 0},
        {"BigEndian", REG_DWORD_BIG_ENDIAN, DwordBytes(5), false, 0},
        {"Binary", REG_BINARY, DwordBytes(5), false, 0},
        {"TextOfDigits", REG_SZ, "123\0"s, false, 0},
    };
    TestKey key(path);
    ASSERT_TRUE(key.ok());
    for (const Case& c : cases)
        StoreRaw(key, c.name, c.type, c.data);

    CRegSettings reader(path, KEY_READ);
    // No case stores this value, and none of its bytes is zero, so even a partial write shows:
    // copying the two bytes of ShortTwoBytes over it would leave 0xA5A50201.
    constexpr DWORD kGuard = 0xA5A5A5A5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD value = kGuard;
        EXPECT_EQ(bool(reader.ReadDword(c.name, value)), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : kGuard);
    }
    DWORD value = kGuard;
    EXPECT_FALSE(reader.ReadDword("Missing", value));
    EXPECT_EQ(value, kGuard);
}

TEST_F(RegSettingsTest, MissingKeyIsTriedAgainAtEveryReadAndKeptOpenOnceFound)
{
    RegSpy spy(GetModuleHandleA(nullptr), path);
    ASSERT_TRUE(spy.active());
    CRegSettings reader(path, KEY_READ);
    EXPECT_EQ(spy.log().openCalls, 0) << "the constructor opens nothing";

    DWORD number = 1;
    std::string text = "untouched";
    EXPECT_FALSE(reader.ReadDword("Number", number));
    EXPECT_FALSE(reader.ReadString("Text", text));
    EXPECT_FALSE(reader.IsKeyOpen());
    EXPECT_EQ(spy.log().openCalls, 2);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(text, "untouched");

    TestKey key(path);
    ASSERT_TRUE(key.SetDword("Number", 42));
    ASSERT_TRUE(key.SetString("Text", "found"));
    EXPECT_TRUE(reader.ReadDword("Number", number));
    EXPECT_TRUE(reader.IsKeyOpen());
    EXPECT_FALSE(reader.ReadDword("Missing", number)) << "a failed query keeps the key open";
    EXPECT_TRUE(reader.ReadString("Text", text));
    EXPECT_TRUE(reader.ReadDword("Number", number));
    EXPECT_EQ(number, 42u);
    EXPECT_EQ(text, "found");
    EXPECT_EQ(spy.log().openCalls, 3) << "opened once it existed, then reused";
    EXPECT_EQ(spy.log().opened.size(), 1u);
}

// An installer repair deletes the key and creates it again while the host runs.
TEST_F(RegSettingsTest, KeyDeletedAndCreatedAgainIsOpenedAgainAtTheNextRead)
{
    RegSpy spy(GetModuleHandleA(nullptr), path);
    ASSERT_TRUE(spy.active());
    // Held by pointer so that the test can delete the key in the middle of its run, while the
    // reader still has it open.
    auto key = std::make_unique<TestKey>(path);
    ASSERT_TRUE(key->SetDword("Number", 7));
    ASSERT_TRUE(key->SetString("Text", "seven"));
    CRegSettings reader(path, KEY_READ);
    DWORD number = 0;
    ASSERT_TRUE(reader.ReadDword("Number", number));

    key.reset();  // deletes the key below the reader's open handle
    // The reset above must come first. With the assignment alone, the new TestKey would be built
    // before the old one is destroyed, and the old destructor would then delete the key just
    // created.
    key = std::make_unique<TestKey>(path);
    ASSERT_TRUE(key->SetDword("Number", 8));
    ASSERT_TRUE(key->SetString("Text", "eight"));

    std::string text;
    // The reader's handle still belongs to the deleted key, although a key of the same path exists
    // again. Windows answers queries through it with ERROR_KEY_DELETED, so the reader has to open
    // the path anew within this one call and still return the new value.
    EXPECT_TRUE(reader.ReadDword("Number", number));
    EXPECT_EQ(number, 8u);
    EXPECT_TRUE(reader.ReadString("Text", text));
    EXPECT_EQ(text, "eight");
    EXPECT_EQ(spy.log().openCalls, 2) << "opened again once, then reused";
    ASSERT_EQ(spy.log().opened.size(), 2u);
    EXPECT_EQ(spy.log().closed, std::vector<HKEY>{spy.log().opened[0]}) << "the deleted key's handle is closed";
    // The four queries are the first read of 7, the one that fails on the deleted key, its
    // repetition through the new handle, which gives 8, and the text read.
    EXPECT_EQ(spy.log().queryCalls, 4) << "the query through the deleted key is repeated once";
}

TEST_F(RegSettingsTest, KeyDeletedAfterOpeningFailsUntilItExistsAgain)
{
    RegSpy spy(GetModuleHandleA(nullptr), path);
    ASSERT_TRUE(spy.active());
    auto key = std::make_unique<TestKey>(path);
    ASSERT_TRUE(key->SetDword("Number", 7));
    CRegSettings reader(path, KEY_READ);
    DWORD number = 0;
    ASSERT_TRUE(reader.ReadDword("Number", number));

    key.reset();
    std::string text = "untouched";
    number = 1;
    // The key is gone, not the value: the failure is the key's, with the status of the open.
    const sk::Result numberRead = reader.ReadDword("Number", number);
    EXPECT_FALSE(numberRead);
    EXPECT_EQ(numberRead.cause(), sk::Cause::SETTINGS_KEY);
    EXPECT_EQ(numberRead.systemCode(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(reader.IsKeyOpen()) << "the deleted key's handle is let go";
    const sk::Result textRead = reader.ReadString("Text", text);
    EXPECT_FALSE(textRead);
    EXPECT_EQ(textRead.cause(), sk::Cause::SETTINGS_KEY);
    EXPECT_EQ(textRead.systemCode(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(spy.log().openCalls, 3) << "each read after the deletion tries to open the key once";
    EXPECT_EQ(spy.log().queryCalls, 2) << "no query without a key";

    key = std::make_unique<TestKey>(path);
    ASSERT_TRUE(key->SetString("Text", "back"));
    EXPECT_TRUE(reader.ReadString("Text", text));
    EXPECT_EQ(text, "back");
}

TEST_F(RegSettingsTest, EveryReadQueriesAfreshAndTheDestructorClosesTheKey)
{
    RegSpy spy(GetModuleHandleA(nullptr), path);
    ASSERT_TRUE(spy.active());
    TestKey key(path);
    ASSERT_TRUE(key.SetDword("Number", 1));
    ASSERT_TRUE(key.SetString("Text", "first"));
    {
        // The block ends the reader's life while the spy is still watching, so the close made by
        // the destructor can be checked below.
        CRegSettings reader(path, KEY_READ);
        DWORD number = 0;
        std::string text;
        ASSERT_TRUE(reader.ReadDword("Number", number));
        ASSERT_TRUE(reader.ReadString("Text", text));
        EXPECT_EQ(number, 1u);
        EXPECT_EQ(text, "first");

        // The values change behind the reader's open handle. Reading 2 and "second" next shows
        // that nothing is cached, though the handle itself is kept.
        ASSERT_TRUE(key.SetDword("Number", 2));
        ASSERT_TRUE(key.SetString("Text", "second"));
        ASSERT_TRUE(reader.ReadDword("Number", number));
        ASSERT_TRUE(reader.ReadString("Text", text));
        EXPECT_EQ(number, 2u);
        EXPECT_EQ(text, "second");
        EXPECT_TRUE(spy.log().closed.empty());
    }
    ASSERT_EQ(spy.log().opened.size(), 1u);
    // Equal lists mean that the single opened handle was closed exactly once.
    EXPECT_EQ(spy.log().closed, spy.log().opened);

    spy.clear();
    { CRegSettings neverRead(path, KEY_READ); }
    EXPECT_EQ(spy.log().openCalls, 0);
}

// A query that succeeded or reported more data has found a value, so its type and size are judged,
// and a wrong one gives ERROR_DATATYPE_MISMATCH. Other query errors come back unchanged, even with
// REG_NONE as the type.
TEST(RegSettingsStatusTest, DwordReadNamesTheQueryStatusOrADatatypeMismatch)
{
    struct Case {
        LONG query;
        DWORD type, size;
        DWORD expected;
    };
    const std::vector<Case> cases = {
        {ERROR_SUCCESS, REG_DWORD, 4, ERROR_SUCCESS},
        {ERROR_FILE_NOT_FOUND, REG_NONE, 4, ERROR_FILE_NOT_FOUND},
        // Data the query found but could not hold: its type and size are known all the same.
        {ERROR_MORE_DATA, REG_QWORD, 8, ERROR_DATATYPE_MISMATCH},
        {ERROR_MORE_DATA, REG_DWORD, 5, ERROR_DATATYPE_MISMATCH},
        {ERROR_MORE_DATA, REG_DWORD, 8, ERROR_DATATYPE_MISMATCH},
        {ERROR_KEY_DELETED, REG_NONE, 4, ERROR_KEY_DELETED},
        {ERROR_SUCCESS, REG_SZ, 4, ERROR_DATATYPE_MISMATCH},
        {ERROR_SUCCESS, REG_DWORD_BIG_ENDIAN, 4, ERROR_DATATYPE_MISMATCH},
        {ERROR_SUCCESS, REG_DWORD, 3, ERROR_DATATYPE_MISMATCH},
        {ERROR_SUCCESS, REG_DWORD, 0, ERROR_DATATYPE_MISMATCH},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DwordReadStatus(c.query, c.type, c.size), c.expected)
            << "query " << c.query << " type " << c.type << " size " << c.size;
}

TEST(RegSettingsStatusTest, TextReadNamesTheQueryStatusAMismatchOrMoreData)
{
    // Both buffers are exactly 260 bytes long and differ in whether the last byte is a zero. With
    // the same status, type and size, that byte alone decides between ERROR_MORE_DATA and a text
    // of 259 characters.
    const std::string full(260, 'x');
    const std::string zeroAtEnd = std::string(259, 'y') + '\0';
    struct Case {
        LONG query;
        DWORD type;
        const std::string* data;
        DWORD expected;
        const char* text;
    };
    const std::vector<Case> cases = {
        {ERROR_FILE_NOT_FOUND, REG_NONE, &full, ERROR_FILE_NOT_FOUND, nullptr},
        {ERROR_MORE_DATA, REG_SZ, &full, ERROR_MORE_DATA, nullptr},
        {ERROR_SUCCESS, REG_EXPAND_SZ, &zeroAtEnd, ERROR_DATATYPE_MISMATCH, nullptr},
        {ERROR_SUCCESS, REG_MULTI_SZ, &zeroAtEnd, ERROR_DATATYPE_MISMATCH, nullptr},
        {ERROR_SUCCESS, REG_SZ, &full, ERROR_MORE_DATA, nullptr},
        {ERROR_SUCCESS, REG_SZ, &zeroAtEnd, ERROR_SUCCESS, zeroAtEnd.c_str()},
    };
    for (const Case& c : cases) {
        std::string text = "untouched";
        EXPECT_EQ(TextReadStatus(c.query, c.type, c.data->data(), DWORD(c.data->size()), 260, text), c.expected)
            << "query " << c.query << " type " << c.type;
        EXPECT_EQ(text, c.text ? c.text : "untouched");
    }
    // A size beyond the buffer never reads past it.
    std::string text = "untouched";
    // The reported size is 300 while the buffer holds 260, so the length must be refused before
    // any search for a zero; a search over 300 bytes would leave the string's memory.
    EXPECT_EQ(TextReadStatus(ERROR_SUCCESS, REG_SZ, full.data(), 300, 260, text), DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(text, "untouched");
}

// The bytes that the ANSI query gives, made from the UTF-16 data: converted as the registry
// converts (best fit and the default character included: the text is judged afterwards), and too
// long exactly when the registry's conversion would be.
TEST(RegSettingsStatusTest, AnsiQueryOfUtf16DataGivesTheRegistrysBytesAndSizes)
{
    struct Case {
        const char* name;
        LONG status;
        DWORD type;
        std::wstring data;
        // Each case names its code page, so the results do not depend on the ANSI code page of the
        // machine running the test.
        UINT codePage;
        LONG expected;
        std::string bytes;  // for ERROR_SUCCESS of a REG_SZ
        // The size is set on failure too. 130 double-byte characters and a zero need 261 bytes,
        // and that number is reported with ERROR_MORE_DATA. For a type other than REG_SZ it stays
        // the size of the UTF-16 data: four units, 8 bytes.
        DWORD size;
    };
    // 260 bytes without a zero succeed at this stage, because only the conversion is tested.
    // TextReadStatus is what turns such data into ERROR_MORE_DATA.
    const std::vector<Case> cases = {
        {"terminated text", ERROR_SUCCESS, REG_SZ, L"abc\0"s, 1252, ERROR_SUCCESS, "abc\0"s, 4},
        {"no data", ERROR_SUCCESS, REG_SZ, L"", 1252, ERROR_SUCCESS, "", 0},
        {"characters the code page lacks", ERROR_SUCCESS, REG_SZ, L"Тест", 1252, ERROR_SUCCESS, "????", 4},
        {"best fit", ERROR_SUCCESS, REG_SZ, L"ｘ", 1252, ERROR_SUCCESS, "x", 1},
        {"double-byte characters", ERROR_SUCCESS, REG_SZ, L"表\0"s, 932, ERROR_SUCCESS, "\x95\x5C\0"s, 3},
        {"260 bytes fit", ERROR_SUCCESS, REG_SZ, std::wstring(260, L'a'), 1252, ERROR_SUCCESS, std::string(260, 'a'),
         260},
        {"261 bytes do not", ERROR_SUCCESS, REG_SZ, std::wstring(261, L'a'), 1252, ERROR_MORE_DATA, "", 261},
        {"130 double-byte characters do not", ERROR_SUCCESS, REG_SZ, std::wstring(130, L'表') + L'\0', 932,
         ERROR_MORE_DATA, "", 261},
        {"another type passes", ERROR_SUCCESS, REG_EXPAND_SZ, L"abc\0"s, 1252, ERROR_SUCCESS, "", 8},
        {"a failed query passes", ERROR_FILE_NOT_FOUND, REG_NONE, L"", 1252, ERROR_FILE_NOT_FOUND, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[260];
        // The size goes in as the buffer's capacity and comes back as the converted length, so it
        // is set afresh for each case.
        DWORD size = sizeof(out);
        EXPECT_EQ(AnsiTextQuery(c.status, c.type, c.data.data(), DWORD(c.data.size() * sizeof(wchar_t)), c.codePage,
                                out, size),
                  c.expected);
        EXPECT_EQ(size, c.size);
        // In the other cases only status and size count; the buffer starts uninitialised and has
        // no expected content.
        if (c.expected == ERROR_SUCCESS && c.type == REG_SZ) {
            EXPECT_EQ(std::string(out, size), c.bytes);
        }
    }
}

TEST(RegSettingsStatusTest, AFailedReadNamesItsCauseAndTheQueryStatusUnlessTheTypeIsTheCause)
{
    struct Case {
        const char* name;
        LONG query;
        DWORD typeFound, expected, failure;
        sk::Cause cause;
        DWORD systemCode;
    };
    const std::vector<Case> cases = {
        // Five bytes of text do not fit a number's four: the query says more data, the type is why.
        {"text where a number belongs", ERROR_MORE_DATA, REG_SZ, REG_DWORD, ERROR_MORE_DATA, sk::Cause::SETTING_TYPE, 0},
        {"REG_QWORD where a number belongs", ERROR_MORE_DATA, REG_QWORD, REG_DWORD, ERROR_MORE_DATA,
         sk::Cause::SETTING_TYPE, 0},
        {"number where a text belongs", ERROR_SUCCESS, REG_DWORD, REG_SZ, ERROR_DATATYPE_MISMATCH,
         sk::Cause::SETTING_TYPE, 0},
        {"REG_DWORD longer than four bytes", ERROR_MORE_DATA, REG_DWORD, REG_DWORD, ERROR_DATATYPE_MISMATCH,
         sk::Cause::SETTING_TYPE, 0},
        {"REG_DWORD shorter than four bytes", ERROR_SUCCESS, REG_DWORD, REG_DWORD, ERROR_DATATYPE_MISMATCH,
         sk::Cause::SETTING_TYPE, 0},
        {"text too long", ERROR_MORE_DATA, REG_SZ, REG_SZ, ERROR_MORE_DATA, sk::Cause::SETTING_TOO_LONG,
         ERROR_MORE_DATA},
        {"value missing", ERROR_FILE_NOT_FOUND, REG_NONE, REG_DWORD, ERROR_FILE_NOT_FOUND, sk::Cause::SETTING_MISSING,
         ERROR_FILE_NOT_FOUND},
        {"query refused", ERROR_ACCESS_DENIED, REG_NONE, REG_SZ, ERROR_ACCESS_DENIED, sk::Cause::SETTING_READ,
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sk::Result failure = SettingFailure(c.query, c.typeFound, c.expected, c.failure, 5);
        EXPECT_FALSE(failure);
        EXPECT_EQ(failure.cause(), c.cause);
        EXPECT_EQ(failure.systemCode(), c.systemCode);
        EXPECT_EQ(failure.typeFound(), c.typeFound);
        EXPECT_EQ(failure.typeWanted(), c.expected);
        EXPECT_EQ(failure.dataSize(), 5u);
    }
}

