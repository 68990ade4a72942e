#pragma once
// The command that ends client processes at once, in the one form that status, the session's end,
// init (a client let go) and the doctor's fix all print, so that their lines are the same.
#include <string>
#include <vector>

namespace skctl {

// The command that ends the processes `pids` at once, whatever they answer, word by word:
// "taskkill", "/f", "/pid", "484", "/pid", "512".
std::vector<std::string> StopWords(const std::vector<unsigned long>& pids);

// That command for a Windows prompt and, under Wine, for a POSIX shell ("" elsewhere).
struct StopCommand {
    std::string windows;
    std::string posix;
};
StopCommand StopCommandFor(const std::vector<unsigned long>& pids);

}  // namespace skctl
