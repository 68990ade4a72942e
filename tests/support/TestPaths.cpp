#include "support/TestPaths.h"

namespace sktest {
std::string ModuleFolder(HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring full(path, length);
    const std::wstring folder = full.substr(0, full.find_last_of(L"\\/") + 1);
    if (folder.empty())
        return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, folder.data(), int(folder.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, folder.data(), int(folder.size()), text.data(), size, nullptr, nullptr);
    return text;
}
}  // namespace sktest
