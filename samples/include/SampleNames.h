#pragma once
// What the two sample doubles' tables share: a row is found by its name, and an unknown name is
// answered with the list of the known ones. Header only, C++17.
#include <string>
#include <string_view>

namespace sample {

// The row of `rows` whose `name` is `name`; null when there is none.
template <class Row, std::size_t N>
const Row* FindByName(const Row (&rows)[N], std::string_view name)
{
    for (const Row& row : rows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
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
