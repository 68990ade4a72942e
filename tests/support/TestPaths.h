#pragma once
#include <windows.h>

#include <string>

namespace sktest {
// The folder of `module` (null: the running program), with its trailing backslash, in UTF-16.
std::wstring WideModuleFolder(HMODULE module);
// The same folder as ANSI text. Found in the UTF-16 path, where no trail byte of a double-byte
// character can pass for a backslash.
std::string ModuleFolder(HMODULE module);
// The folder of the running test program: the build's bin folder, which also holds SKControl.dll
// and the sample programs.
inline std::string ExeFolder() { return ModuleFolder(nullptr); }
inline std::wstring WideExeFolder() { return WideModuleFolder(nullptr); }

// UTF-16 text as this program's ANSI text shows it (best fit included), and back.
std::string ToAnsi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

// Copies the file `source` to `target` with the machine of its PE header set to the other
// architecture's (x86 <-> x64): a binary that the loader refuses as of the wrong architecture.
bool CopyAsOtherMachine(const std::wstring& source, const std::wstring& target);

// A folder of the test's own below the bin folder, removed with all it holds afterwards.
class ScratchFolder {
public:
    explicit ScratchFolder(const wchar_t* prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder `name` below the root (created), with its trailing backslash.
    std::wstring Folder(const std::wstring& name);
    // Copies a file of the bin folder into `folder` as `as`; false when the copy failed.
    bool Copy(const wchar_t* file, const std::wstring& folder, const wchar_t* as);
    const std::wstring& root() const { return m_root; }

private:
    std::wstring m_root;
};
}  // namespace sktest
