#pragma once
// What an operation of the library yielded: success, or the cause of its failure with the
// platform status behind it and the few facts its description names. Recording a failure copies
// a few bytes and calls nothing: the description itself is composed only when the host asks.
#include "SKControl.h"
#include "SKControlCauses.h"
#include "common/CodePage.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace sk {

enum class Cause : int {
    NONE = 0,
#define SK_CAUSE_ENUMERATOR(number, name, system, meaning) name = (number),
    SKCONTROL_CAUSES(SK_CAUSE_ENUMERATOR)
#undef SK_CAUSE_ENUMERATOR
};

// Hosts compile against the header's numbers: each must be its cause's row.
#define SK_CAUSE_NUMBER_CHECK(number, name, system, meaning) \
    static_assert(SKCONTROL_CAUSE_##name == (number), "SKCONTROL_CAUSE_" #name " differs from its row");
SKCONTROL_CAUSES(SK_CAUSE_NUMBER_CHECK)
#undef SK_CAUSE_NUMBER_CHECK

// Whether a cause's system code is an HRESULT rather than a Win32 error code.
constexpr bool SystemCodeIsHresult(Cause cause) noexcept
{
#define SK_CAUSE_IS_HRESULT(number, name, system, meaning) \
    || (cause == Cause::name && SKCONTROL_CAUSE_SYSTEM_##system == SKCONTROL_CAUSE_SYSTEM_HRESULT)
    return false SKCONTROL_CAUSES(SK_CAUSE_IS_HRESULT);
#undef SK_CAUSE_IS_HRESULT
}

// The table of what helps names every cause, in the order of the table of causes.
#define SK_CAUSE_NUMBER(number, name, ...) (number),
constexpr int CAUSE_NUMBERS[] = {SKCONTROL_CAUSES(SK_CAUSE_NUMBER)};
constexpr int HELP_NUMBERS[] = {SKCONTROL_CAUSE_HELP(SK_CAUSE_NUMBER)};
#undef SK_CAUSE_NUMBER
#define SK_HELP_NAME_CHECK(number, name, help) \
    static_assert(static_cast<int>(Cause::name) == (number), "the help row of " #name " has another number");
SKCONTROL_CAUSE_HELP(SK_HELP_NAME_CHECK)
#undef SK_HELP_NAME_CHECK
constexpr bool HelpRowsMatchCauses() noexcept
{
    if (sizeof(CAUSE_NUMBERS) != sizeof(HELP_NUMBERS))
        return false;
    for (std::size_t i = 0; i < sizeof(CAUSE_NUMBERS) / sizeof(CAUSE_NUMBERS[0]); ++i)
        if (CAUSE_NUMBERS[i] != HELP_NUMBERS[i])
            return false;
    return true;
}
static_assert(HelpRowsMatchCauses(), "SKCONTROL_CAUSE_HELP has one row per cause, in the order of SKCONTROL_CAUSES");

// What helps against a cause: its row of the table of help.
constexpr const char* CauseHelp(Cause cause) noexcept
{
    switch (cause) {
#define SK_CAUSE_HELP_CASE(number, name, help) \
    case Cause::name:                                            \
        return help;
        SKCONTROL_CAUSE_HELP(SK_CAUSE_HELP_CASE)
#undef SK_CAUSE_HELP_CASE
    case Cause::NONE:
        break;
    }
    return "";
}

class Result {
public:
    // Room for the longest subject: a full path.
    static constexpr std::size_t SUBJECT_SIZE = MAX_PATH;

    // Success.
    constexpr Result() noexcept = default;
    // A failure; systemCode is the Win32 error or HRESULT behind it, 0 when there is none.
    explicit constexpr Result(Cause cause, DWORD systemCode = 0) noexcept : m_cause(cause), m_dwSystemCode(systemCode) {}

    explicit operator bool() const noexcept { return m_cause == Cause::NONE; }
    Cause cause() const noexcept { return m_cause; }
    DWORD systemCode() const noexcept { return m_dwSystemCode; }

    // The details below are each one kind of fact, kept as literals (only the pointer is kept), so
    // that the text of a failure asks which facts a failure holds rather than what a word says.

    // The pointer argument that was NULL.
    Result& Argument(const char* literal) noexcept
    {
        m_pszArgument = literal;
        return *this;
    }
    // The size argument that was less than 1 (its value is the data size).
    Result& SizeArgument(const char* literal) noexcept
    {
        m_pszSizeArgument = literal;
        return *this;
    }
    // The system call that failed ("GetDeviceNames", "SafeArrayLock", ...).
    Result& FailedCall(const char* literal) noexcept
    {
        m_pszFailedCall = literal;
        return *this;
    }
    // The unit a text's length is counted in, when it is not bytes ("UTF-16 characters").
    Result& Unit(const char* literal) noexcept
    {
        m_pszUnit = literal;
        return *this;
    }
    // Words that say the failure, or why it happened, beyond what its cause says.
    Result& Message(const char* literal) noexcept
    {
        m_pszMessage = literal;
        return *this;
    }
    // The wait for the client to become input-idle failed at once (rather than ran out of time).
    Result& IdleWaitFailed() noexcept
    {
        m_bIdleWaitFailed = true;
        return *this;
    }
    // The thing concerned (a path, a value name, a device name), copied and cut to fit between two
    // characters: 8-bit text in the ANSI code page, as the host or the system gave it.
    Result& Subject(std::string_view text) noexcept
    {
        m_bWideSubject = false;
        m_subjectLength = CutBetweenCharacters(text, SUBJECT_SIZE - 1, ::GetACP());
        m_bSubjectCut = m_subjectLength < text.size();
        std::memcpy(m_subject, text.data(), m_subjectLength);
        return *this;
    }
    // The same in UTF-16, for a path or a name that the ANSI code page may not hold: the UTF-16
    // text of the failure shows it exactly, the ANSI text as that code page holds it.
    Result& Subject(std::wstring_view text) noexcept
    {
        m_bWideSubject = true;
        m_subjectLength = CutBetweenCharacters(text, SUBJECT_SIZE - 1);
        m_bSubjectCut = m_subjectLength < text.size();
        std::memcpy(m_wideSubject, text.data(), m_subjectLength * sizeof(wchar_t));
        return *this;
    }
    // The client's process: the one launched, or the one held.
    Result& ProcessId(DWORD processId) noexcept
    {
        m_dwProcessId = processId;
        return *this;
    }
    // The thread that called an export from inside another.
    Result& ThreadId(DWORD threadId) noexcept
    {
        m_dwThreadId = threadId;
        return *this;
    }
    // The parameter id that names no setting.
    Result& ParamId(int paramId) noexcept
    {
        m_bHasParamId = true;
        m_paramId = paramId;
        return *this;
    }
    // The type found where another was wanted: a registry type (REG_*), or the VARIANT type of the
    // device manager's list of names.
    Result& TypeFound(DWORD found, DWORD wanted) noexcept
    {
        m_dwTypeFound = found;
        m_dwTypeWanted = wanted;
        return *this;
    }
    // The size of the data found: a REG_DWORD's bytes, or a text's length in the unit its read
    // counts (bytes, or unit() names it).
    Result& DataSize(DWORD size) noexcept
    {
        m_dwDataSize = size;
        return *this;
    }
    // The code page that cannot hold a text exactly.
    Result& CodePage(UINT codePage) noexcept
    {
        m_uCodePage = codePage;
        return *this;
    }
    // The device manager's list of names: how many it holds, and the index of its first.
    Result& NameList(ULONG count, LONG lowerBound) noexcept
    {
        m_nameCount = count;
        m_lowerBound = lowerBound;
        return *this;
    }

    // The launched client had already ended, with this exit code, when the failure was seen.
    Result& Exited(DWORD exitCode) noexcept
    {
        m_bExited = true;
        m_dwExitCode = exitCode;
        return *this;
    }

    const char* argument() const noexcept { return m_pszArgument; }
    const char* sizeArgument() const noexcept { return m_pszSizeArgument; }
    const char* failedCall() const noexcept { return m_pszFailedCall; }
    const char* unit() const noexcept { return m_pszUnit; }
    const char* message() const noexcept { return m_pszMessage; }
    bool idleWaitFailed() const noexcept { return m_bIdleWaitFailed; }
    // Which of the two the subject is; the other one is empty.
    bool subjectIsWide() const noexcept { return m_bWideSubject; }
    std::string_view subject() const noexcept
    {
        return std::string_view(m_subject, m_bWideSubject ? 0 : m_subjectLength);
    }
    std::wstring_view wideSubject() const noexcept
    {
        return std::wstring_view(m_wideSubject, m_bWideSubject ? m_subjectLength : 0);
    }
    bool hasSubject() const noexcept { return m_subjectLength != 0; }
    // The subject was longer than the room for it: what is kept is its beginning.
    bool subjectCut() const noexcept { return m_bSubjectCut; }
    DWORD processId() const noexcept { return m_dwProcessId; }
    DWORD threadId() const noexcept { return m_dwThreadId; }
    bool hasParamId() const noexcept { return m_bHasParamId; }
    int paramId() const noexcept { return m_paramId; }
    DWORD typeFound() const noexcept { return m_dwTypeFound; }
    DWORD typeWanted() const noexcept { return m_dwTypeWanted; }
    DWORD dataSize() const noexcept { return m_dwDataSize; }
    UINT codePage() const noexcept { return m_uCodePage; }
    ULONG nameCount() const noexcept { return m_nameCount; }
    LONG lowerBound() const noexcept { return m_lowerBound; }
    bool exited() const noexcept { return m_bExited; }
    DWORD exitCode() const noexcept { return m_dwExitCode; }

private:
    Cause m_cause = Cause::NONE;
    DWORD m_dwSystemCode = 0;
    const char* m_pszArgument = nullptr;
    const char* m_pszSizeArgument = nullptr;
    const char* m_pszFailedCall = nullptr;
    const char* m_pszUnit = nullptr;
    const char* m_pszMessage = nullptr;
    bool m_bIdleWaitFailed = false;
    bool m_bHasParamId = false;
    DWORD m_dwProcessId = 0;
    DWORD m_dwThreadId = 0;
    int m_paramId = 0;
    DWORD m_dwTypeFound = 0;
    DWORD m_dwTypeWanted = 0;
    DWORD m_dwDataSize = 0;
    UINT m_uCodePage = 0;
    ULONG m_nameCount = 0;
    LONG m_lowerBound = 0;
    bool m_bExited = false;
    DWORD m_dwExitCode = 0;
    bool m_bWideSubject = false;
    bool m_bSubjectCut = false;
    std::size_t m_subjectLength = 0;
    // Only the first m_subjectLength characters of the one in use are meaningful; the rest is
    // never read.
    char m_subject[SUBJECT_SIZE] = {};
    wchar_t m_wideSubject[SUBJECT_SIZE] = {};
};

}  // namespace sk
