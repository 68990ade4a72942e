// The tests' own launches (support/WineLaunch.h): only Wine's refusal before the new process ran
// is tried again, at most twice, each retry said on stderr with what was launched.
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(WineLaunch, OnlyARefusalWithAnInternalErrorIsTriedAgainAtMostTwice)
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
        {"refused twice, then launched", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_SUCCESS}, TRUE, 3, 0},
        {"refused three times", {ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_INTERNAL_ERROR, ERROR_SUCCESS}, FALSE, 3,
         ERROR_INTERNAL_ERROR},
        {"another failure is not tried again", {ERROR_FILE_NOT_FOUND, ERROR_SUCCESS}, FALSE, 1, ERROR_FILE_NOT_FOUND},
        {"refused, then another failure", {ERROR_INTERNAL_ERROR, ERROR_ACCESS_DENIED}, FALSE, 2, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t calls = 0;
        ::testing::internal::CaptureStderr();
        const BOOL launched = sktest::LaunchAllowingWineRefusals(L"C:\\Kit Pr\u00fcfung\\a.exe", [&] {
            const DWORD answer = c.answers.at(calls++);
            SetLastError(answer);
            return answer == ERROR_SUCCESS ? TRUE : FALSE;
        });
        const DWORD error = GetLastError();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(launched, c.launched);
        EXPECT_EQ(calls, c.calls);
        // One line per retry, naming what was launched (UTF-8).
        size_t lines = 0;
        for (size_t at = said.find("C:\\Kit Pr\xc3\xbc" "fung\\a.exe"); at != std::string::npos;
             at = said.find("C:\\Kit Pr\xc3\xbc" "fung\\a.exe", at + 1))
            ++lines;
        const size_t refusals = size_t(std::count(c.answers.begin(), c.answers.begin() + calls, ERROR_INTERNAL_ERROR));
        EXPECT_EQ(lines, std::min<size_t>(refusals, 2)) << said;
        SetLastError(error);
        if (!launched) {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}
