// A client that nobody holds (its host was killed): what status and the doctor say of it, the
// command that ends it, and `doctor --fix`, which ends it. A program of its own: `doctor --fix`
// applies every fix of its run, the settings' and the device manager's registration's too, so it
// holds the locks of both.
#include "SkctlHarness.h"

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>

using skctltest::SkctlProcess;

namespace {

// skctl, its library and the client in a folder of their own, so that only the clients that the
// test leaves there run from it.
class OwnFolder {
public:
    OwnFolder() : m_scratch(L"skctl-unheld"), m_folder(m_scratch.Folder(L"app"))
    {
        m_ready = true;
        for (const wchar_t* file : {L"skctl.exe", L"SKControl.dll", L"Skarlo.exe"})
            m_ready = m_ready && m_scratch.Copy(file, m_folder, file);
    }
    bool ready() const { return m_ready; }
    std::wstring skctl() const { return m_folder + L"skctl.exe"; }
    sktest::ChildResult Run(const std::string& args) const
    {
        return sktest::RunChild(L"\"" + skctl() + L"\" " + std::wstring(args.begin(), args.end()));
    }

private:
    sktest::ScratchFolder m_scratch;
    std::wstring m_folder;
    bool m_ready = false;
};

// A host that started the client and was then killed: the client runs on, held by nobody.
struct KilledHost {
    explicit KilledHost(const OwnFolder& folder) : host(folder.skctl(), "")
    {
        host.Input("start\n");
        const std::regex started("start: client running \\(process ([0-9]+)\\)\n");
        std::smatch m;
        std::string out = host.out();
        for (int waited = 0; waited < 20000 && !std::regex_search(out, m, started); waited += 50) {
            Sleep(50);
            out = host.out();
        }
        if (!std::regex_search(out, m, started))
            return;
        clientPid = m[1];
        client = OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::stoul(clientPid)));
        killed = client != nullptr && host.Kill();
    }
    ~KilledHost()
    {
        if (client)
            CloseHandle(client);
    }
    KilledHost(const KilledHost&) = delete;
    KilledHost& operator=(const KilledHost&) = delete;
    bool ClientEnds() const { return WaitForSingleObject(client, 10000) == WAIT_OBJECT_0; }

    SkctlProcess host;  // reaps the client in the end, should the test not end it
    std::string clientPid;
    HANDLE client = nullptr;
    bool killed = false;
};

// The message and fix of doctor's client.unheld check in its JSON report; false when the check is
// not a warning.
bool UnheldCheck(const std::string& report, std::string& message, std::string& fix)
{
    std::smatch m;
    if (!std::regex_search(report, m,
                           std::regex("\\{\"check\":\"client\\.unheld\",\"verdict\":\"warning\",\"message\":\"([^\"]*)\","
                                      "\"fix\":\"([^\"]*)\"\\}")))
        return false;
    message = m[1];
    fix = m[2];
    return true;
}

}  // namespace

TEST(SkctlClient, AClientLeftByAKilledHostIsNamedWithTheCommandThatEndsIt)
{
    OwnFolder folder;
    ASSERT_TRUE(folder.ready());
    KilledHost killed(folder);
    ASSERT_TRUE(killed.killed) << killed.host.out() << killed.host.err();
    const std::string pid = killed.clientPid;
    const std::string host = std::to_string(killed.host.pid());

    sktest::ChildResult status = folder.Run("status");
    EXPECT_EQ(status.exitCode, 0u) << status.err;
    const std::string windowsFix = "taskkill /f /pid " + pid;
    const std::string posixFix = "wine taskkill /f /pid " + pid;
    EXPECT_EQ(status.out, "init: control object ready (device at index 0; made for status, none existed)\n"
                          "status: no client held by this session; 1 Skarlo.exe runs from this library's folder that "
                          "this session does not hold (the library neither sees nor ends it; end it with the command "
                          "shown):\n"
                          "  process " + pid + " (its starter, process " + host + ", has ended): " + windowsFix + "\n" +
                          (skctltest::UnderWine() ? "    in a POSIX shell: " + posixFix + "\n" : std::string()));

    sktest::ChildResult doctor = folder.Run("--json doctor");
    std::string message, fix;
    ASSERT_TRUE(UnheldCheck(doctor.out, message, fix)) << doctor.out;
    EXPECT_NE(message.find(" runs as process " + pid + " (its starter, process " + host + ", has ended), which this "
                           "session does not hold"),
              std::string::npos)
        << message;
    EXPECT_EQ(fix, windowsFix);

    // The fix, pasted at a Windows prompt, ends the client; then the doctor is content.
    sktest::ChildResult ran = sktest::RunAtPrompt("cmd /s /c \"" + fix + "\"", fix);
    EXPECT_EQ(ran.exitCode, 0u) << ran.out << ran.err;
    EXPECT_TRUE(killed.ClientEnds());
    doctor = folder.Run("--json doctor");
    EXPECT_NE(doctor.out.find("{\"check\":\"client.unheld\",\"verdict\":\"ok\","), std::string::npos) << doctor.out;
    status = folder.Run("status");
    EXPECT_EQ(status.out, "init: control object ready (device at index 0; made for status, none existed)\n"
                          "status: no client held by this session\n");
}

// `doctor --fix` ends a client that nobody holds by its process id, and then finds nothing to fix in it.
TEST(SkctlClient, DoctorFixEndsAClientThatNobodyHolds)
{
    OwnFolder folder;
    ASSERT_TRUE(folder.ready());
    KilledHost killed(folder);
    ASSERT_TRUE(killed.killed) << killed.host.out() << killed.host.err();
    sktest::ChildResult fixed = folder.Run("--json doctor --fix");
    EXPECT_NE(fixed.out.find("{\"check\":\"client.unheld\",\"step\":\"end process " + killed.clientPid + "\",\"made\":true"),
              std::string::npos)
        << fixed.out;
    EXPECT_TRUE(killed.ClientEnds());
    EXPECT_NE(folder.Run("--json doctor").out.find("{\"check\":\"client.unheld\",\"verdict\":\"ok\","), std::string::npos);
}
