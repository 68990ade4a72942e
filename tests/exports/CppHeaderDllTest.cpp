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
static_assert(std::is_nothrow_copy_constructible_v<SKControl::Error> && std::is_nothrow_copy_assignable_v<SKControl::Error>,
              "an Error is copied without a possible exception");
static_assert(SKControl::IsText(SKControl::Param::KoraPrimaryUrl) && !SKControl::IsText(SKControl::Param::MaxNetRetries));
static_assert(int(SKControl::Param::Branding) == 9, "the ids of SKControlParams.h");
static_assert(SKControl::Version{1, 0, 9} < SKControl::Version{1, 1, 0} && SKControl::Version{2, 0, 0} > SKControl::HEADER_VERSION &&
              SKControl::HEADER_VERSION <= SKControl::HEADER_VERSION && !(SKControl::Version{1, 2, 0} <= SKControl::Version{1, 1, 5}));

using Wait = SKControl::ClientProcess::WaitResult;

// The failure that `call` throws; a cause of 0 when it throws none.
template <class Call>
SKControl::Failure Thrown(Call&& call)
{
    try {
        call();
    } catch (const SKControl::Error& error) {
        EXPECT_EQ(error.cause(), error.failure().cause);
        EXPECT_EQ(error.code(), SKControl::MakeErrorCode(error.cause()));
        return error.failure();
    }
    return SKControl::Failure();
}

bool IsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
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
    SKControl::Init();
    EXPECT_EQ(SKControl::Number(SKControl::Param::MaxNetRetries), 7u);
    EXPECT_EQ(SKControl::Text(SKControl::Param::KoraPrimaryUrl), L"https://ключ.example.invalid/");
    EXPECT_TRUE(SKControl::IsDone());

    SKControl::Start();
    EXPECT_FALSE(SKControl::IsDone());
    SKControl::ClientProcess client = SKControl::Process();
    ASSERT_TRUE(client);
    ASSERT_EQ(launches->launches().size(), 1u);
    EXPECT_EQ(client.Id(), launches->launches()[0].info.dwProcessId);
    EXPECT_EQ(client.Wait(0), Wait::TimedOut);
    EXPECT_FALSE(client.ExitCode().has_value()) << "no exit code while it runs";

    // A move-assignment closes the handle the target held, and takes the other's.
    SKControl::ClientProcess second = SKControl::Process();
    const HANDLE held = second.get();
    const HANDLE taken = client.get();
    second = std::move(client);
    EXPECT_FALSE(IsOpen(held)) << "the handle the target held was dropped without being closed";
    EXPECT_EQ(second.get(), taken);
    EXPECT_FALSE(client);
    client = std::move(second);

    SKControl::Stop();
    ASSERT_EQ(client.Wait(10000), Wait::Ended);
    EXPECT_EQ(client.ExitCode(), std::optional<std::uint32_t>(0));

    // The owner closes its handle once, when it goes or is reset; a moved-from one owns nothing.
    const HANDLE handle = client.get();
    SKControl::ClientProcess moved = std::move(client);
    EXPECT_FALSE(client);
    EXPECT_EQ(moved.get(), handle);
    moved.reset();
    EXPECT_FALSE(IsOpen(handle)) << "closed by reset";
    // A wait that cannot be made is told from a timeout.
    EXPECT_EQ(moved.Wait(0), Wait::Failed);
}

TEST_F(CppHeaderTest, FailuresCarryTheLibrarysReport)
{
    SKControl::Init();
    const SKControl::Failure missing = Thrown([] { SKControl::Text(SKControl::Param::Branding); });
    EXPECT_EQ(missing.cause, SKCONTROL_CAUSE_SETTING_MISSING);
    EXPECT_STREQ(missing.causeName, "SETTING_MISSING");
    EXPECT_EQ(missing.systemCode, std::uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(missing.text.find(L"\"Branding\""), std::wstring::npos);

    const SKControl::Failure launched = Thrown([] { SKControl::Process(); });
    EXPECT_EQ(launched.cause, SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED) << "a new control object";

    // A setting asked for in the other kind: the library's SETTING_KIND.
    const SKControl::Failure kind = Thrown([] { SKControl::Number(SKControl::Param::KoraPrimaryUrl); });
    EXPECT_EQ(kind.cause, SKCONTROL_CAUSE_SETTING_KIND);
    EXPECT_NE(kind.text.find(L"SKControlGetParamText"), std::wstring::npos);

    try {
        SKControl::Text(SKControl::Param::Branding);
        ADD_FAILURE() << "no Error thrown";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("SKControlGetParamTextW failed: SETTING_MISSING: ", 0), 0u) << error.what();
    }
}

TEST_F(CppHeaderTest, TheFormsWithAnErrorCodeThrowNothingAndSayTheCause)
{
    std::error_code ec = SKControl::MakeErrorCode(SKCONTROL_CAUSE_OUT_OF_MEMORY);
    SKControl::Init(L"", ec);
    EXPECT_FALSE(ec) << "a success clears the code";
    EXPECT_EQ(SKControl::Number(SKControl::Param::MaxNetRetries, ec), 7u);
    EXPECT_FALSE(ec);

    EXPECT_EQ(SKControl::Text(SKControl::Param::Branding, ec), L"");
    EXPECT_EQ(ec.value(), SKCONTROL_CAUSE_SETTING_MISSING);
    EXPECT_EQ(&ec.category(), &SKControl::Category());
    EXPECT_STREQ(ec.category().name(), "SKControl");
    EXPECT_EQ(ec.message().rfind("SETTING_MISSING: ", 0), 0u) << ec.message();
    // The report is this thread's, so it can be read after the code.
    EXPECT_NE(SKControl::LastFailure().text.find(L"\"Branding\""), std::wstring::npos);

    EXPECT_FALSE(SKControl::Process(ec));
    EXPECT_EQ(ec.value(), SKCONTROL_CAUSE_NO_CLIENT_LAUNCHED);
    EXPECT_EQ(SKControl::Number(SKControl::Param::KoraPrimaryUrl, ec), 0u);
    EXPECT_EQ(ec.value(), SKCONTROL_CAUSE_SETTING_KIND);
}
