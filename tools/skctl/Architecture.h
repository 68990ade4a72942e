#pragma once
// The architecture of this process and of a Windows program file: one place for the bitness, the
// machine names and the reading of a PE header that the doctor and the conformance checks share.
#include <windows.h>

#include <string>
#include <vector>

namespace skctl {

constexpr bool THIS_IS_64_BIT = sizeof(void*) == 8;

// "64-bit" or "32-bit": a build's bitness, and the registry view that a build of it reads.
inline const char* BitnessName(bool sixtyFourBit) { return sixtyFourBit ? "64-bit" : "32-bit"; }

// True on 64-bit Windows, whatever this process is.
bool Is64BitWindows();

// The little-endian numbers of a file's or a value's bytes.
inline WORD ReadWord(const std::vector<unsigned char>& bytes, size_t at)
{
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

inline DWORD ReadDword(const std::vector<unsigned char>& bytes, size_t at)
{
    return DWORD(bytes[at]) | DWORD(bytes[at + 1]) << 8 | DWORD(bytes[at + 2]) << 16 | DWORD(bytes[at + 3]) << 24;
}

// The facts of a Windows program or DLL that the library depends on, from its first bytes.
struct PeFacts {
    bool valid = false;  // an MZ header leading to a PE header
    WORD machine = 0;    // IMAGE_FILE_MACHINE_*
    WORD subsystem = 0;  // IMAGE_SUBSYSTEM_*
    bool dll = false;
};

PeFacts ReadPeFacts(const std::vector<unsigned char>& head);

// "32-bit (x86)", "64-bit (x64)", "ARM64", or the number in hex.
std::string MachineName(WORD machine);

// The machine of this process's own build.
WORD ThisMachine();

}  // namespace skctl
