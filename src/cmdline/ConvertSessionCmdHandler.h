#pragma once
// Runs one saved session file for the command line: load, log outputer, executor.
#include "cmdline/CmdLineProcessor.h"

#include <string>

namespace quandrel {

class TConvertSessionObjectFactory;

class TConvertSessionCmdHandler {
public:
    // sessionObjectFactory: the process-wide session object factory (not owned; may be none).
    explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* sessionObjectFactory = nullptr)
        : SessionObjectFactory(sessionObjectFactory) {}
    virtual ~TConvertSessionCmdHandler() = default;

    // Recognised by extension, compared exactly: ".rif" (1 to 1) and ".rin" (N to 1).
    virtual bool IsSessionFile(const std::string& path) const;
    // Loads and executes the session, its progress and summary going to logFile.
    // Returns esOk, esPartly (stopped or error limit reached) or esFailed; load errors are raised.
    virtual int RunSessionFile(const std::string& sessionFile, const std::string& logFile);

protected:
    TConvertSessionObjectFactory* SessionObjectFactory;
};

} // namespace quandrel
