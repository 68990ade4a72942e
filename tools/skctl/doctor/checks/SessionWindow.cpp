// session.window: this session can have top-level windows, as the client's window is one.
#include "doctor/checks/Checks.h"
#include "doctor/MakeCheck.h"
#include "doctor/RegistryKey.h"
#include "doctor/SettingVerdict.h"

#include "SKControl.h"
#include "internal/SKUniqueResource.h"

namespace skctl::doctor {

namespace {

// A window class of skctl's own, and a window of it, each gone with its owner.
class ProbeClass {
public:
    explicit ProbeClass(const wchar_t* name)
    {
        // The module handle given here has to be the one that the destructor and ProbeWindow pass,
        // because a class is found by its name or atom together with its module.
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = name;
        // A failed registration leaves the atom 0, which the destructor and SessionWindow both
        // test; the constructor does not throw.
        m_atom = RegisterClassExW(&windowClass);
    }
    ~ProbeClass()
    {
        // The API takes an atom in place of a class name when it sits in the low word of the
        // pointer with the rest zero, hence the widening through ULONG_PTR. Windows refuses to
        // unregister a class that still has a window.
        if (m_atom)
            UnregisterClassW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(m_atom)), GetModuleHandleW(nullptr));
    }
    // A copy would hold the same atom and unregister the class a second time.
    ProbeClass(const ProbeClass&) = delete;
    ProbeClass& operator=(const ProbeClass&) = delete;
    ATOM atom() const { return m_atom; }

private:
    ATOM m_atom = 0;
};

class ProbeWindow {
public:
    // Having no parent makes the window a top-level one, and leaving out WS_VISIBLE keeps it
    // hidden. With atom 0 the class name is null, so the creation fails and the object tests
    // false.
    explicit ProbeWindow(const ProbeClass& windowClass)
        : m_window(CreateWindowExW(0, reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(windowClass.atom())), L"",
                                   WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                   nullptr))
    {
    }
    explicit operator bool() const { return bool(m_window); }

private:
    sk::UniqueWindow m_window;
};

}  // namespace

// Whether this session can have top-level windows at all: the client's window, the one the library
// looks for, is one. A hidden window of a class of skctl's own, gone again at once.
std::optional<Check> SessionWindow(const Surroundings& surroundings)
{
    // The class is declared before the window because locals are destroyed in reverse order: the
    // window has to be gone before its class can be unregistered.
    ProbeClass probeClass(L"skctl doctor window probe");
    // The error is saved at once, since the window creation that follows can overwrite the
    // thread's last error.
    const DWORD classError = GetLastError();
    ProbeWindow window(probeClass);
    // Without a class the window fails too, but only as a consequence, so the registration's error
    // is the one to report. After a successful creation this value is not used.
    const DWORD error = probeClass.atom() ? GetLastError() : classError;
    const bool registered = probeClass.atom() != 0;
    if (window)
        return Make("session.window", Verdict::Pass,
                    "a top-level window can be created in this session, as the client's must");
    const std::string failed = "no top-level window can be created in this session (" +
                               std::string(registered ? "CreateWindowEx" : "RegisterClassEx") + " failed" +
                               (error != 0 ? ", error " + std::to_string(error) : std::string()) +
                               "), so the client never shows the window that SKControlStart looks for (" +
                               CauseWithCode(SKCONTROL_CAUSE_CLIENT_NO_WINDOW) + ")";
    // Outside Wine the remedy is where the host runs, so this check carries advice in words and no
    // registry step.
    if (!surroundings.underWine)
        return Make("session.window", Verdict::Fail,
                    failed + ": the session has no interactive desktop (a service, or a logon without one)",
                    "run the host, and so the client, in a user's interactive session");
    RegKey drivers(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0);
    const std::string graphics = drivers.Text(L"Graphics");
    Check check = Make("session.window", Verdict::Fail,
                       failed + ": Wine could load no display driver (HKCU\\Software\\Wine\\Drivers, Graphics " +
                           (graphics.empty() ? "not set, so Wine looks for a display" : "= " + Quote(graphics)) +
                           "); without a display Graphics must be null, and the Wine server reads it when it starts "
                           "again",
                       "start the programs of this Wine prefix again (end them all, e.g. wineserver -k on the Unix "
                       "host), so that the Wine server starts again and reads the driver");
    // The step holds the value as data beside the advice already in the check: changing the
    // registry is not enough, as the Wine server has to start again to read it.
    FixStep step;
    step.root = HKEY_CURRENT_USER;
    step.key = L"Software\\Wine\\Drivers";
    step.name = L"Graphics";
    step.text = L"null";
    check.steps = {step};
    return check;
}

}  // namespace skctl::doctor
