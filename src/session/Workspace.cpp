/*
 * Reads and writes workspace files of session-file paths. Load splits the text at LF, strips a
 * trailing CR, skips blank lines and converts separators; Save writes the non-empty paths back one
 * per line.
 */
#include "session/Workspace.h"

#include "base/Exception.h"
#include "session/DataConvertModel.h"
#include "session/SessionIni.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quandrel {

std::vector<std::string> TWorkspace::Load(const std::string& fileName) {
    std::string text;
    if (!ReadTextFileUtf8(fileName, text))
        throw Exception("Can not read workspace file " + fileName + ": " + std::strerror(errno));
    std::vector<std::string> paths;
    std::size_t start = 0;
    // The "<=" lets a last line with no LF be read; after a trailing LF, start equals the size,
    // and the empty line this gives is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The test trims the line, but the stored path keeps any surrounding spaces.
        if (!TrimText(line).empty()) paths.push_back(ToPlatformPath(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return paths;
}

void TWorkspace::Save(const std::string& fileName, const std::vector<std::string>& sessionFiles) {
    // Binary mode keeps each '\n' a bare LF on every platform.
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("Can not create workspace file " + fileName + ": " + std::strerror(errno));
    for (const auto& path : sessionFiles)
        if (!path.empty()) out << path << '\n';
    out.flush();
    // The flush makes write errors show before this check.
    if (!out) throw Exception("Can not write workspace file " + fileName + ": " + std::strerror(errno));
}

} // namespace quandrel
