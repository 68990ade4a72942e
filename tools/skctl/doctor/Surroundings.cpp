#include "Surroundings.h"

#include "HResultNames.h"
#include "base/Wine.h"
#include "base/Files.h"

#include "Text.h"

#include "SKControlClient.h"
#include "SKControl.h"
#include "SKDeviceManager.h"
#include "internal/SKComOwners.h"

#include <cwchar>

namespace skctl::doctor {

namespace {


Locations FindLocations(const DoctorSubject& subject)
{
    Locations locations;
    locations.ownFolder = FolderOf(ModulePathW(nullptr));
    // skctl loads the library from its own folder, whose name only the UTF-16 path holds exactly.
    const std::wstring given = WideFromUtf8(subject.libraryPath);
    locations.library = subject.library ? ModulePathW(subject.library)
                                    : locations.ownFolder + given.substr(given.find_last_of(L"\\/") + 1);
    locations.libraryFolder = FolderOf(locations.library);
    for (const std::wstring& folder : {locations.libraryFolder, locations.ownFolder}) {
        std::wstring candidate = FullPath(folder + L"..\\share\\SKControl\\" SKCTL_SETTINGS_FILE);
        if (locations.settingsFile.empty() && FileExists(candidate))
            locations.settingsFile = candidate;
    }
    return locations;
}

std::string ClassId()
{
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_DeviceManager, text, 40);
    return Utf8FromWide(text);
}

LoadedServer LoadServer()
{
    LoadedServer loaded;
    sk::ComPtr<IUnknown> object;
    loaded.created = CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void());
    if (FAILED(loaded.created) || !object)
        return loaded;
    // The module of the object's first method: the server's file. UNCHANGED_REFCOUNT: nothing to free.
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(*reinterpret_cast<void**>(object.get())), &module))
        loaded.module = ModulePathW(module);
    return loaded;
}

}  // namespace

RegKey::RegKey(HKEY root, const std::string& path, REGSAM view)
    : m_status(RegOpenKeyExW(root, WideFromUtf8(path).c_str(), 0, KEY_READ | view, m_key.put()))
{
    // A failed open leaves nothing to close, whatever the slot holds.
    if (m_status != ERROR_SUCCESS)
        m_key.release();
}

StoredValue RegKey::Read(const std::string& name) const
{
    StoredValue value;
    const std::wstring wideName = WideFromUtf8(name);
    // A value that grows between the size's query and the data's is asked for again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        value.status = RegQueryValueExW(m_key.get(), wideName.c_str(), nullptr, &value.type, nullptr, &size);
        if (value.status != ERROR_SUCCESS)
            return value;
        value.data.resize(size);
        value.status = RegQueryValueExW(m_key.get(), wideName.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (value.status != ERROR_MORE_DATA) {
            value.data.resize(value.status == ERROR_SUCCESS ? size : 0);
            return value;
        }
    }
    value.data.clear();
    return value;
}

std::string RegKey::Text(const wchar_t* name) const
{
    DWORD type = REG_NONE, size = 0;
    if (!m_key || RegQueryValueExW(m_key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(m_key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "";
    text.resize(std::wcslen(text.c_str()));
    if (type == REG_EXPAND_SZ) {
        std::wstring expanded(32768, L'\0');
        DWORD length = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), DWORD(expanded.size()));
        if (length > 0 && length <= expanded.size())
            text.assign(expanded.c_str());
    }
    return Utf8FromWide(text);
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string Shown(const std::wstring& path) { return Quote(Utf8FromWide(path)); }

std::string FolderWord(const std::wstring& folder)
{
    std::string text = Utf8FromWide(folder);
    while (text.size() > 3 && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    return text;
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::string fix)
{
    Check check;
    check.id = id;
    check.verdict = verdict;
    check.found = std::move(found);
    check.fix = std::move(fix);
    return check;
}

Check Make(const std::string& id, Verdict verdict, std::string found, std::vector<FixStep> steps)
{
    Check check = Make(id, verdict, std::move(found));
    check.steps = std::move(steps);
    return check;
}

StoredSettings::StoredSettings(const Locations& locations)
    : key(HKEY_LOCAL_MACHINE, SKCONTROL_SETTINGS_KEY, Views().own),
      // The shipped file is ANSI text, as reg writes it.
      shipped(ReadSettingsFile(Utf8FromAnsi(ReadWholeFile(locations.settingsFile))))
{
}

Registration::Registration(const Views& views, const Locations& locations)
    : clsid(ClassId()),
      machinePath("SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InprocServer32"),
      userPath("Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32"),
      userClassKey(L"Software\\Classes\\CLSID\\" + WideFromUtf8(clsid)),
      machine(HKEY_LOCAL_MACHINE, machinePath, views.own),
      user(HKEY_CURRENT_USER, userPath, views.own),
      loaded(LoadServer())
{
    const bool nothingRead = !machine.open() && (!user.open() || FAILED(loaded.created));
    bundleRegistered = !BundleServer(locations).empty() && (nothingRead || (machine.open() && !MachineServerFits(*this)));
}

std::string Registration::loadedText() const
{
    return SUCCEEDED(loaded.created) ? "COM in this process loaded " + Shown(loaded.module)
                                     : "COM in this process could not create it (" + HResultText(loaded.created) + ")";
}

Surroundings::Surroundings(const DoctorSubject& doctorSubject)
    : subject(doctorSubject), locations(FindLocations(doctorSubject)), underWine(RunningUnderWine())
{
}

const StoredSettings& Surroundings::storedSettings() const
{
    if (!m_storedSettings)
        m_storedSettings = std::make_unique<StoredSettings>(locations);
    return *m_storedSettings;
}

const Registration& Surroundings::registration() const
{
    if (!m_registration)
        m_registration = std::make_unique<Registration>(views, locations);
    return *m_registration;
}

std::string PutLibraryText(const Locations& locations)
{
    const std::string arch = MachineName(ThisMachine());
    return "put the " + arch + " SKControl.dll (bin\\ of the " + arch + " bundle or build) in " +
           Quote(FolderWord(locations.libraryFolder));
}

std::wstring ClientPathW(const Locations& locations) { return locations.libraryFolder + L"" CLIENT_EXE_NAME; }

std::string PutClientText(const Locations& locations)
{
    return "put " CLIENT_EXE_NAME " (the client; the sample one is bin\\" CLIENT_EXE_NAME " of the bundle or build) in " +
           Quote(FolderWord(locations.libraryFolder));
}

std::wstring ServerFile(const std::string& registered)
{
    std::wstring name = WideFromUtf8(registered);
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return name;
    wchar_t found[MAX_PATH] = {};
    DWORD length = SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(found) : name;
}

namespace {

// A DLL that this process's machine can load, at `file`.
bool LoadableHere(const std::wstring& file)
{
    if (file.empty() || !FileExists(file))
        return false;
    const PeFacts pe = ReadPeFile(file);
    return pe.valid && pe.dll && pe.machine == ThisMachine();
}

}  // namespace

std::wstring BundleServer(const Locations& locations)
{
    const std::wstring own = locations.ownFolder + L"DeviceManager.dll";
    return LoadableHere(own) ? own : L"";
}

FixStep RemoveUserRegistration(const Registration& registration, const Views& views)
{
    FixStep step;
    step.does = FixStep::Does::DeleteKey;
    step.root = HKEY_CURRENT_USER;
    step.key = registration.userClassKey;
    step.view = views.own;
    return step;
}

void SetRegisterFix(Check& check, const Registration& registration, const Surroundings& surroundings)
{
    if (registration.user.open())
        check.steps.push_back(RemoveUserRegistration(registration, surroundings.views));
    const std::wstring server = BundleServer(surroundings.locations);
    if (server.empty()) {
        check.fix = "put the " + MachineName(ThisMachine()) + " DeviceManager.dll of the bundle (bin\\) beside skctl.exe in " +
                    Shown(surroundings.locations.ownFolder) + ", and run the doctor again: it registers only that one";
        return;
    }
    FixStep step;
    step.does = FixStep::Does::Register;
    step.file = server;
    step.view = surroundings.views.own;
    check.steps.push_back(step);
}

bool MachineServerFits(const Registration& registration)
{
    if (!registration.machine.open())
        return false;
    return LoadableHere(ServerFile(registration.machine.Text(nullptr)));
}

}  // namespace skctl::doctor
