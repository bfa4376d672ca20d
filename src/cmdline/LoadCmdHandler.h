#pragma once
// The one-command load of the command line: source=FILE|URL|FOLDER table=NAME and the choices
// the wizard would ask for, turned into the session the wizard would build, the target table
// created from the source when it does not exist, then run as a saved session runs.
#include "session/SessionFromChoices.h"

#include <string>
#include <vector>

namespace quandrel {

class TDBObjectFactory;
class TLogger;
class TConvertSessionObjectFactory;
class TSourceOptions;

class TLoadCmdHandler {
public:
    // target: the logged-on target database (not owned); log: the "cmdline" logger.
    TLoadCmdHandler(TLogger& log, TDBObjectFactory* target, TConvertSessionObjectFactory* factory = nullptr)
        : Log(log), Target(target), Factory(factory) {}

    // Parameter names that belong to the one-command load.
    static const std::vector<std::string>& ParamNames();
    // Reads the choices and the session file to save from the parameters and checks them. An
    // empty text when they are sound, else the message; nothing is read or written either way.
    static std::string ReadParams(const std::vector<std::string>& params, TLoadChoices& choices,
                                  std::string& saveSession);

    // Builds the session, creates or maps the table, saves the session when asked, runs it.
    // Returns the exit status (0, 1 failure, 2 partly); failures are logged at error level.
    int Run(const TLoadChoices& choices, const std::string& saveSession, const std::string& logFile);

private:
    // datamode=Tables: the session of a schema load (no table to create or map), saved when
    // asked, run by the executor's Tables load.
    int RunTables(const TLoadChoices& choices, const std::string& saveSession, const std::string& logFile);
    // Names on standard error the source columns an existing table has no column for, and
    // refuses (false) a Replace, Update or Upsert that maps fewer than half of them.
    bool CheckPartialMap(const TSourceOptions& source, const TLoadChoices& choices, const std::string& table);

    TLogger& Log;
    TDBObjectFactory* Target;
    TConvertSessionObjectFactory* Factory;
};

} // namespace quandrel
