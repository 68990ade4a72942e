#include "Session.h"

#include "Conformance.h"
#include "Doctor.h"
#include "Text.h"

#include "SKControlClient.h"
#include "SKControlParams.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace skctl {

namespace {

#define SKCTL_PARAM_NAME(id, name, kind) #name,
constexpr const char* g_paramNames[SKCONTROL_PARAM_COUNT] = {SKCONTROL_PARAMS(SKCTL_PARAM_NAME)};
#undef SKCTL_PARAM_NAME
#define SKCTL_PARAM_IS_TEXT(id, name, kind) SKCONTROL_PARAM_KIND_##kind == SKCONTROL_PARAM_KIND_TEXT,
constexpr bool g_paramIsText[SKCONTROL_PARAM_COUNT] = {SKCONTROL_PARAMS(SKCTL_PARAM_IS_TEXT)};
#undef SKCTL_PARAM_IS_TEXT
constexpr int PARAM_COUNT = SKCONTROL_PARAM_COUNT;

bool IsText(int id) { return g_paramIsText[id]; }

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Format(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, value);
    return buf;
}

std::vector<std::string> SettingNames()
{
    std::vector<std::string> names;
    for (const char* name : g_paramNames)
        names.emplace_back(name);
    return names;
}

int ParamId(const std::string& arg)
{
    for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id)
        if (_stricmp(arg.c_str(), g_paramNames[id]) == 0 || arg == std::to_string(id))
            return id;
    return -1;
}

const char* ErrorName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::Usage: return "usage";
    case ErrorKind::NoLibrary: return "no-library";
    case ErrorKind::Failed: return "failed";
    case ErrorKind::None: break;
    }
    return nullptr;
}

// The longest a stop can wait: the shutdown message, WM_CLOSE, then the window's going.
constexpr DWORD STOP_LIMIT_SECONDS = 3 * APP_EXIT_TIMEOUT / 1000;

}  // namespace

int ExitStatusOf(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::None: return EXIT_OK;
    case ErrorKind::Failed: return EXIT_FAILED;
    case ErrorKind::Usage: return EXIT_USAGE;
    case ErrorKind::NoLibrary: return EXIT_NO_LIBRARY;
    }
    return EXIT_FAILED;
}

// One command's answer: a line (or lines) for people, and one JSON object for programs.
struct Session::Answer {
    std::string command;
    ErrorKind error = ErrorKind::None;
    std::string text;   // after "command: ", UTF-8
    JsonObject fields;  // the result, UTF-8
    // The library's own account of a failure (cause, codes, detail), placed after the error kind.
    JsonObject cause;
    // A check's report goes to standard output also when a clause failed.
    bool report = false;

    bool ok() const { return error == ErrorKind::None; }
    void Fail(ErrorKind kind, std::string why)
    {
        error = kind;
        text = std::move(why);
    }
};

const Session::CommandRow Session::COMMANDS[] = {
    {"init", "[device-name]", 0, 1, &Session::Init,
     "make a new control object for the device (none or \"\": the first listed device)"},
    {"start", "", 0, 0, &Session::Start, "launch the client (nothing new if one is held)"},
    {"stop", "", 0, 0, &Session::Stop, "ask the client to end and wait for it (up to 45 s)"},
    {"status", "", 0, 0, &Session::Status, "say whether the client is running"},
    {"wait", "[seconds]", 0, 1, &Session::Wait,
     "wait until the client ends, at most the seconds given (0 to 86400, default 60)"},
    {"param", "<id|name>", 1, 1, &Session::Param, "read one setting (ids 0 to 9, or its name)"},
    {"params", "", 0, 0, &Session::Params, "read all ten settings"},
    {"device", "", 0, 0, &Session::Device, "ask the device manager whether the device is active"},
    {"doctor", "", 0, 0, &Session::Doctor,
     "check the library's environment (architecture, settings, client, device manager) and say how to fix it"},
    {"check-client", "[path]", 0, 1, &Session::CheckClientCommand,
     "run a client program through every clause of the client contract (default: the one beside the DLL)"},
    {"check-device-manager", "", 0, 0, &Session::CheckDeviceManagerCommand,
     "run the registered device manager through every clause of its contract"},
    {"devices", "", 0, 0, &Session::Devices, "list the devices the device manager gives, with their state"},
    {"help", "[command]", 0, 1, &Session::Help, "list the commands, or explain one"},
    {"quit", "", 0, 0, &Session::Exit, "end the session (so does exit, or the end of input)"},
    {"exit", "", 0, 0, &Session::Exit, "end the session"},
};

Session::Session(SessionOptions options) : m_options(std::move(options)), m_clients(CLIENT_EXE_NAME) {}

const Session::CommandRow* Session::Find(const std::string& name)
{
    for (const CommandRow& row : COMMANDS)
        if (name == row.name)
            return &row;
    return nullptr;
}

std::string Session::UnknownCommandText(const std::string& name)
{
    std::vector<std::string> names;
    for (const CommandRow& row : COMMANDS)
        names.emplace_back(row.name);
    std::string suggestion = SuggestName(name, names);
    return "unknown command \"" + name + "\" (" + (suggestion.empty() ? "try: help" : "did you mean " + suggestion + "?") +
           ")";
}

std::string Session::HelpLine(const std::string& usage, const std::string& help)
{
    // The help texts start in one column, two blanks after the longest usage.
    size_t width = 0;
    for (const CommandRow& row : COMMANDS)
        width = std::max(width, std::strlen(row.name) + (*row.args ? 1 + std::strlen(row.args) : 0));
    return "  " + usage + std::string(width + 2 - std::min(width, usage.size()), ' ') + help + "\n";
}

std::string Session::CommandsHelp()
{
    std::string text;
    for (const CommandRow& row : COMMANDS)
        text += HelpLine(std::string(row.name) + (*row.args ? " " : "") + row.args, row.help);
    return text;
}

ErrorKind Session::RefuseUsage(const std::string& why)
{
    Answer a;
    a.command = "skctl";
    a.Fail(ErrorKind::Usage, why);
    Print(a);
    return a.error;
}

ErrorKind Session::Run(const Command& command)
{
    if (m_options.echo && !m_options.json) {
        std::string line = "\n>";
        for (const std::string& w : command)
            line += " " + w;
        Write(stdout, line + "\n");
    }
    Answer a;
    a.command = command[0];
    Args args(command.begin() + 1, command.end());
    const CommandRow* row = Find(a.command);
    if (row == nullptr)
        a.Fail(ErrorKind::Usage, UnknownCommandText(a.command));
    else if (args.size() < row->minArgs)
        a.Fail(ErrorKind::Usage, std::string("missing argument: ") + row->name + " " + row->args);
    else if (args.size() > row->maxArgs)
        a.Fail(ErrorKind::Usage, std::string("wrong arguments: ") + row->name +
                                     (*row->args ? std::string(" ") + row->args : std::string(" takes none")) +
                                     " (try: help " + row->name + ")");
    else
        (this->*row->run)(a, args);
    Print(a);
    return a.error;
}

void Session::Help(Answer& a, const Args& args)
{
    std::vector<const CommandRow*> shown;
    if (args.empty()) {
        for (const CommandRow& row : COMMANDS)
            shown.push_back(&row);
        a.text = "commands (separate them with ';'):\n" + CommandsHelp();
        a.text.pop_back();
    } else if (const CommandRow* row = Find(args[0])) {
        shown.push_back(row);
        a.text = std::string(row->name) + (*row->args ? " " : "") + row->args + ": " + row->help;
    } else {
        a.Fail(ErrorKind::Usage, UnknownCommandText(args[0]));
        return;
    }
    std::string items;
    for (const CommandRow* row : shown) {
        JsonObject item;
        item.Text("name", row->name).Text("args", row->args).Text("help", row->help);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("commands", "[" + items + "]");
    if (shown.size() == 1 && shown[0]->run == &Session::Param)
        a.text += SettingsHelp(a.fields);
}

std::string Session::SettingsHelp(JsonObject& fields)
{
    std::string text, items;
    for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id) {
        const char* kind = IsText(id) ? "text" : "number";
        char line[128];
        std::snprintf(line, sizeof(line), "\n  %-3d %-22s %s", id, g_paramNames[id], kind);
        text += line;
        JsonObject item;
        item.Int("id", id).Text("name", g_paramNames[id]).Text("kind", kind);
        items += (items.empty() ? "" : ",") + item.str();
    }
    fields.Raw("settings", "[" + items + "]");
    return text;
}

bool Session::LoadLibraryOnce(std::string& error)
{
    if (m_lib != nullptr)
        return true;
    const std::wstring path = WideFromUtf8(m_options.libraryPath);
    m_library = std::make_unique<skcontrol::Library>(path, m_options.libraryPath);
    if (!m_library->loaded()) {
        error = m_library->loadError() == 0 ? m_library->error()
                                            : LoadFailureText(m_options.libraryPath, m_library->loadError(),
                                                              GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES,
                                                              sizeof(void*) == 8);
        m_library.reset();
        return false;
    }
    m_lib = &m_library->exports();
    return true;
}

bool Session::NeedLibrary(Answer& a)
{
    std::string error;
    if (LoadLibraryOnce(error))
        return true;
    a.Fail(ErrorKind::NoLibrary, error + "; skctl doctor checks what the library needs");
    return false;
}

// The library answers 1 to everything before init; a command that needs a control object makes
// one for the first listed device, as a bare init would, and says so.
bool Session::NeedControl(Answer& a)
{
    if (!NeedLibrary(a))
        return false;
    if (m_initialised)
        return true;
    Answer made;
    made.command = "init";
    NewControlObject(nullptr, "");
    Failure why = m_initialised ? Failure() : LastFailure();
    if (m_initialised)
        made.text = "control object ready (first listed device; made for " + a.command + ", none existed)";
    else
        FailWith(made, why, "no control object");
    made.fields.Null("device").Bool("implicit", true);
    Print(made);
    if (!m_initialised)
        FailWith(a, why, "no control object");
    return m_initialised;
}

bool Session::NewControlObject(const char* ansiName, const std::string& device)
{
    m_initialised = m_lib->Init(ansiName) == 0;
    // A new control object knows nothing of a client the old one held.
    m_heldPid = 0;
    m_heldAClient = false;
    m_device = device;
    return m_initialised;
}

void Session::Init(Answer& a, const Args& args)
{
    const bool named = !args.empty() && !args[0].empty();
    const std::wstring wide = WideFromUtf8(named ? args[0] : std::string());
    if (!FitsCodePage(wide, GetACP())) {
        a.Fail(ErrorKind::Usage, "the device name \"" + args[0] + "\" holds characters that the ANSI code page (" +
                                     std::to_string(GetACP()) + ") cannot hold, and the library takes the name as ANSI text");
        return;
    }
    if (!NeedLibrary(a))
        return;
    const bool letGo = m_initialised && Done() == 0;
    const DWORD letGoPid = letGo ? m_heldPid : 0;
    const std::string ansiName = NarrowFrom(wide, CP_ACP);
    if (NewControlObject(args.empty() ? nullptr : ansiName.c_str(), named ? args[0] : std::string()))
        a.text = "control object ready (" + (named ? "device \"" + args[0] + "\"" : "first listed device") + ")";
    else
        FailWith(a, LastFailure(), "no control object");
    if (named)
        a.fields.Text("device", args[0]);
    else
        a.fields.Null("device");
    // The old control object is gone, and with it the only hold on its client.
    if (letGo) {
        const std::string pid = letGoPid ? " (process " + std::to_string(letGoPid) + ")" : std::string();
        a.text += "; warning: the client held until now" + pid + " is let go and runs on, untracked" +
                  (letGoPid ? "; stop it with: " + StopHint({letGoPid}) : std::string());
        if (letGoPid)
            a.fields.Int("untracked_pid", letGoPid);
        else
            a.fields.Null("untracked_pid");
    }
    if (m_initialised && named)
        WarnUnlistedDevice(a, args[0]);
}

// The library takes any name; the device manager may not know it.
void Session::WarnUnlistedDevice(Answer& a, const std::string& name) const
{
    std::vector<ListedDevice> devices;
    skcontrol::LastFailure unused;
    if (!ListDevices(devices, unused)) {
        a.fields.Null("listed");
        return;
    }
    std::string names;
    bool listed = false;
    for (const ListedDevice& device : devices) {
        listed = listed || device.name == name;
        names += (names.empty() ? "\"" : ", \"") + device.name + "\"";
    }
    a.fields.Bool("listed", listed);
    if (!listed)
        a.text += "; warning: the device manager's list does not hold \"" + name + "\" (" +
                  (names.empty() ? std::string("it is empty") : "it holds " + names) + ")";
}

std::string Session::ClientName() const
{
    return m_heldPid ? "the client (process " + std::to_string(m_heldPid) + ")" : std::string("the client");
}

void Session::Start(Answer& a, const Args&)
{
    if (!NeedControl(a))
        return;
    const Clock::time_point startTick = Clock::now();
    bool ok = m_lib->Start() == 0;
    Failure why = ok ? Failure() : LastFailure();
    double seconds = SecondsSince(startTick);
    if (DWORD pid = m_clients.LookForNew(); pid != 0 && ok)
        m_heldPid = pid;
    m_heldAClient = m_heldAClient || ok;
    if (ok)
        a.text = "client running" + (m_heldPid ? " (process " + std::to_string(m_heldPid) + ")" : std::string());
    else
        FailWith(a, why, "the client was not launched or no window of it answered");
    a.fields.Bool("running", ok).Seconds("elapsed_s", seconds);
    if (ok && m_heldPid)
        a.fields.Int("pid", m_heldPid);
}

void Session::Stop(Answer& a, const Args&)
{
    if (!NeedControl(a))
        return;
    bool held = Done() == 0;
    DWORD pid = held ? m_heldPid : 0;
    const Clock::time_point startTick = Clock::now();
    bool ok;
    {
        std::unique_ptr<Progress> progress;
        if (held)
            progress = std::make_unique<Progress>(m_options.progress, "stop: asking " + ClientName() +
                                                                           " to end; waiting up to " +
                                                                           std::to_string(STOP_LIMIT_SECONDS) +
                                                                           " s for its window to go");
        ok = m_lib->Stop() == 0;
    }
    Failure why = ok ? Failure() : LastFailure();
    double seconds = SecondsSince(startTick);
    a.fields.Bool("running", !ok).Seconds("elapsed_s", seconds);
    if (!ok) {
        FailWith(a, why, ClientName() + " answered but kept its window; still running");
        return;
    }
    m_heldPid = 0;
    if (!held) {
        a.text = NoClientHeldText(a.fields);
        return;
    }
    std::string took = Format("%.1f s", seconds);
    // The window is gone; the process ends right after it (or, misbehaving, lives on).
    DWORD exitCode = 0;
    if (pid == 0) {
        a.text = "no client running (the client's window went after " + took + ")";
    } else if (!m_clients.ExitCode(pid, 2000, exitCode)) {
        a.text = "no client running (its window went after " + took + ", but process " + std::to_string(pid) +
                 " still runs)";
        a.fields.Int("pid", pid);
    } else {
        bool terminated = exitCode == APP_TERMINATE_EXIT_CODE;
        a.text = "no client running (" + std::string(terminated ? "the client did not answer and was terminated"
                                                                : "the client ended") +
                 " after " + took + ", exit code " + std::to_string(exitCode) + ")";
        a.fields.Int("pid", pid).Bool("terminated", terminated).Int("exit_code", exitCode);
    }
}

std::string Session::NoClientHeldText(JsonObject& fields) const
{
    std::vector<unsigned long> others;
    std::string ids;
    for (DWORD pid : ProcessesNamed(CLIENT_EXE_NAME)) {
        ids += (others.empty() ? "" : ",") + std::to_string(pid);
        others.push_back(pid);
    }
    fields.Raw("untracked_pids", "[" + ids + "]");
    std::string text = "no client held by this session";
    if (others.empty())
        return text;
    std::string list;
    for (size_t i = 0; i < others.size(); ++i)
        list += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + std::to_string(others[i]);
    return text + "; " + CLIENT_EXE_NAME + " runs all the same as process" + (others.size() == 1 ? " " : "es ") +
           list + ", which this session cannot stop: " + StopHint(others);
}

int Session::Done()
{
    int done = 0;
    if (m_lib->IsDone(&done) != 0)
        return -1;
    if (done)
        m_heldPid = 0;
    return done;
}

void Session::Status(Answer& a, const Args&)
{
    if (!NeedControl(a))
        return;
    const Clock::time_point startTick = Clock::now();
    int done = Done();
    double seconds = SecondsSince(startTick);
    if (done < 0) {
        FailWith(a, LastFailure(), "no answer");
        return;
    }
    a.fields.Bool("running", !done).Seconds("elapsed_s", seconds);
    // "done" only of a client that this control object held; of any other it knows nothing.
    a.text = !done ? "running" : m_heldAClient ? "done" : NoClientHeldText(a.fields);
    if (!done && m_heldPid)
        a.fields.Int("pid", m_heldPid);
}

void Session::Wait(Answer& a, const Args& args)
{
    double limit = 60;
    if (!args.empty() && !ParseSeconds(args[0], limit)) {
        a.Fail(ErrorKind::Usage, "bad argument \"" + args[0] + "\": wait [seconds], a decimal number from 0 to " +
                                     Format("%.0f", MAX_WAIT_SECONDS));
        return;
    }
    if (!NeedControl(a))
        return;
    const Clock::time_point startTick = Clock::now();
    int done = Done();
    if (done < 0) {
        FailWith(a, LastFailure(), "no answer");
        return;
    }
    if (done == 1) {
        a.text = "no client is running";
        a.fields.Bool("running", false).Seconds("elapsed_s", 0);
        return;
    }
    const Clock::time_point deadline = startTick + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(limit));
    {
        Progress progress(m_options.progress,
                          "wait: waiting up to " + Format("%g", limit) + " s for " + ClientName() + " to end");
        for (Clock::time_point now = Clock::now(); done == 0 && now < deadline; now = Clock::now()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            Sleep(static_cast<DWORD>(std::min<long long>(100, left)));
            done = Done();
        }
    }
    Failure why = done < 0 ? LastFailure() : Failure();
    double seconds = SecondsSince(startTick);
    a.fields.Bool("running", done != 1).Seconds("elapsed_s", seconds);
    if (done == 1)
        a.text = "client done after " + Format("%.1f s", seconds);
    else if (done < 0)
        FailWith(a, why, "no answer");
    else
        a.Fail(ErrorKind::Failed, "timed out after " + Format("%.1f s", seconds) + "; client still running");
}

bool Session::ReadParam(int id, std::string& value, Failure& why)
{
    if (IsText(id)) {
        char buffer[SKCONTROL_TEXT_BUFFER_SIZE] = {};
        if (m_lib->GetParam(id, buffer) != 0) {
            why = LastFailure();
            return false;
        }
        value = Utf8FromAnsi(buffer);
    } else {
        DWORD number = 0;
        if (m_lib->GetParam(id, &number) != 0) {
            why = LastFailure();
            return false;
        }
        value = std::to_string(number);
    }
    return true;
}

void Session::Param(Answer& a, const Args& args)
{
    int id = ParamId(args[0]);
    if (id < 0) {
        std::string suggestion = SuggestName(args[0], SettingNames());
        a.Fail(ErrorKind::Usage, "unknown setting \"" + args[0] + "\" (" +
                                     (suggestion.empty() ? "ids 0 to 9, or a name from: params"
                                                         : "did you mean " + suggestion + "?") +
                                     ")");
        return;
    }
    if (!NeedControl(a))
        return;
    std::string value;
    Failure why;
    bool read = ReadParam(id, value, why);
    a.fields.Int("id", id).Text("name", g_paramNames[id]).Text("kind", IsText(id) ? "text" : "number");
    if (read)
        a.text = std::to_string(id) + " " + g_paramNames[id] + " = " + (IsText(id) ? "\"" + value + "\"" : value);
    else
        FailWith(a, why, std::to_string(id) + " " + g_paramNames[id] +
                             " is not set (missing, of another registry type, or too long)");
    if (!read)
        a.fields.Null("value");
    else if (IsText(id))
        a.fields.Text("value", value);
    else
        a.fields.Raw("value", value);
}

void Session::Params(Answer& a, const Args&)
{
    if (!NeedControl(a))
        return;
    std::string items;
    char line[400];
    int unread = 0;
    a.text = "the client's ten settings\n";
    std::snprintf(line, sizeof(line), "  %-3s %-22s %-7s %s\n", "id", "name", "kind", "value");
    a.text += line;
    for (int id = 0; id < static_cast<int>(PARAM_COUNT); ++id) {
        std::string value;
        Failure why;
        bool read = ReadParam(id, value, why);
        unread += !read;
        std::string shown = read        ? (IsText(id) ? "\"" + value + "\"" : value)
                            : why.known ? std::string("not read: ") + skcontrol::CauseName(why.last.cause)
                                        : "not set";
        std::snprintf(line, sizeof(line), "  %-3d %-22s %-7s %s\n", id, g_paramNames[id],
                      IsText(id) ? "text" : "number", shown.c_str());
        a.text += line;
        JsonObject item;
        item.Int("id", id).Text("name", g_paramNames[id]).Text("kind", IsText(id) ? "text" : "number");
        if (!read)
            item.Null("value").Append(CauseFields(why));
        else if (IsText(id))
            item.Text("value", value);
        else
            item.Raw("value", value);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("settings", "[" + items + "]");
    if (unread == 0) {
        a.text.pop_back();
        return;
    }
    // The table is the report; a setting the host cannot read is a failure of the command.
    const std::string summary = std::to_string(unread) + " of " + std::to_string(PARAM_COUNT) +
                                " settings could not be read; skctl doctor says why and how to fix it";
    a.Fail(ErrorKind::Failed, m_options.json ? summary : a.text + summary);
    a.report = true;
}

void Session::Device(Answer& a, const Args&)
{
    if (!NeedControl(a))
        return;
    int active = 0;
    bool answered = m_lib->IsDeviceActive(&active) == 0;
    if (!answered)
        FailWith(a, LastFailure(), "no answer from the device manager, or a client is held");
    else
        a.text = active ? "active" : "inactive";
    if (answered)
        a.fields.Bool("active", active != 0);
    else
        a.fields.Null("active");
}

void Session::Exit(Answer&, const Args&) { m_quit = true; }

void Session::Doctor(Answer& a, const Args&)
{
    DoctorSubject subject;
    subject.libraryPath = m_options.libraryPath;
    if (LoadLibraryOnce(subject.loadError)) {
        subject.library = m_library->module();
        subject.tellsCauses = m_lib->GetLastFailure != nullptr;
        subject.liveQuery = [this] { return DoctorQuery(); };
    }
    DoctorReport report = ReportDoctor(RunDoctor(subject), RunningUnderWine());
    a.report = true;
    if (report.problems != 0)
        a.Fail(ErrorKind::Failed, report.summary);
    else
        a.text = report.summary;
    // The checks are in "checks" for a program; the message is the verdict's summary.
    if (!m_options.json)
        a.text += report.lines;
    a.fields.Raw("checks", report.json).Int("problems", report.problems).Int("warnings", report.warnings);
}

// The device query as the host makes it, through the library on this thread (which has COM);
// it makes the session's control object when there is none yet.
Check Session::DoctorQuery()
{
    Check check;
    check.id = "devicemanager.query";
    std::string device = m_device.empty() ? "the first listed device" : "device \"" + m_device + "\"";
    if (!m_initialised) {
        if (!NewControlObject(nullptr, "")) {
            Failure why = LastFailure();
            check.verdict = Verdict::Problem;
            check.found = "no control object: " + (why.known ? CauseText(why) : std::string("SKControlInit failed"));
            return check;
        }
    }
    int active = 0;
    if (m_lib->IsDeviceActive(&active) == 0) {
        check.found = "the device manager answered: " + device + " is " + (active ? "active" : "not active");
        return check;
    }
    Failure why = LastFailure();
    check.verdict = Verdict::Problem;
    check.found = "the query of " + device + " failed" + (why.known ? ": " + CauseText(why) : std::string());
    if (!why.known)
        return check;
    switch (why.last.cause) {
    case SKCONTROL_CAUSE_CLIENT_HELD:
        check.verdict = Verdict::Warning;
        check.fix = "stop";
        break;
    case SKCONTROL_CAUSE_DEVICE_NOT_FOUND:
        check.fix = "init \"<a device that the device manager lists>\"";
        break;
    case SKCONTROL_CAUSE_DEVICE_MANAGER_CREATE:
        if (why.last.systemCode == unsigned(CO_E_NOTINITIALIZED))
            check.fix = "call CoInitializeEx on the host's thread before SKControlIsDeviceActive";
        break;
    }
    return check;
}

Session::Failure Session::LastFailure() const
{
    Failure why;
    why.known = skcontrol::ReadLastFailure(*m_lib, why.last);
    why.last.text = Utf8FromAnsi(why.last.text);
    return why;
}

std::string Session::CauseText(const Failure& why)
{
    std::string text = std::string(skcontrol::CauseName(why.last.cause)) + ": " + why.last.text;
    // The library's text names its system code; a text cut short (no memory left) may not.
    if (why.last.systemCode != 0 && why.last.text.empty())
        text += "(system code " + std::to_string(why.last.systemCode) + ")";
    return text;
}

void Session::FailWith(Answer& a, const Failure& why, const std::string& fallback) const
{
    a.Fail(ErrorKind::Failed, "failed: " + (why.known ? CauseText(why) : fallback));
    a.cause = CauseFields(why);
}

JsonObject Session::CauseFields(const Failure& why) const
{
    JsonObject fields;
    if (why.known)
        fields.Text("cause", skcontrol::CauseName(why.last.cause))
            .Int("cause_code", why.last.cause)
            .Int("system_code", why.last.systemCode)
            .Text("detail", why.last.text);
    return fields;
}

namespace {

// Shows a check to people as it runs: its subject at once, each clause's line as the clause ends,
// and on stderr what a wait of more than a second is for. The answer then adds only the summary.
class ShownCheck : public CheckListener {
public:
    // `subject` is UTF-8; the checks' own texts (clause lines, waits) are ANSI.
    ShownCheck(const SessionOptions& options, const std::string& command, const std::string& subject)
        : m_clauses(!options.json), m_notices(options.progress != ProgressStyle::None), m_command(command)
    {
        if (m_clauses)
            Write(stdout, command + ": " + subject + "\n");
    }
    bool showsClauses() const { return m_clauses; }
    void ClauseEnded(const Clause& clause) override
    {
        if (m_clauses)
            Write(stdout, Utf8FromAnsi(ClauseLine(clause)) + "\n");
    }
    void StillWaiting(const std::string& what) override
    {
        if (m_notices)
            Write(stderr, m_command + ": waiting for " + Utf8FromAnsi(what) + "\n");
    }

private:
    bool m_clauses;
    bool m_notices;
    std::string m_command;
};

// The check's verdicts as the answer's text, fields and error; the text leaves out what `shown`
// has already shown.
void PutReport(const CheckReport& report, const std::string& subject, const ShownCheck& shown, std::string& text,
               JsonObject& fields, bool& failed)
{
    failed = AnyFailed(report);
    // The checks' texts are ANSI, like the paths they name.
    text = shown.showsClauses() ? Utf8FromAnsi(SummaryText(report)) : subject + "\n" + Utf8FromAnsi(ReportText(report));
    fields.Raw("clauses", ClausesJson(report));
    std::string notes;
    for (const std::string& note : report.notes)
        notes += (notes.empty() ? "\"" : ",\"") + JsonEscape(Utf8FromAnsi(note)) + "\"";
    fields.Raw("notes", "[" + notes + "]");
}

}  // namespace

void Session::CheckClientCommand(Answer& a, const Args& args)
{
    const std::string given = args.empty() ? m_options.libraryPath.substr(0, m_options.libraryPath.find_last_of("\\/") + 1) +
                                                 CLIENT_EXE_NAME
                                           : args[0];
    std::wstring full(32768, L'\0');
    full.resize(GetFullPathNameW(WideFromUtf8(given).c_str(), DWORD(full.size()), full.data(), nullptr));
    const DWORD attributes = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        a.Fail(ErrorKind::Usage, "no such program file: \"" + given + "\"");
        return;
    }
    if (full.size() >= MAX_PATH) {
        a.Fail(ErrorKind::Usage, "cannot check \"" + Utf8FromWide(full) + "\": it is " + std::to_string(full.size()) +
                                     " characters long, and the library launches its client only from a path shorter than " +
                                     std::to_string(MAX_PATH));
        return;
    }
    bool failed = false;
    const std::string subject = "client " + Utf8FromWide(full);
    ShownCheck shown(m_options, a.command, subject);
    PutReport(CheckClient(full, &shown), subject, shown, a.text, a.fields, failed);
    a.fields.Text("path", Utf8FromWide(full));
    a.report = true;
    if (failed)
        a.error = ErrorKind::Failed;
}

void Session::CheckDeviceManagerCommand(Answer& a, const Args&)
{
    bool failed = false;
    const std::string subject = "the registered device manager";
    ShownCheck shown(m_options, a.command, subject);
    PutReport(CheckDeviceManager(&shown), subject, shown, a.text, a.fields, failed);
    a.report = true;
    if (failed)
        a.error = ErrorKind::Failed;
}

void Session::Devices(Answer& a, const Args&)
{
    std::vector<ListedDevice> devices;
    Failure why;
    why.known = !ListDevices(devices, why.last);
    std::string items;
    a.text = why.known ? "" : std::to_string(devices.size()) + " listed";
    for (const ListedDevice& device : devices) {
        const char* state = device.active < 0 ? "no answer" : device.active ? "active" : "inactive";
        a.text += "\n  " + device.name + ": " + state;
        JsonObject item;
        item.Text("name", device.name);
        if (device.active < 0)
            item.Null("active");
        else
            item.Bool("active", device.active != 0);
        items += (items.empty() ? "" : ",") + item.str();
    }
    a.fields.Raw("devices", "[" + items + "]");
    if (why.known)
        FailWith(a, why, "");
}

void Session::Print(const Answer& a)
{
    if (m_options.json) {
        JsonObject line;
        line.Text("command", a.command).Bool("ok", a.ok());
        if (!a.ok())
            line.Text("error", ErrorName(a.error)).Append(a.cause).Text("message", a.text);
        line.Append(a.fields);
        Write(stdout, line.str() + "\n");
        return;
    }
    if (a.text.empty())
        return;
    // A missing library is skctl's trouble, not the command's.
    std::string prefix = a.error == ErrorKind::NoLibrary ? "skctl" : a.command;
    Write(a.ok() || a.report ? stdout : stderr, prefix + ": " + a.text + "\n");
}

std::string Session::ClientsLeftText(const LaunchedClients& clients)
{
    std::string text;
    for (DWORD pid : clients.Running())
        text += "skctl: the client " + std::string(CLIENT_EXE_NAME) + " (process " + std::to_string(pid) +
                ") is still running; stop it with: " + StopHint({pid}) + "\n";
    return text;
}

}  // namespace skctl
