#include "settings/RegSettings.h"

#include <cstring>

CRegSettings::CRegSettings(const std::string& keyPath, REGSAM samDesired)
    : m_strKeyPath(keyPath), m_bReportErrors(false), m_samDesired(samDesired)
{
}

CRegSettings::~CRegSettings()
{
    // The key is closed before the path is released.
    m_hKey.reset();
}

LONG CRegSettings::OpenKey()
{
    if (m_hKey)
        return ERROR_SUCCESS;
    HKEY key = nullptr;
    LONG status = ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_strKeyPath.c_str(), 0, m_samDesired, &key);
    if (status == ERROR_SUCCESS)
        m_hKey.reset(key);
    return status;
}

LONG CRegSettings::QueryValue(const char* valueName, DWORD& type, BYTE* data, DWORD& size)
{
    const DWORD capacity = size;
    LONG status = ::RegQueryValueExA(m_hKey.get(), valueName, nullptr, &type, data, &size);
    if (status != ERROR_KEY_DELETED)
        return status;
    // The key was deleted below the held handle, and may exist again (an installer repair deletes
    // and re-creates it): the settings are meant to be read afresh, so the key is opened once more.
    m_hKey.reset();
    status = OpenKey();
    if (status != ERROR_SUCCESS)
        return status;
    type = REG_NONE;
    size = capacity;
    return ::RegQueryValueExA(m_hKey.get(), valueName, nullptr, &type, data, &size);
}

sk::Result CRegSettings::ReadDword(const char* valueName, DWORD& value)
{
    LONG status = OpenKey();
    if (status != ERROR_SUCCESS)
        return Fail(valueName, REG_OPEN_FAILED_FORMAT, DWORD(status), sk::Result(sk::Cause::SETTINGS_KEY, DWORD(status)));

    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    status = QueryValue(valueName, type, reinterpret_cast<BYTE*>(&data), size);
    if (!m_hKey)
        return Fail(valueName, REG_OPEN_FAILED_FORMAT, DWORD(status), sk::Result(sk::Cause::SETTINGS_KEY, DWORD(status)));
    DWORD failure = DwordReadStatus(status, type, size);
    if (failure != ERROR_SUCCESS)
        return Fail(valueName, REG_QUERY_FAILED_FORMAT, failure,
                    SettingFailure(status, type, REG_DWORD, failure, size));
    value = data;
    return sk::Result();
}

sk::Result CRegSettings::ReadString(const char* valueName, std::string& value)
{
    LONG status = OpenKey();
    if (status != ERROR_SUCCESS)
        return Fail(valueName, REG_OPEN_FAILED_FORMAT, DWORD(status), sk::Result(sk::Cause::SETTINGS_KEY, DWORD(status)));

    DWORD type = REG_NONE;
    char data[REG_TEXT_BUFFER_SIZE];
    DWORD size = sizeof(data);
    status = QueryValue(valueName, type, reinterpret_cast<BYTE*>(data), size);
    if (!m_hKey)
        return Fail(valueName, REG_OPEN_FAILED_FORMAT, DWORD(status), sk::Result(sk::Cause::SETTINGS_KEY, DWORD(status)));
    std::string text;
    DWORD failure = TextReadStatus(status, type, data, size, sizeof(data), text);
    if (failure != ERROR_SUCCESS)
        return Fail(valueName, REG_QUERY_FAILED_FORMAT, failure,
                    SettingFailure(status, type, REG_SZ, failure, size));
    value = std::move(text);
    return sk::Result();
}

sk::Result CRegSettings::Fail(const char* valueName, const char* messageFormat, DWORD status,
                              sk::Result failure) const
{
    // The message is composed only for the box: nobody else ever reads it.
    if (m_bReportErrors) {
        std::string message = ComposeFailureMessage(messageFormat, FormatSystemMessage(status));
        ::MessageBoxA(nullptr, message.c_str(), "Error", MB_OK | MB_ICONERROR);
    }
    return failure.Subject(valueName ? valueName : "");
}

std::string CRegSettings::FormatSystemMessage(DWORD code)
{
    char* buffer = nullptr;
    DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    sk::UniqueLocalMem owner(buffer);
    if (length == 0 || buffer == nullptr)
        return std::string();
    return std::string(buffer, length);
}

std::string ComposeFailureMessage(const char* format, const std::string& systemText)
{
    std::string message(format);
    std::string::size_type at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, systemText);
    return message;
}

sk::Result SettingFailure(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure, DWORD size)
{
    const sk::Cause cause = SettingFailureCause(queryStatus, typeFound, expectedType, failure);
    // A value of the wrong type is wrong whatever the query said of its size (ERROR_MORE_DATA for
    // a text where a number belongs): the type is the whole cause.
    const DWORD systemCode = cause == sk::Cause::SETTING_TYPE ? ERROR_SUCCESS : DWORD(queryStatus);
    return sk::Result(cause, systemCode).Number(typeFound).Expected(expectedType, size);
}

DWORD DwordReadStatus(LONG queryStatus, DWORD type, DWORD size)
{
    // Data longer than the number's four bytes makes the query say ERROR_MORE_DATA, yet it names
    // the type and the size all the same: what the user must mend is the value's form.
    const bool dataFound = queryStatus == ERROR_SUCCESS || queryStatus == ERROR_MORE_DATA;
    if (!dataFound)
        return static_cast<DWORD>(queryStatus);
    if (type != REG_DWORD || size != sizeof(DWORD))
        return ERROR_DATATYPE_MISMATCH;
    return ERROR_SUCCESS;
}

DWORD TextReadStatus(LONG queryStatus, DWORD type, const char* data, DWORD size, DWORD bufferSize,
                     std::string& text)
{
    if (queryStatus != ERROR_SUCCESS)
        return static_cast<DWORD>(queryStatus);
    if (type != REG_SZ)
        return ERROR_DATATYPE_MISMATCH;
    if (size > bufferSize)
        return ERROR_MORE_DATA;
    const void* zero = std::memchr(data, '\0', size);
    if (zero == nullptr && size == bufferSize)
        return ERROR_MORE_DATA;
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    text.assign(data, length);
    return ERROR_SUCCESS;
}

sk::Cause SettingFailureCause(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure)
{
    if (queryStatus == ERROR_FILE_NOT_FOUND)
        return sk::Cause::SETTING_MISSING;
    // The query reports the type also when the data did not fit.
    const bool typeKnown = queryStatus == ERROR_SUCCESS || queryStatus == ERROR_MORE_DATA;
    if ((typeKnown && typeFound != expectedType) || failure == ERROR_DATATYPE_MISMATCH)
        return sk::Cause::SETTING_TYPE;
    if (expectedType == REG_SZ && failure == ERROR_MORE_DATA)
        return sk::Cause::SETTING_TOO_LONG;
    return sk::Cause::SETTING_READ;
}
