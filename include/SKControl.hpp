// SKControl.hpp - the C++ face of SKControl.dll: header-only, C++17, over the C exports of
// SKControl.h (link the same import library). Nothing here is compiled into the library.
//
//   SKControl::Control control(L"Wireless Mouse");         // SKControlInitW
//   std::uint32_t timeout = control.Number(SKControl::Param::LocateServiceTimeout);
//   std::wstring url = control.Text(SKControl::Param::KoraPrimaryUrl);
//   control.Start();
//   SKControl::ClientProcess client = control.Process();  // owns a handle, closes it
//   client.Wait();                                       // until the client ends
//
// One error style: every failed call throws SKControl::Error, which carries the library's report
// of that call (SKControl::Failure: the cause, its name, the system code and the UTF-16 text).
// Why exceptions: WIL's own default for C++ hosts is the exception (THROW_IF_FAILED,
// wil::ResultException; its error-code and fail-fast forms are for code that cannot take one),
// and the library keeps one report for the process, overwritten by the next call: an error code
// returned to the host could be separated from its report by any call in between, while the
// exception reads the report at once, inside the failed call, and carries it whole to the handler.
// Members that only look (IsDone, IsDeviceActive) answer with their value and throw only when the
// library could not answer. A host that wants no exceptions calls the C exports directly.
//
// The library holds one control object for the process. A Control makes it (SKControlInitW) and
// works on it; constructing another Control replaces it in the library (the client of the one it
// replaced runs on, untracked), and the members of an earlier Control then act on the new one.
// Destroying a Control does not destroy the library's object. As for the C exports: call from one
// thread at a time (the library serializes calls from several threads and refuses a call from
// inside another with REENTERED), and initialise COM on the thread before IsDeviceActive.
#ifndef SKCONTROL_HPP
#define SKCONTROL_HPP

#include "SKControl.h"
#include "SKControlCauses.h"
#include "SKControlParams.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace SKControl {

// The version: SKControl.h's (the header this host was built with), or the loaded library's.
struct Version {
    unsigned major = 0, minor = 0, patch = 0;
    static constexpr Version FromNumber(unsigned number) noexcept
    {
        return Version{number >> 16, (number >> 8) & 0xFFu, number & 0xFFu};
    }
    constexpr unsigned Number() const noexcept { return SKCONTROL_VERSION_NUMBER(major, minor, patch); }
    friend constexpr bool operator==(Version a, Version b) noexcept { return a.Number() == b.Number(); }
    friend constexpr bool operator!=(Version a, Version b) noexcept { return !(a == b); }
};
constexpr Version HEADER_VERSION{SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH};

// The settings by the ids and names of SKControlParams.h.
enum class Param : int {
#define SKCONTROL_HPP_PARAM(id, name, kind) name = (id),
    SKCONTROL_PARAMS(SKCONTROL_HPP_PARAM)
#undef SKCONTROL_HPP_PARAM
};
// Whether a setting is a text (REG_SZ) rather than a number (REG_DWORD).
constexpr bool IsText(Param param) noexcept
{
#define SKCONTROL_HPP_IS_TEXT(id, name, kind) \
    || (param == Param::name && SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT)
    return false SKCONTROL_PARAMS(SKCONTROL_HPP_IS_TEXT);
#undef SKCONTROL_HPP_IS_TEXT
}

// The name of a cause without its SKCONTROL_CAUSE_ prefix ("CLIENT_LAUNCH"); "UNKNOWN" for a
// number this header does not know (a newer library).
inline const char* CauseName(int cause) noexcept
{
    switch (cause) {
#define SKCONTROL_HPP_CAUSE(number, name, system, meaning) \
    case number:                                           \
        return #name;
        SKCONTROL_CAUSES(SKCONTROL_HPP_CAUSE)
#undef SKCONTROL_HPP_CAUSE
    }
    return "UNKNOWN";
}

// The library's report of a failed call.
struct Failure {
    int cause = 0;                // an SKCONTROL_CAUSE_* number, 0 when the library gave no report
    const char* causeName = "";   // its name, as CauseName gives it
    std::uint32_t systemCode = 0; // the Win32 error or HRESULT behind it, 0 when none
    std::wstring text;            // the library's one-line description, in UTF-16
};

// The report of the call that has just returned 1 (SKControlGetLastFailureW).
inline Failure LastFailure()
{
    Failure failure;
    wchar_t text[1024] = {};
    int cause = 0;
    unsigned int systemCode = 0;
    if (SKControlGetLastFailureW(&cause, &systemCode, text, int(sizeof(text) / sizeof(text[0]))) != 0) {
        failure.causeName = "UNKNOWN";
        failure.text = L"the library gave no report of the failed call";
        return failure;
    }
    failure.cause = cause;
    failure.causeName = CauseName(cause);
    failure.systemCode = systemCode;
    failure.text = text;
    return failure;
}

// A failed call. what() gives "CALL failed: CAUSE_NAME: text" in UTF-8.
class Error : public std::runtime_error {
public:
    Error(const char* call, Failure failure)
        : std::runtime_error(std::string(call) + " failed: " + failure.causeName + ": " + Utf8(failure.text)),
          m_failure(std::move(failure))
    {
    }
    const Failure& failure() const noexcept { return m_failure; }
    int cause() const noexcept { return m_failure.cause; }

private:
    static std::string Utf8(const std::wstring& text)
    {
        if (text.empty())
            return std::string();
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(std::size_t(size > 0 ? size : 0), '\0');
        if (size > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &utf8[0], size, nullptr, nullptr);
        return utf8;
    }

    Failure m_failure;
};

namespace detail {
// The one place where an export's 1 becomes an Error, with its report read at once.
inline void Check(int rc, const char* call)
{
    if (rc != 0)
        throw Error(call, LastFailure());
}
}  // namespace detail

// The loaded library's version (SKControlGetVersion).
inline Version LibraryVersion()
{
    unsigned int number = 0;
    detail::Check(SKControlGetVersion(&number), "SKControlGetVersion");
    return Version::FromNumber(number);
}

// The process of the control object's most recent launch, as an owned handle (SYNCHRONIZE,
// PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION), closed when it goes. Holding it neither
// holds nor stops the client.
class ClientProcess {
public:
    ClientProcess() noexcept = default;
    explicit ClientProcess(HANDLE process) noexcept : m_process(process) {}
    ~ClientProcess() { reset(); }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    ClientProcess(ClientProcess&& other) noexcept : m_process(other.release()) {}
    ClientProcess& operator=(ClientProcess&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    HANDLE get() const noexcept { return m_process; }
    explicit operator bool() const noexcept { return m_process != nullptr; }
    HANDLE release() noexcept { return std::exchange(m_process, nullptr); }
    void reset(HANDLE process = nullptr) noexcept
    {
        const HANDLE old = std::exchange(m_process, process);
        if (old != nullptr)
            ::CloseHandle(old);
    }

    DWORD Id() const noexcept { return ::GetProcessId(m_process); }
    // Waits up to `milliseconds` for the client's end; true when it has ended. For a window loop,
    // wait on get() with MsgWaitForMultipleObjects instead.
    bool Wait(DWORD milliseconds = INFINITE) const noexcept
    {
        return ::WaitForSingleObject(m_process, milliseconds) == WAIT_OBJECT_0;
    }
    // The exit code once the client has ended; empty while it runs.
    std::optional<std::uint32_t> ExitCode() const noexcept
    {
        DWORD code = 0;
        if (!Wait(0) || !::GetExitCodeProcess(m_process, &code))
            return std::nullopt;
        return std::uint32_t(code);
    }
    // Ends the client at once (TerminateProcess): for a client that Stop could not end.
    bool Terminate(std::uint32_t exitCode = 1) const noexcept { return ::TerminateProcess(m_process, exitCode) != FALSE; }

private:
    HANDLE m_process = nullptr;
};

// The control object and its operations. Every member throws Error when its export returns 1.
class Control {
public:
    // A new control object for the device (empty: the name at index 0 of the device manager's list), by its
    // UTF-16 name, which reaches the device manager as given.
    explicit Control(const std::wstring& deviceName = std::wstring())
    {
        detail::Check(SKControlInitW(deviceName.empty() ? nullptr : deviceName.c_str()), "SKControlInitW");
    }
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Launches the client unless one is held, and finds its answering window (SKControlStart).
    void Start() const { detail::Check(SKControlStart(), "SKControlStart"); }
    // Stops the held client (SKControlStop).
    void Stop() const { detail::Check(SKControlStop(), "SKControlStop"); }
    // Whether this control object holds no running client (SKControlIsDone).
    bool IsDone() const
    {
        int done = 0;
        detail::Check(SKControlIsDone(&done), "SKControlIsDone");
        return done != 0;
    }
    // Whether the device is active (SKControlIsDeviceActive); COM must be initialised on the thread.
    bool IsDeviceActive() const
    {
        int active = 0;
        detail::Check(SKControlIsDeviceActive(&active), "SKControlIsDeviceActive");
        return active != 0;
    }
    // A number setting (SKControlGetParamW); a text setting's id fails with INVALID_ARGUMENT
    // without asking the library.
    std::uint32_t Number(Param param) const
    {
        if (IsText(param))
            throw Error("SKControlGetParamW", KindMismatch(param, L"a text, read it with Text()"));
        DWORD value = 0;
        detail::Check(SKControlGetParamW(int(param), &value), "SKControlGetParamW");
        return std::uint32_t(value);
    }
    // A text setting, exactly as stored (SKControlGetParamW); a number setting's id fails likewise.
    std::wstring Text(Param param) const
    {
        if (!IsText(param))
            throw Error("SKControlGetParamW", KindMismatch(param, L"a number, read it with Number()"));
        wchar_t value[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        detail::Check(SKControlGetParamW(int(param), value), "SKControlGetParamW");
        return value;
    }
    // A new owned handle of the process of this object's most recent launch
    // (SKControlGetClientProcess; NO_CLIENT_LAUNCHED when there was none).
    ClientProcess Process() const
    {
        void* process = nullptr;
        detail::Check(SKControlGetClientProcess(&process), "SKControlGetClientProcess");
        return ClientProcess(static_cast<HANDLE>(process));
    }

private:
    static Failure KindMismatch(Param param, const wchar_t* kind)
    {
        Failure failure;
        failure.cause = SKCONTROL_CAUSE_INVALID_ARGUMENT;
        failure.causeName = CauseName(failure.cause);
        failure.text = L"setting " + std::to_wstring(int(param)) + L" is " + kind;
        return failure;
    }
};

}  // namespace SKControl

#endif  // SKCONTROL_HPP
