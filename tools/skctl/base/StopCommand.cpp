#include "base/StopCommand.h"

#include "base/Wine.h"
#include "base/WindowsQuoting.h"

namespace skctl {

std::vector<std::string> StopWords(const std::vector<unsigned long>& pids)
{
    std::vector<std::string> words = {"taskkill", "/f"};
    for (unsigned long pid : pids) {
        words.emplace_back("/pid");
        words.push_back(std::to_string(pid));
    }
    return words;
}

StopCommand StopCommandFor(const std::vector<unsigned long>& pids)
{
    // Process ids need no quoting in either shell.
    const std::string windows = WindowsCommand(StopWords(pids));
    return {windows, RunningUnderWine() ? "wine " + windows : std::string()};
}

}  // namespace skctl
