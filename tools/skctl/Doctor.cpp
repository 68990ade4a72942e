/*
 * Examines an installation and returns findings, each with a verdict, what was found and, where
 * there is one, a command to mend it. RunDoctor passes one list through four steps: the library,
 * its settings key, the client program and the device manager's COM registration. Each step
 * appends to the list, and a problem in one does not keep the next from running. The steps share
 * RegKey for registry access, Views for choosing between the 32-bit and 64-bit registry, and
 * ReadPeFile for what a file's header says. A fix is text for the user; nothing here carries it
 * out.
 */
#include "Doctor.h"

#include "Commands.h"

#include "SKControl.h"
#include "SKControlClient.h"
#include "SKControlParams.h"
#include "SKDeviceManager.h"

#include <fstream>
#include <memory>

namespace skctl {

namespace {

// SKCONTROL_PARAMS expands this for its parameters. The pasted kind is compared with the text kind
// while compiling, so the table holds just a name and a flag.
#define SKCTL_DOCTOR_PARAM(id, name, kind) {#name, SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT},
struct Setting {
    const char* name;
    bool isText;
};
constexpr Setting g_settings[SKCONTROL_PARAM_COUNT] = {SKCONTROL_PARAMS(SKCTL_DOCTOR_PARAM)};
#undef SKCTL_DOCTOR_PARAM

constexpr bool THIS_IS_64_BIT = sizeof(void*) == 8;

class RegKey {
public:
    // view is a KEY_WOW64 flag and picks the registry view whatever the bitness of this process. A
    // failed open leaves a null handle, and status() keeps the reason, which tells an absent key
    // from one that could not be opened.
    RegKey(HKEY root, const std::string& path, REGSAM view)
        : m_status(RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &m_key))
    {
        if (m_status != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle twice.
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    bool open() const { return m_key != nullptr; }
    LONG status() const { return m_status; }

    // A null name reads the key's default value. The first query asks for type and size alone, the
    // second fills the buffer. A missing value comes back with its error in status and no data.
    // The key must be open.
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
    // A text value (REG_SZ, or REG_EXPAND_SZ expanded); "" when missing.
    std::string Text(const char* name) const
    {
        StoredValue value = Read(name);
        if (value.status != ERROR_SUCCESS || (value.type != REG_SZ && value.type != REG_EXPAND_SZ))
            return "";
        std::string text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
        // Registry text may be stored with or without a closing NUL. The cut at the first NUL
        // handles both, as npos from find keeps the whole text.
        text = text.substr(0, text.find('\0'));
        if (value.type == REG_EXPAND_SZ) {
            char expanded[MAX_PATH * 4];
            // The returned length includes the NUL. If it exceeds the buffer, the unexpanded text
            // stays.
            DWORD length = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof(expanded));
            if (length > 0 && length <= sizeof(expanded))
                text = expanded;
        }
        return text;
    }
    bool Has(const char* name) const { return Read(name).status == ERROR_SUCCESS; }

private:
    // Members are initialised in the order declared, so m_key must come before m_status: the other
    // way round, this nullptr would overwrite the handle that RegOpenKeyExA has just stored.
    HKEY m_key = nullptr;
    LONG m_status;
};

bool Is64BitWindows()
{
    if (THIS_IS_64_BIT)
        return true;
    // A 32-bit process is on 64-bit Windows exactly when it runs under WOW64; a failed call counts
    // as no.
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The registry views: the library's (this process's) and, on 64-bit Windows, the other one.
struct Views {
    bool otherExists = Is64BitWindows();
    // In a 32-bit skctl, own is the 32-bit view with /reg:32 and other the 64-bit view with
    // /reg:64. The names go into messages, the switches into reg commands.
    REGSAM own = THIS_IS_64_BIT ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    REGSAM other = THIS_IS_64_BIT ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    std::string ownName = THIS_IS_64_BIT ? "64-bit" : "32-bit";
    std::string otherName = THIS_IS_64_BIT ? "32-bit" : "64-bit";
    std::string ownSwitch = THIS_IS_64_BIT ? "/reg:64" : "/reg:32";
    std::string otherSwitch = THIS_IS_64_BIT ? "/reg:32" : "/reg:64";
};

std::string Narrow(const std::wstring& text)
{
    // The length is passed explicitly, so no NUL is counted or written. Characters that the ANSI
    // code page lacks are replaced, so only the wide text can show whether they fit.
    int length = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring ModulePathW(HMODULE module)
{
    // 32768 characters hold the longest path Windows allows, so a path beyond MAX_PATH comes back
    // whole and can be reported. On failure the length is 0 and the path empty.
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    path.resize(length);
    return path;
}

// The closing separator is kept, so a file name can be appended directly. Without a separator,
// npos + 1 wraps to 0 and the folder is empty.
std::wstring FolderOfW(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }
std::string FolderOfA(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

bool FileExists(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

PeFacts ReadPeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> head(4096);
    file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    // A file that cannot be opened yields no bytes, and ReadPeFacts then gets an empty head; a
    // file shorter than the buffer is cut to its real length.
    head.resize(size_t(file.gcount()));
    return ReadPeFacts(head);
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// A folder for a command line: quoted, without the closing backslash that would escape the quote.
std::string FolderArg(std::string folder)
{
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return Quote(folder);
}

// The regsvr32 that registers in the library's view.
std::string Regsvr32()
{
    // A 32-bit skctl on 64-bit Windows needs the WOW64 folder: the plain system folder, named at a
    // 64-bit prompt, holds the 64-bit regsvr32, which registers in the other view. If no folder
    // can be had, the bare file name is returned.
    char folder[MAX_PATH] = {};
    UINT length = !THIS_IS_64_BIT && Is64BitWindows() ? GetSystemWow64DirectoryA(folder, MAX_PATH)
                                                      : GetSystemDirectoryA(folder, MAX_PATH);
    return (length > 0 && length < MAX_PATH ? std::string(folder) + "\\" : std::string()) + "regsvr32.exe";
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix = "")
{
    return Check{id, verdict, std::move(found), std::move(fix)};
}

void CheckLibrary(const DoctorSubject& subject, std::vector<Check>& checks)
{
    const std::string arch = MachineName(ThisMachine());
    // The header matters only after a failed load, when a different machine type explains the
    // failure better than the error code does.
    PeFacts pe = ReadPeFile(subject.libraryPath);
    if (subject.library) {
        checks.push_back(Make("library", Verdict::Ok, subject.libraryPath + " loaded, " + arch));
    } else {
        std::string found = subject.loadError;
        if (pe.valid && pe.machine != ThisMachine())
            found += ": it is a " + MachineName(pe.machine) + " library, and this skctl is " + arch;
        checks.push_back(Make("library", Verdict::Problem, found,
                              "copy SKControl.dll of the " + arch + " build to " + FolderArg(FolderOfA(subject.libraryPath))));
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
                                    "copy a newer SKControl.dll to " + FolderArg(FolderOfA(subject.libraryPath))));
}

void CheckSettings(std::vector<Check>& checks)
{
    Views views;
    const std::string key = "HKLM\\" SKCONTROL_SETTINGS_KEY;
    RegKey own(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.own);
    if (!own.open()) {
        // Three cases follow. An error other than "not found" means that the key could not be
        // opened, whether or not it has values. A key in the other view alone is a problem, since
        // the library does not look there, and the fix copies it across by export and import. No
        // key at all is just a warning.
        RegKey other(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, views.other);
        if (own.status() != ERROR_FILE_NOT_FOUND)
            checks.push_back(Make("settings.key", Verdict::Problem,
                                  key + " cannot be opened in the " + views.ownName + " view (error " +
                                      std::to_string(own.status()) + ")"));
        else if (views.otherExists && other.open())
            checks.push_back(Make("settings.key", Verdict::Problem,
                                  key + " is absent in the " + views.ownName +
                                      " view, which the library reads, but present in the " + views.otherName +
                                      " view",
                                  "reg export " + Quote(key) + " skarlo.reg " + views.otherSwitch +
                                      " /y && reg import skarlo.reg " + views.ownSwitch));
        else
            checks.push_back(Make("settings.key", Verdict::Warning,
                                  key + " is absent" + (views.otherExists ? " in both views" : "") +
                                      ": every setting reads as not set",
                                  "reg import skarlo-settings.reg " + views.ownSwitch));
        // Without the key there are no values to judge, so the check of each setting is skipped.
        return;
    }
    checks.push_back(Make("settings.key", Verdict::Ok, key + " in the " + views.ownName + " view"));
    for (const Setting& setting : g_settings)
        checks.push_back(JudgeSetting(setting.name, setting.isText, own.Read(setting.name), key, views.ownSwitch));
}

void CheckClient(const DoctorSubject& subject, std::vector<Check>& checks)
{
    // The library launches the client from its own folder, skctl's.
    std::wstring folder = subject.library ? FolderOfW(ModulePathW(subject.library)) : FolderOfW(ModulePathW(nullptr));
    // L"" makes the joined literal wide although the macro's text is narrow.
    std::wstring clientW = folder + L"" CLIENT_EXE_NAME;
    std::string client = Narrow(clientW);
    const unsigned acp = GetACP();
    // The wide path is tested, as the narrowed one has already lost the characters in question.
    // The path gets one verdict, code page first and then length, and the file checks below run
    // either way.
    if (!FitsCodePage(clientW, acp)) {
        checks.push_back(Make("client.path", Verdict::Problem,
                              "the folder's name has characters that the ANSI code page " + std::to_string(acp) +
                                  " cannot hold; the library (ANSI) cannot find its folder or launch " CLIENT_EXE_NAME,
                              "move skctl.exe, SKControl.dll and " CLIENT_EXE_NAME
                              " to a folder named in code page " + std::to_string(acp) + ", e.g. C:\\Skarlo"));
    } else if (clientW.size() >= MAX_PATH) {
        // MAX_PATH counts the closing NUL, so 259 characters pass and 260 do not.
        checks.push_back(Make("client.path", Verdict::Problem,
                              client + " is " + std::to_string(clientW.size()) + " characters long, not below " +
                                  std::to_string(MAX_PATH) + " (MAX_PATH): the library cannot launch it",
                              "move skctl.exe, SKControl.dll and " CLIENT_EXE_NAME " to a shorter path, e.g. C:\\Skarlo"));
    } else {
        checks.push_back(Make("client.path", Verdict::Ok,
                              std::to_string(clientW.size()) + " characters (below " + std::to_string(MAX_PATH) +
                                  "), all in the ANSI code page " + std::to_string(acp)));
    }
    if (!FileExists(client)) {
        checks.push_back(Make("client.file", Verdict::Problem,
                              client + " does not exist: SKControlStart fails (CLIENT_LAUNCH)",
                              "copy " CLIENT_EXE_NAME " " + FolderArg(Narrow(folder))));
        return;
    }
    checks.push_back(Make("client.file", Verdict::Ok, client));
    PeFacts pe = ReadPeFile(client);
    // The order matters: the subsystem means something only once the file is known to be a valid
    // program and not a DLL.
    if (!pe.valid || pe.dll)
        checks.push_back(Make("client.program", Verdict::Problem, client + " is not a Windows program",
                              "copy " CLIENT_EXE_NAME " " + FolderArg(Narrow(folder))));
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

std::string ClassId()
{
    // A GUID in braces takes 38 characters and a NUL, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_DeviceManager, text, 40);
    return Narrow(text);
}

// The file COM loads for a registration: its path as written, or found on the search path.
std::string ServerFile(const std::string& registered)
{
    if (registered.find_first_of("\\/") != std::string::npos)
        return registered;
    // A bare file name is looked up by SearchPathA. If it is not found, or the result does not fit
    // the buffer, the name is returned as registered and the caller's own file checks judge it.
    char found[MAX_PATH] = {};
    DWORD length = SearchPathA(nullptr, registered.c_str(), nullptr, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(found) : registered;
}

void CheckDeviceManager(const DoctorSubject& subject, std::vector<Check>& checks)
{
    Views views;
    const std::string clsid = ClassId();
    const std::string classKey = "CLSID\\" + clsid;
    const std::string server = classKey + "\\InprocServer32";
    const std::string machinePath = "SOFTWARE\\Classes\\" + server;
    const std::string userPath = "Software\\Classes\\" + server;
    // Both keys are opened in the library's view and stay open to the end of the function, since
    // used refers to one of them.
    RegKey machine(HKEY_LOCAL_MACHINE, machinePath, views.own);
    RegKey user(HKEY_CURRENT_USER, userPath, views.own);
    // What COM reads: the per-user classes over the machine's.
    const RegKey& used = user.open() ? user : machine;
    const std::string where = user.open() ? "HKCU\\" + userPath : "HKLM\\" + machinePath;
    const std::string regsvr = Regsvr32();

    if (!used.open()) {
        RegKey otherMachine(HKEY_LOCAL_MACHINE, machinePath, views.other);
        RegKey otherUser(HKEY_CURRENT_USER, userPath, views.other);
        const RegKey& other = otherUser.open() ? otherUser : otherMachine;
        std::string otherFile = other.open() ? ServerFile(other.Text(nullptr)) : "";
        // The file registered in the other view may still be built for this machine, as after
        // running the wrong regsvr32. If so, the fix registers that very file; if not, or if no
        // file is named there, it gives a general DLL name and the architecture needed.
        bool otherFits = !otherFile.empty() && ReadPeFile(otherFile).machine == ThisMachine();
        std::string fix = regsvr + " " + (otherFits ? Quote(otherFile) : "DeviceManager.dll") +
                          (otherFits ? "" : "   (a " + MachineName(ThisMachine()) + " device manager)");
        // otherExists keeps out 32-bit Windows, where there is a single view and no other one to
        // report.
        if (views.otherExists && other.open())
            checks.push_back(Make("devicemanager.registration", Verdict::Problem,
                                  clsid + " is registered only in the " + views.otherName + " view (" + otherFile +
                                      "); the library creates it from the " + views.ownName + " view",
                                  fix));
        else
            checks.push_back(Make("devicemanager.registration", Verdict::Problem,
                                  clsid + " is not registered (no InprocServer32 in the " + views.ownName + " view)",
                                  fix));
    } else {
        std::string registered = used.Text(nullptr);
        checks.push_back(Make("devicemanager.registration", Verdict::Ok,
                              clsid + " in the " + views.ownName + " view: " + where + " = " + registered));
        // Both keys present is a warning even when they name the same file. The fix deletes the
        // whole per-user class key, not just InprocServer32, so that COM falls back to the
        // machine's registration.
        if (user.open() && machine.open())
            checks.push_back(Make("devicemanager.user", Verdict::Warning,
                                  "a per-user registration (HKCU) shadows the machine-wide one: COM loads " +
                                      registered + ", not " + machine.Text(nullptr),
                                  "reg delete " + Quote("HKCU\\Software\\Classes\\" + classKey) + " /f " +
                                      views.ownSwitch));
        else
            checks.push_back(Make("devicemanager.user", Verdict::Ok,
                                  user.open() ? "only a per-user registration (HKCU)" : "no per-user registration"));

        std::string file = ServerFile(registered);
        PeFacts pe = ReadPeFile(file);
        // An empty default value counts as a missing file. The tests run from existence to file
        // kind to architecture and stop at the first failure, since a later answer would mean
        // little after an earlier one failed.
        if (registered.empty() || !FileExists(file))
            checks.push_back(Make("devicemanager.file", Verdict::Problem,
                                  "the registered file " + Quote(registered) + " does not exist",
                                  regsvr + " DeviceManager.dll   (the device manager's file where it now is)"));
        else if (!pe.valid || !pe.dll)
            checks.push_back(Make("devicemanager.file", Verdict::Problem, file + " is not a DLL",
                                  regsvr + " DeviceManager.dll"));
        else if (pe.machine != ThisMachine())
            checks.push_back(Make("devicemanager.file", Verdict::Problem,
                                  file + " is a " + MachineName(pe.machine) + " DLL: a " +
                                      MachineName(ThisMachine()) + " process cannot load it",
                                  regsvr + " DeviceManager.dll   (a " + MachineName(ThisMachine()) +
                                      " device manager)"));
        else
            checks.push_back(Make("devicemanager.file", Verdict::Ok, file + ", " + MachineName(pe.machine)));

        // The model's name is compared without regard to case. Both and Apartment let a
        // single-threaded apartment create the object directly. A missing model, Free or Neutral
        // leads to a proxy and is a warning, while an unknown name is a problem.
        std::string model = used.Text("ThreadingModel");
        if (_stricmp(model.c_str(), "Both") == 0 || _stricmp(model.c_str(), "Apartment") == 0)
            checks.push_back(Make("devicemanager.threading", Verdict::Ok, "ThreadingModel " + model));
        else if (model.empty())
            checks.push_back(Make("devicemanager.threading", Verdict::Warning,
                                  "no ThreadingModel: COM creates the object in the process's first apartment "
                                  "and a host thread other than that one gets a proxy",
                                  "reg add " + Quote(where) + " /v ThreadingModel /d Both /f " + views.ownSwitch));
        else if (_stricmp(model.c_str(), "Free") == 0 || _stricmp(model.c_str(), "Neutral") == 0)
            checks.push_back(Make("devicemanager.threading", Verdict::Warning,
                                  "ThreadingModel " + model +
                                      ": a host thread in a single-threaded apartment (as skctl's) gets a proxy"));
        else
            checks.push_back(Make("devicemanager.threading", Verdict::Problem,
                                  "ThreadingModel \"" + model + "\", which COM does not know",
                                  "reg add " + Quote(where) + " /v ThreadingModel /d Both /f " + views.ownSwitch));
    }
    // The live query runs even after registration problems, but only with a loaded library and a
    // query supplied; its finding comes last in the list.
    if (subject.library && subject.liveQuery)
        checks.push_back(subject.liveQuery());
}

}  // namespace

std::vector<Check> RunDoctor(const DoctorSubject& subject)
{
    std::vector<Check> checks;
    CheckLibrary(subject, checks);
    CheckSettings(checks);
    CheckClient(subject, checks);
    CheckDeviceManager(subject, checks);
    return checks;
}

}  // namespace skctl
