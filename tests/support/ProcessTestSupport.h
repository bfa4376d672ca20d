#pragma once
// Helpers of the tests that run the built programs through a shell: file contents, shell quoting,
// a command's output and exit status, and where the programs are.
#include "FileTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

struct TProgramRun {
    std::string Out, Err;
    int Status = -1; // -1 when it did not exit
};

// Runs the command through sh with its standard output and standard error kept apart.
inline TProgramRun RunCapturing(const std::string& cmd) {
    char tmpl[] = "/tmp/quandrel-run-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) return {};
    const std::string dir = made;
    const int raw = std::system((cmd + " >'" + dir + "/out' 2>'" + dir + "/err'").c_str());
    TProgramRun r{ReadAll(dir + "/out"), ReadAll(dir + "/err"), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    std::filesystem::remove_all(dir);
    return r;
}

#ifdef QUANDREL_BINARY_DIR
// A program built by this tree (apps/<name>/<name>).
inline std::string Bin(const std::string& name) {
    return std::string(QUANDREL_BINARY_DIR) + "/apps/" + name + "/" + name;
}
#endif

} // namespace quandrel::test
