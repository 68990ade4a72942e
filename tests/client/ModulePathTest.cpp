// The folder the client is launched from, cut from the library's path in a given code page.
#include "client/ModulePath.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct SplitCase {
    const char* path;
    UINT codePage;
    const char* directory;
};

// 0x95 0x5C is one double-byte character in code page 932 (its trail byte equals a backslash).
const SplitCase SPLIT_CASES[] = {
    {"C:\\Tools\\Ctl\\SKControl.dll", 1252, "C:\\Tools\\Ctl\\"},
    {"C:\\Tools\\Ctl\\SKControl.dll", 932, "C:\\Tools\\Ctl\\"},
    {"C:\\Ctl\\\x95\x5C.dll", 932, "C:\\Ctl\\"},
    {"C:\\Ctl\\\x95\x5C.dll", 1252, "C:\\Ctl\\\x95\\"},
    {"C:\\\x95\x5C\\SKControl.dll", 932, "C:\\\x95\x5C\\"},
    {"SKControl.dll", 1252, ""},
    {"SKControl.dll", 932, ""},
    {"\x95\x5C.dll", 932, ""},
    {"C:\\", 1252, "C:\\"},
    {"", 932, ""},
    // A lead byte with nothing after it stands alone; the backslash before it still counts.
    {"C:\\Ctl\\\x95", 932, "C:\\Ctl\\"},
};

}  // namespace

TEST(ModulePathTest, DirectoryIsEverythingUpToTheLastSeparatorCharacter)
{
    for (const SplitCase& c : SPLIT_CASES) {
        EXPECT_EQ(DirectoryOf(c.path, c.codePage), c.directory) << "path " << c.path << ", code page " << c.codePage;
        EXPECT_EQ(DirectoryLength(c.path, c.codePage), std::strlen(c.directory)) << c.path;
    }
}

TEST(ModulePathTest, OnlyTheGivenLengthIsRead)
{
    const char text[] = "C:\\Ctl\\SKControl.dll\\more";
    EXPECT_EQ(DirectoryOf(std::string_view(text, 20), 1252), "C:\\Ctl\\");
}
