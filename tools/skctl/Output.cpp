#include "Output.h"

#include "TextRules.h"
#include "Text.h"

#include <windows.h>

#include <chrono>
#include <fcntl.h>
#include <io.h>

namespace skctl {

namespace {
std::mutex g_outputMutex;
size_t g_openProgressWidth = 0;  // characters of the progress line now on the terminal, 0 if none

// A console takes the text in UTF-16, whatever its code page (and keeps its own line ends); a file or
// pipe gets the UTF-8 bytes.
// Called under g_outputMutex.
void Put(std::FILE* stream, const std::string& utf8)
{
    std::fflush(stream);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::wstring wide = WideFromUtf8(utf8);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr);
        return;
    }
    // Lines end with LF alone, as programs reading a pipe or file expect (a CR would end up in the last
    // word of a line that a shell runs); the C runtime's text mode would write CR LF.
    _setmode(_fileno(stream), _O_BINARY);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}
}  // namespace

void Write(std::FILE* stream, const std::string& text)
{
    const std::string shown = ShowControlCharacters(text);
    std::lock_guard<std::mutex> lock(g_outputMutex);
    Put(stream, shown);
}

void BreakProgressLine()
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_openProgressWidth != 0) {
        Put(stderr, "\n");
        g_openProgressWidth = 0;
    }
}

SecondTicker::SecondTicker(std::function<bool(int seconds)> tick)
{
    m_thread = std::thread([this, tick = std::move(tick)] {
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        for (int seconds = 0; !m_done && tick(seconds); ++seconds)
            m_wake.wait_until(lock, start + std::chrono::seconds(seconds + 1), [this] { return m_done; });
    });
}

SecondTicker::~SecondTicker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

Progress::Progress(ProgressStyle style, std::string what)
{
    if (style == ProgressStyle::Line)
        Write(stderr, what + "\n");
    else if (style == ProgressStyle::InPlace)
        m_ticker = std::make_unique<SecondTicker>([what = std::move(what)](int seconds) {
            const std::string line = what + " " + std::to_string(seconds) + " s";
            std::lock_guard<std::mutex> out(g_outputMutex);
            Put(stderr, "\r" + line);
            g_openProgressWidth = WideFromUtf8(line).size();
            return true;
        });
}

Progress::~Progress()
{
    if (!m_ticker)
        return;
    m_ticker.reset();
    // The answer line takes the place of the progress line.
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_openProgressWidth != 0) {
        Put(stderr, "\r" + std::string(g_openProgressWidth, ' ') + "\r");
        g_openProgressWidth = 0;
    }
}

}  // namespace skctl
