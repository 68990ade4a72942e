#pragma once
// The session's control object and the client it holds, as far as skctl can see them.
#include "SessionLibrary.h"

#include <windows.h>

#include <string>

namespace skctl {

class ControlObject {
public:
    explicit ControlObject(const SessionLibrary& library) : m_library(library) {}
    ~ControlObject() = default;
    ControlObject(const ControlObject&) = delete;
    ControlObject& operator=(const ControlObject&) = delete;

    // A new control object for `device` (UTF-8; null: the one at index 0): through SKControlInitW
    // when the library has it, else through SKControlInit with the name in the ANSI code page. The
    // library must be loaded.
    bool Make(const std::string* device);
    // The library cannot be given `device` exactly: it lacks SKControlInitW and the ANSI code page
    // cannot hold the name.
    bool CannotNameDevice(const std::string& device) const;
    bool initialised() const { return m_initialised; }
    // The device of the control object, "" for the one at index 0.
    const std::string& device() const { return m_device; }
    // The client held by the control object, when skctl could see it (0 otherwise).
    DWORD heldPid() const { return m_heldPid; }
    // The control object has held a client since it was made.
    bool heldAClient() const { return m_heldAClient; }
    // A launch ran: `answered` when the client's window answered, `pid` the process it made (0
    // when skctl could not see it).
    void Launched(bool answered, DWORD pid);
    // The held client's window has gone.
    void ClientGone() { m_heldPid = 0; }
    int Done();  // 1 no client running, 0 running, -1 no answer
    // "the client (process 484)", or "the client" when skctl could not see its process.
    std::string ClientName() const;

private:
    const SessionLibrary& m_library;
    bool m_initialised = false;
    DWORD m_heldPid = 0;
    bool m_heldAClient = false;
    std::string m_device;
};

}  // namespace skctl
