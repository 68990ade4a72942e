#include "base/Files.h"

#include "internal/SKUniqueResource.h"

#include <cwchar>
#include <vector>

namespace skctl {

std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(32768, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    return length > 0 && length < full.size() ? full.substr(0, length) : path;
}

std::string ReadFileHead(const std::wstring& path, DWORD limit)
{
    std::string bytes(limit, '\0');
    const sk::UniqueFile file(path.empty() ? INVALID_HANDLE_VALUE
                                           : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, 0, nullptr));
    DWORD got = 0;
    if (!file || !ReadFile(file.get(), bytes.data(), limit, &got, nullptr))
        got = 0;
    bytes.resize(got);
    return bytes;
}

// A settings file is small; more than this is not one.
std::string ReadWholeFile(const std::wstring& path) { return ReadFileHead(path, 1 << 20); }

std::wstring ModulePathW(HMODULE module)
{
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    path.resize(length);
    return path;
}

bool FileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PeFacts ReadPeFile(const std::wstring& path)
{
    std::string head = ReadFileHead(path, 4096);
    return ReadPeFacts(std::vector<unsigned char>(head.begin(), head.end()));
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && !b.empty() && _wcsicmp(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
}

}  // namespace skctl
