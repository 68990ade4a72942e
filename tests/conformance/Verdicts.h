#pragma once
// What `skctl --json check-...` said of each clause, read from its one JSON object.
#include <map>
#include <regex>
#include <string>

namespace conformancetest {

// Clause id -> verdict, in the order skctl gives them (ids sort the same way for the tests' tables).
inline std::map<std::string, std::string> VerdictsOf(const std::string& json)
{
    std::map<std::string, std::string> verdicts;
    static const std::regex clause("\\{\"id\":\"([a-z-]+)\",\"verdict\":\"([a-z]+)\"");
    for (auto it = std::sregex_iterator(json.begin(), json.end(), clause); it != std::sregex_iterator(); ++it)
        verdicts[(*it)[1]] = (*it)[2];
    return verdicts;
}

// The detail of clause `id` as the JSON holds it (escapes left in); empty when there is no such clause.
inline std::string DetailOf(const std::string& json, const std::string& id)
{
    const std::regex clause("\\{\"id\":\"" + id + "\",\"verdict\":\"[a-z]+\",\"ms\":(?:[0-9]+|null),\"detail\":\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::smatch found;
    return std::regex_search(json, found, clause) ? found[1].str() : std::string();
}

// The expected verdicts: ids and a letter each (p pass, w warning, f fail, s skipped).
inline std::map<std::string, std::string> Expected(const char* const* ids, const std::string& letters)
{
    std::map<std::string, std::string> verdicts;
    for (size_t i = 0; i < letters.size(); ++i)
        verdicts[ids[i]] = letters[i] == 'p' ? "pass" : letters[i] == 'w' ? "warning" : letters[i] == 'f' ? "fail"
                                                                                                          : "skipped";
    return verdicts;
}

}  // namespace conformancetest
