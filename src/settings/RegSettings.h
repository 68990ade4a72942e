#pragma once
// Reader of typed values below one registry key of HKEY_LOCAL_MACHINE.
#include "common/Result.h"
#include "common/UniqueResource.h"

#include <string>

// Room for a text of 259 characters and its terminating zero.
constexpr DWORD REG_TEXT_BUFFER_SIZE = 260;

class CRegSettings {
public:
    CRegSettings(const std::string& keyPath, REGSAM samDesired);
    virtual ~CRegSettings();

    CRegSettings(const CRegSettings&) = delete;
    CRegSettings& operator=(const CRegSettings&) = delete;

    // Both reads open the key at the first call and write their output only on success. A key
    // that was deleted and created again since is opened afresh. A failure names the value, and
    // for a value of the wrong kind the type and size found.
    sk::Result ReadDword(const char* valueName, DWORD& value);
    sk::Result ReadString(const char* valueName, std::string& value);

    // The system's text for a status code, as the system wrote it; empty when there is none.
    static std::string FormatSystemMessage(DWORD code);

    bool IsKeyOpen() const { return static_cast<bool>(m_hKey); }

private:
    LONG OpenKey();
    // RegQueryValueExA through the open key. A key deleted since it was opened is closed and
    // opened again once, and the query repeated; when that open fails the key is left closed
    // (a later read tries again) and its status returned.
    LONG QueryValue(const char* valueName, DWORD& type, BYTE* data, DWORD& size);
    // The failure of a read of valueName; the box shows messageFormat with the text of status.
    sk::Result Fail(const char* valueName, const char* messageFormat, DWORD status, sk::Result failure) const;

    sk::UniqueHKey m_hKey;
    std::string m_strKeyPath;
    bool m_bReportErrors;
    REGSAM m_samDesired;
};

// Message formats of the failure report; %s stands for the system's text of the status.
constexpr const char* REG_OPEN_FAILED_FORMAT = "Registry Open Key failed.\n %s";
constexpr const char* REG_QUERY_FAILED_FORMAT = "Registry Query Value failed.\n %s";

// Replaces the first %s of format by systemText.
std::string ComposeFailureMessage(const char* format, const std::string& systemText);

// What a DWORD query yielded: ERROR_SUCCESS when its data is a number, otherwise the status that
// the failure report names. Data the query found (whole, or too long for the buffer) of another
// type, or REG_DWORD data of any size but four bytes, names ERROR_DATATYPE_MISMATCH: the query's
// own status would report success, or a size where the type's form is the fault.
DWORD DwordReadStatus(LONG queryStatus, DWORD type, DWORD size);

// What a text query yielded: ERROR_SUCCESS with the text held by the REG_SZ data (the bytes before
// the first zero) in text, otherwise the status that the failure report names and text untouched.
// Data that fills the whole buffer without a zero is refused with ERROR_MORE_DATA, since the text
// and its terminator would not fit.
DWORD TextReadStatus(LONG queryStatus, DWORD type, const char* data, DWORD size, DWORD bufferSize,
                     std::string& text);

// The cause of a failed read of a value wanted with type expectedType, from the query's status, the
// type it found and the status the read named (DwordReadStatus, TextReadStatus). A type other than
// the one wanted counts before the size, even when the data did not fit the buffer either.
sk::Cause SettingFailureCause(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure);
// The failure of a read of a value wanted with type expectedType: its cause, the query's status as
// its system code (none when the type is the cause), the type found and the data's size.
sk::Result SettingFailure(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure, DWORD size);
