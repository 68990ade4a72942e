#include "common/FailureText.h"

#include "SKControl.h"
#include "SKControlClient.h"
#include "SKControlParams.h"
#include "internal/SKRegistryTypes.h"
#include "settings/ParamTable.h"

#include <iterator>
#include <type_traits>

namespace {

// Appends to a fixed buffer of Char: 8-bit text in the ANSI code page (char) or UTF-16 (wchar_t).
// Whatever does not fit is dropped, never half a character, and the text stays terminated. Text of
// the other form is converted on the way in (to the code page without best fit), in pieces on the
// stack: nothing here allocates.
template <class Char>
class TextWriter {
public:
    TextWriter(Char* out, std::size_t size, UINT codePage) noexcept
        : m_out(out), m_capacity(size - 1), m_codePage(codePage)
    {
        m_out[0] = Char('\0');
    }

    // ASCII, or text in the ANSI code page.
    TextWriter& operator<<(std::string_view text) noexcept
    {
        if constexpr (std::is_same_v<Char, char>) {
            Append(text);
        } else {
            for (std::size_t at = 0; at < text.size() && !m_full;) {
                const std::string_view rest = text.substr(at);
                const std::size_t piece = CutBetweenCharacters(rest, PIECE, m_codePage);
                wchar_t wide[PIECE];
                const int converted = ::MultiByteToWideChar(m_codePage, 0, rest.data(), int(piece), wide, int(PIECE));
                Append(std::wstring_view(wide, converted > 0 ? std::size_t(converted) : 0));
                at += piece;
            }
        }
        return *this;
    }
    TextWriter& operator<<(const char* text) noexcept { return *this << std::string_view(text ? text : ""); }
    // UTF-16 text.
    TextWriter& operator<<(std::wstring_view text) noexcept
    {
        if constexpr (std::is_same_v<Char, wchar_t>) {
            Append(text);
        } else {
            for (std::size_t at = 0; at < text.size() && !m_full;) {
                const std::wstring_view rest = text.substr(at);
                const std::size_t piece = CutBetweenCharacters(rest, PIECE);
                char bytes[PIECE * 4];
                const int converted = ::WideCharToMultiByte(m_codePage, NoBestFitFlags(m_codePage), rest.data(),
                                                         int(piece), bytes, int(sizeof(bytes)), nullptr, nullptr);
                Append(std::string_view(bytes, converted > 0 ? std::size_t(converted) : 0));
                at += piece;
            }
        }
        return *this;
    }
    TextWriter& Decimal(long long value) noexcept
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = value < 0;
        unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
        do {
            digits[n++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            *this << "-";
        while (n != 0)
            *this << std::string_view(&digits[--n], 1);
        return *this;
    }
    TextWriter& Hex(DWORD value, int width) noexcept
    {
        char digits[8];
        for (int i = width - 1; i >= 0; --i, value >>= 4)
            digits[i] = "0123456789ABCDEF"[value & 0xF];
        return *this << "0x" << std::string_view(digits, std::size_t(width));
    }
    std::size_t length() const noexcept { return m_length; }

private:
    // Units converted at a time.
    static constexpr std::size_t PIECE = 128;

    // Text of the writer's own form, whole characters only; once one does not fit, nothing more
    // is taken (a later, shorter piece would read as if it followed the cut text).
    void Append(std::basic_string_view<Char> text) noexcept
    {
        std::size_t take = 0;
        if constexpr (std::is_same_v<Char, char>)
            take = CutBetweenCharacters(text, m_capacity - m_length, m_codePage);
        else
            take = CutBetweenCharacters(text, m_capacity - m_length);
        if (m_full)
            take = 0;
        for (std::size_t i = 0; i < take; ++i)
            m_out[m_length++] = text[i];
        m_out[m_length] = Char('\0');
        m_full = m_full || take < text.size();
    }

    Char* m_out;
    std::size_t m_capacity;
    UINT m_codePage;
    std::size_t m_length = 0;
    bool m_full = false;
};

const char* const SETTINGS_KEY_NAME = "HKEY_LOCAL_MACHINE\\" SKCONTROL_SETTINGS_KEY;
// What a host can do about a client that runs on outside the library's hold.
const char* const CLIENT_PROCESS_ADVICE =
    "SKControlGetClientProcess gives its process handle, to end it (TerminateProcess) or wait for it";

template <class Char>
void WriteType(TextWriter<Char>& text, DWORD type)
{
    if (const char* name = skregistry::TypeName(type))
        text << name;
    else
        text.Decimal(type);
}

// The failure's subject, in whichever form it was recorded; one that did not fit is marked, so that
// its end is not taken for the real one.
template <class Char>
TextWriter<Char>& operator<<(TextWriter<Char>& text, const sk::Result& failure)
{
    if (failure.subjectIsWide())
        text << failure.wideSubject();
    else
        text << failure.subject();
    if (failure.subjectCut())
        text << "... (cut short)";
    return text;
}

template <class Char>
void WriteSetting(TextWriter<Char>& text, const sk::Result& failure)
{
    text << "setting \"" << failure << "\" under " << SETTINGS_KEY_NAME << " (" << RegistryViewName()
         << " registry view)";
}

// A setting by its id and name, for the failures of a read that the host's call caused.
template <class Char>
void WriteSettingId(TextWriter<Char>& text, const sk::Result& failure)
{
    text << "setting ";
    text.Decimal(failure.paramId()) << " \"" << failure << "\"";
}

bool IsTextSetting(int paramId)
{
    return static_cast<unsigned>(paramId) < PARAM_COUNT && g_paramKinds[paramId] == ParamKind::Text;
}

template <class Char>
void WriteClient(TextWriter<Char>& text, const sk::Result& failure)
{
    if (failure.hasSubject())
        text << failure;
    else
        text << CLIENT_EXE_NAME;
    text << " (process id ";
    text.Decimal(failure.processId()) << ")";
}

template <class Char>
void WriteDevice(TextWriter<Char>& text, const sk::Result& failure)
{
    if (failure.hasSubject())
        text << "device \"" << failure << "\"";
    else
        text << "the first device of the device manager's list";
}

template <class Char>
void WriteDescription(TextWriter<Char>& text, const sk::Result& failure)
{
    using sk::Cause;
    switch (failure.cause()) {
    case Cause::NONE:
        break;
    case Cause::NO_CONTROL_OBJECT:
        text << "no control object: SKControlInit has not succeeded yet, or the last SKControlInit failed";
        break;
    case Cause::INVALID_ARGUMENT:
        if (failure.sizeArgument() != nullptr) {
            text << "the size argument " << failure.sizeArgument() << " is ";
            text.Decimal(static_cast<int>(failure.dataSize())) << ": it must be at least 1";
        } else if (failure.hasParamId()) {
            text << "parameter id ";
            text.Decimal(failure.paramId()) << " names no setting (the ids run from 0 to ";
            text.Decimal(SKCONTROL_PARAM_COUNT - 1) << ")";
        } else {
            text << "the pointer argument " << failure.argument() << " is NULL";
        }
        break;
    case Cause::OUT_OF_MEMORY:
        text << "an allocation inside the library failed";
        if (failure.failedCall() != nullptr)
            text << " (" << failure.failedCall() << ")";
        break;
    case Cause::NOT_SUPPORTED:
        text << failure.message();
        break;
    case Cause::MESSAGE_REGISTRATION:
        text << "cannot register the request message \"" APP_REQUEST_MESSAGE_NAME "\"";
        break;
    case Cause::REENTERED:
        text << "the call was made from inside another call of the library on the same thread (thread id ";
        text.Decimal(failure.threadId()) << ", e.g. from a device manager during the library's query), and was "
                                          "refused without running";
        break;
    case Cause::PROCESS_ENDING:
        text << "the process is ending (ExitProcess, or the return from main): the call was refused without "
                "running, as a thread that the system ended may still hold the library's lock";
        break;
    case Cause::SETTING_KIND:
        WriteSettingId(text, failure);
        if (IsTextSetting(failure.paramId()))
            text << " is a text: read it with SKControlGetParamText or SKControlGetParamTextW";
        else
            text << " is a number: read it with SKControlGetParamNumber";
        break;
    case Cause::BUFFER_TOO_SMALL:
        WriteSettingId(text, failure);
        text << " needs a buffer of ";
        text.Decimal(failure.dataSize()) << " " << (failure.unit() != nullptr ? failure.unit() : "bytes")
                                         << " for its text and the terminating zero";
        break;
    case Cause::SETTINGS_KEY:
        text << "cannot open the settings key " << SETTINGS_KEY_NAME << " (" << RegistryViewName()
             << " registry view) to read \"" << failure << "\"";
        break;
    case Cause::SETTING_MISSING:
        WriteSetting(text, failure);
        text << " does not exist";
        break;
    case Cause::SETTING_TYPE:
        WriteSetting(text, failure);
        if (failure.typeFound() == failure.typeWanted()) {
            // Only a number has a size of its own: a REG_DWORD of any size but four bytes.
            text << " is a " << skregistry::TypeName(failure.typeWanted()) << " of ";
            text.Decimal(failure.dataSize()) << " bytes, not ";
            text.Decimal(sizeof(DWORD));
        } else {
            text << " has type ";
            WriteType(text, failure.typeFound());
            text << ", not " << skregistry::TypeName(failure.typeWanted());
        }
        break;
    case Cause::SETTING_TOO_LONG: {
        // The ANSI read counts bytes, the UTF-16 read (which names its unit) characters.
        const char* unit = failure.unit() != nullptr ? failure.unit() : "bytes";
        WriteSetting(text, failure);
        text << " holds ";
        text.Decimal(failure.dataSize()) << " " << unit << ": more than ";
        text.Decimal(SKCONTROL_TEXT_BUFFER_SIZE - 1) << " " << unit << " and the terminating zero";
        break;
    }
    case Cause::SETTING_CODE_PAGE:
        WriteSetting(text, failure);
        text << " holds characters that the ANSI code page (";
        text.Decimal(failure.codePage()) << ") cannot hold exactly; SKControlGetParamW reads it";
        break;
    case Cause::SETTING_READ:
        text << "cannot read ";
        WriteSetting(text, failure);
        break;
    case Cause::MODULE_PATH:
        text << "cannot read the library's own path completely";
        if (failure.hasSubject()) {
            text << ": its UTF-16 form is longer than ";
            text.Decimal(MAX_PATH - 1) << " characters: " << failure << "...";
        }
        break;
    case Cause::CLIENT_LAUNCH:
        text << "cannot launch " << failure;
        if (failure.message() != nullptr)
            text << ": " << failure.message();
        break;
    case Cause::CLIENT_NOT_IDLE:
        if (failure.idleWaitFailed()) {
            text << "the wait for ";
            WriteClient(text, failure);
            text << " to become input-idle failed at once, and the client was terminated";
            if (failure.systemCode() == 0)
                text << "; the system gave no reason: " << sk::CauseHelp(failure.cause());
        } else {
            WriteClient(text, failure);
            text << " did not become input-idle within ";
            text.Decimal(APP_IDLE_TIMEOUT) << " ms (it did not wait for input in its message loop in time) and was "
                                              "terminated";
        }
        break;
    case Cause::CLIENT_NO_WINDOW:
        WriteClient(text, failure);
        if (failure.exited()) {
            text << " ended with exit code ";
            text.Decimal(failure.exitCode()) << " before any window answered the request message";
        } else {
            text << " runs on, untracked: no window of it answered the request message; " << CLIENT_PROCESS_ADVICE;
        }
        break;
    case Cause::CLIENT_STILL_RUNNING:
        text << "the client (process id ";
        text.Decimal(failure.processId()) << ") answered the shutdown request but kept its window for ";
        text.Decimal(APP_EXIT_TIMEOUT) << " ms; it is still held. Calling SKControlStop again repeats the same "
                                          "request; "
                                       << CLIENT_PROCESS_ADVICE;
        break;
    case Cause::NO_CLIENT_LAUNCHED:
        text << "this control object has launched no client (a launch that failed in the system's call made no "
                "process; a new control object has launched nothing)";
        break;
    case Cause::CLIENT_HELD:
        text << "the device query is refused while a client window is held (process id ";
        text.Decimal(failure.processId()) << "): " << sk::CauseHelp(failure.cause());
        break;
    case Cause::DEVICE_MANAGER_CREATE:
        text << "cannot create the device manager";
        if (failure.systemCode() == DWORD(CO_E_NOTINITIALIZED))
            text << ": the calling thread has not initialised COM";
        else if (failure.systemCode() == DWORD(REGDB_E_CLASSNOTREG))
            text << ": it is not registered in the " << RegistryViewName() << " registry view";
        break;
    case Cause::DEVICE_NAMES:
        text << "cannot read the device manager's list of names: ";
        if (failure.failedCall() != nullptr) {
            text << failure.failedCall() << " failed";
        } else {
            text << "GetDeviceNames gave a VARIANT of type ";
            text.Hex(failure.typeFound(), 4) << ", not VT_ARRAY|VT_BSTR (";
            text.Hex(failure.typeWanted(), 4) << ")";
        }
        break;
    case Cause::DEVICE_LIST_EMPTY:
        text << "the device manager's list of names ";
        if (failure.nameCount() == 0) {
            text << "is empty";
        } else {
            text << "has no name at index 0 (";
            text.Decimal(failure.nameCount()) << " names from index ";
            text.Decimal(failure.lowerBound()) << ")";
        }
        break;
    case Cause::DEVICE_NOT_FOUND:
        text << "the device manager did not give ";
        WriteDevice(text, failure);
        break;
    case Cause::DEVICE_STATE:
        text << "cannot read the state of ";
        WriteDevice(text, failure);
        text << ": " << failure.failedCall() << " failed";
        break;
    }
}

template <class Char>
bool IsDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// Whether the system's %1 stands for something in a failure's text: the file the failed call was
// given, its subject.
bool HasInsert(const sk::Result& failure)
{
    return failure.cause() == sk::Cause::CLIENT_LAUNCH && failure.hasSubject();
}

// The system's text as it reads with its inserts filled: FORMAT_MESSAGE_IGNORE_INSERTS leaves them
// in ("Bad EXE format for %1."). %1 becomes the failure's subject when it has one (HasInsert);
// every other insert is dropped with the blanks before it. The words between are appended whole,
// so that the writer cuts them between characters (a double-byte character, a surrogate pair):
// no blank or percent sign is part of one.
template <class Char>
void WriteSystemText(TextWriter<Char>& text, std::basic_string_view<Char> systemText, const sk::Result& failure)
{
    std::size_t pendingBlanks = 0;
    auto flushBlanks = [&] {
        for (; pendingBlanks != 0; --pendingBlanks)
            text << " ";
    };
    for (std::size_t i = 0; i < systemText.size();) {
        if (systemText[i] == Char(' ')) {
            ++pendingBlanks;
            ++i;
            continue;
        }
        std::size_t digitsEnd = i + 1;
        while (systemText[i] == Char('%') && digitsEnd < systemText.size() && IsDigit(systemText[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd == i + 1) {
            std::size_t wordEnd = i + 1;
            while (wordEnd < systemText.size() && systemText[wordEnd] != Char(' ') && systemText[wordEnd] != Char('%'))
                ++wordEnd;
            flushBlanks();
            text << systemText.substr(i, wordEnd - i);
            i = wordEnd;
            continue;
        }
        // An insert may carry a printf format of its own: %1!s!.
        std::size_t end = digitsEnd;
        if (end < systemText.size() && systemText[end] == Char('!')) {
            const std::size_t close = systemText.find(Char('!'), end + 1);
            if (close != std::basic_string_view<Char>::npos)
                end = close + 1;
        }
        if (digitsEnd == i + 2 && systemText[i + 1] == Char('1') && HasInsert(failure)) {
            flushBlanks();
            text << failure;
        }
        pendingBlanks = 0;
        i = end;
    }
}

template <class Char>
std::size_t Compose(const sk::Result& failure, std::basic_string_view<Char> systemText, Char* out, std::size_t size,
                    UINT codePage) noexcept
{
    TextWriter<Char> text(out, size, codePage);
    WriteDescription(text, failure);
    const DWORD code = failure.systemCode();
    if (code != 0) {
        text << " (";
        if (sk::SystemCodeIsHresult(failure.cause()))
            text.Hex(code, 8);
        else
            (text << "error ").Decimal(code);
        if (!systemText.empty()) {
            text << ": ";
            WriteSystemText(text, systemText, failure);
        }
        text << ")";
    }
    return text.length();
}

// One line: the system ends its texts with a line break, and some hold one inside.
template <class Char>
std::size_t OneLine(Char* out, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
        if (out[i] == Char('\r') || out[i] == Char('\n'))
            out[i] = Char(' ');
    while (length != 0 && out[length - 1] == Char(' '))
        --length;
    out[length] = Char('\0');
    return length;
}

constexpr DWORD SYSTEM_TEXT_FLAGS = FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;

template <class Char>
std::size_t Describe(const sk::Result& failure, Char* out, std::size_t size) noexcept
{
    Char systemText[512];
    std::size_t systemLength = 0;
    if (failure.systemCode() != 0)
        systemLength = SystemMessageText(failure.systemCode(), systemText, std::size(systemText));
    return Compose(failure, std::basic_string_view<Char>(systemText, systemLength), out, size, ::GetACP());
}

}  // namespace

const char* RegistryViewName() noexcept
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

std::size_t ComposeFailureText(const sk::Result& failure, std::string_view systemText, char* out, std::size_t size,
                               UINT codePage) noexcept
{
    return Compose(failure, systemText, out, size, codePage);
}

std::size_t ComposeFailureText(const sk::Result& failure, std::wstring_view systemText, wchar_t* out,
                               std::size_t size, UINT codePage) noexcept
{
    return Compose(failure, systemText, out, size, codePage);
}

std::size_t DescribeFailure(const sk::Result& failure, char* out, std::size_t size) noexcept
{
    return Describe(failure, out, size);
}

std::size_t DescribeFailure(const sk::Result& failure, wchar_t* out, std::size_t size) noexcept
{
    return Describe(failure, out, size);
}

std::size_t SystemMessageText(DWORD code, char* out, std::size_t size) noexcept
{
    if (size == 0)
        return 0;
    DWORD length = ::FormatMessageA(SYSTEM_TEXT_FLAGS, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out,
                                    DWORD(size), nullptr);
    return OneLine(out, length < size ? length : 0);
}

std::size_t SystemMessageText(DWORD code, wchar_t* out, std::size_t size) noexcept
{
    if (size == 0)
        return 0;
    DWORD length = ::FormatMessageW(SYSTEM_TEXT_FLAGS, nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out,
                                    DWORD(size), nullptr);
    return OneLine(out, length < size ? length : 0);
}
