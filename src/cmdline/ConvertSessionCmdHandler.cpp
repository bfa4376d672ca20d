/*
 * Runs a saved session file for the command line through a session object factory. If no factory
 * was given, IsSessionFile falls back to an extension check. RunSessionFile then builds a local
 * factory that lasts only for that call.
 */
#include "cmdline/ConvertSessionCmdHandler.h"

#include "base/Exception.h"
#include "session/ConvertSessionExecutor.h"
#include "session/SessionObjectFactory.h"

namespace quandrel {

bool TConvertSessionCmdHandler::IsSessionFile(const std::string& path) const {
    if (auto* factory = SessionObjectFactory)
        return factory->IsSessionFile(path);
    // The extension counts only when its dot comes after the last slash. So "dir.v/file" has no
    // extension and is refused. The test is case-exact, so ".RIF" is refused too.
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    return ext == ".rif" || ext == ".rin";
}

// Passes on RunConvertSessionFile's status unchanged. Its errors are not caught here.
int TConvertSessionCmdHandler::RunSessionFile(const std::string& sessionFile, const std::string& logFile) {
    auto* factory = SessionObjectFactory;
    if (!factory) {
        TBrisktalSessionObjectFactory local;
        return RunConvertSessionFile(local, sessionFile, logFile);
    }
    // Run results are the exit statuses: 0 success, 1 failure, 2 "Partly".
    return RunConvertSessionFile(*factory, sessionFile, logFile);
}

} // namespace quandrel
