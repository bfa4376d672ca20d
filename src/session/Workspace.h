#pragma once
// Workspace files (".xtw"): one session-file path per line, the sessions that were open together.
#include <string>
#include <vector>

namespace quandrel {

class TWorkspace {
public:
    static constexpr const char* DefaultExt = "xtw";
    static constexpr const char* Filter = "Workspace File (*.xtw)|*.xtw";

    // The listed paths in order. Line ends may be LF or CR LF; paths written on Windows get the
    // platform's separator; blank lines are skipped. Raises Exception when the file cannot be read.
    static std::vector<std::string> Load(const std::string& fileName);
    // Writes one path per line (LF), replacing the file. Raises Exception naming the file on failure.
    static void Save(const std::string& fileName, const std::vector<std::string>& sessionFiles);
};

} // namespace quandrel
