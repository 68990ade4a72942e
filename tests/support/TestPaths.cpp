/*
 * Finds module folders, converts text between UTF-16 and the ANSI code page, and manages scratch
 * folders and altered library copies for tests. Folder paths carry their trailing backslash
 * throughout, so a file name can be appended directly. A ScratchFolder creates its root when
 * constructed and deletes the whole tree when destroyed.
 */
#include "support/TestPaths.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace sktest {

std::wstring WideModuleFolder(HMODULE module)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    const std::wstring full(path, length);
    // Keeps the last separator: C:\bin\a.exe gives C:\bin\. With no separator, npos + 1 wraps to 0
    // and the result is empty.
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

std::string ModuleFolder(HMODULE module) { return ToAnsi(WideModuleFolder(module)); }

std::string ToAnsi(const std::wstring& text)
{
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return "";
    // The first call only measures, the second fills. With an explicit length, no terminating zero
    // is counted.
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

// The process id in the name keeps test programs running at the same time apart.
ScratchFolder::ScratchFolder(const wchar_t* prefix)
    : m_root(WideExeFolder() + prefix + std::to_wstring(GetCurrentProcessId()) + L"\\")
{
    CreateDirectoryW(m_root.c_str(), nullptr);
}

namespace {
// Deletes `folder` (with its trailing backslash) and whatever lies in it, also what a program
// under test left there.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Following ".." would climb out and delete the parent folder's contents.
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(search, &found));
        // An open search can keep the folder in use, so it is closed before the folder is removed.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}
}  // namespace

ScratchFolder::~ScratchFolder() { RemoveTree(m_root); }

std::wstring ScratchFolder::Folder(const std::wstring& name)
{
    const std::wstring folder = m_root + name + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool ScratchFolder::Copy(const wchar_t* file, const std::wstring& folder, const wchar_t* as)
{
    return CopyFileW((WideExeFolder() + file).c_str(), (folder + as).c_str(), FALSE) != FALSE;
}

bool CopyAsOtherMachine(const std::wstring& source, const std::wstring& target)
{
    std::ifstream in(source.c_str(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The four bytes read at 0x3C end at 0x40.
    if (bytes.size() < 0x40)
        return false;
    DWORD pe = 0;
    std::memcpy(&pe, &bytes[0x3C], sizeof(pe));  // e_lfanew
    // The machine field follows the 4-byte signature and takes 2 bytes: with pe = 0x80 it lies at
    // 0x84, so at least 0x86 bytes are needed.
    if (std::size_t(pe) + 6 > bytes.size())
        return false;
    // Chosen against this program's own pointer size, so a 64-bit build writes the x86 value and a
    // 32-bit build the x64 one.
    const WORD other = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    std::memcpy(&bytes[pe + 4], &other, sizeof(other));  // IMAGE_FILE_HEADER.Machine
    std::ofstream out(target.c_str(), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace sktest
