/*
 * Turns an HRESULT into one line of text for messages. HResultText formats the value, then asks
 * FindHResultName for a row of the constant table HRESULT_NAMES; a code without a row is described
 * as a wrapped Win32 error where it is one, and otherwise shown as its number. Everything works on
 * constant data, so there is no set-up or order of calls to keep, and naming another code takes
 * one more row.
 */
#pragma once
// HRESULTs as people read them: the hexadecimal value, its name and what it means. COM servers
// hand out these codes, and the system has no text for many of them (Wine has none at all for
// REGDB_E_CLASSNOTREG), so skctl names them itself.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <iterator>
#include <string>

namespace skctl {

// One row of the table. Its texts point to string literals, which live as long as the program, so
// rows can be constexpr and pointers to them stay valid.
struct HResultName {
    // The key of the search; a second row with the same code would never be found, since the
    // search stops at the first.
    HRESULT code;
    // The symbol as written in code; a wrapped Win32 error carries the whole macro call, such as
    // HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
    const char* name;
    const char* meaning;
};

// The common codes of COM creation, interfaces, automation arrays and variants.
inline constexpr HResultName HRESULT_NAMES[] = {
    {S_OK, "S_OK", "success"},
    {S_FALSE, "S_FALSE", "success, with a negative answer"},
    {E_NOTIMPL, "E_NOTIMPL", "not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "no such interface"},
    {E_POINTER, "E_POINTER", "invalid pointer"},
    {E_ABORT, "E_ABORT", "operation aborted"},
    {E_FAIL, "E_FAIL", "unspecified failure"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_PENDING, "E_PENDING", "the data is not yet available"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "access denied"},
    {E_HANDLE, "E_HANDLE", "invalid handle"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "invalid argument"},
    {CO_E_NOT_SUPPORTED, "CO_E_NOT_SUPPORTED", "not supported"},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "the class cannot be aggregated"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "the server does not provide this class"},
    {CLASS_E_NOTLICENSED, "CLASS_E_NOTLICENSED", "the class is not licensed"},
    {REGDB_E_READREGDB, "REGDB_E_READREGDB", "the registration could not be read"},
    {REGDB_E_KEYMISSING, "REGDB_E_KEYMISSING", "a registry key of the registration is missing"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "class not registered"},
    {REGDB_E_IIDNOTREG, "REGDB_E_IIDNOTREG", "interface not registered"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "COM is not initialised on this thread"},
    {CO_E_ALREADYINITIALIZED, "CO_E_ALREADYINITIALIZED", "COM is already initialised"},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "invalid class string"},
    {CO_E_APPNOTFOUND, "CO_E_APPNOTFOUND", "the server program was not found"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "the server DLL was not found"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "the server DLL is faulty: an export is missing or misnamed"},
    {CO_E_OBJNOTCONNECTED, "CO_E_OBJNOTCONNECTED", "the object is not connected to its server"},
    {CO_E_BAD_PATH, "CO_E_BAD_PATH", "the server's path is wrong"},
    {CO_E_SERVER_EXEC_FAILURE, "CO_E_SERVER_EXEC_FAILURE", "the server program could not be started"},
    {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE", "COM is initialised on this thread in another apartment mode"},
    {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED", "the object has disconnected from its clients"},
    {RPC_E_WRONG_THREAD, "RPC_E_WRONG_THREAD", "the interface belongs to another thread"},
    {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE", "unknown interface"},
    {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND", "member not found"},
    {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND", "parameter not found"},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "type mismatch"},
    {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME", "unknown name"},
    {DISP_E_NONAMEDARGS, "DISP_E_NONAMEDARGS", "no named arguments"},
    {DISP_E_BADVARTYPE, "DISP_E_BADVARTYPE", "bad variant type"},
    {DISP_E_EXCEPTION, "DISP_E_EXCEPTION", "exception"},
    {DISP_E_OVERFLOW, "DISP_E_OVERFLOW", "out of present range"},
    {DISP_E_BADINDEX, "DISP_E_BADINDEX", "index out of the array's bounds"},
    {DISP_E_UNKNOWNLCID, "DISP_E_UNKNOWNLCID", "unknown locale"},
    {DISP_E_ARRAYISLOCKED, "DISP_E_ARRAYISLOCKED", "the array is locked"},
    {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT", "wrong number of parameters"},
    {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL", "parameter not optional"},
    {DISP_E_BADCALLEE, "DISP_E_BADCALLEE", "invalid callee"},
    {DISP_E_NOTACOLLECTION, "DISP_E_NOTACOLLECTION", "not a collection"},
    {DISP_E_DIVBYZERO, "DISP_E_DIVBYZERO", "division by zero"},
    {DISP_E_BUFFERTOOSMALL, "DISP_E_BUFFERTOOSMALL", "buffer too small"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", "file not found"},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)", "module not found"},
    {HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT), "HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)",
     "not a program of this architecture"},
    {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), "HRESULT_FROM_WIN32(ERROR_NOT_FOUND)", "element not found"},
};

// The entry of `code`, or null when the table has none.
inline const HResultName* FindHResultName(HRESULT code)
{
    // A linear search, so the rows may stand in any order.
    const HResultName* entry = std::find_if(std::begin(HRESULT_NAMES), std::end(HRESULT_NAMES),
                                            [code](const HResultName& candidate) { return candidate.code == code; });
    // std::find_if gives the end when nothing matches; that becomes null, because the end points
    // past the last row and must not be read.
    return entry != std::end(HRESULT_NAMES) ? entry : nullptr;
}

// "0x80040154 REGDB_E_CLASSNOTREG (class not registered)"; a Win32 error wrapped as an HRESULT
// that the table lacks as "0x80070020 (Win32 error 32)"; any other code as its value alone.
inline std::string HResultText(HRESULT code)
{
    // Two characters for 0x, eight digits and the terminating zero take 11 of the 16 bytes.
    char value[16];
    // HRESULT is a signed long and failures are negative; the cast matches %lX, so E_FAIL prints
    // as 0x80004005. Padding to eight digits makes S_OK 0x00000000.
    std::snprintf(value, sizeof(value), "0x%08lX", static_cast<unsigned long>(code));
    // The table comes first because some named codes are wrapped Win32 errors themselves:
    // E_ACCESSDENIED is 0x80070005 and would otherwise read as Win32 error 5.
    if (const HResultName* entry = FindHResultName(code))
        return std::string(value) + " " + entry->name + " (" + entry->meaning + ")";
    // 0x80070020 has the facility FACILITY_WIN32 (7) and the failure bit set; HRESULT_CODE keeps
    // its low 16 bits, 0x0020, which is 32. Without the FAILED test, the success code 0x00070020
    // would be called an error too.
    if (HRESULT_FACILITY(code) == FACILITY_WIN32 && FAILED(code))
        return std::string(value) + " (Win32 error " + std::to_string(HRESULT_CODE(code)) + ")";
    return value;
}

}  // namespace skctl
