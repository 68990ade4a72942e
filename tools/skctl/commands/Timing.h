#pragma once
// How long a command's call took, as the commands say it.
#include <chrono>
#include <cstdio>
#include <string>

namespace skctl {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline std::string Format(const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, value);
    return buf;
}

}  // namespace skctl
