#include "settings/RegSettings.h"

#include "common/CodePage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A value name in UTF-16, converted from the ANSI code page as RegQueryValueExA converts it. A
// name of up to 63 characters (every setting's) stays on the stack, so a read allocates nothing.
class WideValueName {
public:
    explicit WideValueName(const char* name)
    {
        if (name == nullptr)
            return;
        if (::MultiByteToWideChar(CP_ACP, 0, name, -1, m_short, int(std::size(m_short))) > 0) {
            m_name = m_short;
            return;
        }
        const int size = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
        m_long.assign(std::size_t(size > 0 ? size : 1), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, name, -1, m_long.data(), size);
        m_name = m_long.c_str();
    }
    const wchar_t* get() const { return m_name; }

private:
    wchar_t m_short[64] = {};
    std::wstring m_long;
    const wchar_t* m_name = nullptr;
};

// The failure of a read of valueName: it names the value.
sk::Result NamedFailure(const char* valueName, sk::Result failure)
{
    return failure.Subject(valueName ? valueName : "");
}

// The failure of a read of valueName whose key could not be opened, or opened again.
sk::Result KeyFailure(const char* valueName, LONG status)
{
    return NamedFailure(valueName, sk::Result(sk::Cause::SETTINGS_KEY, DWORD(status)));
}

}  // namespace

CRegSettings::CRegSettings(const std::string& keyPath, REGSAM samDesired)
    : m_strKeyPath(keyPath), m_samDesired(samDesired)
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
    const WideValueName name(valueName);
    const DWORD capacity = size;
    LONG status = ::RegQueryValueExW(m_hKey.get(), name.get(), nullptr, &type, data, &size);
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
    return ::RegQueryValueExW(m_hKey.get(), name.get(), nullptr, &type, data, &size);
}

LONG CRegSettings::QueryWholeText(const char* valueName, DWORD& type, wchar_t* local, std::wstring& heap,
                                  const wchar_t*& data, DWORD& size)
{
    data = local;
    size = REG_TEXT_BUFFER_SIZE * sizeof(wchar_t);
    LONG status = QueryValue(valueName, type, reinterpret_cast<BYTE*>(local), size);
    // A text longer than the buffer is read whole (its ANSI form might still fit); a value that
    // grows between the two queries is taken as it was the second time.
    if (status == ERROR_MORE_DATA && type == REG_SZ && m_hKey) {
        const DWORD units = size / sizeof(wchar_t) + 1;
        heap.assign(units, L'\0');
        size = units * DWORD(sizeof(wchar_t));
        status = QueryValue(valueName, type, reinterpret_cast<BYTE*>(heap.data()), size);
        data = heap.data();
    }
    return status;
}

sk::Result CRegSettings::ReadDword(const char* valueName, DWORD& value)
{
    LONG status = OpenKey();
    if (status != ERROR_SUCCESS)
        return KeyFailure(valueName, status);

    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof(data);
    status = QueryValue(valueName, type, reinterpret_cast<BYTE*>(&data), size);
    if (!m_hKey)
        return KeyFailure(valueName, status);
    DWORD failure = DwordReadStatus(status, type, size);
    if (failure != ERROR_SUCCESS)
        return NamedFailure(valueName, SettingFailure(status, type, REG_DWORD, failure, size));
    value = data;
    return sk::Result();
}

sk::Result CRegSettings::ReadString(const char* valueName, std::string& value)
{
    LONG status = OpenKey();
    if (status != ERROR_SUCCESS)
        return KeyFailure(valueName, status);

    DWORD type = REG_NONE;
    wchar_t local[REG_TEXT_BUFFER_SIZE];
    std::wstring heap;
    const wchar_t* wideData = nullptr;
    DWORD wideSize = 0;
    status = QueryWholeText(valueName, type, local, heap, wideData, wideSize);
    if (!m_hKey)
        return KeyFailure(valueName, status);
    const bool whole = status == ERROR_SUCCESS;
    // Judged as the ANSI query would have been, on the bytes it would have given.
    const UINT codePage = ::GetACP();
    char data[REG_TEXT_BUFFER_SIZE];
    DWORD size = sizeof(data);
    status = AnsiTextQuery(status, type, wideData, wideSize, codePage, data, size);
    std::string text;
    DWORD failure = TextReadStatus(status, type, data, size, sizeof(data), text);
    if (failure != ERROR_SUCCESS)
        return NamedFailure(valueName, SettingFailure(status, type, REG_SZ, failure,
                                                      StoredTextLength(size, whole ? wideData : nullptr, wideSize)));
    // Those bytes came by best fit or as the default character where the code page lacks a
    // character: then no text is given, rather than a look-alike. Every ANSI code page holds
    // ASCII as itself, so only a text beyond it is converted again to be judged.
    const std::wstring_view wideAll(wideData, wideSize / sizeof(wchar_t));
    const std::wstring_view wideText = wideAll.substr(0, wideAll.find(L'\0'));
    bool exact = std::all_of(wideText.begin(), wideText.end(), [](wchar_t unit) { return unit < 0x80; });
    if (!exact) {
        char exactText[REG_TEXT_BUFFER_SIZE];
        ToCodePageExactly(wideText, codePage, exactText, int(sizeof(exactText)), exact);
    }
    if (!exact)
        return NamedFailure(valueName, SettingCodePageFailure(codePage));
    value = std::move(text);
    return sk::Result();
}

sk::Result CRegSettings::ReadWideString(const char* valueName, std::wstring& value)
{
    LONG status = OpenKey();
    if (status != ERROR_SUCCESS)
        return KeyFailure(valueName, status);

    DWORD type = REG_NONE;
    wchar_t local[REG_TEXT_BUFFER_SIZE];
    std::wstring heap;
    const wchar_t* data = nullptr;
    DWORD size = 0;
    // A text too long is read whole all the same, only to say its length.
    status = QueryWholeText(valueName, type, local, heap, data, size);
    if (!m_hKey)
        return KeyFailure(valueName, status);
    const bool whole = status == ERROR_SUCCESS;
    // Judged as the query into the buffer would have been: data beyond it does not fit.
    if (whole && size > sizeof(local))
        status = ERROR_MORE_DATA;
    std::wstring text;
    DWORD failure = TextReadStatus(status, type, data, size, sizeof(local), text);
    if (failure != ERROR_SUCCESS)
        return NamedFailure(valueName,
                            SettingFailure(status, type, REG_SZ, failure,
                                           StoredTextLength(size / sizeof(wchar_t), whole ? data : nullptr, size))
                                .Unit(UTF16_TEXT_UNIT));
    value = std::move(text);
    return sk::Result();
}

sk::Result SettingFailure(LONG queryStatus, DWORD typeFound, DWORD expectedType, DWORD failure, DWORD size)
{
    const sk::Cause cause = SettingFailureCause(queryStatus, typeFound, expectedType, failure);
    // A value of the wrong type is wrong whatever the query said of its size (ERROR_MORE_DATA for
    // a text where a number belongs): the type is the whole cause.
    const DWORD systemCode = cause == sk::Cause::SETTING_TYPE ? ERROR_SUCCESS : DWORD(queryStatus);
    return sk::Result(cause, systemCode).TypeFound(typeFound, expectedType).DataSize(size);
}

DWORD StoredTextLength(DWORD units, const wchar_t* wide, DWORD wideSize)
{
    const DWORD wideUnits = wideSize / sizeof(wchar_t);
    const bool endsInZero = wide != nullptr && wideUnits > 0 && wide[wideUnits - 1] == L'\0';
    return units > 0 && endsInZero ? units - 1 : units;
}

sk::Result SettingCodePageFailure(UINT codePage)
{
    return sk::Result(sk::Cause::SETTING_CODE_PAGE).CodePage(codePage);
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

namespace {

template <class Char>
DWORD TextReadStatusOf(LONG queryStatus, DWORD type, const Char* data, DWORD size, DWORD bufferSize,
                       std::basic_string<Char>& text)
{
    if (queryStatus != ERROR_SUCCESS)
        return static_cast<DWORD>(queryStatus);
    if (type != REG_SZ)
        return ERROR_DATATYPE_MISMATCH;
    if (size > bufferSize)
        return ERROR_MORE_DATA;
    const std::basic_string_view<Char> all(data, size / sizeof(Char));
    const std::size_t zero = all.find(Char('\0'));
    if (zero == std::basic_string_view<Char>::npos && size == bufferSize)
        return ERROR_MORE_DATA;
    text.assign(all.substr(0, zero));
    return ERROR_SUCCESS;
}

}  // namespace

DWORD TextReadStatus(LONG queryStatus, DWORD type, const char* data, DWORD size, DWORD bufferSize,
                     std::string& text)
{
    return TextReadStatusOf(queryStatus, type, data, size, bufferSize, text);
}

DWORD TextReadStatus(LONG queryStatus, DWORD type, const wchar_t* data, DWORD size, DWORD bufferSize,
                     std::wstring& text)
{
    return TextReadStatusOf(queryStatus, type, data, size, bufferSize, text);
}

LONG AnsiTextQuery(LONG wideStatus, DWORD type, const wchar_t* data, DWORD wideSize, UINT codePage, char* out,
                   DWORD& size)
{
    if (wideStatus != ERROR_SUCCESS || type != REG_SZ) {
        size = wideSize;
        return wideStatus;
    }
    const int units = int(wideSize / sizeof(wchar_t));
    if (units == 0) {
        size = 0;
        return ERROR_SUCCESS;
    }
    // Straight into the buffer; only data that does not fit is measured.
    const int written = ::WideCharToMultiByte(codePage, 0, data, units, out, int(size), nullptr, nullptr);
    if (written > 0) {
        size = DWORD(written);
        return ERROR_SUCCESS;
    }
    size = DWORD(::WideCharToMultiByte(codePage, 0, data, units, nullptr, 0, nullptr, nullptr));
    return ERROR_MORE_DATA;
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
