#pragma once
// The seeded generator of the randomized sweeps (splitmix64: small, and the same sequence on every
// build), and the environment override of a sweep's seed or size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace sktest {

class Generator {
public:
    explicit Generator(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    unsigned Below(unsigned n) { return unsigned(Next() % n); }
    bool Chance(unsigned percent) { return Below(100) < percent; }
    template <class T, std::size_t N>
    T Pick(const T (&values)[N])
    {
        return values[Below(unsigned(N))];
    }

private:
    std::uint64_t m_state;
};

// The number in environment variable `name` (decimal or 0x-hex), or `fallback` when it is unset.
inline std::uint64_t EnvNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

}  // namespace sktest
