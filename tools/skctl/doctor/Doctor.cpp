#include "Doctor.h"

#include "Commands.h"
#include "Json.h"
#include "Text.h"

#include "SKControl.h"
#include "SKControlClient.h"
#include "SKControlParams.h"
#include "SKDeviceManager.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace skctl {

namespace {

#define SKCTL_DOCTOR_PARAM(id, name, kind) {#name, SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT},
struct Setting {
    const char* name;
    bool isText;
};
constexpr Setting g_settings[SKCONTROL_PARAM_COUNT] = {SKCONTROL_PARAMS(SKCTL_DOCTOR_PARAM)};
#undef SKCTL_DOCTOR_PARAM

constexpr bool THIS_IS_64_BIT = sizeof(void*) == 8;

// The settings file shipped with the library (share\SKControl\ of the bundle and of the build).
#define SKCTL_SETTINGS_FILE "skarlo-settings.reg"

// A registry key opened in one view. Settings are read as the library reads them (ANSI); the texts
// of a class registration in UTF-16, since a server's path may name any folder.
class RegKey {
public:
    RegKey(HKEY root, const std::string& path, REGSAM view)
        : m_status(RegOpenKeyExW(root, WideFromUtf8(path).c_str(), 0, KEY_READ | view, &m_key))
    {
        if (m_status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool open() const { return m_key != nullptr; }
    LONG status() const { return m_status; }

    StoredValue Read(const char* name) const
    {
        StoredValue value;
        DWORD size = 0;
        value.status = RegQueryValueExA(m_key, name, nullptr, &value.type, nullptr, &size);
        if (value.status != ERROR_SUCCESS)
            return value;
        value.data.resize(size);
        value.status = RegQueryValueExA(m_key, name, nullptr, &value.type, value.data.data(), &size);
        value.data.resize(size);
        return value;
    }
    // A text value (REG_SZ, or REG_EXPAND_SZ expanded) in UTF-8; "" when missing.
    std::string Text(const wchar_t* name) const
    {
        DWORD type = REG_NONE, size = 0;
        if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return "";
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
            return "";
        text.resize(std::wcslen(text.c_str()));
        if (type == REG_EXPAND_SZ) {
            std::wstring expanded(32768, L'\0');
            DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), DWORD(expanded.size()));
            if (length > 0 && length <= expanded.size())
                text = expanded.c_str();
        }
        return Utf8FromWide(text);
    }

private:
    HKEY m_key = nullptr;
    LONG m_status;
};

bool Is64BitWindows()
{
    if (THIS_IS_64_BIT)
        return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The registry views: the library's (this process's) and, on 64-bit Windows, the other one.
struct Views {
    bool otherExists = Is64BitWindows();
    REGSAM own = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    REGSAM other = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    std::string ownName = THIS_IS_64_BIT ? "64-bit" : "32-bit";
    std::string otherName = THIS_IS_64_BIT ? "32-bit" : "64-bit";
    std::string ownSwitch = THIS_IS_64_BIT ? "/reg:64" : "/reg:32";
    std::string otherSwitch = THIS_IS_64_BIT ? "/reg:32" : "/reg:64";
};

std::wstring ModulePathW(HMODULE module)
{
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    path.resize(length);
    return path;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// A path made absolute, with "..\" resolved.
std::wstring FullPath(const std::wstring& path)
{
    std::wstring full(32768, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    return length > 0 && length < full.size() ? full.substr(0, length) : path;
}

bool FileExists(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Up to `limit` bytes of a file from its start; none when it cannot be read.
std::string ReadFileHead(const std::wstring& path, DWORD limit)
{
    std::string bytes(limit, '\0');
    HANDLE file = path.empty() ? INVALID_HANDLE_VALUE
                               : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, bytes.data(), limit, &got, nullptr))
        got = 0;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// A settings file is small; more than this is not one.
std::string ReadWholeFile(const std::wstring& path) { return ReadFileHead(path, 1 << 20); }

PeFacts ReadPeFile(const std::wstring& path)
{
    std::string head = ReadFileHead(path, 4096);
    return ReadPeFacts(std::vector<unsigned char>(head.begin(), head.end()));
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && !b.empty() && _wcsicmp(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string Shown(const std::wstring& path) { return Quote(Utf8FromWide(path)); }

// A folder for a command line, without the closing backslash that would escape its quote.
std::string FolderWord(const std::wstring& folder)
{
    std::string text = Utf8FromWide(folder);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

// The regsvr32 that registers in the library's view.
std::string Regsvr32()
{
    wchar_t folder[MAX_PATH] = {};
    UINT length = !THIS_IS_64_BIT && Is64BitWindows() ? GetSystemWow64DirectoryW(folder, MAX_PATH)
                                                      : GetSystemDirectoryW(folder, MAX_PATH);
    return (length > 0 && length < MAX_PATH ? Utf8FromWide(folder) + "\\" : std::string()) + "regsvr32.exe";
}

FixCommand Regsvr32Command(const std::wstring& server) { return FixCommand{{Regsvr32(), Utf8FromWide(server)}}; }

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix = "")
{
    Check check;
    check.id = id;
    check.verdict = verdict;
    check.found = std::move(found);
    check.fix = std::move(fix);
    return check;
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::vector<FixCommand> commands)
{
    Check check = Make(id, verdict, std::move(found));
    check.commands = std::move(commands);
    return check;
}

// Where skctl and its library are, and the files shipped with them.
struct Place {
    std::wstring library;        // the library's path, loaded or not
    std::wstring libraryFolder;  // with its closing backslash
    std::wstring ownFolder;      // skctl's
    // The shipped settings file, where the bundle (and the build) put it: share\SKControl\ beside
    // the folder of the programs; "" when it is not there.
    std::wstring settingsFile;
};

Place FindPlace(const DoctorSubject& subject)
{
    Place place;
    place.ownFolder = FolderOf(ModulePathW(nullptr));
    // skctl loads the library from its own folder, whose name only the UTF-16 path holds exactly.
    const std::wstring given = WideFromUtf8(subject.libraryPath);
    place.library = subject.library ? ModulePathW(subject.library)
                                    : place.ownFolder + given.substr(given.find_last_of(L"\\/") + 1);
    place.libraryFolder = FolderOf(place.library);
    for (const std::wstring& folder : {place.libraryFolder, place.ownFolder}) {
        std::wstring candidate = FullPath(folder + L"..\\share\\SKControl\\" SKCTL_SETTINGS_FILE);
        if (place.settingsFile.empty() && FileExists(candidate))
            place.settingsFile = candidate;
    }
    return place;
}

void CheckLibrary(const DoctorSubject& subject, const Place& place, std::vector<Check>& checks)
{
    const std::string arch = MachineName(ThisMachine());
    const std::string library = Utf8FromWide(place.library);
    const std::string putLibrary = "put the " + arch + " SKControl.dll (bin\\ of the " + arch +
                                   " bundle or build) in " + Quote(FolderWord(place.libraryFolder));
    PeFacts pe = ReadPeFile(place.library);
    if (subject.library) {
        checks.push_back(Make("library", Verdict::Ok, library + " loaded, " + arch));
    } else {
        std::string found = subject.loadError;
        if (pe.valid && pe.machine != ThisMachine())
            found += ": it is a " + MachineName(pe.machine) + " library, and this skctl is " + arch;
        checks.push_back(Make("library", Verdict::Problem, found, putLibrary));
    }
    Views views;
    checks.push_back(Make("library.view", Verdict::Ok,
                          "a " + arch + " library reads the " + views.ownName + " registry view" +
                              (views.otherExists && !THIS_IS_64_BIT
                                   ? " (HKLM\\SOFTWARE\\WOW6432Node\\...; reg needs /reg:32, COM the 32-bit regsvr32)"
                                   : "")));
    if (subject.library)
        checks.push_back(subject.tellsCauses
                             ? Make("library.causes", Verdict::Ok, "SKControlGetLastFailure tells why a call failed")
                             : Make("library.causes", Verdict::Warning,
                                    "the library lacks SKControlGetLastFailure (an older one): failures give no cause",
                                    "put a newer " + putLibrary.substr(std::strlen("put the "))));
}

void CheckSettings(const Place& place, std::vector<Check>& checks)
{
    Views views;
    const std::string key = "HKLM\\" SKCONTROL_SETTINGS_KEY;
    RegKey own(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.own);
    if (!own.open()) {
        RegKey other(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.other);
        if (own.status() != ERROR_FILE_NOT_FOUND) {
            checks.push_back(Make("settings.key", Verdict::Problem,
                                  key + " cannot be opened in the " + views.ownName + " view (error " +
                                      std::to_string(own.status()) + ")"));
        } else if (views.otherExists && other.open()) {
            wchar_t temp[MAX_PATH + 1] = {};
            DWORD length = GetTempPathW(MAX_PATH + 1, temp);
            std::string copy = Utf8FromWide(length > 0 && length <= MAX_PATH ? temp : L"C:\\") + "skarlo-settings-" +
                               views.otherName + ".reg";
            checks.push_back(Make("settings.key", Verdict::Problem,
                                  key + " is absent in the " + views.ownName +
                                      " view, which the library reads, but present in the " + views.otherName +
                                      " view",
                                  {FixCommand{{"reg", "export", key, copy, views.otherSwitch, "/y"}},
                                   FixCommand{{"reg", "import", copy, views.ownSwitch}}}));
        } else {
            const std::string found = key + " is absent" + (views.otherExists ? " in both views" : "") +
                                      ": every setting fails to read (SETTINGS_KEY)";
            if (!place.settingsFile.empty())
                checks.push_back(Make("settings.key", Verdict::Problem, found,
                                      {FixCommand{{"reg", "import", Utf8FromWide(place.settingsFile), views.ownSwitch}}}));
            else
                checks.push_back(Make("settings.key", Verdict::Problem, found,
                                      "reg import the shipped " SKCTL_SETTINGS_FILE
                                      " (share\\SKControl\\ of the bundle, samples\\settings\\ of the sources) "
                                      "by its full path, with " + views.ownSwitch));
        }
        return;
    }
    checks.push_back(Make("settings.key", Verdict::Ok, key + " in the " + views.ownName + " view"));
    // The shipped file is ANSI text, as reg writes it.
    const std::map<std::string, std::string> shipped = ReadSettingsFile(Utf8FromAnsi(ReadWholeFile(place.settingsFile)));
    for (const Setting& setting : g_settings) {
        auto value = shipped.find(setting.name);
        checks.push_back(JudgeSetting(setting.name, setting.isText, own.Read(setting.name), key, views.ownSwitch,
                                      value != shipped.end() ? value->second : ""));
    }
}

void CheckClient(const Place& place, std::vector<Check>& checks)
{
    // The library launches the client from its own folder.
    const std::wstring clientW = place.libraryFolder + L"" CLIENT_EXE_NAME;
    const std::string client = Utf8FromWide(clientW);
    const std::string folder = Quote(FolderWord(place.libraryFolder));
    const std::string putClient = "put " CLIENT_EXE_NAME " (the client; the sample one is bin\\" CLIENT_EXE_NAME
                                  " of the bundle or build) in " + folder;
    const unsigned acp = GetACP();
    const std::string length = std::to_string(clientW.size()) + " characters (below " + std::to_string(MAX_PATH) + ")";
    if (clientW.size() >= MAX_PATH) {
        checks.push_back(Make("client.path", Verdict::Problem,
                              client + " is " + std::to_string(clientW.size()) + " characters long, not below " +
                                  std::to_string(MAX_PATH) + " (MAX_PATH): the library cannot launch it",
                              "move skctl.exe, SKControl.dll and " CLIENT_EXE_NAME " to a shorter path, e.g. C:\\Skarlo"));
    } else if (!FitsCodePage(clientW, acp)) {
        // The library launches such a client by its UTF-16 path, never by the ANSI look-alike.
        checks.push_back(Make("client.path", Verdict::Ok,
                              length + "; the folder's name has characters that the ANSI code page " +
                                  std::to_string(acp) + " cannot hold, so the library launches " CLIENT_EXE_NAME
                                  " by its UTF-16 path"));
    } else {
        checks.push_back(Make("client.path", Verdict::Ok, length + ", all in the ANSI code page " + std::to_string(acp)));
    }
    if (!FileExists(clientW)) {
        checks.push_back(Make("client.file", Verdict::Problem,
                              client + " does not exist: SKControlStart fails (CLIENT_LAUNCH)", putClient));
        return;
    }
    checks.push_back(Make("client.file", Verdict::Ok, client));
    PeFacts pe = ReadPeFile(clientW);
    if (!pe.valid || pe.dll)
        checks.push_back(Make("client.program", Verdict::Problem, client + " is not a Windows program", putClient));
    else if (pe.subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI)
        checks.push_back(Make("client.program", Verdict::Problem,
                              "a console program (" + MachineName(pe.machine) +
                                  "): it never becomes input-idle, so SKControlStart terminates it after " +
                                  std::to_string(APP_IDLE_TIMEOUT / 1000) + " s (CLIENT_NOT_IDLE)",
                              "link " CLIENT_EXE_NAME " as a GUI program (-mwindows, or /SUBSYSTEM:WINDOWS)"));
    else if (pe.subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI)
        checks.push_back(Make("client.program", Verdict::Problem,
                              "a program of subsystem " + std::to_string(pe.subsystem) + ", not a GUI program",
                              "link " CLIENT_EXE_NAME " as a GUI program (-mwindows, or /SUBSYSTEM:WINDOWS)"));
    else
        checks.push_back(Make("client.program", Verdict::Ok, "a GUI program, " + MachineName(pe.machine)));
}

// A window class of skctl's own, and a window of it, each gone with its owner.
class ProbeClass {
public:
    explicit ProbeClass(const wchar_t* name)
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        m_atom = RegisterClassExW(&windowClass);
    }
    ~ProbeClass()
    {
        if (m_atom)
            UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(m_atom)), GetModuleHandleW(nullptr));
    }
    ProbeClass(const ProbeClass&) = delete;
    ProbeClass& operator=(const ProbeClass&) = delete;
    ATOM atom() const { return m_atom; }

private:
    ATOM m_atom = 0;
};

class ProbeWindow {
public:
    explicit ProbeWindow(const ProbeClass& windowClass)
        : m_window(CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass.atom())), L"",
                                   WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                   nullptr))
    {
    }
    ~ProbeWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    ProbeWindow(const ProbeWindow&) = delete;
    ProbeWindow& operator=(const ProbeWindow&) = delete;
    explicit operator bool() const { return m_window != nullptr; }

private:
    HWND m_window;
};

// Whether this session can have top-level windows at all: the client's window, the one the library
// looks for, is one. A hidden window of a class of skctl's own, gone again at once.
void CheckWindow(bool underWine, std::vector<Check>& checks)
{
    ProbeClass probeClass(L"skctl doctor window probe");
    const DWORD classError = GetLastError();
    ProbeWindow window(probeClass);
    const DWORD error = probeClass.atom() ? GetLastError() : classError;
    const bool registered = probeClass.atom() != 0;
    if (window) {
        checks.push_back(Make("session.window", Verdict::Ok,
                              "a top-level window can be created in this session, as the client's must"));
        return;
    }
    const std::string failed = "no top-level window can be created in this session (" +
                               std::string(registered ? "CreateWindowEx" : "RegisterClassEx") + " failed" +
                               (error != 0 ? ", error " + std::to_string(error) : std::string()) +
                               "), so the client never shows the window that "
                               "SKControlStart looks for (CLIENT_NO_WINDOW)";
    if (!underWine) {
        checks.push_back(Make("session.window", Verdict::Problem,
                              failed + ": the session has no interactive desktop (a service, or a logon without one)",
                              "run the host, and so the client, in a user's interactive session"));
        return;
    }
    RegKey drivers(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0);
    const std::string graphics = drivers.Text(L"Graphics");
    checks.push_back(Make("session.window", Verdict::Problem,
                          failed + ": Wine could load no display driver (HKCU\\Software\\Wine\\Drivers, Graphics " +
                              (graphics.empty() ? "not set, so Wine looks for a display" : "= " + Quote(graphics)) +
                              "); without a display Graphics must be null, and the Wine server reads it when it "
                              "starts again (wineserver -k ends every program of this prefix)",
                          {FixCommand{{"reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics", "/d", "null",
                                       "/f"}},
                           FixCommand{{"wineserver", "-k"}, FixCommand::Runs::UnixHost}}));
}

std::string ClassId()
{
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_DeviceManager, text, 40);
    return Utf8FromWide(text);
}

// The file COM loads for a registration: its path as written, or found on the search path.
std::wstring ServerFile(const std::string& registered)
{
    std::wstring name = WideFromUtf8(registered);
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return name;
    wchar_t found[MAX_PATH] = {};
    DWORD length = SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(found) : name;
}

// What COM of this process loads for the class: the module of the created object's first table of
// functions (a proxy's, when COM put the object in another apartment).
struct LoadedServer {
    HRESULT created = E_FAIL;
    std::wstring module;
};

LoadedServer LoadServer()
{
    LoadedServer loaded;
    IUnknown* object = nullptr;
    loaded.created = CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                      reinterpret_cast<void**>(&object));
    if (FAILED(loaded.created) || !object)
        return loaded;
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(*reinterpret_cast<void**>(object)), &module))
        loaded.module = ModulePathW(module);
    object->Release();
    return loaded;
}

std::string HResultText(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// A device manager of this process's architecture to register: `candidates` in order, else the
// sample one beside skctl; "" when none is there.
std::wstring ServerToRegister(const std::vector<std::wstring>& candidates, const Place& place)
{
    std::vector<std::wstring> all = candidates;
    all.push_back(place.ownFolder + L"DeviceManager.dll");
    for (const std::wstring& file : all) {
        PeFacts pe = ReadPeFile(file);
        if (!file.empty() && FileExists(file) && pe.valid && pe.dll && pe.machine == ThisMachine())
            return file;
    }
    return L"";
}

void SetRegisterFix(Check& check, const std::wstring& server)
{
    if (!server.empty())
        check.commands = {Regsvr32Command(server)};
    else
        check.fix = "register a " + MachineName(ThisMachine()) + " device manager by its full path: " + Regsvr32() +
                    " \"<folder>\\DeviceManager.dll\"";
}

void CheckDeviceManager(const DoctorSubject& subject, const Place& place, std::vector<Check>& checks)
{
    Views views;
    const std::string clsid = ClassId();
    const std::string classKey = "CLSID\\" + clsid;
    const std::string server = classKey + "\\InprocServer32";
    const std::string machinePath = "SOFTWARE\\Classes\\" + server;
    const std::string userPath = "Software\\Classes\\" + server;
    const std::string userClassKey = "HKCU\\Software\\Classes\\" + classKey;
    RegKey machine(HKEY_LOCAL_MACHINE, machinePath, views.own);
    RegKey user(HKEY_CURRENT_USER, userPath, views.own);
    // What COM reads on Windows: the per-user classes over the machine's.
    const RegKey& used = user.open() ? user : machine;
    const std::string where = user.open() ? "HKCU\\" + userPath : "HKLM\\" + machinePath;
    const LoadedServer loaded = LoadServer();
    const std::string loadedText =
        SUCCEEDED(loaded.created) ? "COM in this process loaded " + Shown(loaded.module)
                                  : "COM in this process could not create it (" + HResultText(loaded.created) + ")";

    if (!used.open()) {
        RegKey otherMachine(HKEY_LOCAL_MACHINE, machinePath, views.other);
        RegKey otherUser(HKEY_CURRENT_USER, userPath, views.other);
        const RegKey& other = otherUser.open() ? otherUser : otherMachine;
        std::wstring otherFile = other.open() ? ServerFile(other.Text(nullptr)) : L"";
        Check check = Make("devicemanager.registration", Verdict::Problem,
                           views.otherExists && other.open()
                               ? clsid + " is registered only in the " + views.otherName + " view (" +
                                     Utf8FromWide(otherFile) + "); the library creates it from the " +
                                     views.ownName + " view"
                               : clsid + " is not registered (no InprocServer32 in the " + views.ownName + " view)");
        SetRegisterFix(check, ServerToRegister({otherFile}, place));
        checks.push_back(check);
    } else {
        const std::string registered = used.Text(nullptr);
        const std::string machineRegistered = machine.Text(nullptr);
        checks.push_back(Make("devicemanager.registration", Verdict::Ok,
                              clsid + " in the " + views.ownName + " view: " + where + " = " + registered));
        const std::wstring file = ServerFile(registered);
        const std::wstring machineFile = ServerFile(machineRegistered);
        const bool loadedUsed = SUCCEEDED(loaded.created) && SamePath(loaded.module, file);
        const bool loadedMachine = SUCCEEDED(loaded.created) && machine.open() && SamePath(loaded.module, machineFile);
        // What COM in this process did, when it is not what this registration says. Wine's COM
        // reads only the machine's classes; Windows gives a per-user registration precedence.
        std::string notLoaded;
        if (!SUCCEEDED(loaded.created))
            notLoaded = "; " + loadedText;
        else if (loadedMachine && user.open())
            notLoaded = "; " + loadedText + ", the machine-wide registration's file (this COM reads the "
                                            "machine's classes only), while Windows loads the per-user one";
        else if (!loadedUsed)
            notLoaded = "; " + loadedText + ", which this registration does not name";
        if (user.open() && machine.open())
            checks.push_back(Make("devicemanager.user", Verdict::Warning,
                                  "a per-user registration (HKCU) shadows the machine-wide one: Windows loads " +
                                      registered + ", not " + machineRegistered,
                                  {FixCommand{{"reg", "delete", userClassKey, "/f", views.ownSwitch}}}));
        else
            checks.push_back(Make("devicemanager.user", Verdict::Ok,
                                  user.open() ? "only a per-user registration (HKCU)" : "no per-user registration"));

        PeFacts pe = ReadPeFile(file);
        const bool machineFileFits = machine.open() && FileExists(machineFile) && ReadPeFile(machineFile).dll &&
                                     ReadPeFile(machineFile).machine == ThisMachine();
        auto fixFile = [&](Check& check) {
            // A per-user registration in the way of a good machine-wide one: removing it is the fix.
            if (user.open() && machineFileFits)
                check.commands = {FixCommand{{"reg", "delete", userClassKey, "/f", views.ownSwitch}}};
            else
                SetRegisterFix(check, ServerToRegister({}, place));
        };
        const std::string of = user.open() ? " of the per-user registration (HKCU)" : "";
        if (registered.empty() || !FileExists(file)) {
            Check check = Make("devicemanager.file", Verdict::Problem,
                               "the registered file" + of + " " + Quote(registered) + " does not exist" + notLoaded);
            fixFile(check);
            checks.push_back(check);
        } else if (!pe.valid || !pe.dll) {
            Check check = Make("devicemanager.file", Verdict::Problem, Shown(file) + of + " is not a DLL" + notLoaded);
            fixFile(check);
            checks.push_back(check);
        } else if (pe.machine != ThisMachine()) {
            Check check = Make("devicemanager.file", Verdict::Problem,
                               Shown(file) + of + " is a " + MachineName(pe.machine) + " DLL: a " +
                                   MachineName(ThisMachine()) + " process cannot load it" + notLoaded);
            fixFile(check);
            checks.push_back(check);
        } else {
            checks.push_back(Make("devicemanager.file", Verdict::Ok,
                                  Shown(file) + ", " + MachineName(pe.machine) +
                                      (loadedUsed ? "; COM in this process loaded it" : notLoaded)));
        }

        std::string model = used.Text(L"ThreadingModel");
        const std::vector<FixCommand> setBoth = {
            FixCommand{{"reg", "add", where, "/v", "ThreadingModel", "/d", "Both", "/f", views.ownSwitch}}};
        if (_stricmp(model.c_str(), "Both") == 0 || _stricmp(model.c_str(), "Apartment") == 0)
            checks.push_back(Make("devicemanager.threading", Verdict::Ok, "ThreadingModel " + model));
        else if (model.empty())
            checks.push_back(Make("devicemanager.threading", Verdict::Warning,
                                  "no ThreadingModel: COM creates the object in the process's first apartment "
                                  "and a host thread other than that one gets a proxy",
                                  setBoth));
        else if (_stricmp(model.c_str(), "Free") == 0 || _stricmp(model.c_str(), "Neutral") == 0)
            checks.push_back(Make("devicemanager.threading", Verdict::Warning,
                                  "ThreadingModel " + model +
                                      ": a host thread in a single-threaded apartment (as skctl's) gets a proxy"));
        else
            checks.push_back(Make("devicemanager.threading", Verdict::Problem,
                                  "ThreadingModel \"" + model + "\", which COM does not know", setBoth));
    }
    if (subject.library && subject.liveQuery)
        checks.push_back(subject.liveQuery());
}

}  // namespace

std::vector<Check> RunDoctor(const DoctorSubject& subject)
{
    std::vector<Check> checks;
    const Place place = FindPlace(subject);
    CheckLibrary(subject, place, checks);
    CheckSettings(place, checks);
    CheckClient(place, checks);
    CheckWindow(RunningUnderWine(), checks);
    CheckDeviceManager(subject, place, checks);
    return checks;
}

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

DoctorReport ReportDoctor(const std::vector<Check>& checks, bool underWine)
{
    DoctorReport report;
    std::string items;
    for (const Check& check : checks) {
        report.problems += check.verdict == Verdict::Problem;
        report.warnings += check.verdict == Verdict::Warning;
        char verdict[16];
        std::snprintf(verdict, sizeof(verdict), "%-8s", VerdictName(check.verdict));
        const std::string fix = FixText(check);
        // The POSIX shell's form, under Wine, when it is not the only form already.
        const std::string posix = underWine && !check.commands.empty() ? PosixFix(check) : "";
        const bool posixShown = !posix.empty() && posix != fix;
        report.lines += "\n  " + std::string(verdict) + " " + check.id + ": " + check.found;
        if (!fix.empty())
            report.lines += "\n           fix: " + fix;
        if (posixShown)
            report.lines += "\n           fix (POSIX shell): " + posix;
        JsonObject item;
        item.Text("check", check.id).Text("verdict", VerdictName(check.verdict)).Text("message", check.found);
        if (fix.empty())
            item.Null("fix");
        else
            item.Text("fix", fix);
        if (posixShown)
            item.Text("fix_posix", posix);
        else
            item.Null("fix_posix");
        items += (items.empty() ? "" : ",") + item.str();
    }
    report.summary = std::to_string(report.problems) + (report.problems == 1 ? " problem, " : " problems, ") +
                     std::to_string(report.warnings) + (report.warnings == 1 ? " warning" : " warnings");
    report.json = "[" + items + "]";
    return report;
}

}  // namespace skctl
