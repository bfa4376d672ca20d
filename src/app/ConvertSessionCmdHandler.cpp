/*
 * Recognises session files by extension and refuses to run them. Only ".rif" or ".rin" after the
 * last dot counts, and a dot before the last slash counts as none, so "dir.x/file" is rejected.
 */
#include "ConvertSessionCmdHandler.h"

#include "app/Exception.h"

namespace quandrel {

bool TConvertSessionCmdHandler::IsSessionFile(const std::string& path) const {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    return ext == ".rif" || ext == ".rin";
}

int TConvertSessionCmdHandler::RunSessionFile(const std::string& sessionFile, const std::string& logFile) {
    // The session layer (loading, log outputer, executor) binds in here.
    throw Exception("Running session files is not available in this build: " + sessionFile);
}

} // namespace quandrel
