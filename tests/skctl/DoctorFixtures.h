#pragma once
// The doctor tests' fixtures: prefix states that break one thing the library depends on (registry
// keys in a chosen view, private folders with copies of the build's programs), each undone when it
// goes, and the doctor's JSON report read back check by check.
#include "SampleDeviceManager.h"
#include "support/ChildProcess.h"
#include "support/Registry.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace doctortest {

constexpr bool THIS_IS_64_BIT = sizeof(void*) == 8;
constexpr REGSAM OWN_VIEW = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
constexpr REGSAM OTHER_VIEW = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// The device manager's InprocServer32 key below HKCU or HKLM: Software\Classes\CLSID\{...}\InprocServer32.
std::string ClassServerKey();

std::wstring Wide(const std::string& text, UINT codePage = CP_ACP);
std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP);

// A key in a chosen registry view, deleted with everything below it (up to `owned`, the first
// level that the test made) at the end.
class ViewKey {
public:
    ViewKey(HKEY root, std::string path, REGSAM view, std::string owned);
    ~ViewKey();
    ViewKey(const ViewKey&) = delete;
    ViewKey& operator=(const ViewKey&) = delete;

    bool ok() const { return m_key != nullptr; }
    bool SetString(const char* name, const std::string& text);
    bool SetDword(const char* name, DWORD value);
    // The key's default value, in UTF-16 (a path of any folder).
    bool SetDefault(const std::wstring& text);

private:
    HKEY m_root;
    std::string m_path;
    REGSAM m_view;
    std::string m_owned;
    HKEY m_key = nullptr;
};

// A device manager registration written by hand: `file` as its server.
std::unique_ptr<ViewKey> Registration(HKEY root, REGSAM view, const std::wstring& file, bool threadingModel = true);
std::unique_ptr<ViewKey> Registration(HKEY root, REGSAM view, const std::string& file, bool threadingModel = true);

// A folder name of the test's own below the temporary folder, with its closing backslash.
std::wstring TempFolder(const std::wstring& what);

// A folder of the test's own, with copies of the build's files; removed with them at the end. Its
// name may hold characters that the ANSI code page cannot, and it may lie folders deep.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::wstring& what = L"skctl-doctor");
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes folder `name` in this one and takes it as this one from now on.
    bool Descend(const std::wstring& name);
    // Makes folder `relative` (to this one, one level at a time, "..\\" allowed) and stays here.
    bool MakeFolder(const std::wstring& relative);
    // Copies `source` (a file of the bin folder) under `name`.
    bool Copy(const std::string& source, const std::string& name);
    // Copies `source` with the machine of its PE header set to the other architecture's.
    bool CopyAsOtherMachine(const std::string& source, const std::string& name);
    // The folder, with its closing backslash.
    const std::wstring& folder() const { return m_levels.back(); }
    std::string path(const std::string& name) const { return Narrow(widePath(name)); }
    std::wstring widePath(const std::string& name) const { return folder() + Wide(name); }

private:
    std::vector<std::wstring> m_levels;  // each folder made, outermost first
    std::vector<std::wstring> m_beside;  // the folders made without moving into them, in order made
    std::vector<std::wstring> m_files;
};

// Every setting, each of a form the library reads without complaint.
std::unique_ptr<sktest::TestKey> GoodSettings();
// The same settings under the settings key of the other registry view.
std::unique_ptr<ViewKey> GoodSettingsInTheOtherView();

// The prefix state of one case: what it holds is undone when it goes, in reverse order.
struct PrefixState {
    std::unique_ptr<sktest::TestKey> settings;
    std::unique_ptr<sktest::SampleDeviceManager> manager;
    std::vector<std::unique_ptr<ViewKey>> keys;
    std::unique_ptr<PrivateFolder> folder;
    std::wstring skctl = Wide(sktest::ExeFolder() + "skctl.exe");

    // skctl, its library and (unless told otherwise) the client in a private folder; `shape`, when
    // given, first takes the folder deeper.
    PrivateFolder& Private(bool withClient = true, const std::wstring& name = L"skctl-doctor",
                           const std::function<void(PrivateFolder&)>& shape = nullptr);
    void RegisterManager();
    // Every setting well formed and the device manager registered: the state each case breaks.
    void MakeHealthy();
    // skctl with `args`, on `desktop` when one is given.
    sktest::ChildResult Run(const std::string& args, const std::wstring& desktop = L"") const;
};

struct CheckResult {
    std::string verdict, message, fix;  // as JSON has them (the fix quoted, or null)
};

// The checks of a `doctor --json` line, by id. Every check must have the fields in this form.
std::map<std::string, CheckResult> ChecksOf(const std::string& json);

// The text of a JSON string literal's body.
std::string JsonUnescaped(const std::string& json);

}  // namespace doctortest
