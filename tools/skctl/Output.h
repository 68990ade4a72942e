#pragma once
// All of skctl's writing, one line at a time under one lock, so that the Ctrl-C handler's lines
// never cut into another; and the progress shown while a call waits.
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace skctl {

// Writes UTF-8 text (lines ending with "\n") to stream and flushes it: to a console as UTF-16, to a file
// or pipe as the UTF-8 bytes, each line ending with LF alone.
void Write(std::FILE* stream, const std::string& text);

// Ends an open progress line on stderr, so that what follows starts on a line of its own. For the
// Ctrl-C handler, which writes while a call may still be waiting.
void BreakProgressLine();

enum class ProgressStyle {
    None,     // nothing (JSON for a program)
    Line,     // the one line saying what is awaited (a log)
    InPlace,  // that line, updated every second with the time waited (a terminal)
};

// While it lives, a thread of its own calls `tick` with the whole seconds waited (0 at once, then 1,
// 2, ... each a second after its start) until `tick` returns false. Its end returns only after the
// call in progress, if any: what the call tells is never told after the wait.
class SecondTicker {
public:
    explicit SecondTicker(std::function<bool(int seconds)> tick);
    ~SecondTicker();
    SecondTicker(const SecondTicker&) = delete;
    SecondTicker& operator=(const SecondTicker&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// Shows on stderr, while it lives, that `what` is awaited.
class Progress {
public:
    Progress(ProgressStyle style, std::string what);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    std::unique_ptr<SecondTicker> m_ticker;
};

}  // namespace skctl
