// Skarlo: the sample client. By default a well-behaved client: one visible answering window that
// ends the program on the shutdown message and on WM_CLOSE.
//
// For tests it can misbehave, chosen by the environment (inherited from the host):
//   SKARLO_MODE      a mode of SampleClientBehaviour.h (default normal)
//   SKARLO_SCRIPT    instead of a mode, the behaviour of each window (SampleClientBehaviour.h)
//   SKARLO_BLOCK_MS  how long exit-hangs / exit-slow block in the shutdown message, how long
//                    not-idle sleeps, and how long after its answer exit-later ends (ms)
//   SKARLO_LOG       file to which it appends one line per event: "<pid> <event> <detail>"
// A mode or script step that it does not know ends it at once with CLIENT_EXIT_UNKNOWN_BEHAVIOUR,
// before any window, after one line on its standard error and in its log naming the value and
// the known ones: a host's test of a misbehaving client must not pass against a well-behaved one.
#include "SKControlClient.h"
#include "SampleClientBehaviour.h"
#include "internal/SKUniqueResource.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sample::ClientMode;
using sample::MessageScript;
using sample::Reaction;
using sample::WindowScript;

UINT g_requestMsg = 0;
std::vector<WindowScript> g_windows;


// Appends one whole line per write, so several instances can share one file.
void Log(const std::string& event, const std::string& detail)
{
    static const std::string path = sample::EnvironmentValue("SKARLO_LOG");
    if (path.empty())
        return;
    const sk::UniqueFile file(CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    const std::string line = std::to_string(GetCurrentProcessId()) + " " + event + " " + detail + "\n";
    DWORD written = 0;
    WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

// SKARLO_BLOCK_MS, checked by the behaviour's parser before any mode asks for it.
DWORD BlockMilliseconds(DWORD fallback)
{
    DWORD ms = fallback;
    sample::ParseBlockMilliseconds(sample::EnvironmentValue("SKARLO_BLOCK_MS"), ms);
    return ms;
}

WindowScript Window(const char* name)
{
    WindowScript window;
    window.name = name;
    return window;
}

// The windows of one of the modes (exit-at-once and not-idle make none: they end before).
std::vector<WindowScript> ModeWindows(ClientMode mode)
{
    std::vector<WindowScript> windows;
    WindowScript main = Window("main");
    switch (mode) {
    case ClientMode::Normal:
    case ClientMode::ExitAtOnce:
    case ClientMode::NotIdle:
        break;
    case ClientMode::Hidden:
        main.hidden = true;
        break;
    case ClientMode::ZeroFirst: {
        WindowScript silent = Window("silent");
        silent.hidden = true;
        silent.requestAnswer = 0;
        windows.push_back(silent);
        break;
    }
    case ClientMode::TwoAnswering: {
        WindowScript second = Window("second");
        second.hidden = true;
        windows.push_back(main);
        windows.push_back(second);
        return windows;
    }
    case ClientMode::MessageOnly:
        main.messageOnly = true;
        break;
    case ClientMode::NoAnswer:
        main.requestAnswer = 0;
        break;
    case ClientMode::ExitHangs:
    case ClientMode::ExitSlow:
        // Blocks the window's thread; a WM_CLOSE sent meanwhile is handled once this returns.
        main.onExit.delayMs = BlockMilliseconds(mode == ClientMode::ExitHangs ? 60000 : 20000);
        main.onExit.destroy = false;
        main.onExit.end = false;
        break;
    case ClientMode::KeepWindow:
        main.onExit.destroy = false;
        main.onExit.end = false;
        break;
    case ClientMode::DestroyWindow:
        main.onExit.end = false;  // the process outlives its window
        break;
    case ClientMode::ExitLater:
        main.onExit.destroy = false;
        main.onExit.endDelayMs = BlockMilliseconds(30);
        break;
    }
    windows.push_back(main);
    return windows;
}

// Says why the client ends without a window: one line on its standard error (when it has one)
// and in its log.
void ReportUnknownBehaviour(const std::string& problem)
{
    Log("unknown-behaviour", problem);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    const std::string line = "Skarlo.exe: " + problem + "; ending with exit code " +
                             std::to_string(sample::CLIENT_EXIT_UNKNOWN_BEHAVIOUR) + " without a window\n";
    DWORD written = 0;
    WriteFile(error, line.data(), DWORD(line.size()), &written, nullptr);
}

LRESULT React(HWND hwnd, const MessageScript& script)
{
    switch (script.reaction) {
    case Reaction::Ignore:
        return 0;
    case Reaction::Hang:
        for (;;)
            Sleep(INFINITE);
    case Reaction::Answer:
        break;
    }
    if (script.delayMs != 0)
        Sleep(script.delayMs);
    if (script.destroy)
        DestroyWindow(hwnd);
    if (script.end) {
        if (script.endDelayMs != 0) {
            // The host's send is released first; the process ends a little later.
            ReplyMessage(1);
            Sleep(script.endDelayMs);
        }
        PostQuitMessage(int(script.exitCode));
    }
    return 1;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* window = reinterpret_cast<const WindowScript*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (window == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == g_requestMsg) {
        Log("request", window->name);
        if (window->requestDelayMs != 0)
            Sleep(window->requestDelayMs);
        return window->requestAnswer;
    }
    switch (message) {
    case WM_CONTROL_EXIT:
        Log("exit", window->name);
        return React(hwnd, window->onExit);
    case WM_CLOSE:
        Log("close", window->name);
        React(hwnd, window->onClose);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND CreateScriptedWindow(const WindowScript& window)
{
    HWND hwnd = CreateWindowExA(0, "SkarloWindow", "Skarlo", window.messageOnly ? 0 : WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, window.messageOnly ? HWND_MESSAGE : nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr)
        return nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&window));
    if (!window.hidden && !window.messageOnly)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    char text[96];
    std::snprintf(text, sizeof(text), "%s %lu", window.name.c_str(),
                  static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    Log("window", text);
    return hwnd;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const std::string script = sample::EnvironmentValue("SKARLO_SCRIPT");
    const std::string modeName = sample::EnvironmentValue("SKARLO_MODE");

    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    Log("start", !script.empty() ? "script" : modeName.empty() ? "normal" : modeName);
    Log("cmdline", GetCommandLineA());
    Log("cwd", directory);

    const std::string problem = sample::ClientBehaviourProblem(modeName, script, sample::EnvironmentValue("SKARLO_BLOCK_MS"));
    if (!problem.empty()) {
        ReportUnknownBehaviour(problem);
        return sample::CLIENT_EXIT_UNKNOWN_BEHAVIOUR;
    }
    // Both values are known now: the parses below succeed.
    ClientMode mode = ClientMode::Normal;
    if (!script.empty()) {
        std::string noProblem;
        sample::ParseClientScript(script, g_windows, noProblem);
    } else {
        sample::ParseClientMode(modeName, mode);
        if (mode == ClientMode::ExitAtOnce)
            return 3;  // before any window or message call
        if (mode == ClientMode::NotIdle) {
            // No message call for longer than the host's idle wait.
            Sleep(BlockMilliseconds(20000));
            return 0;
        }
        g_windows = ModeWindows(mode);
    }

    g_requestMsg = RegisterWindowMessageA(APP_REQUEST_MESSAGE_NAME);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "SkarloWindow";
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (g_requestMsg == 0 || RegisterClassA(&windowClass) == 0)
        return 2;

    // Each window goes behind the one before it, so they are enumerated in the scripted order.
    HWND previous = nullptr;
    for (const WindowScript& window : g_windows) {
        if (!window.create)
            continue;
        HWND hwnd = CreateScriptedWindow(window);
        if (hwnd == nullptr)
            return 3;
        SetWindowPos(hwnd, previous ? previous : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = hwnd;
    }
    Log("ready", "");

    MSG msg{};
    BOOL got = FALSE;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Log("end", "");
    // The exit code that the message which ended the loop was told to give.
    return got == 0 ? int(msg.wParam) : 0;
}
