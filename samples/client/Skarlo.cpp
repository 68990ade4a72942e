// Skarlo: the sample client. By default a well-behaved client: one visible answering window that
// ends the program on the shutdown message and on WM_CLOSE.
//
// For tests it can misbehave, chosen by the environment (inherited from the host):
//   SKARLO_MODE      normal (default) | hidden | zero-first | two-answering | no-answer | not-idle |
//                    exit-hangs | exit-slow | keep-window | destroy-window
//   SKARLO_BLOCK_MS  how long exit-hangs / exit-slow block in the shutdown message (ms)
//   SKARLO_LOG       file to which it appends one line per event: "<pid> <event> <detail>"
#include "SKControlClient.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Mode { Normal, Hidden, ZeroFirst, TwoAnswering, NoAnswer, NotIdle, ExitHangs, ExitSlow, KeepWindow, DestroyWindow };

struct ModeName {
    const char* name;
    Mode mode;
};

constexpr ModeName MODE_NAMES[] = {
    {"normal", Mode::Normal},           {"hidden", Mode::Hidden},         {"zero-first", Mode::ZeroFirst},
    {"two-answering", Mode::TwoAnswering}, {"no-answer", Mode::NoAnswer}, {"not-idle", Mode::NotIdle},
    {"exit-hangs", Mode::ExitHangs},    {"exit-slow", Mode::ExitSlow},    {"keep-window", Mode::KeepWindow},
    {"destroy-window", Mode::DestroyWindow},
};

// One top-level window of the client and what it answers to the request message.
struct WindowRole {
    const char* name;
    LRESULT requestAnswer;
};

WindowRole g_main{"main", 1};
WindowRole g_second{"second", 1};
WindowRole g_silent{"silent", 0};

Mode g_mode = Mode::Normal;
UINT g_requestMsg = 0;
bool g_keepRunning = false;  // destroy-window: the process outlives its window

std::string Env(const char* name)
{
    char buffer[MAX_PATH];
    DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
    return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

// Appends one whole line per write, so several instances can share one file.
void Log(const std::string& event, const std::string& detail)
{
    static const std::string path = Env("SKARLO_LOG");
    if (path.empty())
        return;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string line = std::to_string(GetCurrentProcessId()) + " " + event + " " + detail + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD BlockMilliseconds(DWORD fallback)
{
    std::string text = Env("SKARLO_BLOCK_MS");
    return text.empty() ? fallback : DWORD(std::strtoul(text.c_str(), nullptr, 10));
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* role = reinterpret_cast<WindowRole*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (role != nullptr && message == g_requestMsg) {
        Log("request", role->name);
        return role->requestAnswer;
    }
    switch (message) {
    case WM_CONTROL_EXIT:
        Log("exit", role ? role->name : "?");
        switch (g_mode) {
        case Mode::ExitHangs:
        case Mode::ExitSlow:
            // Blocks the window's thread; a WM_CLOSE sent meanwhile is handled once this returns.
            Sleep(BlockMilliseconds(g_mode == Mode::ExitHangs ? 60000 : 20000));
            return 1;
        case Mode::KeepWindow:
            return 1;
        case Mode::DestroyWindow:
            g_keepRunning = true;
            DestroyWindow(hwnd);
            return 1;
        default:
            // Ends the client before the answer, so the host sees the window gone at once.
            DestroyWindow(hwnd);
            return 1;
        }
    case WM_CLOSE:
        Log("close", role ? role->name : "?");
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (!g_keepRunning)
            PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND CreateRoleWindow(WindowRole& role, bool visible)
{
    HWND hwnd = CreateWindowExA(0, "SkarloWindow", "Skarlo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (hwnd == nullptr)
        return nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&role));
    if (visible)
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    char text[32];
    std::snprintf(text, sizeof(text), "%s %lu", role.name, static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    Log("window", text);
    return hwnd;
}

// Puts `first` ahead of `second` in the order in which top-level windows are enumerated.
void EnumerateBefore(HWND first, HWND second)
{
    SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(second, first, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const std::string modeName = Env("SKARLO_MODE");
    for (const ModeName& entry : MODE_NAMES)
        if (modeName == entry.name)
            g_mode = entry.mode;

    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    Log("start", modeName.empty() ? "normal" : modeName);
    Log("cmdline", GetCommandLineA());
    Log("cwd", directory);

    if (g_mode == Mode::NotIdle) {
        // No message call for longer than the host's idle wait.
        Sleep(BlockMilliseconds(20000));
        return 0;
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

    if (g_mode == Mode::NoAnswer)
        g_main.requestAnswer = 0;
    HWND mainWindow = CreateRoleWindow(g_main, g_mode != Mode::Hidden);
    if (mainWindow == nullptr)
        return 3;
    if (g_mode == Mode::ZeroFirst)
        EnumerateBefore(CreateRoleWindow(g_silent, false), mainWindow);
    else if (g_mode == Mode::TwoAnswering)
        EnumerateBefore(mainWindow, CreateRoleWindow(g_second, false));
    Log("ready", "");

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Log("end", "");
    return 0;
}
