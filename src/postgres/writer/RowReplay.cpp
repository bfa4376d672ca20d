// The replay of a batch's rows one by one through the row statement (TBatchOperateExecutor), for
// the rows a COPY refused: each row behind its own savepoint, its error and source values noted.
#include "postgres/writer/UniDBWriter.h"

namespace quandrel {

void TBatchOperateExecutor::ReplayRows(std::int64_t first, std::int64_t last, std::string& failed) {
    // RowIndex is the 0-based index of the last pending row in the whole write.
    const std::int64_t firstNumber = RowIndex - BatchRows + 2;
    TPgParams params(FieldNames.size());
    std::vector<std::string> source;
    // The rows are written in one transaction, each behind its own savepoint; a single row outside
    // any transaction is a transaction by itself.
    const bool wrap = !Conn->InTransaction() && last - first > 1;
    const bool guard = wrap || Conn->InTransaction();
    if (wrap) Exec("BEGIN");
    for (std::int64_t k = first; k < last; ++k) {
        const std::int64_t number = firstNumber + k;
        auto fail = [&](const std::string& message, const std::string& statement) {
            if (!BadData.empty()) BadData += "\r\n";
            BadData += BadDataLine(source);
            ++ErrorCount;
            AddError(number, message, statement);
            failed += " " + std::to_string(number);
        };
        try {
            ConvertRow(k, source);
            for (std::size_t c = 0; c < params.size(); ++c)
                params[c] = IsSet[c] ? TPgParam(Values[c]) : TPgParam();
        } catch (const std::exception& e) {
            fail(e.what(), Sql);
            continue;
        }
        if (guard) Exec("SAVEPOINT q_row");
        try {
            RowStatement.Exec(params);
            if (guard) Exec("RELEASE SAVEPOINT q_row");
        } catch (const EPgError& e) {
            if (guard) Conn->ExecScript("ROLLBACK TO SAVEPOINT q_row; RELEASE SAVEPOINT q_row");
            fail(e.ServerMessage(), Creator->GetLiteralSQL(params));
        }
    }
    if (wrap) Exec("COMMIT");
}

} // namespace quandrel
