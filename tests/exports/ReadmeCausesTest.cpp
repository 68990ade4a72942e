// docs/api.md against the headers: the table of causes ("When a call fails") against
// SKControlCauses.h, one row per cause, with the cause's number, name and what helps, and no row for
// a cause the library does not have; and one entry per export of SKControl.h, with the header's
// prototype, the .def file's ordinal, a release, and only causes the library has.
#include "SKControl.h"
#include "SKControlCauses.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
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

std::string ReadFile(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A declaration with its white space as one space each, none inside the parentheses' edges.
std::string Normalized(const std::string& text)
{
    std::string spaced = std::regex_replace(text, std::regex("\\s+"), " ");
    spaced = std::regex_replace(spaced, std::regex("\\( "), "(");
    spaced = std::regex_replace(spaced, std::regex(" \\)"), ")");
    return std::regex_replace(spaced, std::regex("^ | $"), "");
}

struct Export {
    std::string prototype;  // as a host would write it: "int Name(args);"
    int ordinal = 0;
};

// Every export the header declares, by name, with the ordinal the .def file gives it.
std::map<std::string, Export> HeaderExports(const std::string& header, const std::string& def)
{
    std::map<std::string, Export> exports;
    const std::regex declaration("SKCONTROL_API\\s+int\\s+SKCONTROL_CALL\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*;");
    for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
        exports[(*it)[1]].prototype = Normalized("int " + (*it)[1].str() + "(" + (*it)[2].str() + ");");
    const std::regex ordinal("^\\s*(\\w+)\\s+@([0-9]+)", std::regex::multiline);
    for (std::sregex_iterator it(def.begin(), def.end(), ordinal), end; it != end; ++it) {
        const auto found = exports.find((*it)[1]);
        if (found != exports.end())
            found->second.ordinal = std::stoi((*it)[2]);
    }
    return exports;
}

struct Entry {
    std::string prototype;  // the first line of its first C block, normalized
    std::string ordinal, since, causes;
    int line = 0;
};

// The entries of the reference: each "### `Name`" heading up to the next heading.
std::map<std::string, Entry> ReferenceEntries(std::istream& page)
{
    std::map<std::string, Entry> entries;
    const std::regex heading("^### `(\\w+)`$");
    const std::regex ordinal("^Ordinal ([0-9]+) · since ([0-9.]+)$");
    Entry* entry = nullptr;
    enum { BEFORE_CODE, IN_CODE, AFTER_CODE } code = BEFORE_CODE;
    bool inCauses = false;
    std::string line;
    for (int number = 1; std::getline(page, line); ++number) {
        std::smatch match;
        if (std::regex_match(line, match, heading)) {
            entry = &entries[match[1]];
            entry->line = number;
            code = BEFORE_CODE;
            inCauses = false;
            continue;
        }
        if (line.rfind("#", 0) == 0)
            entry = nullptr;
        if (entry == nullptr)
            continue;
        if (code == BEFORE_CODE && line == "```c") {
            code = IN_CODE;
        } else if (code == IN_CODE) {
            if (line == "```")
                code = AFTER_CODE;
            else
                entry->prototype = Normalized(entry->prototype + " " + line);
        } else if (std::regex_match(line, match, ordinal)) {
            entry->ordinal = match[1];
            entry->since = match[2];
        } else if (line.rfind("- **Causes**:", 0) == 0) {
            inCauses = true;
            entry->causes = line;
        } else if (inCauses && line.rfind("  ", 0) == 0) {
            entry->causes += line;
        } else {
            inCauses = false;
        }
    }
    return entries;
}

}  // namespace

TEST(ApiReference, EveryExportHasAnEntryWithItsPrototypeOrdinalReleaseAndCauses)
{
    const std::string header = ReadFile(SK_HEADER_PATH);
    const std::string def = ReadFile(SK_DEF_PATH);
    ASSERT_FALSE(header.empty()) << "cannot read " << SK_HEADER_PATH;
    ASSERT_FALSE(def.empty()) << "cannot read " << SK_DEF_PATH;
    const std::map<std::string, Export> exports = HeaderExports(header, def);
    ASSERT_GE(exports.size(), 14u) << "the header's declarations were not found";

    std::ifstream page(SK_README_PATH);
    ASSERT_TRUE(page) << "cannot read " << SK_README_PATH;
    std::map<std::string, Entry> entries = ReferenceEntries(page);

    std::set<std::string> causeNames;
    for (const Cause& cause : CAUSES)
        causeNames.insert(cause.name);
    const std::regex version("([0-9]+)\\.([0-9]+)\\.([0-9]+)");
    const std::regex quoted("`([A-Z_]+)`");
    for (const auto& [name, wanted] : exports) {
        const auto found = entries.find(name);
        if (found == entries.end()) {
            ADD_FAILURE() << SK_README_PATH << " has no entry \"### `" << name << "`\"";
            continue;
        }
        const Entry& entry = found->second;
        const std::string where = std::string(SK_README_PATH) + " line " + std::to_string(entry.line) + ": " + name;
        EXPECT_EQ(entry.prototype, wanted.prototype) << where << ": the prototype is not the header's";
        EXPECT_EQ(entry.ordinal, std::to_string(wanted.ordinal)) << where << ": not the .def file's ordinal";
        std::smatch since;
        if (std::regex_match(entry.since, since, version)) {
            const unsigned int release = SKCONTROL_VERSION_NUMBER(std::stoi(since[1]), std::stoi(since[2]), std::stoi(since[3]));
            EXPECT_LE(release, SKCONTROL_VERSION_NUMBER(SKCONTROL_VERSION_MAJOR, SKCONTROL_VERSION_MINOR, SKCONTROL_VERSION_PATCH))
                << where << ": since " << entry.since << ", a release after this one";
        } else {
            ADD_FAILURE() << where << ": no line \"Ordinal N · since MAJOR.MINOR.PATCH\"";
        }
        EXPECT_FALSE(entry.causes.empty()) << where << ": no \"- **Causes**:\" line";
        for (std::sregex_iterator it(entry.causes.begin(), entry.causes.end(), quoted), end; it != end; ++it)
            EXPECT_TRUE(causeNames.count((*it)[1])) << where << ": " << (*it)[1] << " is no cause of SKControlCauses.h";
        entries.erase(found);
    }
    for (const auto& [name, entry] : entries)
        ADD_FAILURE() << SK_README_PATH << " line " << entry.line << ": an entry for " << name << ", which the header does not export";
}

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
