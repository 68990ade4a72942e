// SKControl.hpp, linked against the import library as a C++ host links it, with the real library
// and the sample client: every member, the owning process handle, and the failures as Error.
#include "SKControl.hpp"

#include "ClientHarness.h"
#include "support/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using clienttest::LaunchRecorder;
using sktest::TestKey;

namespace {

static_assert(!std::is_copy_constructible_v<SKControl::ClientProcess>, "one owner per handle");
static_assert(std::is_nothrow_move_constructible_v<SKControl::ClientProcess>);
static_assert(SKControl::IsText(SKControl::Param::KoraPrimaryUrl) && !SKControl::IsText(SKControl::Param::MaxNetRetries));
static_assert(int(SKControl::Param::Branding) == 9, "the ids of SKControlParams.h");

// The failure that `call` throws; a cause of 0 when it throws none.
template <class Call>
SKControl::Failure Thrown(Call&& call)
{
    try {
        call();
    } catch (const SKControl::Error& error) {
        EXPECT_EQ(error.cause(), error.failure().cause);
        return error.failure();
    }
    return SKControl::Failure();
}

class CppHeaderTest : public ::testing::Test {
protected:
    TestKey key{sktest::CLIENT_SETTINGS_KEY};
    std::unique_ptr<LaunchRecorder> launches;

    void SetUp() override
    {
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(key.SetDword("MaxNetRetries", 7));
        ASSERT_TRUE(key.SetWideString("KoraPrimaryUrl", L"https://ключ.example.invalid/"));
        key.Remove("Branding");
        launches = std::make_unique<LaunchRecorder>(GetModuleHandleA("SKControl.dll"));
        ASSERT_TRUE(launches->active());
    }
};

}  // namespace

TEST_F(CppHeaderTest, SettingsVersionAndTheClientsProcess)
{
    EXPECT_EQ(SKControl::LibraryVersion(), SKControl::HEADER_VERSION);
    const SKControl::Control control;
    EXPECT_EQ(control.Number(SKControl::Param::MaxNetRetries), 7u);
    EXPECT_EQ(control.Text(SKControl::Param::KoraPrimaryUrl), L"https://ключ.example.invalid/");
    EXPECT_TRUE(control.IsDone());

    control.Start();
    EXPECT_FALSE(control.IsDone());
    SKControl::ClientProcess client = control.Process();
    ASSERT_TRUE(client);
    ASSERT_EQ(launches->launches().size(), 1u);
    EXPECT_EQ(client.Id(), launches->launches()[0].info.dwProcessId);
    EXPECT_FALSE(client.Wait(0));
    EXPECT_FALSE(client.ExitCode().has_value()) << "no exit code while it runs";
    control.Stop();
    ASSERT_TRUE(client.Wait(10000));
    EXPECT_EQ(client.ExitCode(), std::optional<std::uint32_t>(0));

    // The owner closes its handle once, when it goes or is reset; a moved-from one owns nothing.
    const HANDLE handle = client.get();
    SKControl::ClientProcess moved = std::move(client);
    EXPECT_FALSE(client);
    EXPECT_EQ(moved.get(), handle);
    moved.reset();
    DWORD flags = 0;
    EXPECT_FALSE(GetHandleInformation(handle, &flags)) << "closed by reset";
}

TEST_F(CppHeaderTest, FailuresCarryTheLibrarysReport)
{
    const SKControl::Control control;
    const SKControl::Failure missing = Thrown([&] { control.Text(SKControl::Param::Branding); });
    EXPECT_EQ(missing.cause, SKCONTROL_CAUSE_SETTING_MISSING);
    EXPECT_STREQ(missing.causeName, "SETTING_MISSING");
    EXPECT_EQ(missing.systemCode, std::uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(missing.text.find(L"\"Branding\""), std::wstring::npos);

    const SKControl::Failure launched = Thrown([&] { control.Process(); });
    EXPECT_EQ(launched.cause, SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED) << "a new control object";

    // A setting asked for in the other kind is refused before the library is called.
    const SKControl::Failure kind = Thrown([&] { control.Number(SKControl::Param::KoraPrimaryUrl); });
    EXPECT_EQ(kind.cause, SKCONTROL_CAUSE_INVALID_ARGUMENT);
    EXPECT_NE(kind.text.find(L"Text()"), std::wstring::npos);

    try {
        control.Text(SKControl::Param::Branding);
        ADD_FAILURE() << "no Error thrown";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("SKControlGetParamW failed: SETTING_MISSING: ", 0), 0u) << error.what();
    }
}
