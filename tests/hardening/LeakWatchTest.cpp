// The leak accounting of tests/support against the real library: it must see the library's own
// allocations (operator new and std::string included) and be able to refuse one of them.
#include "support/ExportCall.h"
#include "support/LeakWatch.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <string>

using sktest::AllocationWatch;
using sktest::HandleWatch;
using sktest::SkDll;

namespace {

class LeakWatchTest : public ::testing::Test {
protected:
    SkDll dll;  // declared first: the watches go before the library is unloaded
    void SetUp() override { ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath(); }
};

// Longer than any short-string buffer, so the copy needs a heap block of its own.
const std::string LONG_DEVICE_NAME(100, 'd');

}  // namespace

TEST_F(LeakWatchTest, SeesTheControlObjectAndItsStringsComeAndGo)
{
    AllocationWatch heap(dll.module());
    ASSERT_TRUE(heap.active()) << "msvcrt malloc/calloc/realloc/_strdup/free not all imported";

    ASSERT_SK_OK(dll, Init(LONG_DEVICE_NAME.c_str()));
    std::size_t withName = heap.liveBlocks();
    std::size_t bytesWithName = heap.liveBytes();
    EXPECT_GE(withName, 2u) << "the control object and the device name";
    EXPECT_GE(bytesWithName, LONG_DEVICE_NAME.size() + 1);

    // Replacing the object frees the old one with its name; the new one has no name block.
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(withName - 1, heap.liveBlocks());
    EXPECT_EQ(bytesWithName - (LONG_DEVICE_NAME.size() + 1), heap.liveBytes());
}

// The watch's count agrees with its refusals: the last request it counted is the last one it can
// turn down. (Every request of SKControlInit in turn, with what each refusal leaves, is the
// allocation-failure sweep's.)
TEST_F(LeakWatchTest, CountsTheRequestsOfOneCall)
{
    AllocationWatch heap(dll.module());
    ASSERT_TRUE(heap.active());
    heap.FailAt(0);
    ASSERT_SK_OK(dll, Init(LONG_DEVICE_NAME.c_str()));
    unsigned long calls = heap.allocationCalls();
    EXPECT_GE(calls, 2u);
    EXPECT_EQ(0u, heap.failuresInjected());

    // The last request fails the creation; the one after it changes nothing.
    for (unsigned long n : {calls, calls + 1}) {
        heap.FailAt(n);
        EXPECT_EQ(n <= calls ? 1 : 0, dll->Init(LONG_DEVICE_NAME.c_str())) << "request " << n;
        EXPECT_EQ(n <= calls ? 1u : 0u, heap.failuresInjected()) << "request " << n;
    }
}

TEST_F(LeakWatchTest, HandleWatchFindsTheImportsTheLibraryHas)
{
    HandleWatch handles(dll.module());
    EXPECT_TRUE(handles.watches("CloseHandle"));
    EXPECT_FALSE(handles.watches("NoSuchFunction"));
    EXPECT_EQ(0u, handles.openHandles());
    EXPECT_EQ(0u, handles.launchHandlesStillOpen());
}
