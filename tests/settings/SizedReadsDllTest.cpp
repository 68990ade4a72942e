// The sized reads (SKControlGetParamNumber, SKControlGetParamText, SKControlGetParamTextW) over every
// setting: each call of the table runs against a buffer with canary units before and after it, and
// must give the result and cause of its row, write nothing on failure (not even a zero) and on
// success the value, its zero and nothing after. (Their ordinals: ExportsDllTest.)
#include "SKControlParams.h"
#include "settings/ParamExpectations.h"
#include "support/ExportCall.h"
#include "support/Registry.h"
#include "support/SkDll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sktest::EXPECTED_PARAMS;
using sktest::PARAM_COUNT;
using sktest::SkDll;
using sktest::TestKey;

namespace {

constexpr unsigned CANARY = 0xA5;
constexpr std::size_t CANARIES = 8;  // units before and after the buffer

// The stored value of every setting: numbers from their id, texts of different lengths.
DWORD NumberOf(int id) { return 1000u + unsigned(id); }
std::string TextOf(int id) { return "https://host" + std::to_string(id) + ".example.invalid/" + std::string(std::size_t(id), 'p'); }

enum class Read { Number, Text, TextW };
const char* NameOf(Read read)
{
    return read == Read::Number ? "GetParamNumber" : read == Read::Text ? "GetParamText" : "GetParamTextW";
}

// A buffer of `size` units of Char between canaries: what the call wrote, and whether it wrote
// outside the buffer or anything after the zero of the text it gave.
template <class Char>
struct Guarded {
    std::vector<Char> units;
    std::size_t size;
    explicit Guarded(std::size_t bufferSize) : units(bufferSize + 2 * CANARIES, Char(CANARY)), size(bufferSize) {}
    Char* buffer() { return units.data() + CANARIES; }
    bool untouched() const
    {
        for (Char unit : units)
            if (unit != Char(CANARY))
                return false;
        return true;
    }
    // Units past the buffer, or past the zero inside it, that are not canaries.
    bool writtenBeyond(std::size_t textLength) const
    {
        for (std::size_t i = 0; i < units.size(); ++i) {
            const bool inText = i >= CANARIES && i <= CANARIES + textLength;
            if (!inText && units[i] != Char(CANARY))
                return true;
        }
        return false;
    }
    std::basic_string<Char> text(std::size_t length) const { return std::basic_string<Char>(units.data() + CANARIES, length); }
};

struct Outcome {
    int rc = -1;
    int cause = 0;
    std::string failureText;
    bool untouched = false;     // nothing was written (for a failure)
    bool exact = false;         // the value, its zero, nothing else (for a success)
};

class SizedReads : public ::testing::Test {
protected:
    SkDll dll;
    TestKey key{sktest::CLIENT_SETTINGS_KEY};

    void SetUp() override
    {
        ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath();
        ASSERT_NE(dll->GetParamNumber, nullptr);
        ASSERT_NE(dll->GetParamText, nullptr);
        ASSERT_NE(dll->GetParamTextW, nullptr);
        ASSERT_TRUE(key.ok());
        for (int id = 0; id < PARAM_COUNT; ++id) {
            if (EXPECTED_PARAMS[id].isText)
                ASSERT_TRUE(key.SetString(EXPECTED_PARAMS[id].name, TextOf(id)));
            else
                ASSERT_TRUE(key.SetDword(EXPECTED_PARAMS[id].name, NumberOf(id)));
        }
        ASSERT_SK_OK(dll, Init(nullptr));
    }

    // One call: `units` is the buffer's size (also passed as its size, unless passedSize is given),
    // a NULL pointer when nullBuffer.
    Outcome Call(Read read, int id, std::size_t units, bool nullBuffer, int passedSize) const
    {
        Outcome out;
        const bool known = id >= 0 && id < PARAM_COUNT;
        if (read == Read::Number) {
            Guarded<unsigned> value(1);
            out.rc = dll->GetParamNumber(id, nullBuffer ? nullptr : value.buffer());
            out.untouched = value.untouched();
            out.exact = known && value.units[CANARIES] == NumberOf(id) && !value.writtenBeyond(0);
        } else if (read == Read::Text) {
            Guarded<char> text(units);
            out.rc = dll->GetParamText(id, nullBuffer ? nullptr : text.buffer(), passedSize);
            out.untouched = text.untouched();
            const std::string want = known ? TextOf(id) : std::string();
            out.exact = text.text(want.size() + 1) == want + '\0' && !text.writtenBeyond(want.size());
        } else {
            Guarded<wchar_t> text(units);
            out.rc = dll->GetParamTextW(id, nullBuffer ? nullptr : text.buffer(), passedSize);
            out.untouched = text.untouched();
            const std::string want = known ? TextOf(id) : std::string();
            out.exact = text.text(want.size() + 1) == std::wstring(want.begin(), want.end()) + L'\0' &&
                        !text.writtenBeyond(want.size());
        }
        if (out.rc == 1) {
            char why[512] = {};
            dll->GetLastFailure(&out.cause, nullptr, why, sizeof(why));
            out.failureText = why;
        }
        return out;
    }
};

}  // namespace

TEST_F(SizedReads, EveryIdThroughEveryReadGivesItsResultAndWritesOnlyWhatItMay)
{
    const Read reads[] = {Read::Number, Read::Text, Read::TextW};
    std::vector<int> ids = {-1, PARAM_COUNT};
    for (int id = 0; id < PARAM_COUNT; ++id)
        ids.push_back(id);
    for (Read read : reads) {
        for (int id : ids) {
            const bool known = id >= 0 && id < PARAM_COUNT;
            const bool isText = known && EXPECTED_PARAMS[id].isText;
            const bool ofKind = known && isText == (read != Read::Number);
            const std::size_t need = known && isText ? TextOf(id).size() + 1 : 1;
            struct Case {
                const char* name;
                std::size_t units;
                bool nullBuffer;
                int passedSize;
                int cause;  // 0: success
            };
            const int kindCause = !known ? SKCONTROL_CAUSE_INVALID_ARGUMENT : ofKind ? 0 : SKCONTROL_CAUSE_SETTING_KIND;
            std::vector<Case> cases = {{"exact size", need, false, int(need), kindCause},
                                       {"NULL", need, true, int(need), SKCONTROL_CAUSE_INVALID_ARGUMENT}};
            if (read != Read::Number) {
                cases.push_back({"size 0", need, false, 0, SKCONTROL_CAUSE_INVALID_ARGUMENT});
                cases.push_back({"size -1", need, false, -1, SKCONTROL_CAUSE_INVALID_ARGUMENT});
                cases.push_back({"one unit short", need - 1, false, int(need - 1),
                                 kindCause != 0 ? kindCause : SKCONTROL_CAUSE_BUFFER_TOO_SMALL});
                cases.push_back({"the full buffer", SKCONTROL_TEXT_BUFFER_SIZE, false, SKCONTROL_TEXT_BUFFER_SIZE, kindCause});
            }
            for (const Case& c : cases) {
                if (c.units == 0)
                    continue;  // one unit short of a one-unit buffer: the case of size 0
                SCOPED_TRACE(std::string(NameOf(read)) + ", id " + std::to_string(id) + ", " + c.name);
                const Outcome out = Call(read, id, c.units, c.nullBuffer, c.passedSize);
                if (c.cause == 0) {
                    EXPECT_EQ(out.rc, 0) << out.failureText;
                    EXPECT_TRUE(out.exact) << "not the value, its zero and nothing else";
                    int cause = 0;
                    EXPECT_EQ(dll->GetLastFailure(&cause, nullptr, nullptr, 0), 1) << "a success leaves no report";
                    continue;
                }
                EXPECT_EQ(out.rc, 1);
                EXPECT_EQ(out.cause, c.cause) << out.failureText;
                EXPECT_TRUE(out.untouched) << "a failed read wrote into the buffer or around it";
                if (c.cause == SKCONTROL_CAUSE_BUFFER_TOO_SMALL) {
                    EXPECT_NE(out.failureText.find("needs a buffer of " + std::to_string(need) + " "), std::string::npos)
                        << out.failureText;
                }
            }
        }
    }
}

TEST_F(SizedReads, OtherFailuresAreThoseOfTheOlderReads)
{
    // A missing value, and a text of the wrong registry type: the causes of SKControlGetParam(W).
    key.Remove(EXPECTED_PARAMS[SKCONTROL_PARAM_Branding].name);
    ASSERT_TRUE(key.SetDword(EXPECTED_PARAMS[SKCONTROL_PARAM_KoraBackupUrl].name, 7));
    char text[SKCONTROL_TEXT_BUFFER_SIZE];
    wchar_t wide[SKCONTROL_TEXT_BUFFER_SIZE];
    int cause = 0;
    EXPECT_EQ(dll->GetParamText(SKCONTROL_PARAM_Branding, text, SKCONTROL_TEXT_BUFFER_SIZE), 1);
    dll->GetLastFailure(&cause, nullptr, nullptr, 0);
    EXPECT_EQ(cause, SKCONTROL_CAUSE_SETTING_MISSING);
    EXPECT_EQ(dll->GetParamTextW(SKCONTROL_PARAM_KoraBackupUrl, wide, SKCONTROL_TEXT_BUFFER_SIZE), 1);
    dll->GetLastFailure(&cause, nullptr, nullptr, 0);
    EXPECT_EQ(cause, SKCONTROL_CAUSE_SETTING_TYPE);
}
