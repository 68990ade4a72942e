// Randomized guard: thousands of (id, registry type, data length, data bytes) combinations
// through SKControlGetParam, each checked against the rules a host relies on and against the
// result the stored value must give.
#include "settings/ParamExpectations.h"
#include "support/ExportCall.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using sktest::CLIENT_SETTINGS_KEY;
using sktest::EXPECTED_PARAMS;
using sktest::FIRST_UNKNOWN_ID;
using sktest::PARAM_COUNT;
using sktest::PARAM_BUFFER_SIZE;
using sktest::SkDll;
using sktest::TestKey;

namespace {

constexpr std::uint32_t kSeed = 20261222;
constexpr int kIterations = 5000;
constexpr DWORD kMissing = 0xFFFFFFFF;  // stands for "no value stored"

struct Combination {
    int id;
    DWORD type;
    std::string data;
    unsigned char guard;
};

std::string Describe(int iteration, const Combination& c)
{
    std::string text = "seed " + std::to_string(kSeed) + ", iteration " + std::to_string(iteration) + ": id " +
                       std::to_string(c.id) + ", type " +
                       (c.type == kMissing ? std::string("missing") : std::to_string(c.type)) + ", " +
                       std::to_string(c.data.size()) + " bytes, guard " + std::to_string(c.guard) + ", data";
    char hex[4];
    for (size_t i = 0; i < std::min<size_t>(c.data.size(), 24); ++i) {
        std::snprintf(hex, sizeof(hex), " %02x", static_cast<unsigned char>(c.data[i]));
        text += hex;
    }
    return text + (c.data.size() > 24 ? " ..." : "");
}

Combination Draw(std::mt19937& rng)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Combination c;
    static const int oddIds[] = {-1, -2, FIRST_UNKNOWN_ID, FIRST_UNKNOWN_ID + 1, 255, INT_MIN, INT_MAX};
    c.id = pick(8) == 0 ? oddIds[pick(int(std::size(oddIds)))] : pick(PARAM_COUNT);

    // Half the draws store the id's own type, so that reads succeed often enough to be checked.
    const bool validId = c.id >= 0 && c.id < PARAM_COUNT;
    static const DWORD types[] = {REG_SZ, REG_DWORD, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY,
                                  REG_QWORD, REG_DWORD_BIG_ENDIAN, REG_NONE, kMissing};
    if (validId && pick(2) == 0)
        c.type = EXPECTED_PARAMS[c.id].isText ? REG_SZ : REG_DWORD;
    else
        c.type = types[pick(9)];

    // Lengths cluster where the limits are: 4 bytes, 260 bytes.
    size_t length;
    switch (pick(5)) {
    case 0: length = pick(9); break;
    case 1: length = 4; break;
    case 2: length = 250 + pick(21); break;
    case 3: length = 295 + pick(11); break;
    default: length = pick(401); break;
    }
    const int zeroOneIn = 1 + pick(64);  // from "every byte may be zero" to "zeros are rare"
    const bool anyByte = pick(2) == 0;   // all byte values, or printable ones only
    for (size_t i = 0; i < length; ++i) {
        if (pick(zeroOneIn) == 0)
            c.data += '\0';
        else
            c.data += static_cast<char>(anyByte ? 1 + pick(255) : 0x20 + pick(95));
    }
    c.guard = static_cast<unsigned char>(1 + pick(255));
    return c;
}

struct Stored {
    bool present = false;
    DWORD type = REG_NONE;
    std::string data;
};

enum class Reader { Ansi, Utf16 };

// The value as a reader of the key sees it: through the ANSI code page, or as UTF-16 units.
Stored ReadBack(const char* name, Reader reader)
{
    Stored s;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CLIENT_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    std::vector<char> buffer(2048);
    DWORD size = DWORD(buffer.size());
    BYTE* data = reinterpret_cast<BYTE*>(buffer.data());
    const std::wstring wideName(name, name + std::strlen(name));
    const LSTATUS status = reader == Reader::Ansi
                               ? RegQueryValueExA(key, name, nullptr, &s.type, data, &size)
                               : RegQueryValueExW(key, wideName.c_str(), nullptr, &s.type, data, &size);
    if (status == ERROR_SUCCESS) {
        s.present = true;
        s.data.assign(buffer.data(), size);
    }
    RegCloseKey(key);
    return s;
}

}  // namespace

TEST(GetParamGuardTest, RandomValuesNeverBreakTheCallersRules)
{
    SkDll dll;
    ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    ASSERT_TRUE(TestKey::DeleteTree(CLIENT_SETTINGS_KEY));
    TestKey key(CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_SK_OK(dll, Init(nullptr));

    std::mt19937 rng(kSeed);
    int reads = 0;
    for (int iteration = 0; iteration < kIterations && !::testing::Test::HasFailure(); ++iteration) {
        const Combination c = Draw(rng);
        SCOPED_TRACE(Describe(iteration, c));
        const bool validId = c.id >= 0 && c.id < PARAM_COUNT;
        const char* name = EXPECTED_PARAMS[validId ? c.id : static_cast<unsigned>(c.id) % PARAM_COUNT].name;
        if (c.type == kMissing) {
            key.Remove(name);
        } else {
            ASSERT_TRUE(key.SetRaw(name, c.type, c.data));  // stored exactly: no zero added behind the data
        }

        unsigned char buffer[PARAM_BUFFER_SIZE];
        std::memset(buffer, c.guard, sizeof(buffer));
        const int rc = dll->GetParam(c.id, buffer);
        ASSERT_TRUE(rc == 0 || rc == 1) << "returned " << rc;
        size_t written = sizeof(buffer);
        while (written > 0 && buffer[written - 1] == c.guard)
            --written;

        if (rc == 1) {
            ASSERT_EQ(written, 0u) << "a failure wrote into the buffer";
        } else {
            ++reads;
            ASSERT_TRUE(validId) << "an id outside the table was read";
            ASSERT_LE(written, 260u);
            if (EXPECTED_PARAMS[c.id].isText) {
                const void* zero = std::memchr(buffer, 0, 260);
                ASSERT_NE(zero, nullptr) << "no terminating zero within 260 bytes";
                const size_t length = static_cast<const unsigned char*>(zero) - buffer;
                ASSERT_LE(length, 259u);
                ASSERT_LE(written, length + 1) << "bytes written after the terminating zero";
            } else {
                ASSERT_LE(written, 4u);
            }
        }

        // The result the stored value must give.
        if (!validId)
            continue;
        const Stored stored = ReadBack(name, Reader::Ansi);
        bool expectOk = false;
        std::string expected;
        if (stored.present && EXPECTED_PARAMS[c.id].isText) {
            const size_t zero = stored.data.find('\0');
            expectOk = stored.type == REG_SZ && stored.data.size() <= 260 &&
                       (zero != std::string::npos || stored.data.size() < 260);
            expected = stored.data.substr(0, zero) + '\0';
        } else if (stored.present) {
            expectOk = stored.type == REG_DWORD && stored.data.size() == 4;
            expected = stored.data;
        }
        ASSERT_EQ(rc, expectOk ? 0 : 1);
        if (expectOk) {
            ASSERT_EQ(std::string(reinterpret_cast<char*>(buffer), expected.size()), expected);
        }
    }
    // The draw must reach both outcomes, or the run proved little.
    EXPECT_GT(reads, kIterations / 10);
    EXPECT_LT(reads, kIterations);
}

namespace {

// The drawn bytes as UTF-16 units, two a unit (an odd last byte is dropped).
std::wstring Units(const std::string& bytes)
{
    std::wstring units(bytes.size() / 2, L'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
    return units;
}

}  // namespace

// The same rules for SKControlGetParamW, on values stored as UTF-16 units: a text is at most 259
// characters and its zero, nothing is written after the zero, and nothing at all on failure.
TEST(GetParamGuardTest, RandomValuesNeverBreakTheCallersRulesInUtf16)
{
    SkDll dll;
    ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    ASSERT_NE(dll->GetParamW, nullptr);
    ASSERT_TRUE(TestKey::DeleteTree(CLIENT_SETTINGS_KEY));
    TestKey key(CLIENT_SETTINGS_KEY);
    ASSERT_TRUE(key.ok());
    ASSERT_EQ(dll->Init(nullptr), 0);

    std::mt19937 rng(kSeed + 1);
    int reads = 0;
    for (int iteration = 0; iteration < kIterations && !::testing::Test::HasFailure(); ++iteration) {
        Combination c = Draw(rng);
        c.data = c.data + c.data;  // as many units as the ANSI draw has bytes: the limits are hit alike
        SCOPED_TRACE(Describe(iteration, c));
        const bool validId = c.id >= 0 && c.id < PARAM_COUNT;
        const char* name = EXPECTED_PARAMS[validId ? c.id : static_cast<unsigned>(c.id) % PARAM_COUNT].name;
        if (c.type == kMissing) {
            key.Remove(name);
        } else {
            ASSERT_TRUE(key.SetWideRaw(name, c.type, Units(c.data)));
        }

        const wchar_t guard = wchar_t(c.guard | (c.guard << 8));
        wchar_t buffer[PARAM_BUFFER_SIZE];
        std::fill(std::begin(buffer), std::end(buffer), guard);
        const int rc = dll->GetParamW(c.id, buffer);
        ASSERT_TRUE(rc == 0 || rc == 1) << "returned " << rc;
        size_t written = PARAM_BUFFER_SIZE;
        while (written > 0 && buffer[written - 1] == guard)
            --written;

        // Whether the stored value must be read, and what it holds.
        const Stored stored = validId ? ReadBack(name, Reader::Utf16) : Stored();
        const std::wstring units = Units(stored.data);
        const bool isText = validId && EXPECTED_PARAMS[c.id].isText;
        const size_t bytes = stored.data.size();
        const bool textOk =
            stored.type == REG_SZ && bytes <= 520 && (units.find(L'\0') != std::wstring::npos || bytes < 520);
        const bool expectOk =
            stored.present && (isText ? textOk : stored.type == REG_DWORD && stored.data.size() == 4);
        ASSERT_EQ(rc, expectOk ? 0 : 1);
        if (rc == 1) {
            ASSERT_EQ(written, 0u) << "a failure wrote into the buffer";
            continue;
        }
        ++reads;
        if (isText) {
            const wchar_t* zero = std::find(buffer, buffer + 260, L'\0');
            ASSERT_NE(zero, buffer + 260) << "no terminating zero within 260 characters";
            const size_t length = size_t(zero - buffer);
            ASSERT_LE(length, 259u);
            ASSERT_LE(written, length + 1) << "characters written after the terminating zero";
            ASSERT_EQ(std::wstring(buffer, length), units.substr(0, units.find(L'\0')));
        } else {
            ASSERT_LE(written, 2u);
            ASSERT_EQ(std::memcmp(buffer, stored.data.data(), 4), 0);
        }
    }
    EXPECT_GT(reads, kIterations / 10);
    EXPECT_LT(reads, kIterations);
}
