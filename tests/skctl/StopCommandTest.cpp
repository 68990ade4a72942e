// The command that status, init and the session's end print to stop a client is the line the
// doctor gives to end the same processes, byte for byte, and under Wine its POSIX form too.
#include "base/StopCommand.h"
#include "base/Wine.h"
#include "doctor/FixLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StopCommand, IsTheDoctorsLineForTheSameProcesses)
{
    const std::vector<std::vector<unsigned long>> pidSets = {{484}, {484, 512}, {4294967295UL}};
    for (const std::vector<unsigned long>& pids : pidSets) {
        SCOPED_TRACE(std::to_string(pids.front()) + ", " + std::to_string(pids.size()) + " processes");
        skctl::FixStep end;
        end.does = skctl::FixStep::Does::EndProcesses;
        end.pids = pids;
        skctl::Check check;
        check.steps = {end};
        const skctl::StopCommand stop = skctl::StopCommandFor(pids);
        EXPECT_EQ(stop.windows, skctl::WindowsFix(check));
        EXPECT_EQ(stop.windows, skctl::FixText(check));
        EXPECT_EQ(stop.posix, skctl::RunningUnderWine() ? "wine " + stop.windows : std::string());
    }
    EXPECT_EQ(skctl::StopCommandFor({484, 512}).windows, "taskkill /f /pid 484 /pid 512");
}

TEST(StopCommand, StopsClientsByTheirProcessIds)
{
    EXPECT_EQ(skctl::StopWords({484, 512}), (std::vector<std::string>{"taskkill", "/f", "/pid", "484", "/pid", "512"}));
}

}  // namespace
