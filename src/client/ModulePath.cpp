#include "client/ModulePath.h"

std::size_t DirectoryLength(std::string_view path, UINT codePage)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<BYTE>(path[i]);
        // A lead byte takes the next byte with it, whatever that byte is.
        if (::IsDBCSLeadByteEx(codePage, byte) && i + 1 < path.size())
            ++i;
        else if (byte == '\\')
            length = i + 1;
    }
    return length;
}

std::string DirectoryOf(std::string_view path, UINT codePage)
{
    return std::string(path.substr(0, DirectoryLength(path, codePage)));
}
