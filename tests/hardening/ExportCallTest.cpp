// The assertion of an export's success (support/ExportCall.h): when the call fails, the message
// carries what SKControlGetLastFailure says, read right after the call.
#include "support/ExportCall.h"
#include "support/Processes.h"
#include "support/SkDll.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

using sktest::SkDll;

namespace {

// The library's own text for its last failure.
std::string LastFailureText(const SkDll& dll)
{
    skcontrol::LastFailure failure;
    EXPECT_TRUE(skcontrol::ReadLastFailure(*dll.operator->(), failure));
    return failure.text;
}

}  // namespace

TEST(ExportCall, AFailedCallNamesTheCauseItsNumberTheSystemCodeAndTheText)
{
    SkDll dll;
    ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    // No control object yet: the library refuses with cause 1 and no system code.
    EXPECT_NONFATAL_FAILURE(EXPECT_SK_OK(dll, Start()), "dll->Start() returned 1: NO_CONTROL_OBJECT (1), system code 0: ");
    const std::string refusal = LastFailureText(dll);
    ASSERT_FALSE(refusal.empty());
    EXPECT_NONFATAL_FAILURE(EXPECT_SK_OK(dll, Stop()), "NO_CONTROL_OBJECT (1), system code 0: " + refusal);

    // A launch that the system refuses, as Wine did with error 1359 in the soak.
    sktest::LaunchRecorder recorder(dll.module());
    ASSERT_TRUE(recorder.active());
    recorder.FailLaunches(ERROR_INTERNAL_ERROR);
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_NONFATAL_FAILURE(EXPECT_SK_OK(dll, Start()),
                            "dll->Start() returned 1: CLIENT_LAUNCH (21), system code 1359: cannot launch ");
    EXPECT_EQ(recorder.launches().size(), 1u);
}

TEST(ExportCall, ACallThatSucceedsPasses)
{
    SkDll dll;
    ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
    ASSERT_SK_OK(dll, Init(nullptr));
    int done = -1;
    EXPECT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 1);
}
