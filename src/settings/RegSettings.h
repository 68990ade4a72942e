#pragma once
// Reader of typed values below one registry key of HKEY_LOCAL_MACHINE.
#include "common/Result.h"
#include "internal/SKUniqueResource.h"

#include <string>
#include <string_view>

// Room for a text of 259 characters and its terminating zero.
constexpr DWORD REG_TEXT_BUFFER_SIZE = 260;

// The `what` of a failed text read in UTF-16: the unit its sizes and limits count.
constexpr const char* UTF16_TEXT_UNIT = "UTF-16 characters";

class CRegSettings {
public:
    CRegSettings(const std::string& keyPath, REGSAM samDesired);
    virtual ~CRegSettings();

    CRegSettings(const CRegSettings&) = delete;
    CRegSettings& operator=(const CRegSettings&) = delete;

    // The reads open the key at the first call and write their output only on success. A key
    // that was deleted and created again since is opened afresh. A failure names the value, and
    // for a value of the wrong kind the type and size found. Every query is made in UTF-16.
    sk::Result ReadDword(const char* valueName, DWORD& value);
    // A REG_SZ text in the ANSI code page, byte for byte as RegQueryValueExA gives it (at most 259
    // bytes, up to its first zero); a text that the code page cannot hold exactly (it would take a
    // look-alike or the default character) is refused with SETTING_CODE_PAGE.
    sk::Result ReadString(const char* valueName, std::string& value);
    // A REG_SZ text in UTF-16: at most 259 characters, up to its first zero. A text too long names
    // its length in characters (its unit: UTF16_TEXT_UNIT).
    sk::Result ReadWideString(const char* valueName, std::wstring& value);

    bool IsKeyOpen() const { return static_cast<bool>(m_hKey); }

private:
    LONG OpenKey();
    // RegQueryValueExW through the open key. A key deleted since it was opened is closed and
    // opened again once, and the query repeated; when that open fails the key is left closed
    // (a later read tries again) and its status returned.
    LONG QueryValue(const char* valueName, DWORD& type, BYTE* data, DWORD& size);
    // The value's whole data as UTF-16 units: into `local` (REG_TEXT_BUFFER_SIZE units) when it
    // fits, else, for a REG_SZ, into `heap`. Sets `data` to where it lies and `size` to its bytes.
    LONG QueryWholeText(const char* valueName, DWORD& type, wchar_t* local, std::wstring& heap,
                        const wchar_t*& data, DWORD& size);

    sk::UniqueHKey m_hKey;
    std::string m_strKeyPath;
    REGSAM m_samDesired;
};

// What a DWORD query yielded: ERROR_SUCCESS when its data is a number, otherwise the status that
// the failure names. Data the query found (whole, or too long for the buffer) of another
// type, or REG_DWORD data of any size but four bytes, names ERROR_DATATYPE_MISMATCH: the query's
// own status would report success, or a size where the type's form is the fault.
DWORD DwordReadStatus(LONG queryStatus, DWORD type, DWORD size);

// What a text query yielded: ERROR_SUCCESS with the text held by the REG_SZ data (the bytes before
// the first zero) in text, otherwise the status that the failure report names and text untouched.
// Data that fills the whole buffer without a zero is refused with ERROR_MORE_DATA, since the text
// and its terminator would not fit.
DWORD TextReadStatus(LONG queryStatus, DWORD type, const char* data, DWORD size, DWORD bufferSize,
                     std::string& text);
// The same for UTF-16 data: sizes in bytes as the query gives them, the text in characters.
DWORD TextReadStatus(LONG queryStatus, DWORD type, const wchar_t* data, DWORD size, DWORD bufferSize,
                     std::wstring& text);

// What RegQueryValueExA gives for a REG_SZ into out[0..size), made from what RegQueryValueExW gave
// (its status, the type, and the whole data of wideSize bytes): the data converted to codePage as
// the registry converts it, best fit included (the text is judged afterwards), and ERROR_MORE_DATA
// with the size needed when it does not fit. Any other status or type passes as it came, with
// wideSize.
LONG AnsiTextQuery(LONG wideStatus, DWORD type, const wchar_t* data, DWORD wideSize, UINT codePage, char* out,
                   DWORD& size);

// The cause of a failed read of a value wanted with type expectedType, from the query's status, the
// type it found and the status the read named (DwordReadStatus, TextReadStatus). A type other than
// the one wanted counts before the size, even when the data did not fit the buffer either.
sk::Cause SettingFailureCause(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure);
// The failure of a read of a value wanted with type expectedType: its cause, the query's status as
// its system code (none when the type is the cause), the type found and the data's size.
sk::Result SettingFailure(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure, DWORD size);
// The length of a stored text in the unit of a read that counted `units` of it: without the
// terminating zero that the whole UTF-16 data (`wide`, `wideSize` bytes; null when it was not read
// whole) ends in, if it does, which is no character of the text. A zero converts to one unit in
// every code page, so the ANSI read's bytes are judged by the same data.
DWORD StoredTextLength(DWORD units, const wchar_t* wide, DWORD wideSize);
// The failure of an ANSI read of a text that codePage cannot hold exactly.
sk::Result SettingCodePageFailure(UINT codePage);
