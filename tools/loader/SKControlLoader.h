#pragma once
// SKControl.dll loaded at run time, for hosts that do not link its import library (skctl, the
// tests). Every pointer is typed from the declaration in SKControl.h, so a changed signature
// breaks the build instead of the call.
#include "SKControl.h"

#include <windows.h>

#include <string>

namespace skcontrol {

// Looks up export `name` of `module` as a pointer of type F; false when it is missing.
template <class F>
bool ResolveExport(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return target != nullptr;
}

struct Exports {
    decltype(&SKControlInit) Init = nullptr;
    decltype(&SKControlStart) Start = nullptr;
    decltype(&SKControlStop) Stop = nullptr;
    decltype(&SKControlIsDone) IsDone = nullptr;
    decltype(&SKControlIsDeviceActive) IsDeviceActive = nullptr;
    decltype(&SKControlGetParam) GetParam = nullptr;
    decltype(&SKControlSetParam) SetParam = nullptr;
    decltype(&SKControlGetStatus) GetStatus = nullptr;
    // Optional: a library older than the cause codes lacks it, and its failures then give no cause.
    decltype(&SKControlGetLastFailure) GetLastFailure = nullptr;
};

// Resolves every export; returns the name of the first one missing, or nullptr when all are there.
inline const char* ResolveExports(HMODULE module, Exports& exports)
{
    if (!ResolveExport(module, "SKControlInit", exports.Init)) return "SKControlInit";
    if (!ResolveExport(module, "SKControlStart", exports.Start)) return "SKControlStart";
    if (!ResolveExport(module, "SKControlStop", exports.Stop)) return "SKControlStop";
    if (!ResolveExport(module, "SKControlIsDone", exports.IsDone)) return "SKControlIsDone";
    if (!ResolveExport(module, "SKControlIsDeviceActive", exports.IsDeviceActive)) return "SKControlIsDeviceActive";
    if (!ResolveExport(module, "SKControlGetParam", exports.GetParam)) return "SKControlGetParam";
    if (!ResolveExport(module, "SKControlSetParam", exports.SetParam)) return "SKControlSetParam";
    if (!ResolveExport(module, "SKControlGetStatus", exports.GetStatus)) return "SKControlGetStatus";
    ResolveExport(module, "SKControlGetLastFailure", exports.GetLastFailure);
    return nullptr;
}

// The library's account of its most recent failed call.
struct LastFailure {
    int cause = 0;
    unsigned systemCode = 0;
    std::string text;
};

// Asks the library why its most recent call failed; false when it does not say (that call
// succeeded, or the library lacks SKControlGetLastFailure).
inline bool ReadLastFailure(const Exports& exports, LastFailure& failure)
{
    if (!exports.GetLastFailure)
        return false;
    char text[1024] = {};
    int cause = 0;
    unsigned systemCode = 0;
    if (exports.GetLastFailure(&cause, &systemCode, text, sizeof(text)) != 0)
        return false;
    failure.cause = cause;
    failure.systemCode = systemCode;
    failure.text = text;
    return true;
}

// The name of a cause code without its SKCONTROL_CAUSE_ prefix ("CLIENT_LAUNCH"); "UNKNOWN" for
// a number that this header does not know (a newer library).
inline const char* CauseName(int cause)
{
    switch (cause) {
#define SKCONTROL_CAUSE_CASE(name) case SKCONTROL_CAUSE_##name: return #name;
    SKCONTROL_CAUSE_CASE(NO_CONTROL_OBJECT)
    SKCONTROL_CAUSE_CASE(INVALID_ARGUMENT)
    SKCONTROL_CAUSE_CASE(OUT_OF_MEMORY)
    SKCONTROL_CAUSE_CASE(NOT_SUPPORTED)
    SKCONTROL_CAUSE_CASE(MESSAGE_REGISTRATION)
    SKCONTROL_CAUSE_CASE(SETTINGS_KEY)
    SKCONTROL_CAUSE_CASE(SETTING_MISSING)
    SKCONTROL_CAUSE_CASE(SETTING_TYPE)
    SKCONTROL_CAUSE_CASE(SETTING_TOO_LONG)
    SKCONTROL_CAUSE_CASE(SETTING_READ)
    SKCONTROL_CAUSE_CASE(MODULE_PATH)
    SKCONTROL_CAUSE_CASE(CLIENT_LAUNCH)
    SKCONTROL_CAUSE_CASE(CLIENT_NOT_IDLE)
    SKCONTROL_CAUSE_CASE(CLIENT_NO_WINDOW)
    SKCONTROL_CAUSE_CASE(CLIENT_STILL_RUNNING)
    SKCONTROL_CAUSE_CASE(CLIENT_HELD)
    SKCONTROL_CAUSE_CASE(DEVICE_MANAGER_CREATE)
    SKCONTROL_CAUSE_CASE(DEVICE_NAMES)
    SKCONTROL_CAUSE_CASE(DEVICE_LIST_EMPTY)
    SKCONTROL_CAUSE_CASE(DEVICE_NOT_FOUND)
    SKCONTROL_CAUSE_CASE(DEVICE_STATE)
#undef SKCONTROL_CAUSE_CASE
    }
    return "UNKNOWN";
}

// The library loaded from one path, unloaded with the object. A failed load is reported through
// loaded() and error(), not thrown.
class Library {
public:
    explicit Library(const std::string& path) : m_path(path) { Resolve(LoadLibraryA(path.c_str())); }
    // By its UTF-16 path, which also names a folder that the ANSI code page cannot; `shown` is the
    // path as the texts give it.
    Library(const std::wstring& path, std::string shown) : m_path(std::move(shown))
    {
        Resolve(LoadLibraryW(path.c_str()));
    }
    ~Library()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return m_module != nullptr && m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    HMODULE module() const { return m_module; }
    const Exports& exports() const { return m_exports; }
    // The system's error code of a failed load; 0 when the module loaded.
    DWORD loadError() const { return m_loadError; }

private:
    void Resolve(HMODULE module)
    {
        m_module = module;
        if (!m_module) {
            m_loadError = GetLastError();
            m_error = "cannot load " + m_path + " (error " + std::to_string(m_loadError) + ")";
            return;
        }
        if (const char* missing = ResolveExports(m_module, m_exports))
            m_error = m_path + " lacks the export " + missing;
    }

    std::string m_path;
    HMODULE m_module = nullptr;
    DWORD m_loadError = 0;
    std::string m_error;
    Exports m_exports;
};

}  // namespace skcontrol
