// host.cpp - a small C++ host of SKControl.dll through SKControl.hpp, to copy and grow.
//
// It does what host.c does, with the C++ face: initialises COM on its thread, checks the
// library's version, makes the control object, reads every setting, asks whether the device is
// active, starts the client, waits on the client's process for it to end (no polling), stops it,
// and prints the exit code. A failed call throws SKControl::Error, which carries the library's
// report of it; the host prints it and goes on with the next step. The settings are read in the
// other style, with a std::error_code: a missing setting is no exception for a host.
//
//   host-cpp.exe [device-name [seconds]]
//     device-name  the device to ask for (default: the name at index 0 of the device manager's list)
//     seconds      how long to wait for the client to end before stopping it (default 3)
//
// Exit status: 0 when every call succeeded, 1 otherwise.
// Build: see README.md beside examples/ (MinGW-w64: also link ole32, for CoInitializeEx).
#include <SKControl.hpp>

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int failedCalls = 0;

std::string Utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(size > 0 ? size : 1), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

std::wstring Wide(const char* text)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(std::size_t(size > 0 ? size : 1), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Runs one step; a failed call is reported as the library gave it, and the host goes on.
template <class Step>
bool Try(Step&& step)
{
    try {
        step();
        return true;
    } catch (const SKControl::Error& error) {
        ++failedCalls;
        const SKControl::Failure& why = error.failure();
        std::printf("%s (cause %d, system code 0x%08X)\n", error.what(), why.cause, unsigned(why.systemCode));
        return false;
    }
}

void CheckVersion()
{
    Try([] {
        const SKControl::Version library = SKControl::LibraryVersion();
        std::printf("SKControl.dll %u.%u.%u, built against SKControl.hpp %s\n", library.major, library.minor,
                    library.patch, SKCONTROL_VERSION);
        // A library of another major version may not keep this header's promises.
        if (library.major != SKControl::HEADER_VERSION.major)
            std::printf("warning: SKControl.dll is of another major version than this host's header\n");
    });
}

void ReadSettings()
{
    struct Setting {
        SKControl::Param id;
        const char* name;
    };
    static const Setting settings[] = {
#define SETTING_ROW(id, name, kind) {SKControl::Param::name, #name},
        SKCONTROL_PARAMS(SETTING_ROW)
#undef SETTING_ROW
    };
    for (const Setting& setting : settings) {
        std::error_code ec;
        if (SKControl::IsText(setting.id)) {
            const std::wstring text = SKControl::Text(setting.id, ec);
            if (!ec)
                std::printf("setting %d %s = \"%s\"\n", int(setting.id), setting.name, Utf8(text).c_str());
        } else {
            const std::uint32_t number = SKControl::Number(setting.id, ec);
            if (!ec)
                std::printf("setting %d %s = %lu\n", int(setting.id), setting.name, static_cast<unsigned long>(number));
        }
        if (ec) {
            // The report is this thread's own, so it is read after the code as well.
            ++failedCalls;
            const SKControl::Failure why = SKControl::LastFailure();
            std::printf("setting %d %s: %s: %s (cause %d, system code 0x%08X)\n", int(setting.id), setting.name,
                        why.causeName, Utf8(why.text).c_str(), why.cause, unsigned(why.systemCode));
        }
    }
}

// Starts the client, waits up to `seconds` on its process for it to end, and stops it.
void RunTheClient(int seconds)
{
    if (!Try([] { SKControl::Start(); }))
        return;
    SKControl::ClientProcess client;
    if (!Try([&] { client = SKControl::Process(); }))
        return;
    std::printf("client started (process %lu); waiting up to %d s for it to end\n",
                static_cast<unsigned long>(client.Id()), seconds);
    const bool ended = client.Wait(DWORD(seconds) * 1000) == SKControl::ClientProcess::WaitResult::Ended;
    std::printf(ended ? "the client ended\n" : "the client still runs: stopping it\n");
    if (Try([] { SKControl::Stop(); }))
        std::printf("client stopped\n");
    // Stop waits for the window to go; the process ends right after it.
    if (client.Wait(5000) == SKControl::ClientProcess::WaitResult::Ended) {
        if (const auto code = client.ExitCode())
            std::printf("client exit code %lu\n", static_cast<unsigned long>(*code));
    } else {
        std::printf("the client still runs after Stop: ending it through its handle\n");
        client.Terminate();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::wstring deviceName = argc > 1 ? Wide(argv[1]) : std::wstring();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 3;
    // The library asks the device manager through COM on the caller's thread: the host
    // initialises COM there first.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) {
        std::printf("CoInitializeEx failed: 0x%08lX\n", static_cast<unsigned long>(com));
        return 1;
    }
    CheckVersion();
    if (Try([&] { SKControl::Init(deviceName); })) {
        ReadSettings();
        Try([&] {
            const bool active = SKControl::IsDeviceActive();
            std::printf("device %s: %s\n", deviceName.empty() ? "(index 0)" : Utf8(deviceName).c_str(),
                        active ? "active" : "not active");
        });
        RunTheClient(seconds);
    }
    CoUninitialize();
    if (failedCalls != 0) {
        std::printf("%d calls failed\n", failedCalls);
        return 1;
    }
    std::printf("every call succeeded\n");
    return 0;
}
