#include "Output.h"

#include <chrono>

namespace skctl {

namespace {
std::mutex g_outputMutex;
size_t g_openProgressWidth = 0;  // characters of the progress line now on the terminal, 0 if none
}  // namespace

void Write(std::FILE* stream, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

void BreakProgressLine()
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_openProgressWidth != 0) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
        g_openProgressWidth = 0;
    }
}

Progress::Progress(ProgressStyle style, std::string what) : m_style(style), m_what(std::move(what))
{
    if (m_style == ProgressStyle::Line)
        Write(stderr, m_what + "\n");
    else if (m_style == ProgressStyle::InPlace)
        m_ticker = std::thread(&Progress::Tick, this);
}

Progress::~Progress()
{
    if (!m_ticker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    m_ticker.join();
    // The answer line takes the place of the progress line.
    std::lock_guard<std::mutex> lock(g_outputMutex);
    if (g_openProgressWidth != 0) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(g_openProgressWidth), "");
        std::fflush(stderr);
        g_openProgressWidth = 0;
    }
}

void Progress::Tick()
{
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (int seconds = 0; !m_done; ++seconds) {
        {
            std::string line = m_what + " " + std::to_string(seconds) + " s";
            std::lock_guard<std::mutex> out(g_outputMutex);
            std::fprintf(stderr, "\r%s", line.c_str());
            std::fflush(stderr);
            g_openProgressWidth = line.size();
        }
        m_wake.wait_until(lock, start + std::chrono::seconds(seconds + 1), [this] { return m_done; });
    }
}

}  // namespace skctl
