#include "SettingsFile.h"

#include <cstdlib>

namespace skctl {

std::map<std::string, std::string> ReadSettingsFile(const std::string& text)
{
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t nameEnd = line.find("\"=");
        if (line.size() < 4 || line[0] != '"' || nameEnd == std::string::npos)
            continue;
        const std::string name = line.substr(1, nameEnd - 1);
        const std::string data = line.substr(nameEnd + 2);
        const std::string dword = "dword:";
        if (data.compare(0, dword.size(), dword) == 0 && data.size() == dword.size() + 8 &&
            data.find_first_not_of("0123456789abcdefABCDEF", dword.size()) == std::string::npos) {
            values[name] = std::to_string(std::strtoul(data.c_str() + dword.size(), nullptr, 16));
        } else if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
            std::string unescaped;
            for (size_t i = 1; i + 1 < data.size(); ++i)
                unescaped += data[i] == '\\' && i + 2 < data.size() ? data[++i] : data[i];
            values[name] = unescaped;
        }
    }
    return values;
}

}  // namespace skctl
