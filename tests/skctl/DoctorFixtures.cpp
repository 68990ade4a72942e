#include "DoctorFixtures.h"

#include "settings/ParamExpectations.h"

#include "SKDeviceManager.h"

#include <gtest/gtest.h>

#include <regex>

namespace doctortest {

std::string ClassServerKey()
{
    // A GUID in braces is 38 characters, 39 with its terminator, so 40 are enough. It is plain
    // ASCII, so narrowing it loses nothing in any ANSI code page.
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_DeviceManager, clsid, 40);
    char narrow[40] = {};
    WideCharToMultiByte(CP_ACP, 0, clsid, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return std::string("Software\\Classes\\CLSID\\") + narrow + "\\InprocServer32";
}

std::wstring Wide(const std::string& text, UINT codePage)
{
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted into the result; empty text and a failed conversion both give an empty
    // string.
    int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(length > 0 ? size_t(length) : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), out.data(), length);
    return out;
}

std::string Narrow(const std::wstring& text, UINT codePage)
{
    int length = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

ViewKey::ViewKey(HKEY root, std::string path, REGSAM view, std::string owned)
    : m_root(root), m_path(std::move(path)), m_view(view), m_owned(std::move(owned))
{
    // Missing keys along the path are created too, which is why the destructor removes from
    // m_owned down and not just this key. On failure the handle is null and ok() is false.
    if (RegCreateKeyExA(m_root, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | m_view, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS)
        m_key = nullptr;
}

ViewKey::~ViewKey()
{
    if (m_key)
        RegCloseKey(m_key);
    // RegDeleteTreeA with no subkey name empties the key but leaves the key itself, and
    // RegDeleteKeyExA refuses a key that still has subkeys. So the tree goes first, then the key,
    // both in the view it was made in.
    HKEY owned = nullptr;
    if (RegOpenKeyExA(m_root, m_owned.c_str(), 0, KEY_ALL_ACCESS | m_view, &owned) == ERROR_SUCCESS) {
        RegDeleteTreeA(owned, nullptr);
        RegCloseKey(owned);
    }
    RegDeleteKeyExA(m_root, m_owned.c_str(), m_view, 0);
}

bool ViewKey::SetString(const char* name, const std::string& text)
{
    return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD(text.size() + 1)) == ERROR_SUCCESS;
}

bool ViewKey::SetDword(const char* name, DWORD value)
{
    return RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool ViewKey::SetDefault(const std::wstring& text)
{
    // The size is in bytes and includes the terminator: a two-character text gives (2 + 1) * 2 =
    // 6.
    return RegSetValueExW(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::unique_ptr<ViewKey> Registration(HKEY root, REGSAM view, const std::wstring& file, bool threadingModel)
{
    std::string server = ClassServerKey();
    // Cutting the last component leaves the CLSID key as the owned level, so cleanup takes the
    // whole class and not only InprocServer32.
    std::string classKey = server.substr(0, server.rfind('\\'));
    auto key = std::make_unique<ViewKey>(root, server, view, classKey);
    EXPECT_TRUE(key->ok());
    EXPECT_TRUE(key->SetDefault(file));
    if (threadingModel) {
        EXPECT_TRUE(key->SetString("ThreadingModel", "Both"));
    }
    return key;
}

std::unique_ptr<ViewKey> Registration(HKEY root, REGSAM view, const std::string& file, bool threadingModel)
{
    return Registration(root, view, Wide(file), threadingModel);
}

std::wstring TempFolder(const std::wstring& what)
{
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps parallel runs apart and the counter keeps calls within one run apart:
    // the first call in process 120 for "x" ends in x-120-1. The temporary path already has its
    // closing backslash.
    return std::wstring(temp) + what + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"\\";
}

PrivateFolder::PrivateFolder(const std::wstring& what) : m_levels{TempFolder(what)}
{
    CreateDirectoryW(folder().c_str(), nullptr);
}

PrivateFolder::~PrivateFolder()
{
    // RemoveDirectoryW takes empty folders only, so files go first, then the side folders newest
    // first, then the levels from the deepest outwards.
    for (const std::wstring& file : m_files)
        DeleteFileW(file.c_str());
    for (auto made = m_beside.rbegin(); made != m_beside.rend(); ++made)
        RemoveDirectoryW(made->c_str());
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level)
        RemoveDirectoryW(level->c_str());
}

bool PrivateFolder::Descend(const std::wstring& name)
{
    // The new path is built from the old folder() before it is pushed; from then on folder() is
    // the new level.
    m_levels.push_back(folder() + name + L"\\");
    return CreateDirectoryW(folder().c_str(), nullptr) != FALSE;
}

bool PrivateFolder::MakeFolder(const std::wstring& relative)
{
    m_beside.push_back(folder() + relative);
    return CreateDirectoryW(m_beside.back().c_str(), nullptr) != FALSE;
}

bool PrivateFolder::Copy(const std::string& source, const std::string& name)
{
    // Noted before copying, so the destructor tries to delete the file whatever the copy returned.
    m_files.push_back(widePath(name));
    return CopyFileW(Wide(sktest::ExeFolder() + source).c_str(), widePath(name).c_str(), FALSE) != FALSE;
}

bool PrivateFolder::CopyAsOtherMachine(const std::string& source, const std::string& name)
{
    m_files.push_back(widePath(name));
    return sktest::CopyAsOtherMachine(Wide(sktest::ExeFolder() + source), widePath(name));
}

namespace {

// Every setting into `key`, each of a form the library reads without complaint.
template <class Key>
void StoreGoodSettings(Key& key)
{
    EXPECT_TRUE(key.ok());
    for (const sktest::ExpectedParam& param : sktest::EXPECTED_PARAMS)
        EXPECT_TRUE(param.isText ? key.SetString(param.name, "value") : key.SetDword(param.name, 30)) << param.name;
}

}  // namespace

std::unique_ptr<sktest::TestKey> GoodSettings()
{
    auto key = std::make_unique<sktest::TestKey>(sktest::CLIENT_SETTINGS_KEY);
    StoreGoodSettings(*key);
    return key;
}

std::unique_ptr<ViewKey> GoodSettingsInTheOtherView()
{
    auto key = std::make_unique<ViewKey>(HKEY_LOCAL_MACHINE, sktest::CLIENT_SETTINGS_KEY, OTHER_VIEW,
                                         sktest::CLIENT_SETTINGS_KEY);
    StoreGoodSettings(*key);
    return key;
}

PrivateFolder& PrefixState::Private(bool withClient, const std::wstring& name,
                                    const std::function<void(PrivateFolder&)>& shape)
{
    folder = std::make_unique<PrivateFolder>(name);
    // The shape runs before the copies because Copy writes into the current folder(): after a
    // Descend the programs land in the deepest level.
    if (shape)
        shape(*folder);
    EXPECT_TRUE(folder->Copy("skctl.exe", "skctl.exe"));
    EXPECT_TRUE(folder->Copy("SKControl.dll", "SKControl.dll"));
    if (withClient) {
        EXPECT_TRUE(folder->Copy("Skarlo.exe", "Skarlo.exe"));
    }
    // From here Run starts the private copy instead of the one in the bin folder.
    skctl = folder->widePath("skctl.exe");
    return *folder;
}

void PrefixState::RegisterManager()
{
    manager = std::make_unique<sktest::SampleDeviceManager>();
    EXPECT_TRUE(manager->registered());
}

void PrefixState::MakeHealthy()
{
    settings = GoodSettings();
    RegisterManager();
}

sktest::ChildResult PrefixState::Run(const std::string& args, const std::wstring& desktop) const
{
    return sktest::RunChild(L"\"" + skctl + L"\" " + Wide(args), "", 60000, desktop);
}

std::map<std::string, CheckResult> ChecksOf(const std::string& json)
{
    static const std::string TEXT = "\"((?:[^\"\\\\]|\\\\.)+)\"";
    static const std::string TEXT_OR_NULL = "(null|\"(?:[^\"\\\\]|\\\\.)*\")";
    static const std::regex item("\\{\"check\":\"([^\"]+)\",\"verdict\":\"([a-z]+)\",\"message\":" + TEXT +
                                 ",\"fix\":" + TEXT_OR_NULL + "\\}");
    std::map<std::string, CheckResult> checks;
    size_t items = 0;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), item); it != std::sregex_iterator(); ++it, ++items)
        checks[(*it)[1]] = CheckResult{(*it)[2], (*it)[3], (*it)[4]};
    size_t objects = 0;
    for (size_t at = json.find("{\"check\":"); at != std::string::npos; at = json.find("{\"check\":", at + 1))
        ++objects;
    EXPECT_EQ(items, objects) << "every check has its verdict, message and fixes: " << json;
    return checks;
}

std::string JsonUnescaped(const std::string& json)
{
    std::string out;
    // The extra ++i steps over the escaped character, so two backslashes give one; a lone
    // backslash at the end is kept.
    for (size_t i = 0; i < json.size(); ++i)
        out += json[i] == '\\' && i + 1 < json.size() ? json[++i] : json[i];
    return out;
}

}  // namespace doctortest
