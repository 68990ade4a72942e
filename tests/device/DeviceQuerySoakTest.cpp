// Ten thousand device queries in a row leave nothing behind in the host: no reference on the
// device manager's objects, no handle, no heap block and no OLE Automation resource.
#include "SampleDeviceManager.h"
#include "support/ComApartment.h"
#include "support/ExportCall.h"
#include "support/LeakWatch.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using sktest::ComApartment;
using sktest::AllocationWatch;
using sktest::SampleDeviceManager;
using sktest::SkDll;

namespace {

constexpr int QUERIES = 10000;
constexpr int WARM_UP = 200;

// Bytes in use in every heap of the process.
SIZE_T BusyHeapBytes()
{
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(DWORD(heaps.size()), heaps.data()));
    SIZE_T busy = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                busy += entry.cbData;
        HeapUnlock(heap);
    }
    return busy;
}

}  // namespace

TEST(DeviceQuerySoakTest, TenThousandQueriesLeaveNothingBehind)
{
    ComApartment com;
    ASSERT_TRUE(com.ok());
    SampleDeviceManager manager;
    ASSERT_TRUE(manager.loaded() && manager.registered());
    SkDll dll;
    ASSERT_TRUE(dll.loaded());
    // By name, so every query also converts the name into a BSTR of its own.
    ASSERT_SK_OK(dll, Init("Wireless Keypad"));

    int flag = 0;
    for (int i = 0; i < WARM_UP; ++i)
        ASSERT_SK_OK(dll, IsDeviceActive(&flag));
    manager.ResetStats();

    // The library's heap, with its OLE Automation calls counted by the same watch.
    AllocationWatch libraryHeap(dll.module());
    ASSERT_TRUE(libraryHeap.active());
    ASSERT_TRUE(libraryHeap.watchesAutomation());
    // The counter sees the library's allocations: a new control object is one.
    ASSERT_SK_OK(dll, Init("Wireless Keypad"));
    ASSERT_GT(libraryHeap.allocationCalls(), 0u);
    const long heapCallsBefore = long(libraryHeap.allocationCalls());
    const long heapBlocksBefore = long(libraryHeap.liveBlocks());
    const std::vector<HANDLE> handlesBefore = sktest::OpenHandleValues();
    const SIZE_T heapBefore = BusyHeapBytes();
    const SIZE_T workingSetBefore = sktest::HostWorkingSet();

    int answered = 0;
    for (int i = 0; i < QUERIES; ++i) {
        flag = 0;
        if (dll->IsDeviceActive(&flag) == 0 && flag == 1)
            ++answered;
    }

    const SIZE_T workingSetAfter = sktest::HostWorkingSet();
    const SIZE_T heapAfter = BusyHeapBytes();
    const std::vector<HANDLE> handlesAfter = sktest::OpenHandleValues();
    const DeviceManagerStats stats = manager.Stats();
    const sktest::AutomationCounts counts = libraryHeap.automation().counts();

    EXPECT_EQ(answered, QUERIES);
    EXPECT_EQ(stats.managersCreated, QUERIES);
    EXPECT_EQ(stats.getDeviceCalls, QUERIES);
    EXPECT_EQ(stats.liveReferences, 0);
    EXPECT_EQ(stats.liveObjects, 0);

    EXPECT_EQ(counts.bstrAllocs, QUERIES);
    EXPECT_EQ(counts.bstrFrees, QUERIES);
    EXPECT_EQ(counts.arrayCopies, QUERIES);
    EXPECT_EQ(counts.arrayDestroys, QUERIES);
    EXPECT_EQ(counts.arrayLocks, QUERIES);
    EXPECT_EQ(counts.arrayUnlocks, QUERIES);
    EXPECT_EQ(counts.variantInits, QUERIES);
    EXPECT_EQ(counts.variantClears, QUERIES);

    const long heapCalls = long(libraryHeap.allocationCalls()) - heapCallsBefore;
    const long heapBlocksLeft = long(libraryHeap.liveBlocks()) - heapBlocksBefore;
    EXPECT_EQ(heapBlocksLeft, 0);

    std::vector<HANDLE> newHandles;
    for (HANDLE h : handlesAfter)
        if (std::find(handlesBefore.begin(), handlesBefore.end(), h) == handlesBefore.end())
            newHandles.push_back(h);
    EXPECT_TRUE(newHandles.empty()) << newHandles.size() << " handles opened and not closed";
    EXPECT_LE(handlesAfter.size(), handlesBefore.size());

    const long long heapGrowth = (long long)heapAfter - (long long)heapBefore;
    const long long workingSetGrowth = (long long)workingSetAfter - (long long)workingSetBefore;
    std::printf("%d queries: manager references left %ld, library heap calls %ld (blocks left %ld), "
                "BSTRs %ld/%ld, array copies %ld/%ld, locks %ld/%ld, variants %ld/%ld, "
                "handles %zu -> %zu, process heap busy bytes %+lld, working set %+lld bytes\n",
                QUERIES, stats.liveReferences, heapCalls, heapBlocksLeft, counts.bstrAllocs,
                counts.bstrFrees, counts.arrayCopies, counts.arrayDestroys, counts.arrayLocks, counts.arrayUnlocks,
                counts.variantInits, counts.variantClears, handlesBefore.size(), handlesAfter.size(), heapGrowth,
                workingSetGrowth);
    // A leak of one small block per query would already add well over this much.
    EXPECT_LT(heapGrowth, 16 * 1024);
}
