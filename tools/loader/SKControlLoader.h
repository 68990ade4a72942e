#pragma once
// SKControl.dll loaded at run time, for hosts that do not link its import library (skctl, the
// tests). Every pointer is typed from the declaration in SKControl.h, so a changed signature
// breaks the build instead of the call.
#include "SKControl.h"
#include "SKControlCauses.h"
#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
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
    // Optional: a library older than the UTF-16 exports lacks them (null then).
    decltype(&SKControlInitW) InitW = nullptr;
    decltype(&SKControlGetParamW) GetParamW = nullptr;
    decltype(&SKControlGetLastFailureW) GetLastFailureW = nullptr;
    // Optional: a library older than the version export lacks it.
    decltype(&SKControlGetVersion) GetVersion = nullptr;
    // Optional: a library older than 1.1 lacks them.
    decltype(&SKControlGetClientProcess) GetClientProcess = nullptr;
    decltype(&SKControlGetParamNumber) GetParamNumber = nullptr;
    decltype(&SKControlGetParamText) GetParamText = nullptr;
    decltype(&SKControlGetParamTextW) GetParamTextW = nullptr;
};

// Resolves every export; returns the name of the first required one missing, or nullptr when all
// of those are there (the optional ones are null when missing).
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
    ResolveExport(module, "SKControlInitW", exports.InitW);
    ResolveExport(module, "SKControlGetParamW", exports.GetParamW);
    ResolveExport(module, "SKControlGetLastFailureW", exports.GetLastFailureW);
    ResolveExport(module, "SKControlGetVersion", exports.GetVersion);
    ResolveExport(module, "SKControlGetClientProcess", exports.GetClientProcess);
    ResolveExport(module, "SKControlGetParamNumber", exports.GetParamNumber);
    ResolveExport(module, "SKControlGetParamText", exports.GetParamText);
    ResolveExport(module, "SKControlGetParamTextW", exports.GetParamTextW);
    return nullptr;
}

// The library's account of its most recent failed call, in the text form of Char.
template <class Char>
struct BasicLastFailure {
    int cause = 0;
    unsigned systemCode = 0;
    std::basic_string<Char> text;
};
using LastFailure = BasicLastFailure<char>;
// The same in UTF-16 (SKControlGetLastFailureW), where a path or a device name is given exactly.
using WideLastFailure = BasicLastFailure<wchar_t>;

// Asks the library through `get` (SKControlGetLastFailure or its W form) why its most recent call
// failed; false when it does not say (that call succeeded, or the library lacks the export).
template <class Char, class Get>
bool ReadLastFailureWith(Get get, BasicLastFailure<Char>& failure)
{
    if (get == nullptr)
        return false;
    Char text[1024] = {};
    int cause = 0;
    unsigned systemCode = 0;
    if (get(&cause, &systemCode, text, int(sizeof(text) / sizeof(text[0]))) != 0)
        return false;
    failure.cause = cause;
    failure.systemCode = systemCode;
    failure.text = text;
    return true;
}

inline bool ReadLastFailure(const Exports& exports, LastFailure& failure)
{
    return ReadLastFailureWith(exports.GetLastFailure, failure);
}
inline bool ReadLastFailure(const Exports& exports, WideLastFailure& failure)
{
    return ReadLastFailureWith(exports.GetLastFailureW, failure);
}

// The loaded library's version, as SKCONTROL_VERSION_NUMBER gives it; false when the library is
// older than SKControlGetVersion (version is then left as it was).
inline bool ReadVersion(const Exports& exports, unsigned& version)
{
    unsigned number = 0;
    if (!exports.GetVersion || exports.GetVersion(&number) != 0)
        return false;
    version = number;
    return true;
}

// Every cause the header knows, in number order, with its name, meaning and what helps.
struct CauseRow {
    int number;
    const char* name;
    bool hresult;
    const char* meaning;
    const char* help;
};
// The help of a cause, from the header's table of help (whose rows are those of the causes).
inline constexpr const char* HelpOfCause(int cause)
{
    switch (cause) {
#define SKCONTROL_CAUSE_HELP_CASE(number, name, help) \
    case number:                                     \
        return help;
        SKCONTROL_CAUSE_HELP(SKCONTROL_CAUSE_HELP_CASE)
#undef SKCONTROL_CAUSE_HELP_CASE
    }
    return "";
}
inline constexpr CauseRow CAUSES[] = {
#define SKCONTROL_CAUSE_ROW(number, name, system, meaning) \
    {number, #name, SKCONTROL_CAUSE_SYSTEM_##system == SKCONTROL_CAUSE_SYSTEM_HRESULT, meaning, HelpOfCause(number)},
    SKCONTROL_CAUSES(SKCONTROL_CAUSE_ROW)
#undef SKCONTROL_CAUSE_ROW
};

// The header's row of cause; null for a number that it does not know.
inline const CauseRow* FindCauseRow(int cause)
{
    const CauseRow* row = std::find_if(std::begin(CAUSES), std::end(CAUSES),
                                       [cause](const CauseRow& candidate) { return candidate.number == cause; });
    return row != std::end(CAUSES) ? row : nullptr;
}

// The name of a cause code without its SKCONTROL_CAUSE_ prefix ("CLIENT_LAUNCH"), from the
// header's table; "UNKNOWN" for a number that it does not know (a newer library).
inline const char* CauseName(int cause)
{
    const CauseRow* row = FindCauseRow(cause);
    return row != nullptr ? row->name : "UNKNOWN";
}

// What helps against cause, from the header's table; "" for a number that it does not know.
inline const char* CauseHelp(int cause)
{
    const CauseRow* row = FindCauseRow(cause);
    return row != nullptr ? row->help : "";
}

// Whether cause's system code is an HRESULT (else a Win32 error code, or none).
inline bool CauseCarriesHresult(int cause)
{
    const CauseRow* row = FindCauseRow(cause);
    return row != nullptr && row->hresult;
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
    bool loaded() const { return m_module && m_error.empty(); }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_path; }
    HMODULE module() const { return m_module.get(); }
    const Exports& exports() const { return m_exports; }
    // The system's error code of a failed load; 0 when the module loaded.
    DWORD loadError() const { return m_loadError; }

private:
    void Resolve(HMODULE module)
    {
        m_module.reset(module);
        if (!m_module) {
            m_loadError = GetLastError();
            m_error = "cannot load " + m_path + " (error " + std::to_string(m_loadError) + ")";
            return;
        }
        if (const char* missing = ResolveExports(m_module.get(), m_exports))
            m_error = m_path + " lacks the export " + missing;
    }

    std::string m_path;
    sk::UniqueModule m_module;
    DWORD m_loadError = 0;
    std::string m_error;
    Exports m_exports;
};

}  // namespace skcontrol
