/*
 * Tells the bitness of Windows and of this build, and reads machine, subsystem and DLL flag out of
 * the leading bytes of a program file.
 */
#include "Architecture.h"

#include <cstdio>
#include <cstring>

namespace skctl {

bool Is64BitWindows()
{
    // A 64-bit process runs on 64-bit Windows only, so just a 32-bit build has to ask whether it
    // runs under WOW64.
    if (THIS_IS_64_BIT)
        return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

PeFacts ReadPeFacts(const std::vector<unsigned char>& head)
{
    PeFacts facts;
    if (head.size() < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return facts;
    DWORD pe = ReadDword(head, 0x3C);
    // Signature, file header (20 bytes), then the optional header up to its Subsystem at 68.
    constexpr std::size_t PE_HEAD = 24 + 70;
    // The size test comes first because the subtraction is unsigned and would wrap. With 1024
    // bytes read, pe may be at most 930, so the last read, at pe + 93, stays inside.
    if (head.size() < PE_HEAD || pe > head.size() - PE_HEAD || std::memcmp(head.data() + pe, "PE\0\0", 4) != 0)
        return facts;
    facts.machine = ReadWord(head, pe + 4);
    facts.dll = (ReadWord(head, pe + 22) & IMAGE_FILE_DLL) != 0;
    WORD magic = ReadWord(head, pe + 24);
    if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        return facts;
    facts.subsystem = ReadWord(head, pe + 24 + 68);  // the same offset in PE32 and PE32+
    facts.valid = true;
    return facts;
}

std::string MachineName(WORD machine)
{
    switch (machine) {
    case IMAGE_FILE_MACHINE_I386: return "32-bit (x86)";
    case IMAGE_FILE_MACHINE_AMD64: return "64-bit (x64)";
    case 0xAA64: return "64-bit (ARM64)";
    }
    char buf[16];
    std::snprintf(buf, sizeof(buf), "machine 0x%04X", machine);
    return buf;
}

WORD ThisMachine() { return THIS_IS_64_BIT ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386; }

}  // namespace skctl
