// The tests' own launches (support/WineLaunch.h): only Wine's refusal before the new process ran
// is tried again, and only once.
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WineLaunch, OnlyOneRefusalWithAnInternalErrorIsTriedAgain)
{
    struct Case {
        const char* name;
        std::vector<DWORD> answers;  // each call's error, ERROR_SUCCESS for a launch that succeeds
        BOOL launched;
        size_t calls;
        DWORD error;  // the error left when the launch failed
    };
    const Case cases[] = {
        {"launched at once", {ERROR_SUCCESS}, TRUE, 1, 0},
        {"refused once, then launched", {ERROR_INTERNAL_ERROR, ERROR_SUCCESS}, TRUE, 2, 0},
        {"refused twice", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_SUCCESS}, FALSE, 2, ERROR_INTERNAL_ERROR},
        {"another failure is not tried again", {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS}, FALSE, 1, ERROR_FILE_NOT_FOUND},
        {"refused, then another failure", {ERROR_INTERNAL_ERROR, ERROR_ACCESS_DENIED}, FALSE, 2, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        const BOOL launched = sktest::LaunchAllowingOneWineRefusal([&] {
            const DWORD answer = c.answers.at(calls++);
            SetLastError(answer);
            return answer == ERROR_SUCCESS ? TRUE : FALSE;
        });
        EXPECT_EQ(launched, c.launched);
        EXPECT_EQ(calls, c.calls);
        if (!launched) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}
