// A process that ends while another thread is inside a call of the library: a DLL of the host that
// calls the library from its detach is refused at once with PROCESS_ENDING, rather than waiting
// forever for the lock of a thread that no longer exists, and the process ends.
#include "support/ChildProcess.h"
#include "support/Processes.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

TEST(ProcessEnding, ACallFromADetachWhileAnotherThreadHeldTheLockIsRefusedAndTheProcessEnds)
{
    const auto started = std::chrono::steady_clock::now();
    const sktest::ChildResult child = sktest::RunChild("\"" + sktest::ExeFolder() + "EndingHost.exe\"", "", 30000);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(child.started) << "error " << child.startError;
    // The client blocks for 60 s in its shutdown message: end it whatever the host did.
    const std::size_t at = child.out.find("client ");
    if (at != std::string::npos) {
        const DWORD pid = DWORD(std::strtoul(child.out.c_str() + at + 7, nullptr, 10));
        if (HANDLE client = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
            sktest::EndProcess(client);
            ::CloseHandle(client);
        }
    }
    EXPECT_EQ(child.exitCode, 3u) << "the process did not end as ExitProcess(3) asked; output:\n" << child.out;
    EXPECT_LT(seconds, 10.0) << "the process took " << seconds << " s to end";
    EXPECT_NE(child.out.find("worker: stopping"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("detach: IsDone 1, cause 7: the process is ending"), std::string::npos) << child.out;
}
