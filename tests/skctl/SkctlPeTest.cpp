// The facts skctl reads of a program file (its PE header), and which paths a code page holds.
#include "DoctorFixtures.h"
#include "Architecture.h"
#include "Text.h"

#include "support/TestPaths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <vector>

TEST(SkctlDoctorRules, ReadsTheMachineAndSubsystemOfAProgram)
{
    std::vector<unsigned char> skctl(4096);
    {
        std::ifstream file(sktest::ExeFolder() + "skctl.exe", std::ios::binary);
        file.read(reinterpret_cast<char*>(skctl.data()), std::streamsize(skctl.size()));
        skctl.resize(std::size_t(file.gcount()));
    }
    skctl::PeFacts facts = skctl::ReadPeFacts(skctl);
    EXPECT_TRUE(facts.valid);
    EXPECT_EQ(facts.machine, skctl::ThisMachine());
    EXPECT_EQ(facts.subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_FALSE(facts.dll);
    skctl.resize(0x3C + 2);
    EXPECT_FALSE(skctl::ReadPeFacts(skctl).valid) << "cut short";
    EXPECT_FALSE(skctl::ReadPeFacts({'M', 'Z'}).valid);
    // An MZ header whose PE offset points past the bytes read (or wraps around) leads nowhere.
    std::vector<unsigned char> farOffset(0x40, 0);
    farOffset[0] = 'M';
    farOffset[1] = 'Z';
    for (const DWORD offset : {DWORD(0x40), DWORD(0xFFFFFFF0)}) {
        std::memcpy(&farOffset[0x3C], &offset, sizeof(offset));
        EXPECT_FALSE(skctl::ReadPeFacts(farOffset).valid) << offset;
    }
}

TEST(SkctlPathRules, TellsWhichPathsACodePageHoldsExactly)
{
    EXPECT_TRUE(skctl::FitsCodePage(L"C:\\Program Files\\Sk\u00E4rlo", 1252));
    EXPECT_FALSE(skctl::FitsCodePage(L"C:\\\u65E5\u672C", 1252));
    EXPECT_TRUE(skctl::FitsCodePage(L"C:\\\u65E5\u672C", 932));
    EXPECT_FALSE(skctl::FitsCodePage(L"C:\\\u0141\u00F3d\u017A", 1252)) << "no best-fit letters";
}
