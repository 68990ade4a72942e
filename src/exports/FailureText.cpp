#include "exports/FailureText.h"

#include "SKControl.h"
#include "SKControlClient.h"
#include "SKControlParams.h"
#include "internal/SKRegistryTypes.h"

namespace {

// Appends to a fixed buffer; whatever does not fit is dropped, and the text stays terminated.
class TextWriter {
public:
    TextWriter(char* out, std::size_t size) noexcept : m_out(out), m_capacity(size - 1) { m_out[0] = '\0'; }

    TextWriter& operator<<(std::string_view text) noexcept
    {
        for (char c : text) {
            if (m_length == m_capacity)
                break;
            m_out[m_length++] = c;
        }
        m_out[m_length] = '\0';
        return *this;
    }
    TextWriter& operator<<(const char* text) noexcept { return *this << std::string_view(text ? text : ""); }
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
    char* m_out;
    std::size_t m_capacity;
    std::size_t m_length = 0;
};

// The literals are joined at compile time, so SKCONTROL_SETTINGS_KEY has to remain a string
// literal macro.
const char* const SETTINGS_KEY_NAME = "HKEY_LOCAL_MACHINE\\" SKCONTROL_SETTINGS_KEY;

void WriteType(TextWriter& text, DWORD type)
{
    if (const char* name = skregistry::TypeName(type))
        text << name;
    else
        text.Decimal(type);
}

void WriteSetting(TextWriter& text, const sk::Result& failure)
{
    text << "setting \"" << failure.subject() << "\" under " << SETTINGS_KEY_NAME << " (" << RegistryViewName()
         << " registry view)";
}

void WriteClient(TextWriter& text, const sk::Result& failure)
{
    if (failure.subject().empty())
        text << CLIENT_EXE_NAME;
    else
        text << failure.subject();
    text << " (process id ";
    text.Decimal(failure.number()) << ")";
}

void WriteDevice(TextWriter& text, const sk::Result& failure)
{
    if (failure.subject().empty())
        text << "the first device of the device manager's list";
    else
        text << "device \"" << failure.subject() << "\"";
}

void WriteDescription(TextWriter& text, const sk::Result& failure)
{
    using sk::Cause;
    switch (failure.cause()) {
    case Cause::NONE:
        break;
    case Cause::NO_CONTROL_OBJECT:
        text << "no control object: SKControlInit has not succeeded yet, or the last SKControlInit failed";
        break;
    case Cause::INVALID_ARGUMENT:
        if (failure.what() != nullptr && std::string_view(failure.what()) == "paramId") {
            text << "parameter id ";
            text.Decimal(static_cast<LONG>(failure.number())) << " names no setting (the ids run from 0 to ";
            text.Decimal(SKCONTROL_PARAM_COUNT - 1) << ")";
        } else {
            text << "the pointer argument " << failure.what() << " is NULL";
        }
        break;
    case Cause::OUT_OF_MEMORY:
        text << "an allocation inside the library failed";
        if (failure.what() != nullptr)
            text << " (" << failure.what() << ")";
        break;
    case Cause::NOT_SUPPORTED:
        text << failure.what();
        break;
    case Cause::MESSAGE_REGISTRATION:
        text << "cannot register the request message \"" APP_REQUEST_MESSAGE_NAME "\"";
        break;
    case Cause::SETTINGS_KEY:
        text << "cannot open the settings key " << SETTINGS_KEY_NAME << " (" << RegistryViewName()
             << " registry view) to read \"" << failure.subject() << "\"";
        break;
    case Cause::SETTING_MISSING:
        WriteSetting(text, failure);
        text << " does not exist";
        break;
    case Cause::SETTING_TYPE:
        WriteSetting(text, failure);
        if (failure.number() == failure.expected()) {
            // Only a number has a size of its own: a REG_DWORD of any size but four bytes.
            text << " is a " << skregistry::TypeName(failure.expected()) << " of ";
            text.Decimal(failure.size()) << " bytes, not ";
            text.Decimal(sizeof(DWORD));
        } else {
            text << " has type ";
            WriteType(text, failure.number());
            text << ", not " << skregistry::TypeName(failure.expected());
        }
        break;
    case Cause::SETTING_TOO_LONG:
        WriteSetting(text, failure);
        text << " holds ";
        text.Decimal(failure.size()) << " bytes: more than 259 characters and the terminating zero";
        break;
    case Cause::SETTING_READ:
        text << "cannot read ";
        WriteSetting(text, failure);
        break;
    case Cause::MODULE_PATH:
        text << "cannot read the library's own path completely";
        if (!failure.subject().empty())
            text << ": " << failure.subject() << "...";
        break;
    case Cause::CLIENT_LAUNCH:
        text << "cannot launch " << failure.subject();
        if (failure.what() != nullptr)
            text << ": " << failure.what();
        break;
    case Cause::CLIENT_NOT_IDLE:
        // A wait that failed names the call (IDLE_WAIT_FAILED); one that ran out of time names none.
        if (failure.what() != nullptr) {
            text << "the wait for ";
            WriteClient(text, failure);
            text << " to become input-idle failed at once, and the client was terminated";
            if (failure.systemCode() == 0)
                text << "; the system gave no reason (a program without a message queue, such as a console "
                        "program, fails the wait)";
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
            text << " runs on, untracked: no window of it answered the request message";
        }
        break;
    case Cause::CLIENT_STILL_RUNNING:
        text << "the client (process id ";
        text.Decimal(failure.number()) << ") answered the shutdown request but kept its window for ";
        text.Decimal(APP_EXIT_TIMEOUT) << " ms; it is still held";
        break;
    case Cause::CLIENT_HELD:
        text << "the device query is refused while a client window is held (process id ";
        text.Decimal(failure.number()) << "); stop the client first";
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
        if (failure.what() != nullptr) {
            text << failure.what() << " failed";
        } else {
            text << "GetDeviceNames gave a VARIANT of type ";
            text.Hex(failure.number(), 4) << ", not VT_ARRAY|VT_BSTR (";
            text.Hex(failure.expected(), 4) << ")";
        }
        break;
    case Cause::DEVICE_LIST_EMPTY:
        text << "the device manager's list of names ";
        if (failure.number() == 0) {
            text << "is empty";
        } else {
            text << "has no name at index 0 (";
            text.Decimal(failure.number()) << " names from index ";
            text.Decimal(static_cast<LONG>(failure.size())) << ")";
        }
        break;
    case Cause::DEVICE_NOT_FOUND:
        text << "the device manager did not give ";
        WriteDevice(text, failure);
        break;
    case Cause::DEVICE_STATE:
        text << "cannot read the state of ";
        WriteDevice(text, failure);
        text << ": " << failure.what() << " failed";
        break;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The system's text as it reads with its inserts filled: FORMAT_MESSAGE_IGNORE_INSERTS leaves them
// in ("Bad EXE format for %1."). %1 becomes `insert` when there is one; every other insert is
// dropped with the blanks before it.
void WriteSystemText(TextWriter& text, std::string_view systemText, std::string_view insert)
{
    std::size_t pendingBlanks = 0;
    auto flushBlanks = [&] {
        for (; pendingBlanks != 0; --pendingBlanks)
            text << " ";
    };
    for (std::size_t i = 0; i < systemText.size(); ++i) {
        if (systemText[i] == ' ') {
            ++pendingBlanks;
            continue;
        }
        std::size_t digitsEnd = i + 1;
        while (systemText[i] == '%' && digitsEnd < systemText.size() && IsDigit(systemText[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd == i + 1) {
            flushBlanks();
            text << systemText.substr(i, 1);
            continue;
        }
        // An insert may carry a printf format of its own: %1!s!.
        std::size_t end = digitsEnd;
        if (end < systemText.size() && systemText[end] == '!') {
            const std::size_t close = systemText.find('!', end + 1);
            if (close != std::string_view::npos)
                end = close + 1;
        }
        if (systemText.substr(i + 1, digitsEnd - i - 1) == "1" && !insert.empty()) {
            flushBlanks();
            text << insert;
        }
        pendingBlanks = 0;
        i = end - 1;
    }
}

// What the system's %1 stands for in a failure's text: the file the failed call was given.
std::string_view InsertOf(const sk::Result& failure)
{
    return failure.cause() == sk::Cause::CLIENT_LAUNCH ? failure.subject() : std::string_view();
}

}  // namespace

// A process sees the registry view of its own bitness unless it asks for the other, so the pointer
// size is enough to tell which.
const char* RegistryViewName() noexcept
{
    return sizeof(void*) == 8 ? "64-bit" : "32-bit";
}

std::size_t ComposeFailureText(const sk::Result& failure, std::string_view systemText, char* out,
                               std::size_t size) noexcept
{
    TextWriter text(out, size);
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
            WriteSystemText(text, systemText, InsertOf(failure));
        }
        text << ")";
    }
    return text.length();
}

std::size_t SystemMessageText(DWORD code, char* out, std::size_t size) noexcept
{
    if (size == 0)
        return 0;
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                    MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out, DWORD(size), nullptr);
    if (length >= size)
        length = 0;
    // One line: the system ends its texts with a line break, and some hold one inside.
    for (DWORD i = 0; i < length; ++i)
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = ' ';
    while (length != 0 && out[length - 1] == ' ')
        --length;
    out[length] = '\0';
    return length;
}
