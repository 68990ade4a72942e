#pragma once
// What the two sample doubles' tables share: a row is found by its name, and an unknown name is
// answered with the list of the known ones, and how a double reads the variable it is told by.
// Header only, C++17.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace sample {

// The variable's whole value as a double reads it (ANSI), however long; "" when unset.
inline std::string EnvironmentValue(const char* name)
{
    std::string value(256, '\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableA(name, value.data(), DWORD(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

// The row of `rows` whose `name` is `name`; null when there is none.
template <class Row, std::size_t N>
const Row* FindByName(const Row (&rows)[N], std::string_view name)
{
    const Row* row = std::find_if(std::begin(rows), std::end(rows), [name](const Row& r) { return r.name == name; });
    return row != std::end(rows) ? row : nullptr;
}

// The names of `rows` in table order, separated by ", ".
template <class Row, std::size_t N>
std::string KnownNames(const Row (&rows)[N])
{
    std::string names;
    for (const Row& row : rows) {
        if (!names.empty())
            names += ", ";
        names += row.name;
    }
    return names;
}

}  // namespace sample
