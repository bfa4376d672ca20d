#pragma once
// Helpers of the tests that run the built programs through a shell: file contents, shell quoting,
// a command's output and exit status, and where the programs are.
#include "FileTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace quandrel::test {

// The text as one single-quoted shell word: nothing in it is interpreted by the shell.
inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command through sh; its standard output, and its exit status (-1 when it did not exit).
inline std::string Capture(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

#ifdef QUANDREL_BINARY_DIR
// A program built by this tree (apps/<name>/<name>).
inline std::string Bin(const std::string& name) {
    return std::string(QUANDREL_BINARY_DIR) + "/apps/" + name + "/" + name;
}
#endif

} // namespace quandrel::test
