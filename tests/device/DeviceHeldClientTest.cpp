// The device query while the library holds a real client (Skarlo.exe from the bin folder): refused
// without a device manager, and asked again once the client's window is gone. The client fixture
// records the launch and ends the client at the end, failures included.
#include "ClientHarness.h"
#include "support/ComApartment.h"
#include "SampleDeviceManager.h"
#include "support/ExportCall.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using sktest::ComApartment;
using sktest::SampleDeviceManager;

namespace {

constexpr int UNTOUCHED = 0x55555555;

class HeldClientTest : public clienttest::ClientFixture {
protected:
    ComApartment com;
    SampleDeviceManager manager;
    std::optional<clienttest::ClientEnvironment> environment;

    void SetUp() override
    {
        ASSERT_NE(GetFileAttributesA((sktest::ExeFolder() + "Skarlo.exe").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the sample client belongs beside the library";
        ASSERT_TRUE(com.ok());
        ASSERT_TRUE(manager.loaded() && manager.registered());
        ClientFixture::SetUp();
    }

    HANDLE client() const { return Process(0); }

    // Starts the client through the library and finds its answering window in its record.
    HWND StartClient(const char* mode)
    {
        environment.emplace(mode, log.path());
        EXPECT_SK_OK(dll, Init(nullptr));
        EXPECT_SK_OK(dll, Start());
        if (Launches() != 1 || !Launched(0).result) {
            ADD_FAILURE() << "the library launched no client";
            return nullptr;
        }
        HWND window = ClientWindow(0, "main");
        EXPECT_NE(window, nullptr);
        return window;
    }
};

}  // namespace

TEST_F(HeldClientTest, HeldClientRefusesUntilItsWindowIsGone)
{
    HWND window = StartClient("destroy-window");
    ASSERT_NE(window, nullptr);

    int flag = UNTOUCHED;
    EXPECT_EQ(dll->IsDeviceActive(&flag), 1);
    EXPECT_EQ(flag, UNTOUCHED);
    EXPECT_EQ(manager.Stats().managersCreated, 0);

    // The client destroys its answering window on the shutdown message and keeps running.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, 0x9001, 0, 0, SMTO_BLOCK, 5000, &answer);
    ASSERT_FALSE(IsWindow(window));
    ASSERT_EQ(WaitForSingleObject(client(), 0), DWORD(WAIT_TIMEOUT)) << "the client's process still runs";

    EXPECT_SK_OK(dll, IsDeviceActive(&flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
    EXPECT_EQ(manager.Stats().liveReferences, 0);
}

TEST_F(HeldClientTest, StoppedClientLetsTheQueryGoAhead)
{
    ASSERT_NE(StartClient("normal"), nullptr);
    int flag = UNTOUCHED;
    EXPECT_EQ(dll->IsDeviceActive(&flag), 1);
    EXPECT_SK_OK(dll, Stop());
    EXPECT_SK_OK(dll, IsDeviceActive(&flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(manager.Stats().managersCreated, 1);
}
