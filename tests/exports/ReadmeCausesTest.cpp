// The table of causes in docs/api.md ("When a call fails") against SKControlCauses.h: one row per cause,
// with the cause's number, name and what helps, and no row for a cause the library does not have.
#include "SKControlCauses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TableRow {
    std::string number;
    std::string name;
    std::string help;  // the last column, its code marks (backquotes) left out
    int line = 0;
};

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a Markdown table line ("| a | b |" gives "a", "b"); a cell may hold "\|".
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (line[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The rows of the table whose heading line starts "| Code | Name |", in their order.
std::vector<TableRow> ReadmeCauseRows(std::istream& readme, bool& found)
{
    std::vector<TableRow> rows;
    found = false;
    std::string line;
    int number = 0;
    while (std::getline(readme, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!found) {
            found = line.rfind("| Code | Name |", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] != '|')
            break;
        const std::vector<std::string> cells = Cells(line);
        if (cells.size() < 2 || cells[0].find_first_not_of("-: ") == std::string::npos)
            continue;  // the line under the heading
        std::string name = cells[1];
        if (name.size() >= 2 && name.front() == '`' && name.back() == '`')
            name = name.substr(1, name.size() - 2);
        std::string help;
        for (char c : cells.back())
            if (c != '`')
                help += c;
        rows.push_back({cells[0], name, help, number});
    }
    return rows;
}

struct Cause {
    int number;
    const char* name;
    const char* help;
};

#define SK_CAUSE_ROW(number, name, help) {number, #name, help},
constexpr Cause CAUSES[] = {SKCONTROL_CAUSE_HELP(SK_CAUSE_ROW)};
#undef SK_CAUSE_ROW

}  // namespace

TEST(ReadmeCauses, TheReadmeTableHoldsEveryCauseWithItsNumberAndHelpAndNoOther)
{
    std::ifstream readme(SK_README_PATH);
    ASSERT_TRUE(readme) << "cannot read " << SK_README_PATH;
    bool found = false;
    const std::vector<TableRow> rows = ReadmeCauseRows(readme, found);
    ASSERT_TRUE(found) << "no table headed \"| Code | Name |\" in " << SK_README_PATH;

    std::map<std::string, TableRow> byName;
    for (const TableRow& row : rows) {
        EXPECT_TRUE(byName.emplace(row.name, row).second)
            << SK_README_PATH << " line " << row.line << ": a second row for " << row.name;
    }
    for (const Cause& cause : CAUSES) {
        const auto row = byName.find(cause.name);
        if (row == byName.end()) {
            ADD_FAILURE() << "the table of causes in " << SK_README_PATH << " has no row for " << cause.number << " " << cause.name;
            continue;
        }
        EXPECT_EQ(row->second.number, std::to_string(cause.number))
            << SK_README_PATH << " line " << row->second.line << " gives " << cause.name << " another number";
        EXPECT_EQ(row->second.help, cause.help)
            << SK_README_PATH << " line " << row->second.line << ": the advice for " << cause.name
            << " is not the help of its row in SKControlCauses.h";
        byName.erase(row);
    }
    for (const auto& extra : byName)
        ADD_FAILURE() << SK_README_PATH << " line " << extra.second.line << ": " << extra.second.number << " " << extra.first
                      << " is no cause of SKControlCauses.h";
}
