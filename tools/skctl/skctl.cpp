// skctl: a command-line host for SKControl.dll. One run holds one control object, so the
// commands of a session run in one process: given as arguments ("init ; start ; stop") or read
// line by line from standard input.
#include "Commands.h"
#include "settings/ParamTable.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

using skctl::Command;

constexpr int EXIT_OPERATION_FAILED = 1;  // an operation reported failure
constexpr int EXIT_USAGE = 2;             // unknown command, bad argument, missing library

bool IsText(int id) { return g_paramKinds[id] == ParamKind::Text; }

struct Library {
    HMODULE module = nullptr;
    int(__cdecl* Init)(const char*) = nullptr;
    int(__cdecl* Start)() = nullptr;
    int(__cdecl* Stop)() = nullptr;
    int(__cdecl* IsDone)(int*) = nullptr;
    int(__cdecl* IsDeviceActive)(int*) = nullptr;
    int(__cdecl* GetParam)(int, void*) = nullptr;
};

template <class F>
bool Resolve(HMODULE module, const char* name, F& target)
{
    target = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return target != nullptr;
}

std::string OwnFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

bool LoadLibraryBesideUs(Library& lib, std::string& error)
{
    std::string path = OwnFolder() + "SKControl.dll";
    lib.module = LoadLibraryA(path.c_str());
    if (!lib.module) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    if (!Resolve(lib.module, "SKControlInit", lib.Init) || !Resolve(lib.module, "SKControlStart", lib.Start) ||
        !Resolve(lib.module, "SKControlStop", lib.Stop) || !Resolve(lib.module, "SKControlIsDone", lib.IsDone) ||
        !Resolve(lib.module, "SKControlIsDeviceActive", lib.IsDeviceActive) ||
        !Resolve(lib.module, "SKControlGetParam", lib.GetParam)) {
        error = path + " lacks an SKControl export";
        return false;
    }
    return true;
}

// One answer: a line for people, or a JSON object for scripts.
struct Answer {
    std::string command;
    bool ok = true;
    std::string text;                                        // the human line, after "command: "
    std::vector<std::pair<std::string, std::string>> json;  // extra fields, values already JSON
};

std::string Quote(const std::string& s) { return "\"" + skctl::JsonEscape(s) + "\""; }

class Session {
public:
    Session(const Library& lib, bool json, bool echo) : m_lib(lib), m_json(json), m_echo(echo) {}

    // Runs one command; returns false on a usage error (unknown command, bad argument).
    bool Run(const Command& cmd, int& exitCode)
    {
        const std::string& word = cmd[0];
        if (m_echo && !m_json) {
            std::string line = "\n>";
            for (const std::string& w : cmd)
                line += " " + w;
            std::printf("%s\n", line.c_str());
        }
        std::vector<std::string> args(cmd.begin() + 1, cmd.end());
        Answer a;
        a.command = word;
        bool usageOk = true;
        if (word == "help" && args.empty()) Help(a);
        else if (word == "init" && args.size() <= 1) Init(a, args);
        else if (word == "start" && args.empty()) Start(a);
        else if (word == "stop" && args.empty()) Stop(a);
        else if (word == "status" && args.empty()) Status(a);
        else if (word == "wait" && args.size() <= 1) usageOk = Wait(a, args);
        else if (word == "param" && args.size() == 1) usageOk = Param(a, args[0]);
        else if (word == "params" && args.empty()) Params(a);
        else if (word == "device" && args.empty()) Device(a);
        else usageOk = UsageError(a, word, args);
        Print(a);
        if (!usageOk) {
            exitCode = EXIT_USAGE;
            return false;
        }
        if (!a.ok)
            exitCode = EXIT_OPERATION_FAILED;
        return true;
    }

    void PrintError(const std::string& command, const std::string& message)
    {
        Answer a;
        a.command = command;
        a.ok = false;
        a.text = message;
        Print(a);
    }

private:
    static bool Known(const std::string& w)
    {
        for (const char* k : {"help", "init", "start", "stop", "status", "wait", "param", "params", "device"})
            if (w == k)
                return true;
        return false;
    }

    bool UsageError(Answer& a, const std::string& word, const std::vector<std::string>& args)
    {
        a.ok = false;
        if (!Known(word))
            a.text = "unknown command \"" + word + "\" (try: help)";
        else if (word == "param" && args.empty())
            a.text = "missing argument: param <id|name>";
        else
            a.text = "wrong arguments (try: help)";
        a.json.push_back({"error", Quote("usage")});
        return false;
    }

    // The library answers 1 to everything before init; say so rather than "failed".
    bool NeedsInit(Answer& a)
    {
        if (m_initialised)
            return false;
        a.ok = false;
        a.text = "no control object (run init first)";
        return true;
    }

    void Help(Answer& a)
    {
        a.text = "commands: init [device-name] | start | stop | status | wait [seconds] | param <id|name> | params | "
                 "device | help; separate commands with ';'";
    }

    void Init(Answer& a, const std::vector<std::string>& args)
    {
        const char* name = args.empty() ? nullptr : args[0].c_str();
        m_initialised = m_lib.Init(name) == 0;
        a.ok = m_initialised;
        std::string device = args.empty() ? "first listed device" : "device \"" + args[0] + "\"";
        a.text = a.ok ? "control object ready (" + device + ")" : "failed: no control object";
        a.json.push_back({"device", args.empty() ? "null" : Quote(args[0])});
    }

    void Start(Answer& a)
    {
        if (NeedsInit(a))
            return;
        a.ok = m_lib.Start() == 0;
        a.text = a.ok ? "client running" : "failed: the client was not launched or no window of it answered";
    }

    void Stop(Answer& a)
    {
        if (NeedsInit(a))
            return;
        a.ok = m_lib.Stop() == 0;
        a.text = a.ok ? "no client running" : "failed: the client answered but kept its window; still running";
    }

    // 1 done, 0 running, -1 no answer.
    int Done()
    {
        int done = 0;
        return m_lib.IsDone(&done) == 0 ? done : -1;
    }

    void Status(Answer& a)
    {
        if (NeedsInit(a))
            return;
        int done = Done();
        a.ok = done >= 0;
        a.text = done < 0 ? "failed" : done ? "done" : "running";
        if (a.ok)
            a.json.push_back({"running", done ? "false" : "true"});
    }

    bool Wait(Answer& a, const std::vector<std::string>& args)
    {
        double limit = 60;
        if (!args.empty()) {
            char* end = nullptr;
            limit = std::strtod(args[0].c_str(), &end);
            if (end == args[0].c_str() || *end != '\0' || limit < 0) {
                a.ok = false;
                a.text = "bad argument \"" + args[0] + "\": wait [seconds]";
                return false;
            }
        }
        if (NeedsInit(a))
            return true;
        ULONGLONG startTick = GetTickCount64();
        ULONGLONG lastReport = startTick;
        int done;
        while ((done = Done()) == 0) {
            ULONGLONG now = GetTickCount64();
            if (now - startTick >= static_cast<ULONGLONG>(limit * 1000))
                break;
            if (now - lastReport >= 1000) {
                std::fprintf(stderr, "wait: client still running after %.0f s\n", (now - startTick) / 1000.0);
                lastReport = now;
            }
            Sleep(100);
        }
        double seconds = (GetTickCount64() - startTick) / 1000.0;
        char buf[96];
        a.ok = done == 1;
        std::snprintf(buf, sizeof(buf), a.ok ? "client done after %.1f s" : "timed out after %.1f s; client still running",
                      seconds);
        a.text = buf;
        return true;
    }

    // Reads one setting into text; false when it cannot be read.
    bool ReadParam(int id, std::string& value)
    {
        if (IsText(id)) {
            char buffer[260] = {};
            if (m_lib.GetParam(id, buffer) != 0)
                return false;
            value = buffer;
        } else {
            DWORD number = 0;
            if (m_lib.GetParam(id, &number) != 0)
                return false;
            value = std::to_string(number);
        }
        return true;
    }

    static int ParamId(const std::string& arg)
    {
        for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id)
            if (_stricmp(arg.c_str(), g_paramNames[id]) == 0 || arg == std::to_string(id))
                return id;
        return -1;
    }

    void ParamFields(Answer& a, int id, bool read, const std::string& value)
    {
        a.json.push_back({"id", std::to_string(id)});
        a.json.push_back({"name", Quote(g_paramNames[id])});
        a.json.push_back({"kind", Quote(IsText(id) ? "text" : "number")});
        a.json.push_back({"value", !read ? "null" : IsText(id) ? Quote(value) : value});
    }

    bool Param(Answer& a, const std::string& arg)
    {
        int id = ParamId(arg);
        if (id < 0) {
            a.ok = false;
            a.text = "unknown setting \"" + arg + "\" (ids 0 to 9, or a name from: params)";
            return false;
        }
        if (NeedsInit(a))
            return true;
        std::string value;
        bool read = ReadParam(id, value);
        a.text = std::to_string(id) + " " + g_paramNames[id] + " = " +
                 (read ? (IsText(id) ? "\"" + value + "\"" : value) : "not set");
        ParamFields(a, id, read, value);
        return true;
    }

    void Params(Answer& a)
    {
        if (NeedsInit(a))
            return;
        if (m_json) {
            std::string items;
            for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id) {
                std::string value;
                Answer row;
                ParamFields(row, id, ReadParam(id, value), value);
                std::string obj;
                for (auto& [k, v] : row.json)
                    obj += (obj.empty() ? "" : ",") + Quote(k) + ":" + v;
                items += (items.empty() ? "{" : ",{") + obj + "}";
            }
            a.json.push_back({"settings", "[" + items + "]"});
            return;
        }
        char line[400];
        a.text = "the client's ten settings\n";
        std::snprintf(line, sizeof(line), "  %-3s %-22s %-7s %s\n", "id", "name", "kind", "value");
        a.text += line;
        for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id) {
            std::string value;
            bool read = ReadParam(id, value);
            std::snprintf(line, sizeof(line), "  %-3d %-22s %-7s %s\n", id, g_paramNames[id],
                          IsText(id) ? "text" : "number",
                          read ? (IsText(id) ? ("\"" + value + "\"").c_str() : value.c_str()) : "not set");
            a.text += line;
        }
        a.text.pop_back();
    }

    void Device(Answer& a)
    {
        if (NeedsInit(a))
            return;
        int active = 0;
        bool answered = m_lib.IsDeviceActive(&active) == 0;
        a.text = !answered ? "unavailable (no answer from the device manager, or a client is running)"
                 : active  ? "active"
                           : "inactive";
        a.json.push_back({"active", !answered ? "null" : active ? "true" : "false"});
    }

    void Print(const Answer& a)
    {
        if (m_json) {
            std::string line = "{\"command\":" + Quote(a.command) + ",\"ok\":" + (a.ok ? "true" : "false");
            if (!a.text.empty() && (!a.ok || a.json.empty()))
                line += ",\"message\":" + Quote(a.text);
            for (auto& [k, v] : a.json)
                line += ",\"" + k + "\":" + v;
            std::printf("%s}\n", line.c_str());
        } else {
            std::FILE* out = a.ok ? stdout : stderr;
            std::fprintf(out, "%s: %s\n", a.command.c_str(), a.text.c_str());
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }

    const Library& m_lib;
    bool m_json;
    bool m_echo;
    bool m_initialised = false;
};

}  // namespace

int main(int argc, char** argv)
{
    bool json = false, echo = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string w = argv[i];
        if (w == "--json")
            json = true;
        else if (w == "--echo")
            echo = true;
        else
            words.push_back(w);
    }

    Library lib;
    std::string error;
    if (!LoadLibraryBesideUs(lib, error)) {
        std::fprintf(stderr, "skctl: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    // The host's duty: COM on the thread that asks the device manager.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    Session session(lib, json, echo);
    int exitCode = 0;
    if (!words.empty()) {
        for (const Command& cmd : skctl::SplitCommands(words))
            if (!session.Run(cmd, exitCode))
                break;
    } else {
        bool interactive = _isatty(_fileno(stdin)) != 0;
        std::string line;
        while (true) {
            if (interactive) {
                std::printf("skctl> ");
                std::fflush(stdout);
            }
            if (!std::getline(std::cin, line))
                break;
            if (line == "quit" || line == "exit")
                break;
            bool usageOk = true;
            for (const Command& cmd : skctl::ParseLine(line))
                if (!(usageOk = session.Run(cmd, exitCode)))
                    break;
            // At the prompt a typo is reported and the session goes on; a script stops at it.
            if (!usageOk && !interactive)
                break;
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
