#include "postgres/UniSqlExecutor.h"

#include "app/Exception.h"
#include "app/Log.h"
#include "postgres/PgConnection.h"

namespace quandrel {

bool TUniSqlExecutor::ExecuteScript(const std::string& text) {
    TLog::GetLogger().Debug(text);
    if (!Connection || !Connection->IsOpen())
        throw Exception("TUniSqlExecutor.ExecuteScript: not connected.");
    // The server runs the statements in order and stops at the first failing one; the text is one
    // implicit transaction, so a failure leaves none of its statements half-applied.
    Connection->ExecScript(text);
    if (ReopenAfterRun) {
        Connection->Close();
        Connection->Open();
    }
    return true;
}

} // namespace quandrel
