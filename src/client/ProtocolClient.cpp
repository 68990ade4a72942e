// The protocol's operations for the project's tools, on a client held as the control object holds
// one: the same functions, with the tool's observer and the tool's path.
#include "client/HeldClient.h"
#include "client/ModulePath.h"
#include "client/WindowProtocol.h"

namespace skclient {

std::wstring FolderOf(const std::wstring& path) { return DirectoryOf(std::wstring_view(path)); }

struct ProtocolClient::State {
    CHeldClient client;
};

ProtocolClient::ProtocolClient() : m_state(std::make_unique<State>()) { RegisterRequestMessage(m_state->client); }

ProtocolClient::~ProtocolClient() = default;

bool ProtocolClient::Ready() const { return m_state->client.m_uRequestMsg != 0; }

bool ProtocolClient::Launch(const std::wstring& exePath, const std::wstring& folder, ClientObserver* observer)
{
    const UINT codePage = ::GetACP();
    ClientImage image = WideClientImage(exePath, folder, codePage);
    bool exactFolder = true;
    const std::string ansiFolder = ToCodePageExactly(folder, codePage, exactFolder);
    // Where the ANSI text names the file exactly and whole, it is launched by it, as the library
    // launches its client; a path too long for MAX_PATH in the ANSI code page goes by UTF-16.
    if (!image.outsideCodePage && exactFolder && image.exePath.size() < MAX_PATH) {
        ClientImage ansi;
        ansi.exePath = image.exePath;
        ansi.directory = ansiFolder;
        return static_cast<bool>(LaunchClient(m_state->client, ansi, observer));
    }
    return static_cast<bool>(LaunchClient(m_state->client, image, observer));
}

bool ProtocolClient::SendShutdown(UINT message)
{
    RefreshAppWindow(m_state->client);
    return m_state->client.m_hWndApp != nullptr && SendShutdownMessage(m_state->client, message);
}

bool ProtocolClient::WaitWindowGone() { return static_cast<bool>(WaitForAppWindowGone(m_state->client)); }

HWND ProtocolClient::Window()
{
    RefreshAppWindow(m_state->client);
    return m_state->client.m_hWndApp;
}

}  // namespace skclient
