// SKControl.dll as a host sees it: its export and import tables, and the control object's
// lifecycle through the exports.
#include "support/ExportCall.h"
#include "support/ImportHook.h"
#include "support/SkDll.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using sktest::ImportHook;
using sktest::SkDll;

namespace {

// A named export with its public ordinal, that is with the table's base already added.
struct ExportEntry {
    std::string name;
    DWORD ordinal;
};

// Walks the export directory of the module as mapped in memory: a module handle is its base
// address, so each relative address in the headers becomes a pointer by adding it to base.
std::vector<ExportEntry> ReadExports(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    auto* names = reinterpret_cast<DWORD*>(base + exports->AddressOfNames);
    // Entries run parallel to the names and are zero-based indexes into the address table; adding
    // exports->Base gives the ordinal a caller uses. With a base of 1, index 2 is ordinal 3.
    auto* nameOrdinals = reinterpret_cast<WORD*>(base + exports->AddressOfNameOrdinals);
    auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
    std::vector<ExportEntry> result;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        result.push_back({reinterpret_cast<const char*>(base + names[i]), exports->Base + nameOrdinals[i]});
    // Ordinals left free in the .def file are empty slots of the address table, not exports.
    const auto used = std::count_if(functions, functions + exports->NumberOfFunctions, [](DWORD rva) { return rva != 0; });
    // More used slots than names would mean a function reachable by ordinal alone.
    EXPECT_EQ(DWORD(used), exports->NumberOfNames) << "no export without a name";
    return result;
}

// Lists the DLL names of the import directory in lower case, so they can be compared with a plain
// list whatever case the linker wrote.
std::vector<std::string> ReadImportedDlls(HMODULE module)
{
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> result;
    // The table carries no count: a descriptor whose Name is zero ends it.
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name; ++desc) {
        std::string name = reinterpret_cast<const char*>(base + desc->Name);
        // Taking the character as unsigned char keeps tolower defined for bytes above 127.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        result.push_back(name);
    }
    return result;
}

class ExportsTest : public ::testing::Test {
protected:
    SkDll dll;
    // A fatal failure here keeps the test body from running, so the tests can call through dll
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(dll.loaded()) << SkDll::DefaultPath(); }
};

}  // namespace

TEST_F(ExportsTest, ExportsExactlyThePlainNamesWithTheirOrdinals)
{
    const std::vector<std::pair<std::string, DWORD>> expected = {
        {"SKControlGetParam", 1}, {"SKControlGetStatus", 2}, {"SKControlInit", 3}, {"SKControlIsDeviceActive", 4},
        {"SKControlIsDone", 5},   {"SKControlSetParam", 6},  {"SKControlStart", 7}, {"SKControlStop", 8},
        {"SKControlGetLastFailure", 9}, {"SKControlInitW", 10}, {"SKControlGetParamW", 11},
        {"SKControlGetLastFailureW", 12}, {"SKControlGetVersion", 13}, {"SKControlGetClientProcess", 14},
        {"SKControlGetParamNumber", 15}, {"SKControlGetParamText", 16}, {"SKControlGetParamTextW", 17}};
    std::vector<ExportEntry> actual = ReadExports(dll.module());
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, ordinal] : expected) {
        // A structured binding cannot be captured before C++20 (clang holds to that).
        const std::string& wanted = name;
        auto it = std::find_if(actual.begin(), actual.end(), [&](const ExportEntry& e) { return e.name == wanted; });
        ASSERT_NE(it, actual.end()) << name;
        EXPECT_EQ(it->ordinal, ordinal) << name;
        // By ordinal and by name the loader hands out the same function.
        EXPECT_EQ(GetProcAddress(dll.module(), MAKEINTRESOURCEA(ordinal)), GetProcAddress(dll.module(), name.c_str()))
            << name;
    }
}

TEST_F(ExportsTest, ImportsOnlySystemDlls)
{
    // ntdll: RtlDllShutdownInProgress, which tells the library that the process is ending.
    const std::vector<std::string> system = {"kernel32.dll", "user32.dll", "advapi32.dll", "ole32.dll",
                                             "oleaut32.dll", "msvcrt.dll", "ntdll.dll"};
    std::vector<std::string> imported = ReadImportedDlls(dll.module());
    EXPECT_FALSE(imported.empty());
    for (const std::string& name : imported)
        EXPECT_NE(std::find(system.begin(), system.end(), name), system.end()) << "imports " << name;
}

TEST_F(ExportsTest, WithoutControlObjectEveryExportButInitFailsAndWritesNothing)
{
    constexpr int kGuard = 0x5A5A5A5A;
    int done = kGuard, active = kGuard;
    char value[260];
    std::memset(value, 0x5A, sizeof(value));
    EXPECT_EQ(dll->Start(), 1);
    EXPECT_EQ(dll->Stop(), 1);
    EXPECT_EQ(dll->IsDone(&done), 1);
    EXPECT_EQ(dll->IsDeviceActive(&active), 1);
    for (int id : {0, 4, 9}) {
        EXPECT_EQ(dll->GetParam(id, value), 1) << id;
        EXPECT_EQ(dll->GetParamW(id, value), 1) << id;
        EXPECT_EQ(dll->GetParamNumber(id, reinterpret_cast<unsigned*>(value)), 1) << id;
        EXPECT_EQ(dll->GetParamText(id, value, int(sizeof(value))), 1) << id;
        EXPECT_EQ(dll->GetParamTextW(id, reinterpret_cast<wchar_t*>(value), int(sizeof(value) / sizeof(wchar_t))), 1) << id;
    }
    EXPECT_EQ(dll->SetParam(), 1);
    EXPECT_EQ(dll->GetStatus(0), 1);
    EXPECT_EQ(done, kGuard);
    EXPECT_EQ(active, kGuard);
    EXPECT_TRUE(std::all_of(value, value + sizeof(value), [](char c) { return c == 0x5A; }));
}

namespace {

// The version as the DLL's own version resource gives it (major, minor, patch), or 0.
unsigned ResourceVersion(HMODULE module)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    DWORD ignored = 0;
    // A size of zero, the call's failure value, leaves data empty and is caught by the condition
    // below before data is used.
    std::vector<char> data(GetFileVersionInfoSizeA(path, &ignored));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT size = 0;
    if (data.empty() || !GetFileVersionInfoA(path, 0, DWORD(data.size()), data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &size) || info == nullptr)
        return 0;
    // Packs the three parts as the header's number does: version 2.5.1 is stored as 0x00020005 and
    // 0x00010000 and gives 0x020501.
    return (HIWORD(info->dwFileVersionMS) << 16) | (LOWORD(info->dwFileVersionMS) << 8) | HIWORD(info->dwFileVersionLS);
}

}  // namespace

TEST_F(ExportsTest, GetVersionWritesTheHeadersVersionWithOrWithoutAControlObject)
{
    ASSERT_NE(dll->GetVersion, nullptr);
    // Computed by hand rather than by the header's macro, so that the macro is itself checked
    // against it.
    const unsigned expected =
        (unsigned(SKCONTROL_VERSION_MAJOR) << 16) | (unsigned(SKCONTROL_VERSION_MINOR) << 8) | SKCONTROL_VERSION_PATCH;
    EXPECT_EQ(SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH),
              expected);
    EXPECT_EQ(std::string(SKCONTROL_VERSION), std::to_string(SKCONTROL_VERSION_MAJOR) + "." +
                                                  std::to_string(SKCONTROL_VERSION_MINOR) + "." +
                                                  std::to_string(SKCONTROL_VERSION_PATCH));
    EXPECT_EQ(ResourceVersion(dll.module()), expected) << "the version resource and the header disagree";

    unsigned version = 0x5A5A5A5Au;
    EXPECT_EQ(dll->GetVersion(&version), 0) << "no control object yet";
    EXPECT_EQ(version, expected);
    ASSERT_EQ(dll->Init(nullptr), 0);
    // Init has created a control object since the first call; the pattern is put back so that the
    // second write is seen too.
    version = 0x5A5A5A5Au;
    EXPECT_EQ(dll->GetVersion(&version), 0);
    EXPECT_EQ(version, expected);
    // A null pointer is refused even with a control object present.
    EXPECT_EQ(dll->GetVersion(nullptr), 1);
}

TEST_F(ExportsTest, InitAcceptsNullEmptyAndNamedDevicesAndCanBeRepeated)
{
    EXPECT_SK_OK(dll, Init(nullptr));
    EXPECT_SK_OK(dll, Init(""));
    EXPECT_SK_OK(dll, Init("Radio 1"));
    EXPECT_SK_OK(dll, InitW(nullptr));
    EXPECT_SK_OK(dll, InitW(L""));
    EXPECT_SK_OK(dll, InitW(L"Радио 1"));
    // A start value that is no answer, so the 1 expected below must have been written by the call.
    int done = -7;
    EXPECT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 1) << "a new control object holds no client";
    // Fixed answers with a control object as well.
    EXPECT_EQ(dll->SetParam(), 1);
    EXPECT_EQ(dll->GetStatus(12345), 1);
    EXPECT_SK_OK(dll, Stop()) << "nothing held: nothing to stop";
}

TEST_F(ExportsTest, NullOutPointersAreRefused)
{
    ASSERT_SK_OK(dll, Init(nullptr));
    EXPECT_EQ(dll->IsDone(nullptr), 1);
    EXPECT_EQ(dll->IsDeviceActive(nullptr), 1);
    EXPECT_EQ(dll->GetParam(0, nullptr), 1);
    EXPECT_EQ(dll->GetParam(4, nullptr), 1);
    EXPECT_EQ(dll->GetParamW(0, nullptr), 1);
    EXPECT_EQ(dll->GetParamW(4, nullptr), 1);
}

TEST_F(ExportsTest, FailedRegistrationLeavesNoControlObjectEvenAfterASuccessfulInit)
{
    ASSERT_SK_OK(dll, Init(nullptr));
    {
        // The patch lasts to the end of this block; a return of 0 is how RegisterWindowMessageA
        // reports failure.
        ImportHook<decltype(&RegisterWindowMessageA)> patch(dll.module(), "user32.dll", "RegisterWindowMessageA",
                                                            [](LPCSTR) -> UINT { return 0; });
        ASSERT_TRUE(patch.active());
        EXPECT_EQ(dll->Init(nullptr), 1);
        ASSERT_EQ(dll->InitW(L"Радио 1"), 1) << "InitW registers the message as Init does";
    }
    // The object from the first Init must be gone: the call is refused and 42 stays, where a
    // surviving object would have given 1.
    int done = 42;
    EXPECT_EQ(dll->IsDone(&done), 1);
    EXPECT_EQ(done, 42);
    EXPECT_EQ(dll->Stop(), 1);
    EXPECT_EQ(dll->Start(), 1);
    // The registration works again once the patch is gone.
    EXPECT_SK_OK(dll, Init(nullptr));
    EXPECT_SK_OK(dll, IsDone(&done));
    EXPECT_EQ(done, 1);
}

TEST(LoaderTest, ReadsTheVersionAndStillLoadsALibraryOlderThanTheVersionExport)
{
    {
        // The block ends this library's object before another DLL with the same file name is
        // loaded.
        SkDll current;
        ASSERT_TRUE(current.loaded());
        unsigned version = 0;
        EXPECT_TRUE(skcontrol::ReadVersion(*current, version));
        EXPECT_EQ(version, SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR,
                                                    SKCONTROL_VERSION_PATCH));
    }
    skcontrol::Library older(sktest::ExeFolder() + "older\\SKControl.dll");
    ASSERT_TRUE(older.loaded()) << older.error();
    // The absent export leaves a null pointer without making the load fail, and ReadVersion has to
    // cope with that pointer.
    EXPECT_EQ(older.exports().GetVersion, nullptr);
    EXPECT_NE(older.exports().GetLastFailure, nullptr);
    unsigned version = 7;
    EXPECT_FALSE(skcontrol::ReadVersion(older.exports(), version));
    EXPECT_EQ(version, 7u) << "nothing written for a library that cannot say";
    EXPECT_EQ(older.exports().Init(nullptr), 0) << "the older library's exports are the ones resolved";
}
