// skctl's names of HRESULTs: the codes a COM server commonly gives, each with its name and meaning.
#include "HResultNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using skctl::HResultText;

TEST(HResultNamesTest, NamesTheCommonCodesWithTheirMeaning)
{
    // The values as the system defines them, written out: a slip in the table shows here.
    const struct {
        unsigned long code;
        const char* text;
    } cases[] = {
        {0x80040154, "0x80040154 REGDB_E_CLASSNOTREG (class not registered)"},
        {0x80004005, "0x80004005 E_FAIL (unspecified failure)"},
        {0x80004002, "0x80004002 E_NOINTERFACE (no such interface)"},
        {0x80004003, "0x80004003 E_POINTER (invalid pointer)"},
        {0x8007000E, "0x8007000E E_OUTOFMEMORY (out of memory)"},
        {0x80070057, "0x80070057 E_INVALIDARG (invalid argument)"},
        {0x800401F0, "0x800401F0 CO_E_NOTINITIALIZED (COM is not initialised on this thread)"},
        {0x800401F9, "0x800401F9 CO_E_ERRORINDLL (the server DLL is faulty: an export is missing or misnamed)"},
        {0x80040110, "0x80040110 CLASS_E_NOAGGREGATION (the class cannot be aggregated)"},
        {0x80040111, "0x80040111 CLASS_E_CLASSNOTAVAILABLE (the server does not provide this class)"},
        {0x8002000B, "0x8002000B DISP_E_BADINDEX (index out of the array's bounds)"},
        {0x8002000D, "0x8002000D DISP_E_ARRAYISLOCKED (the array is locked)"},
        {0x80020008, "0x80020008 DISP_E_BADVARTYPE (bad variant type)"},
        {0x80070490, "0x80070490 HRESULT_FROM_WIN32(ERROR_NOT_FOUND) (element not found)"},
        {0x00000001, "0x00000001 S_FALSE (success, with a negative answer)"},
        // A Win32 error the table lacks still says what it is; anything else is its value alone.
        {0x80070020, "0x80070020 (Win32 error 32)"},
        {0x80041234, "0x80041234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HResultText(HRESULT(c.code)), c.text);
}

TEST(HResultNamesTest, EachCodeAndNameIsInTheTableOnce)
{
    std::set<HRESULT> codes;
    std::set<std::string> names;
    for (const skctl::HResultName& entry : skctl::HRESULT_NAMES) {
        EXPECT_TRUE(codes.insert(entry.code).second) << entry.name;
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_NE(std::string(entry.meaning), "") << entry.name;
    }
}
