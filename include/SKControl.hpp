// SKControl.hpp - the C++ face of SKControl.dll: header-only, C++17, over the C exports of
// SKControl.h (link the same import library). Nothing here is compiled into the library.
//
//   SKControl::Init(L"Wireless Mouse");                    // SKControlInitW
//   std::uint32_t timeout = SKControl::Number(SKControl::Param::LocateServiceTimeout);
//   std::wstring url = SKControl::Text(SKControl::Param::KoraPrimaryUrl);
//   SKControl::Start();
//   SKControl::ClientProcess client = SKControl::Process();  // owns a handle, closes it
//   client.Wait();                                          // until the client ends
//
// Free functions, not an object: the library holds one control object for the process, which any
// SKControlInit (of this code, of C code, of another thread) replaces. An object of this header
// standing for it would look like an owner while another could take its place beneath it, so the
// operations are functions of the namespace, as the exports are, and Init says that it replaces.
// The one owner here is ClientProcess, which owns a handle of its own.
//
// Two error styles, as std::filesystem offers them: each operation throws SKControl::Error when
// its export returns 1, and has a form that takes a std::error_code& instead, sets it (category
// SKControl::Category(), value the cause) and throws nothing. Both read the library's report of
// the failed call: it is the calling thread's own (as GetLastError is), so it may also be read
// later on the same thread with LastFailure(), until that thread's next call. Members that only
// look (IsDone, IsDeviceActive) answer with their value. Without exceptions (-fno-exceptions) the
// throwing forms do not build, with a message that names the other forms.
//
// As for the C exports: call from one thread at a time (the library serializes calls from several
// threads and refuses a call from inside another with REENTERED), and initialise COM on the
// thread before IsDeviceActive.
#ifndef SKCONTROL_HPP
#define SKCONTROL_HPP

#if defined(_MSVC_LANG)
#  define SKCONTROL_HPP_CPLUSPLUS _MSVC_LANG
#else
#  define SKCONTROL_HPP_CPLUSPLUS __cplusplus
#endif
#if SKCONTROL_HPP_CPLUSPLUS < 201703L
#  error "SKControl.hpp needs C++17 (-std=c++17, /std:c++17); C and older C++ use SKControl.h"
#endif
#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
#  define SKCONTROL_HPP_EXCEPTIONS 1
#else
#  define SKCONTROL_HPP_EXCEPTIONS 0
#endif

#include "SKControl.h"
#include "SKControlCauses.h"
#include "SKControlParams.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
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
    friend constexpr bool operator!=(Version a, Version b) noexcept { return a.Number() != b.Number(); }
    friend constexpr bool operator<(Version a, Version b) noexcept { return a.Number() < b.Number(); }
    friend constexpr bool operator>(Version a, Version b) noexcept { return a.Number() > b.Number(); }
    friend constexpr bool operator<=(Version a, Version b) noexcept { return a.Number() <= b.Number(); }
    friend constexpr bool operator>=(Version a, Version b) noexcept { return a.Number() >= b.Number(); }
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
    default:
        return "UNKNOWN";
    }
}

// When a cause is reported; "" for a number this header does not know.
inline const char* CauseMeaning(int cause) noexcept
{
    switch (cause) {
#define SKCONTROL_HPP_MEANING(number, name, system, meaning) \
    case number:                                             \
        return meaning;
        SKCONTROL_CAUSES(SKCONTROL_HPP_MEANING)
#undef SKCONTROL_HPP_MEANING
    default:
        return "";
    }
}

// The causes as a std::error_category: an error_code's value is the cause's number, its message
// the cause's name and meaning.
class CauseCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "SKControl"; }
    std::string message(int cause) const override { return std::string(CauseName(cause)) + ": " + CauseMeaning(cause); }
};
inline const std::error_category& Category() noexcept
{
    static const CauseCategory category;
    return category;
}
inline std::error_code MakeErrorCode(int cause) noexcept { return std::error_code(cause, Category()); }

// The library's report of a failed call.
struct Failure {
    int cause = 0;                // an SKCONTROL_CAUSE_* number, 0 when the library gave no report
    const char* causeName = "";   // its name, as CauseName gives it
    std::uint32_t systemCode = 0; // the Win32 error or HRESULT behind it, 0 when none
    std::wstring text;            // the library's one-line description, in UTF-16
};

// The report of this thread's call that has just returned 1 (SKControlGetLastFailureW).
inline Failure LastFailure()
{
    Failure failure;
    wchar_t text[1024] = {};
    int cause = 0;
    unsigned int systemCode = 0;
    if (SKControlGetLastFailureW(&cause, &systemCode, text, static_cast<int>(sizeof(text) / sizeof(text[0]))) != 0) {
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

// A failed call: a std::system_error of Category() whose code is the cause, carrying the library's
// report. what() gives "CALL failed: CAUSE_NAME: text" in UTF-8. Copying it never throws (the
// report is shared, not copied).
class Error : public std::system_error {
public:
    Error(const char* call, Failure failure)
        : std::system_error(MakeErrorCode(failure.cause),
                            std::string(call) + " failed: " + failure.causeName + ": " + Utf8(failure.text)),
          m_failure(std::make_shared<const Failure>(std::move(failure)))
    {
    }
    const Failure& failure() const noexcept { return *m_failure; }
    int cause() const noexcept { return m_failure->cause; }

private:
    static std::string Utf8(const std::wstring& text)
    {
        if (text.empty())
            return std::string();
        const int length = static_cast<int>(text.size());
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 0 ? static_cast<std::size_t>(size) : 0u, '\0');
        if (size > 0)
            ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &utf8[0], size, nullptr, nullptr);
        return utf8;
    }

    std::shared_ptr<const Failure> m_failure;
};

namespace detail {
// The one place where an export's result becomes an error code: cleared on 0, the thread's report's
// cause on 1 (-1 if the library gave none, which it never does: a failure all the same).
inline bool Check(int rc, std::error_code& ec) noexcept
{
    if (rc == 0) {
        ec.clear();
        return true;
    }
    int cause = 0;
    if (SKControlGetLastFailureW(&cause, nullptr, nullptr, 0) != 0)
        cause = -1;
    ec = MakeErrorCode(cause);
    return false;
}

// The one place where an export's 1 becomes an Error, with its report read at once. A template,
// so that without exceptions only a use of a throwing form stops the build, with this message.
template <bool Used>
inline void Throw(int rc, const char* call)
{
#if SKCONTROL_HPP_EXCEPTIONS
    if (rc != 0)
        throw Error(call, LastFailure());
#else
    static_assert(!Used, "SKControl.hpp: exceptions are off (-fno-exceptions), so the throwing forms are "
                         "unavailable: call the forms that take a std::error_code&");
    static_cast<void>(rc);
    static_cast<void>(call);
#endif
}
}  // namespace detail

// The process of the control object's most recent launch, as an owned handle (SYNCHRONIZE,
// PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION), closed when it goes. Holding it neither
// holds nor stops the client.
class ClientProcess {
public:
    // What a wait ended with.
    enum class WaitResult { Ended, TimedOut, Failed };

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
    // Waits up to `milliseconds` for the client's end; Failed when the wait itself failed (no
    // handle, or one without SYNCHRONIZE). For a window loop, wait on get() with
    // MsgWaitForMultipleObjects instead.
    WaitResult Wait(DWORD milliseconds = INFINITE) const noexcept
    {
        switch (::WaitForSingleObject(m_process, milliseconds)) {
        case WAIT_OBJECT_0:
            return WaitResult::Ended;
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
        }
    }
    // The exit code once the client has ended; empty while it runs or when it cannot be read.
    std::optional<std::uint32_t> ExitCode() const noexcept
    {
        DWORD code = 0;
        if (Wait(0) != WaitResult::Ended || !::GetExitCodeProcess(m_process, &code))
            return std::nullopt;
        return code;
    }
    // Ends the client at once (TerminateProcess): for a client that Stop could not end.
    bool Terminate(UINT exitCode = 1) const noexcept { return ::TerminateProcess(m_process, exitCode) != FALSE; }

private:
    HANDLE m_process = nullptr;
};

// The loaded library's version (SKControlGetVersion).
inline Version LibraryVersion(std::error_code& ec) noexcept
{
    unsigned int number = 0;
    return detail::Check(SKControlGetVersion(&number), ec) ? Version::FromNumber(number) : Version{};
}

// Creates the library's control object for the device (empty: the name at index 0 of the device
// manager's list), by its UTF-16 name, which reaches the device manager as given. It replaces any
// earlier one: a client started through that one runs on, untracked (SKControlInitW).
inline void Init(const std::wstring& deviceName, std::error_code& ec) noexcept
{
    detail::Check(SKControlInitW(deviceName.empty() ? nullptr : deviceName.c_str()), ec);
}
// Launches the client unless one is held, and finds its answering window (SKControlStart).
inline void Start(std::error_code& ec) noexcept { detail::Check(SKControlStart(), ec); }
// Stops the held client (SKControlStop).
inline void Stop(std::error_code& ec) noexcept { detail::Check(SKControlStop(), ec); }
// Whether the control object holds no running client (SKControlIsDone); false on failure.
inline bool IsDone(std::error_code& ec) noexcept
{
    int done = 0;
    return detail::Check(SKControlIsDone(&done), ec) && done != 0;
}
// Whether the device is active (SKControlIsDeviceActive); COM must be initialised on the thread.
inline bool IsDeviceActive(std::error_code& ec) noexcept
{
    int active = 0;
    return detail::Check(SKControlIsDeviceActive(&active), ec) && active != 0;
}
// A number setting (SKControlGetParamNumber; a text setting fails with SETTING_KIND).
inline std::uint32_t Number(Param param, std::error_code& ec) noexcept
{
    unsigned int value = 0;
    return detail::Check(SKControlGetParamNumber(static_cast<int>(param), &value), ec) ? value : 0u;
}
// A text setting, exactly as stored (SKControlGetParamTextW; a number setting fails with
// SETTING_KIND). Empty on failure; the string's own allocation may throw std::bad_alloc.
inline std::wstring Text(Param param, std::error_code& ec)
{
    wchar_t value[SKCONTROL_TEXT_BUFFER_SIZE] = {};
    if (!detail::Check(SKControlGetParamTextW(static_cast<int>(param), value, SKCONTROL_TEXT_BUFFER_SIZE), ec))
        return std::wstring();
    return value;
}
// A new owned handle of the process of the control object's most recent launch
// (SKControlGetClientProcess; NO_CLIENT_LAUNCHED when there was none); empty on failure.
inline ClientProcess Process(std::error_code& ec) noexcept
{
    void* process = nullptr;
    if (!detail::Check(SKControlGetClientProcess(&process), ec))
        return ClientProcess();
    return ClientProcess(process);
}

// The throwing forms: each throws Error, with the library's report, when its export returns 1.
template <bool T = true>
inline Version LibraryVersion()
{
    unsigned int number = 0;
    detail::Throw<T>(SKControlGetVersion(&number), "SKControlGetVersion");
    return Version::FromNumber(number);
}
template <bool T = true>
inline void Init(const std::wstring& deviceName = std::wstring())
{
    detail::Throw<T>(SKControlInitW(deviceName.empty() ? nullptr : deviceName.c_str()), "SKControlInitW");
}
template <bool T = true>
inline void Start()
{
    detail::Throw<T>(SKControlStart(), "SKControlStart");
}
template <bool T = true>
inline void Stop()
{
    detail::Throw<T>(SKControlStop(), "SKControlStop");
}
template <bool T = true>
inline bool IsDone()
{
    int done = 0;
    detail::Throw<T>(SKControlIsDone(&done), "SKControlIsDone");
    return done != 0;
}
template <bool T = true>
inline bool IsDeviceActive()
{
    int active = 0;
    detail::Throw<T>(SKControlIsDeviceActive(&active), "SKControlIsDeviceActive");
    return active != 0;
}
template <bool T = true>
inline std::uint32_t Number(Param param)
{
    unsigned int value = 0;
    detail::Throw<T>(SKControlGetParamNumber(static_cast<int>(param), &value), "SKControlGetParamNumber");
    return value;
}
template <bool T = true>
inline std::wstring Text(Param param)
{
    wchar_t value[SKCONTROL_TEXT_BUFFER_SIZE] = {};
    detail::Throw<T>(SKControlGetParamTextW(static_cast<int>(param), value, SKCONTROL_TEXT_BUFFER_SIZE),
                  "SKControlGetParamTextW");
    return value;
}
template <bool T = true>
inline ClientProcess Process()
{
    void* process = nullptr;
    detail::Throw<T>(SKControlGetClientProcess(&process), "SKControlGetClientProcess");
    return ClientProcess(process);
}

}  // namespace SKControl

#endif  // SKCONTROL_HPP
