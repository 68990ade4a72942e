// Per-call cost of SKControlGetParam, SKControlGetParamW and the sized reads (SKControlGetParamNumber,
// SKControlGetParamText, SKControlGetParamTextW) for a number and for a text, against
// the raw RegQueryValueExA (RegQueryValueExW) of the same value on a key that is already open,
// measured in the same run; and the library's allocations per read, counted through its allocator
// imports.
#include "BenchStats.h"
#include "support/LeakWatch.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using sktest::CLIENT_SETTINGS_KEY;
using sktest::AllocationWatch;
using sktest::SkDll;
using sktest::TestKey;

using skbench::Now;
using skbench::Median;

namespace {

constexpr int kNumberId = 3;  // "MaxNetRetries"
constexpr int kTextId = 4;    // "KoraPrimaryUrl"
constexpr const char* kNumberName = "MaxNetRetries";
constexpr const char* kTextName = "KoraPrimaryUrl";
constexpr const char* kTextValue = "https://primary.kora.example.net/service/locate?region=eu-west";
constexpr int kCallsPerRound = 1000;
constexpr int kRounds = 35;
constexpr double kNumberGoal = 1.10;
constexpr double kTextGoal = 1.10;

// Microseconds per call of one batch.
double TimeBatch(const std::function<bool()>& call)
{
    // Both sides go through the same std::function call, so its overhead is in both figures. A
    // batch of 1000 calls that takes 0.002 s comes out as 2 microseconds per call.
    const double start = Now();
    for (int i = 0; i < kCallsPerRound; ++i) {
        // A failed read may be quicker than a real one, so the first failure ends the program
        // instead of entering the medians.
        if (!call()) {
            std::fprintf(stderr, "a benchmarked call failed\n");
            std::exit(2);
        }
    }
    return (Now() - start) * 1e6 / kCallsPerRound;
}

// Averages the allocator calls the watch counts in the given module while it is in scope. Returns
// -1 if the watch is not active, which can't be mistaken for zero allocations and makes the goal
// in main read as missed. calls must be above zero, as it is the divisor.
double AllocationsPerCall(HMODULE module, const std::function<bool()>& call, int calls)
{
    AllocationWatch heap(module);
    if (!heap.active())
        return -1;
    for (int i = 0; i < calls; ++i)
        call();
    return double(heap.allocationCalls()) / calls;
}

}  // namespace

int main()
{
    SkDll dll;
    if (!dll.loaded()) {
        std::fprintf(stderr, "cannot load %s\n", SkDll::DefaultPath().c_str());
        return 2;
    }
    TestKey::DeleteTree(CLIENT_SETTINGS_KEY);
    TestKey settings(CLIENT_SETTINGS_KEY);
    if (!settings.ok() || !settings.SetDword(kNumberName, 5) || !settings.SetString(kTextName, kTextValue) ||
        dll->Init(nullptr) != 0) {
        std::fprintf(stderr, "cannot prepare the settings key and the control object\n");
        return 2;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CLIENT_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot open the settings key\n");
        return 2;
    }

    const std::wstring wideNumberName(kNumberName, kNumberName + std::strlen(kNumberName));
    const std::wstring wideTextName(kTextName, kTextName + std::strlen(kTextName));
    auto rawNumber = [key] {
        DWORD type = 0, value = 0, size = sizeof(value);
        return RegQueryValueExA(key, kNumberName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                   ERROR_SUCCESS &&
               type == REG_DWORD;
    };
    auto rawText = [key] {
        DWORD type = 0, size = 260;
        BYTE text[260];
        return RegQueryValueExA(key, kTextName, nullptr, &type, text, &size) == ERROR_SUCCESS && type == REG_SZ;
    };
    auto rawWideNumber = [key, &wideNumberName] {
        DWORD type = 0, value = 0, size = sizeof(value);
        return RegQueryValueExW(key, wideNumberName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                &size) == ERROR_SUCCESS &&
               type == REG_DWORD;
    };
    auto rawWideText = [key, &wideTextName] {
        DWORD type = 0, size = 260 * sizeof(wchar_t);
        wchar_t text[260];
        return RegQueryValueExW(key, wideTextName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                   ERROR_SUCCESS &&
               type == REG_SZ;
    };
    auto libNumber = [&dll] {
        DWORD value = 0;
        return dll->GetParam(kNumberId, &value) == 0;
    };
    auto libText = [&dll] {
        char text[260];
        return dll->GetParam(kTextId, text) == 0;
    };
    auto libWideNumber = [&dll] {
        DWORD value = 0;
        return dll->GetParamW(kNumberId, &value) == 0;
    };
    auto libWideText = [&dll] {
        wchar_t text[260];
        return dll->GetParamW(kTextId, text) == 0;
    };
    auto libSizedNumber = [&dll] {
        unsigned value = 0;
        return dll->GetParamNumber(kNumberId, &value) == 0;
    };
    auto libSizedText = [&dll] {
        char text[260];
        return dll->GetParamText(kTextId, text, sizeof(text)) == 0;
    };
    auto libSizedWideText = [&dll] {
        wchar_t text[260];
        return dll->GetParamTextW(kTextId, text, 260) == 0;
    };

    // Each row: the library's read against the raw query it stands for, measured side by side.
    struct Row {
        const char* read;
        const char* raw;
        const char* lib;
        std::function<bool()> rawCall;
        std::function<bool()> libCall;
        double goal;
        std::vector<double> rawUs;
        std::vector<double> libUs;
    };
    std::vector<Row> rows = {
        {"number", "RegQueryValueExA", "SKControlGetParam", rawNumber, libNumber, kNumberGoal, {}, {}},
        {"text", "RegQueryValueExA", "SKControlGetParam", rawText, libText, kTextGoal, {}, {}},
        {"number", "RegQueryValueExW", "SKControlGetParamW", rawWideNumber, libWideNumber, kNumberGoal, {}, {}},
        {"text", "RegQueryValueExW", "SKControlGetParamW", rawWideText, libWideText, kTextGoal, {}, {}},
        {"number", "RegQueryValueExW", "SKControlGetParamNumber", rawWideNumber, libSizedNumber, kNumberGoal, {}, {}},
        {"text", "RegQueryValueExA", "SKControlGetParamText", rawText, libSizedText, kTextGoal, {}, {}},
        {"text", "RegQueryValueExW", "SKControlGetParamTextW", rawWideText, libSizedWideText, kTextGoal, {}, {}},
    };

    // Warm up: the library opens its key at the first read.
    for (int i = 0; i < 200; ++i) {
        for (const Row& row : rows)
            row.libCall(), row.rawCall();
    }

    for (int round = 0; round < kRounds; ++round) {
        // Alternate which side goes first, so drift of the machine hits both alike.
        for (Row& row : rows) {
            if (round % 2 == 0) {
                row.rawUs.push_back(TimeBatch(row.rawCall));
                row.libUs.push_back(TimeBatch(row.libCall));
            } else {
                row.libUs.push_back(TimeBatch(row.libCall));
                row.rawUs.push_back(TimeBatch(row.rawCall));
            }
        }
    }
    RegCloseKey(key);

    const double numberAllocations = AllocationsPerCall(dll.module(), libNumber, 1000);
    const double wideNumberAllocations = AllocationsPerCall(dll.module(), libWideNumber, 1000);
    const double textAllocations = AllocationsPerCall(dll.module(), libText, 1000);
    const double wideTextAllocations = AllocationsPerCall(dll.module(), libWideText, 1000);
    const double sizedNumberAllocations = AllocationsPerCall(dll.module(), libSizedNumber, 1000);
    const bool allocationsMet = numberAllocations == 0 && wideNumberAllocations == 0 && sizedNumberAllocations == 0;

    std::printf("settings reads: median of %d rounds x %d calls, microseconds per call\n", kRounds, kCallsPerRound);
    std::printf("| read   | raw query        | raw    | library                 | library | ratio | goal   |        |\n");
    std::printf("|--------|------------------|--------|-------------------------|---------|-------|--------|--------|\n");
    bool timesMet = true;
    for (const Row& row : rows) {
        const double ratio = Median(row.libUs) / Median(row.rawUs);
        const bool met = ratio <= row.goal;
        timesMet = timesMet && met;
        std::printf("| %-6s | %-16s | %6.3f | %-23s | %7.3f | %5.3f | <=%.2f | %-6s |\n", row.read, row.raw,
                    Median(row.rawUs), row.lib, Median(row.libUs), ratio, row.goal, met ? "met" : "MISSED");
    }
    std::printf("library allocations per number read: %.3f, UTF-16: %.3f, sized: %.3f (goal 0, %s)\n", numberAllocations,
                wideNumberAllocations, sizedNumberAllocations, allocationsMet ? "met" : "MISSED");
    std::printf("library allocations per text read:   %.3f, UTF-16: %.3f (%zu-character text)\n", textAllocations,
                wideTextAllocations, std::string(kTextValue).size());
    return timesMet && allocationsMet ? 0 : 1;
}
