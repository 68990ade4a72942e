// Every binary of the release carries a version resource with the project's version.
#include "ShippedBinaries.h"
#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Loads the version resource of each binary in kShippedBinaries and holds its numbers and texts to
// the SK_VERSION macros. VersionInfo reads the whole resource block once, in its constructor, and
// its queries look things up in that block. A binary without a resource leaves the block empty, so
// the test asks present() before it calls fixed() or text().
class VersionInfo {
public:
    explicit VersionInfo(const std::string& path)
    {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0)
            return;
        m_data.resize(size);
        // A failed read empties the sized buffer; otherwise present() would report a resource that
        // was never loaded.
        if (!GetFileVersionInfoA(path.c_str(), 0, size, m_data.data()))
            m_data.clear();
    }

    bool present() const { return !m_data.empty(); }

    const VS_FIXEDFILEINFO* fixed() const
    {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(m_data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
            return nullptr;
        // The pointer leads into m_data, so it is valid only while this VersionInfo lives.
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // A text of the US English, Unicode string table ("" when it is missing).
    std::string text(const char* name) const
    {
        std::string path = std::string("\\StringFileInfo\\040904b0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(m_data.data(), path.c_str(), &value, &length) || value == nullptr)
            return "";
        return static_cast<const char*>(value);
    }

private:
    std::vector<char> m_data;
};

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class ShippedBinaryTest : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(ShippedBinaryTest, VersionResourceCarriesTheProjectVersion)
{
    const std::string name = GetParam();
    VersionInfo info(sktest::ExeFolder() + name);
    ASSERT_TRUE(info.present()) << name << " has no version resource";

    const VS_FIXEDFILEINFO* fixed = info.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so version 1.2 becomes 0x00010002, with the major number
    // in the high word.
    const DWORD versionMS = MAKELONG(SK_VERSION_MINOR, SK_VERSION_MAJOR);
    const DWORD versionLS = MAKELONG(SK_VERSION_TWEAK, SK_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, versionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, versionLS);
    EXPECT_EQ(fixed->dwProductVersionMS, versionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, versionLS);
    EXPECT_EQ(fixed->dwFileType, EndsWith(name, ".exe") ? DWORD(VFT_APP) : DWORD(VFT_DLL));

    EXPECT_EQ(info.text("FileVersion"), SK_VERSION_TEXT);
    EXPECT_EQ(info.text("ProductVersion"), SK_VERSION_TEXT);
    EXPECT_EQ(info.text("ProductName"), "SKControl");
    EXPECT_EQ(info.text("OriginalFilename"), name);
    EXPECT_NE(info.text("FileDescription"), "");
}

INSTANTIATE_TEST_SUITE_P(Release, ShippedBinaryTest, ::testing::ValuesIn(kShippedBinaries),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "SKControl.dll" would become "SKControl_dll"; the cast keeps
                             // isalnum defined for negative chars.
                             std::string name;
                             for (const char* c = param.param; *c; ++c)
                                 name += (std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_');
                             return name;
                         });
