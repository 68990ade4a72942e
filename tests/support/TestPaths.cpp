#include "support/TestPaths.h"

namespace sktest {

std::wstring WideModuleFolder(HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring full(path, length);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

std::string ModuleFolder(HMODULE module) { return ToAnsi(WideModuleFolder(module)); }

std::string ToAnsi(const std::wstring& text)
{
    if (text.empty())
        return "";
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring FromAnsi(const std::string& text)
{
    if (text.empty())
        return L"";
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

ScratchFolder::ScratchFolder(const wchar_t* prefix)
    : m_root(WideExeFolder() + prefix + std::to_wstring(GetCurrentProcessId()) + L"\\")
{
    CreateDirectoryW(m_root.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder()
{
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it)
        DeleteFileW(it->c_str());
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
        RemoveDirectoryW(it->c_str());
    RemoveDirectoryW(m_root.c_str());
}

std::wstring ScratchFolder::Folder(const std::wstring& name)
{
    const std::wstring folder = m_root + name + L"\\";
    if (CreateDirectoryW(folder.c_str(), nullptr))
        m_folders.push_back(folder);
    return folder;
}

bool ScratchFolder::Copy(const wchar_t* file, const std::wstring& folder, const wchar_t* as)
{
    const std::wstring target = folder + as;
    m_files.push_back(target);
    return CopyFileW((WideExeFolder() + file).c_str(), target.c_str(), FALSE) != FALSE;
}

}  // namespace sktest
