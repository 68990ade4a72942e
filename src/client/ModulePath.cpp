#include "client/ModulePath.h"

namespace {

// Code pages whose conversion refuses WC_NO_BEST_FIT_CHARS and the used-default flag
// (ERROR_INVALID_FLAGS or ERROR_INVALID_PARAMETER): the symbol page, ISO-2022, HZ, GB18030,
// ISCII, UTF-7 and UTF-8. Their exactness is checked by converting back.
bool RefusesBestFitFlags(UINT codePage)
{
    return codePage == CP_SYMBOL || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
           codePage == 54936 || (codePage >= 57002 && codePage <= 57011) || codePage == CP_UTF7 ||
           codePage == CP_UTF8;
}

std::wstring FromCodePage(std::string_view text, UINT codePage)
{
    const int size = ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return std::wstring();
    std::wstring wide(std::size_t(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

}  // namespace

std::size_t DirectoryLength(std::string_view path, UINT codePage)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<BYTE>(path[i]);
        // A lead byte takes the next byte with it, whatever that byte is.
        if (::IsDBCSLeadByteEx(codePage, byte) && i + 1 < path.size())
            ++i;
        else if (byte == '\\')
            length = i + 1;
    }
    return length;
}

std::string DirectoryOf(std::string_view path, UINT codePage)
{
    return std::string(path.substr(0, DirectoryLength(path, codePage)));
}

std::wstring DirectoryOf(std::wstring_view path)
{
    const std::size_t separator = path.rfind(L'\\');
    return std::wstring(separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator + 1));
}

std::string ToCodePageExactly(std::wstring_view text, UINT codePage, bool& exact)
{
    exact = true;
    if (text.empty())
        return std::string();
    const bool refusesFlags = RefusesBestFitFlags(codePage);
    const DWORD flags = refusesFlags ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultFlag = refusesFlags ? nullptr : &usedDefault;
    const int size = ::WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), nullptr, 0, nullptr,
                                           usedDefaultFlag);
    if (size <= 0) {
        exact = false;
        return std::string();
    }
    std::string converted(std::size_t(size), '\0');
    ::WideCharToMultiByte(codePage, flags, text.data(), int(text.size()), converted.data(), size, nullptr,
                          usedDefaultFlag);
    exact = refusesFlags ? FromCodePage(converted, codePage) == text : usedDefault == FALSE;
    return converted;
}

ClientPathForm ChooseClientPathForm(std::wstring_view widePath, std::string_view ansiPath, UINT codePage)
{
    if (widePath.size() >= MAX_PATH || ansiPath.size() >= MAX_PATH)
        return ClientPathForm::None;
    bool exact = false;
    const std::string converted = ToCodePageExactly(widePath, codePage, exact);
    return exact && converted == ansiPath ? ClientPathForm::Ansi : ClientPathForm::Wide;
}

namespace skclient {

ModulePathForms ReadModulePathForms(HMODULE module)
{
    ModulePathForms forms;
    // A path cut short could name another folder's client, so only a complete one is used.
    char ansiPath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, ansiPath, MAX_PATH);
    if (length == 0) {
        forms.error = ::GetLastError();
        return forms;
    }
    wchar_t widePath[MAX_PATH];
    const DWORD wideLength = ::GetModuleFileNameW(module, widePath, MAX_PATH);
    if (wideLength == 0) {
        forms.error = ::GetLastError();
        return forms;
    }
    forms.ansi.assign(ansiPath, length < MAX_PATH ? length : MAX_PATH);
    forms.wide.assign(widePath, wideLength < MAX_PATH ? wideLength : MAX_PATH);
    forms.codePage = ::GetACP();
    forms.form = ChooseClientPathForm(forms.wide, forms.ansi, forms.codePage);
    return forms;
}

}  // namespace skclient
