// The tests' own launches (support/WineLaunch.h): only Wine's refusal before the new process ran
// is tried again, at most twice, each retry said on stderr with what was launched.
#include "support/ChildProcess.h"
#include "support/WineLaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

// A line pasted at a prompt runs again when cmd could not start its program (9009) though the
// program exists, as when Wine refused cmd's launch of it; a program that does not exist, and any
// other exit code, are the line's own answer.
TEST(WineLaunch, APastedLineRunsAgainOnlyWhenCmdCouldNotStartAProgramThatExists)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring mark = std::wstring(temp) + L"sk-pasted-" + std::to_wstring(GetCurrentProcessId());
    // A batch file that cmd starts and that answers 9009 on its first run only.
    const std::wstring once = mark + L"-once.cmd";
    {
        const std::string markA = sktest::LaunchedName(mark);
        std::ofstream batch(once.c_str(), std::ios::binary);
        batch << "@if exist \"" << markA << "\" exit /b 0\r\n@type nul > \"" << markA << "\"\r\n@exit /b 9009\r\n";
    }
    struct Case {
        const char* name;
        std::wstring line;
        unsigned long exitCode;
        size_t retries;
    };
    const Case cases[] = {
        {"9009 from a program that exists, each time", L"cmd /c exit 9009", 9009, 2},
        {"9009 once, then run", L"\"" + once + L"\"", 0, 1},
        {"a program that does not exist", L"sk-no-such-program-anywhere /x", 9009, 0},
        {"another exit code", L"cmd /c exit 3", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(mark.c_str());
        ::testing::internal::CaptureStderr();
        const sktest::ChildResult result = sktest::RunAtPrompt(L"cmd /s /c \"" + c.line + L"\"", c.line);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        size_t lines = 0;
        for (size_t at = said.find("running it again"); at != std::string::npos; at = said.find("running it again", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.retries) << said;
    }
    DeleteFileW(mark.c_str());
    DeleteFileW(once.c_str());
}
