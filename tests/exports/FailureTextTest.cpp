// The description of a recorded failure, composed from the failure and a given system text: what
// it must say, and the garbled or misleading forms it must not take.
#include "exports/FailureText.h"

#include "client/HeldClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Compose(const sk::Result& failure, const std::string& systemText)
{
    char out[1024];
    const std::size_t length = ComposeFailureText(failure, systemText, out, sizeof(out));
    EXPECT_EQ(length, std::string(out).size());
    return out;
}

const char* const CLIENT = "C:\\Ctl\\Skarlo.exe";

sk::Result Client(sk::Cause cause, DWORD systemCode = 0)
{
    return sk::Result(cause, systemCode).Subject(CLIENT).Number(440);
}

struct Case {
    const char* name;
    sk::Result failure;
    std::string systemText;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
};

TEST(FailureTextTest, SaysWhatHappenedAndNothingThatDidNot)
{
    const std::vector<Case> cases = {
        {"the system's insert filled with the file launched", Client(sk::Cause::CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT),
         "Bad EXE format for %1.",
         {std::string("(error 193: Bad EXE format for ") + CLIENT + ".)"},
         {"%1"}},
        {"an insert with a format of its own", Client(sk::Cause::CLIENT_LAUNCH, ERROR_BAD_EXE_FORMAT),
         "%1!s! is not a valid application.",
         {std::string("(error 193: ") + CLIENT + " is not a valid application.)"},
         {"%", "!s!"}},
        {"an insert with nothing to fill it dropped with its blank",
         sk::Result(sk::Cause::MODULE_PATH, 317), "Message 0x%1 not found in file %2.",
         {"(error 317: Message 0x not found in file.)"},
         {"%"}},
        {"an idle wait that ran out of time", Client(sk::Cause::CLIENT_NOT_IDLE, WAIT_TIMEOUT), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) did not become input-idle within 5000 ms", "terminated",
          "(error 258)"},
         {"failed"}},
        {"an idle wait that failed with a reason",
         Client(sk::Cause::CLIENT_NOT_IDLE, ERROR_ACCESS_DENIED).What(IDLE_WAIT_FAILED), "Access denied.",
         {"the wait for C:\\Ctl\\Skarlo.exe (process id 440) to become input-idle failed at once", "terminated",
          "(error 5: Access denied.)"},
         {"within", "no reason"}},
        {"an idle wait that failed without a reason", Client(sk::Cause::CLIENT_NOT_IDLE).What(IDLE_WAIT_FAILED), "",
         {"to become input-idle failed at once", "the system gave no reason", "console program"},
         {"within", "(error"}},
        {"a client that ended before any window answered", Client(sk::Cause::CLIENT_NO_WINDOW).Exited(3), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) ended with exit code 3 before any window answered"},
         {"runs on", "untracked"}},
        {"a client that runs on without an answering window", Client(sk::Cause::CLIENT_NO_WINDOW), "",
         {"C:\\Ctl\\Skarlo.exe (process id 440) runs on, untracked: no window of it answered"},
         {"ended"}},
        {"the first device not given", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80004005), "",
         {"the device manager did not give the first device of the device manager's list (0x80004005)"},
         {"gave no the"}},
        {"a named device not given", sk::Result(sk::Cause::DEVICE_NOT_FOUND, 0x80070490).Subject("Radio 1"), "",
         {"the device manager did not give device \"Radio 1\""},
         {}},
        {"a text where a number belongs",
         sk::Result(sk::Cause::SETTING_TYPE).Subject("LocateServiceTimeout").Number(REG_SZ).Expected(REG_DWORD, 5), "",
         {"\"LocateServiceTimeout\"", "has type REG_SZ, not REG_DWORD"},
         {"error", "234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Compose(c.failure, c.systemText);
        for (const std::string& part : c.says)
            EXPECT_NE(text.find(part), std::string::npos) << "\"" << text << "\" lacks \"" << part << "\"";
        for (const std::string& part : c.neverSays)
            EXPECT_EQ(text.find(part), std::string::npos) << "\"" << text << "\" holds \"" << part << "\"";
    }
}

}  // namespace
