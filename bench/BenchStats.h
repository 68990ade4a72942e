#pragma once
// Timing and statistics shared by the benchmarks.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace skbench {

// Seconds on the performance counter.
inline double Now()
{
    static const double ticksPerSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / ticksPerSecond;
}

struct Spread {
    double median, low, high;  // median, 25th and 75th percentile
};

inline Spread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto at = [&values](double q) { return values[std::size_t(q * double(values.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.25), at(0.75)};
}

inline double Median(std::vector<double> values) { return SpreadOf(std::move(values)).median; }

}  // namespace skbench
