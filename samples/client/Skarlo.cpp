// Skarlo: the sample client. By default a well-behaved client: one visible answering window that
// ends the program on the shutdown message and on WM_CLOSE.
//
// For tests it can misbehave, chosen by the environment (inherited from the host):
//   SKARLO_MODE      normal (default) | hidden | zero-first | two-answering | no-answer | not-idle |
//                    exit-hangs | exit-slow | keep-window | destroy-window | exit-later |
//                    exit-at-once | message-only
//   SKARLO_BLOCK_MS  how long exit-hangs / exit-slow block in the shutdown message, and how long
//                    after its answer exit-later ends (ms)
//   SKARLO_SCRIPT    instead of a mode, the behaviour of each window (see ParseScript)
//   SKARLO_LOG       file to which it appends one line per event: "<pid> <event> <detail>"
#include "SKControlClient.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a window does with the shutdown message or WM_CLOSE.
enum class Reaction { Answer, Ignore, Hang };

struct MessageScript {
    Reaction reaction = Reaction::Answer;
    DWORD delayMs = 0;      // before the handler returns
    bool destroy = true;    // destroy the window before returning
    bool end = true;        // end the process
    DWORD endDelayMs = 0;   // after the answer, before the process ends
};

// One top-level window of the client, in the order in which windows are enumerated.
struct WindowScript {
    std::string name;
    bool create = true;
    bool hidden = false;
    bool messageOnly = false;  // a message-only window, which no window enumeration shows
    LRESULT requestAnswer = 1;
    DWORD requestDelayMs = 0;
    MessageScript onExit;   // WM_CONTROL_EXIT
    MessageScript onClose;  // WM_CLOSE
};

UINT g_requestMsg = 0;
std::vector<WindowScript> g_windows;

std::string Env(const char* name)
{
    char buffer[2048];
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

WindowScript Window(const char* name)
{
    WindowScript window;
    window.name = name;
    return window;
}

// The windows of one of the named modes; false for an unknown name.
bool ModeScript(const std::string& mode, std::vector<WindowScript>& windows)
{
    WindowScript main = Window("main");
    if (mode.empty() || mode == "normal") {
    } else if (mode == "hidden") {
        main.hidden = true;
    } else if (mode == "zero-first") {
        WindowScript silent = Window("silent");
        silent.hidden = true;
        silent.requestAnswer = 0;
        windows.push_back(silent);
    } else if (mode == "two-answering") {
        WindowScript second = Window("second");
        second.hidden = true;
        windows.push_back(main);
        windows.push_back(second);
        return true;
    } else if (mode == "message-only") {
        main.messageOnly = true;
    } else if (mode == "no-answer") {
        main.requestAnswer = 0;
    } else if (mode == "exit-hangs" || mode == "exit-slow") {
        // Blocks the window's thread; a WM_CLOSE sent meanwhile is handled once this returns.
        main.onExit.delayMs = BlockMilliseconds(mode == "exit-hangs" ? 60000 : 20000);
        main.onExit.destroy = false;
        main.onExit.end = false;
    } else if (mode == "keep-window") {
        main.onExit.destroy = false;
        main.onExit.end = false;
    } else if (mode == "destroy-window") {
        main.onExit.end = false;  // the process outlives its window
    } else if (mode == "exit-later") {
        main.onExit.destroy = false;
        main.onExit.endDelayMs = BlockMilliseconds(30);
    } else {
        return false;
    }
    windows.push_back(main);
    return true;
}

bool ParseReaction(const std::string& text, Reaction& reaction)
{
    if (text == "answer")
        reaction = Reaction::Answer;
    else if (text == "ignore")
        reaction = Reaction::Ignore;
    else if (text == "hang")
        reaction = Reaction::Hang;
    else
        return false;
    return true;
}

bool SetMessageField(MessageScript& script, const std::string& field, const std::string& value)
{
    const DWORD number = DWORD(std::strtoul(value.c_str(), nullptr, 10));
    if (field.empty())
        return ParseReaction(value, script.reaction);
    if (field == "Delay")
        script.delayMs = number;
    else if (field == "Destroy")
        script.destroy = number != 0;
    else if (field == "End")
        script.end = number != 0;
    else if (field == "EndDelay")
        script.endDelayMs = number;
    else
        return false;
    return true;
}

bool SetField(WindowScript& window, const std::string& key, const std::string& value)
{
    if (key.rfind("exit", 0) == 0)
        return SetMessageField(window.onExit, key.substr(4), value);
    if (key.rfind("close", 0) == 0)
        return SetMessageField(window.onClose, key.substr(5), value);
    const long number = std::strtol(value.c_str(), nullptr, 10);
    if (key == "name")
        window.name = value;
    else if (key == "create")
        window.create = number != 0;
    else if (key == "hidden")
        window.hidden = number != 0;
    else if (key == "messageOnly")
        window.messageOnly = number != 0;
    else if (key == "answer")
        window.requestAnswer = number;
    else if (key == "answerDelay")
        window.requestDelayMs = DWORD(number);
    else
        return false;
    return true;
}

// SKARLO_SCRIPT: windows separated by ';', each a list of key=value separated by ','. Keys, with
// the defaults of a well-behaved window:
//   name=w<i> create=1 hidden=0 messageOnly=0 answer=1 (to the request message) answerDelay=0 (ms)
//   exit=answer|ignore|hang  exitDelay=0  exitDestroy=1  exitEnd=1  exitEndDelay=0
//   close=...                (the same for WM_CLOSE)
// answer: after the delay, destroy the window if told, answer 1, and end the process endDelay ms
// later if told. ignore: answer 0 and do nothing. hang: never return.
bool ParseScript(const std::string& script, std::vector<WindowScript>& windows)
{
    std::size_t start = 0;
    while (start <= script.size()) {
        std::size_t stop = script.find(';', start);
        if (stop == std::string::npos)
            stop = script.size();
        WindowScript window = Window(("w" + std::to_string(windows.size())).c_str());
        std::size_t field = start;
        while (field < stop) {
            std::size_t fieldEnd = script.find(',', field);
            if (fieldEnd == std::string::npos || fieldEnd > stop)
                fieldEnd = stop;
            const std::string item = script.substr(field, fieldEnd - field);
            const std::size_t equals = item.find('=');
            if (!item.empty() &&
                (equals == std::string::npos || !SetField(window, item.substr(0, equals), item.substr(equals + 1))))
                return false;
            field = fieldEnd + 1;
        }
        windows.push_back(window);
        start = stop + 1;
    }
    return true;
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
        PostQuitMessage(0);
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
    const std::string script = Env("SKARLO_SCRIPT");
    const std::string modeName = Env("SKARLO_MODE");

    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    Log("start", !script.empty() ? "script" : modeName.empty() ? "normal" : modeName);
    Log("cmdline", GetCommandLineA());
    Log("cwd", directory);

    if (script.empty() && modeName == "exit-at-once")
        return 3;  // before any window or message call
    if (script.empty() && modeName == "not-idle") {
        // No message call for longer than the host's idle wait.
        Sleep(BlockMilliseconds(20000));
        return 0;
    }
    if (!(script.empty() ? ModeScript(modeName, g_windows) : ParseScript(script, g_windows))) {
        Log("bad-script", script.empty() ? modeName : script);
        g_windows.clear();
        ModeScript("normal", g_windows);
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

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Log("end", "");
    return 0;
}
