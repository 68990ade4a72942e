#pragma once
// Runs a program to its end with its standard input given and its output captured.
#include <string>

namespace sktest {

struct ChildResult {
    bool started = false;
    unsigned long startError = 0;  // CreateProcess's error when the child did not start
    unsigned long exitCode = 0;
    std::string out;
    std::string err;
    // The output as the child wrote it, line ends and all.
    std::string rawOut;
    std::string rawErr;
};

// commandLine is passed to CreateProcessA as it stands; input is written to the child's stdin.
// Line ends come back as \n. A child still running after timeoutMs is terminated (and the result's exitCode is then 259).
ChildResult RunChild(const std::string& commandLine, const std::string& input = "", unsigned long timeoutMs = 60000);
// The same with a UTF-16 command line (CreateProcessW), for programs in folders that the ANSI code
// page cannot name; `desktop` ("WinSta0\\name"), when given, is the desktop the child runs on.
ChildResult RunChild(const std::wstring& commandLine, const std::string& input = "", unsigned long timeoutMs = 60000,
                     const std::wstring& desktop = L"");

// A line pasted at a Windows prompt, run by `cmdLine` (its `cmd /s /c "LINE"` or `cmd /c LINE`).
// cmd answers a launch that Wine refused (1359) as it answers an unknown command, with exit code
// 9009: when the line's first program is a file that exists, that exit is Wine's refusal, and the
// line runs again, at most twice, each retry said on stderr. The lines pasted are fixes, which may
// run twice.
ChildResult RunAtPrompt(const std::wstring& cmdLine, const std::wstring& line, unsigned long timeoutMs = 60000);
ChildResult RunAtPrompt(const std::string& cmdLine, const std::string& line, unsigned long timeoutMs = 60000);

}  // namespace sktest
