#pragma once
// Runs a text of SQL statements as a script: table creation, the command line's SQL files.
#include "base/RttiUtil.h"

#include <string>

namespace quandrel {

class TPgConnection;

class TSqlExecutor : public TObject {
public:
    // True when the whole script ran; a failing statement raises with the server's message.
    virtual bool ExecuteScript(const std::string& text) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
public:
    // The connection is not owned.
    void SetConnection(TPgConnection* connection) { Connection = connection; }
    TPgConnection* GetConnection() const { return Connection; }
    // Statement by statement, stopping at the first failure; afterwards the connection is reopened
    // so that the next catalogue reads see the new objects (skip with ReopenAfterRun = false).
    bool ExecuteScript(const std::string& text) override;
    bool ReopenAfterRun = true;

private:
    TPgConnection* Connection = nullptr;
};

} // namespace quandrel
