#include "SessionLibrary.h"

#include "Architecture.h"
#include "Text.h"
#include "TextRules.h"

#include "SKControlClient.h"

#include <windows.h>

namespace skctl {

bool SessionLibrary::Load(std::string& error)
{
    if (m_lib != nullptr)
        return true;
    const std::wstring path = WideFromUtf8(m_path);
    m_library = std::make_unique<skcontrol::Library>(path, m_path);
    if (!m_library->loaded()) {
        error = m_library->loadError() == 0 ? m_library->error()
                                            : LoadFailureText(m_path, m_library->loadError(),
                                                              GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES,
                                                              THIS_IS_64_BIT);
        m_library.reset();
        return false;
    }
    m_lib = &m_library->exports();
    return true;
}

bool SessionLibrary::Need(Answer& a)
{
    std::string error;
    if (Load(error))
        return true;
    a.Fail(ErrorKind::NoLibrary, error + "; skctl doctor checks what the library needs");
    return false;
}

std::wstring SessionLibrary::ClientProgram() const
{
    return FolderOf(WideFromUtf8(m_path)) + WideFromUtf8(CLIENT_EXE_NAME);
}

Failure SessionLibrary::LastFailure() const
{
    Failure why;
    // The UTF-16 account names a folder or a device exactly; an older library gives only the ANSI one.
    skcontrol::WideLastFailure wide;
    if (skcontrol::ReadLastFailure(*m_lib, wide)) {
        why.known = true;
        why.last.cause = wide.cause;
        why.last.systemCode = wide.systemCode;
        why.last.text = Utf8FromWide(wide.text);
        return why;
    }
    why.known = skcontrol::ReadLastFailure(*m_lib, why.last);
    why.last.text = Utf8FromAnsi(why.last.text);
    return why;
}

std::string CauseText(const Failure& why)
{
    std::string text = std::string(skcontrol::CauseName(why.last.cause)) + ": " + why.last.text;
    // The library's text names its system code; a text cut short (no memory left) may not.
    if (why.last.systemCode != 0 && why.last.text.empty())
        text += "(system code " + std::to_string(why.last.systemCode) + ")";
    return text;
}

void FailWith(Answer& a, const Failure& why, const std::string& fallback)
{
    a.Fail(ErrorKind::Failed, "failed: " + (why.known ? CauseText(why) : fallback));
    a.cause = CauseFields(why);
}

JsonObject CauseFields(const Failure& why)
{
    JsonObject fields;
    if (why.known)
        fields.Text("cause", skcontrol::CauseName(why.last.cause))
            .Int("cause_code", why.last.cause)
            .Int("system_code", why.last.systemCode)
            .Text("detail", why.last.text);
    return fields;
}

}  // namespace skctl
