#pragma once
// The command-line run: logon, then a workspace, one session or one SQL script.
#include "cmdline/CmdLineProcessor.h"
#include "cmdline/ConvertSessionCmdHandler.h"
#include "session/SessionFromChoices.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TDBObjectFactory;
class TDBConvertObjectFactory;

// Usage text printed by --help / -h.
std::string CmdLineUsage();

// Every parameter name the command line knows (lower case), and the names of params it does not.
const std::vector<std::string>& CmdLineParamNames();
std::vector<std::string> UnknownParamNames(const std::vector<std::string>& params);

// Splits text into lines at CR LF, LF or a lone CR; a final line break ends the last line.
std::vector<std::string> SplitTextLines(const std::string& text);

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;

    bool Process() override;

    std::string WorkspaceFile;
    std::string SessionFile;
    std::string SqlFile;
    std::string SqlTarget; // "source", "dest" or "check"

    // Handed in by the application, not owned.
    TDBObjectFactory* SourceDBObjects = nullptr;
    TDBObjectFactory* TargetDBObjects = nullptr;
    TDBConvertObjectFactory* SourceConvertObjects = nullptr;
    TDBConvertObjectFactory* TargetConvertObjects = nullptr;
    // Runs session files; not owned. None means session files cannot be run.
    TConvertSessionCmdHandler* SessionHandler = nullptr;

    // The one-command load (source=), read from the parameters before the logon.
    bool LoadSource = false;
    TLoadChoices LoadChoices;
    std::string SaveSessionFile;

    // Refuses unknown parameter names and unsound load choices, before anything is done.
    bool CheckParams();
    bool Logon();
    void RunLoad();
    void RunWorkspace();
    void RunSession();
    void RunScript();

private:
    bool HasDatabaseParams() const;
    bool SessionHasSection(const std::string& section) const;
};

} // namespace quandrel
