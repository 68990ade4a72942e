#include "Registration.h"

#include "Architecture.h"
#include "HResultNames.h"
#include "MakeCheck.h"
#include "Text.h"
#include "base/Files.h"

#include "SKDeviceManager.h"
#include "internal/SKComOwners.h"

namespace skctl::doctor {

namespace {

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

// A DLL that this process's machine can load, at `file`.
bool LoadableHere(const std::wstring& file)
{
    if (file.empty() || !FileExists(file))
        return false;
    const PeFacts pe = ReadPeFile(file);
    return pe.valid && pe.dll && pe.machine == ThisMachine();
}

}  // namespace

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

std::wstring ServerFile(const std::string& registered)
{
    std::wstring name = WideFromUtf8(registered);
    if (name.find_first_of(L"\\/") != std::wstring::npos)
        return name;
    wchar_t found[MAX_PATH] = {};
    DWORD length = SearchPathW(nullptr, name.c_str(), nullptr, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(found) : name;
}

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

void SetRegisterFix(Check& check, const Registration& registration, const Views& views, const Locations& locations)
{
    if (registration.user.open())
        check.steps.push_back(RemoveUserRegistration(registration, views));
    const std::wstring server = BundleServer(locations);
    if (server.empty()) {
        check.fix = "put the " + MachineName(ThisMachine()) + " DeviceManager.dll of the bundle (bin\\) beside skctl.exe in " +
                    Shown(locations.ownFolder) + ", and run the doctor again: it registers only that one";
        return;
    }
    FixStep step;
    step.does = FixStep::Does::Register;
    step.file = server;
    step.view = views.own;
    check.steps.push_back(step);
}

bool MachineServerFits(const Registration& registration)
{
    if (!registration.machine.open())
        return false;
    return LoadableHere(ServerFile(registration.machine.Text(nullptr)));
}

}  // namespace skctl::doctor
