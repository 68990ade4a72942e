/*
 * Makes the session's control object through the library and keeps skctl's own record of the
 * client it holds. Make starts that record afresh, Launched enters what a launch showed, and Done
 * clears the pid once the library reports the client finished.
 */
#include "ControlObject.h"

#include "Text.h"

namespace skctl {

bool ControlObject::Make(const std::string* device)
{
    // A new control object knows nothing of a client the old one held.
    m_initialised = false;
    m_heldPid = 0;
    m_heldAClient = false;
    const skcontrol::Exports& lib = m_library.exports();
    const std::wstring wide = device ? WideFromUtf8(*device) : std::wstring();
    if (lib.InitW)
        m_initialised = lib.InitW(device ? wide.c_str() : nullptr) == 0;
    else {
        const std::string ansi = NarrowFrom(wide, CP_ACP);
        m_initialised = lib.Init(device ? ansi.c_str() : nullptr) == 0;
    }
    m_device = device ? *device : std::string();
    return m_initialised;
}

bool ControlObject::CannotNameDevice(const std::string& device) const
{
    return m_library.exports().InitW == nullptr && !FitsCodePage(WideFromUtf8(device), GetACP());
}

void ControlObject::Launched(bool answered, DWORD pid)
{
    if (answered && pid != 0)
        m_heldPid = pid;
    // Stays true after a later launch that gets no answer; Make alone clears it.
    m_heldAClient = m_heldAClient || answered;
}

int ControlObject::Done()
{
    int done = 0;
    // A nonzero return leaves the recorded pid as it was.
    if (m_library.exports().IsDone(&done) != 0)
        return -1;
    if (done)
        m_heldPid = 0;
    return done;
}

std::string ControlObject::ClientName() const
{
    return m_heldPid ? "the client (process " + std::to_string(m_heldPid) + ")" : std::string("the client");
}

}  // namespace skctl
