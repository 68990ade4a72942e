#include "client/ModulePath.h"

std::size_t DirectoryLength(std::string_view path, UINT codePage)
{
    std::size_t length = 0;
    // A lead byte takes the next byte with it, whatever that byte is.
    for (std::size_t i = 0; i < path.size(); i += CharacterBytes(path, i, codePage)) {
        if (path[i] == '\\')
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

ClientPathForm ChooseClientPathForm(std::wstring_view widePath, std::string_view ansiPath, UINT codePage)
{
    if (widePath.size() >= MAX_PATH)
        return ClientPathForm::None;
    // A complete UTF-16 path is launched by itself whenever the ANSI one was cut short: a
    // double-byte code page takes up to twice as many bytes as the path has characters.
    if (ansiPath.size() >= MAX_PATH)
        return ClientPathForm::Wide;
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
