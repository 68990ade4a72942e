// Cost of one SKControlIsDeviceActive against the same COM conversation written out directly,
// both against the sample device manager in one run. Goal: the library within 1.10 of direct.
#include "BenchStats.h"
#include "support/ComApartment.h"
#include "SampleDeviceManager.h"
#include "SKDeviceManager.h"
#include "support/SkDll.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using sktest::ComApartment;
using sktest::SampleDeviceManager;
using sktest::SkDll;

using skbench::Median;

namespace {

// With an odd count Median returns a true middle value: for 15 rounds SpreadOf computes 0.5 * 14 +
// 0.5 = 7.5, cut to index 7, the eighth smallest.
constexpr int ROUNDS = 15;
constexpr int QUERIES_PER_ROUND = 2000;
constexpr double GOAL = 1.10;

// The conversation as a host would write it by hand; the same calls in the same order.
bool DirectQuery(const wchar_t* name, bool& active)
{
    IDeviceManager* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DeviceManager, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceManager,
                                reinterpret_cast<void**>(&manager))))
        return false;
    // Stays false unless every step of the chain below succeeds. A failed step falls through to
    // the releases at the end, which is why the pointers that follow start out null.
    bool answered = false;
    VARIANT names;
    VariantInit(&names);
    SAFEARRAY* copy = nullptr;
    IUnknown* device = nullptr;
    IDeviceState* state = nullptr;
    if (SUCCEEDED(manager->GetDeviceNames(&names)) && names.vt == (VT_ARRAY | VT_BSTR) &&
        SUCCEEDED(SafeArrayCopy(names.parray, &copy)) && copy != nullptr) {
        if (SUCCEEDED(SafeArrayLock(copy))) {
            LONG lower = 0, upper = 0;
            if (SUCCEEDED(SafeArrayGetLBound(copy, 1, &lower)) && SUCCEEDED(SafeArrayGetUBound(copy, 1, &upper)) &&
                upper - lower + 1 > 0) {
                HRESULT hr = E_FAIL;
                if (name != nullptr) {
                    BSTR bstr = SysAllocString(name);
                    hr = manager->GetDevice(bstr, 0, &device);
                    SysFreeString(bstr);
                } else if (lower <= 0 && upper >= 0) {
                    // Without a name the element with index 0 is asked for. pvData points at the
                    // element of the lower bound, so index 0 sits at offset -lower: bounds 0..2
                    // give offset 0, bounds -1..1 give offset 1. The string still belongs to the
                    // copy and is not freed here.
                    hr = manager->GetDevice(static_cast<BSTR*>(copy->pvData)[-lower], 0, &device);
                }
                VARIANT_BOOL value = VARIANT_FALSE;
                if (SUCCEEDED(hr) && device &&
                    SUCCEEDED(device->QueryInterface(IID_IDeviceState, reinterpret_cast<void**>(&state))) &&
                    SUCCEEDED(state->get_Active(&value))) {
                    // An inactive device still counts as answered here; it is the direct lambda in
                    // Compare that also insists on active.
                    active = value == VARIANT_TRUE;
                    answered = true;
                }
            }
            // SafeArrayDestroy refuses an array that is still locked, so it runs only after a
            // successful unlock. It frees the copied strings too.
            if (SUCCEEDED(SafeArrayUnlock(copy)))
                SafeArrayDestroy(copy);
        } else {
            SafeArrayDestroy(copy);
        }
    }
    // Frees the array received from GetDeviceNames; the copy has storage of its own and needs its
    // own destroy above.
    VariantClear(&names);
    if (state)
        state->Release();
    if (device)
        device->Release();
    manager->Release();
    return answered;
}

// Ticks are those of a whole round: 200000 ticks at 10 MHz are 0.02 s, which over 2000 queries
// makes 10 microseconds each.
double SecondsPerQuery(LONGLONG ticks, LONGLONG frequency) { return double(ticks) / double(frequency) / QUERIES_PER_ROUND; }

template <class Query>
LONGLONG TimeRound(Query&& query, bool& allAnswered)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    // The query stands left of the && so that it still runs after an earlier failure; the other
    // order would skip the remaining calls and make the round look fast.
    for (int i = 0; i < QUERIES_PER_ROUND; ++i)
        allAnswered = query() && allAnswered;
    QueryPerformanceCounter(&end);
    return end.QuadPart - start.QuadPart;
}

struct Comparison {
    double libraryUs;
    double directUs;
    // Not the same as libraryUs / directUs. With library rounds 11, 12, 20 and direct rounds 10,
    // 10, 20 the ratios are 1.1, 1.2, 1.0 and their median is 1.1, while the medians 12 and 10
    // would give 1.2.
    double ratio;  // median of the per-round ratios
};

// Measures both ways in alternating rounds.
Comparison Compare(const SkDll& dll, const wchar_t* directName, bool& allAnswered)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Both lambdas accept a query only if it succeeds and reports the device as active, so the
    // selected device must be active for the whole run.
    auto library = [&] {
        int flag = 0;
        return dll->IsDeviceActive(&flag) == 0 && flag == 1;
    };
    auto direct = [&] {
        bool active = false;
        return DirectQuery(directName, active) && active;
    };
    // One untimed round per side absorbs first-call costs. Its ticks are dropped, but its answers
    // still count through the final && below.
    bool warm = true;
    TimeRound(library, warm);
    TimeRound(direct, warm);
    std::vector<double> libraryTimes, directTimes, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        // Alternate which goes first, so a drift in the machine's speed hits both alike.
        LONGLONG a, b;
        if (round % 2 == 0) {
            a = TimeRound(library, allAnswered);
            b = TimeRound(direct, allAnswered);
        } else {
            b = TimeRound(direct, allAnswered);
            a = TimeRound(library, allAnswered);
        }
        libraryTimes.push_back(SecondsPerQuery(a, frequency.QuadPart));
        directTimes.push_back(SecondsPerQuery(b, frequency.QuadPart));
        // The tick counts come from the same counter, so the frequency and the query count cancel
        // out of the ratio.
        ratios.push_back(double(a) / double(b));
    }
    allAnswered = allAnswered && warm;
    return {Median(libraryTimes) * 1e6, Median(directTimes) * 1e6, Median(ratios)};
}

void PrintRow(const char* selection, const Comparison& c)
{
    std::printf("| %-12s | %13.2f | %23.2f | %5.3f | <=%.2f | %-6s |\n", selection, c.directUs, c.libraryUs, c.ratio,
                GOAL, c.ratio <= GOAL ? "met" : "MISSED");
}

}  // namespace

int main()
{
    // Locals are destroyed in reverse order, so the apartment outlives both the sample manager and
    // the library.
    ComApartment com;
    SampleDeviceManager manager;
    SkDll dll;
    if (!com.ok() || !manager.loaded() || !manager.registered() || !dll.loaded()) {
        std::printf("device bench: set-up failed (COM, %s, or %s)\n", SampleDeviceManager::Path().c_str(),
                    SkDll::DefaultPath().c_str());
        return 2;
    }
    bool allAnswered = dll->Init("") == 0;
    const Comparison byIndex = Compare(dll, nullptr, allAnswered);
    // Init is called before the earlier result is consulted, so the selection changes even after a
    // failure. The name must match the one given to Compare, or the two sides would query
    // different devices.
    allAnswered = dll->Init("Wireless Keypad") == 0 && allAnswered;
    const Comparison byName = Compare(dll, L"Wireless Keypad", allAnswered);
    if (!allAnswered) {
        std::printf("device bench: a query went unanswered\n");
        return 2;
    }
    std::printf("device queries: median of %d rounds x %d queries, microseconds per query\n(ratio: median of the per-round ratios of library to direct, each round timing both sides)\n", ROUNDS,
                QUERIES_PER_ROUND);
    std::printf("| device       | direct COM    | SKControlIsDeviceActive | ratio | goal   |        |\n");
    std::printf("|--------------|---------------|-------------------------|-------|--------|--------|\n");
    PrintRow("first listed", byIndex);
    PrintRow("by name", byName);
    // Exit codes: 0 when both ratios meet the goal, 1 when one misses it, 2 when set-up or a query
    // failed and there is no valid figure.
    return byIndex.ratio <= GOAL && byName.ratio <= GOAL ? 0 : 1;
}
