#include "postgres/client/UniSqlExecutor.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/client/PgConnection.h"
#include "postgres/client/SqlScript.h"

namespace quandrel {

bool TUniSqlExecutor::ExecuteScript(const std::string& text) {
    TLog::GetLogger().Debug(MaskSqlSecrets(text));
    if (!Connection || !Connection->IsOpen())
        throw Exception("TUniSqlExecutor.ExecuteScript: not connected.");
    // Statement by statement: each one commits on its own (so CREATE DATABASE or VACUUM may stand in
    // a script) and the first failing one stops the run, the statements before it staying applied.
    for (const std::string& statement : SplitSqlScript(text)) {
        try {
            Connection->ExecScript(statement);
        } catch (const EPgError& e) {
            // The error echoes the statement: a password in it must not reach a log or the screen.
            if (!SetsPassword(statement)) throw;
            throw EPgError(MaskSqlError(statement, e.ServerMessage()), e.SqlState(),
                           MaskSqlSecrets(statement));
        }
    }
    if (ReopenAfterRun) {
        Connection->Close();
        Connection->Open();
    }
    return true;
}

} // namespace quandrel
