/*
 * Runs one parameterized statement once per row using libpq's pipeline mode. Rows go out in
 * chunks, and each row ends in its own sync point, so a failing row only aborts up to that sync.
 * When a transaction is already open, each row is wrapped in a savepoint, then rolled back to it
 * and released. Results are read back in send order, matched against the recorded `steps`, and
 * sorted into per-row errors, rows undone, or one pipeline-level failure that is raised after
 * pipeline mode is left.
 */
#include "postgres/client/PgPipeline.h"

#include <algorithm>
#include <cstdint>
#include <libpq-fe.h>
#include <utility>

namespace quandrel {

std::vector<std::optional<EPgError>> PgExecEach(TPgConnection& connection, const std::string& sql,
                                                const std::vector<TPgParams>& rows,
                                                std::vector<char>& undone) {
    std::vector<std::optional<EPgError>> errors(rows.size());
    // Every row starts as not undone, so stale flags from an earlier call never survive.
    undone.assign(rows.size(), 0);
    // With no rows the connection is never touched, not even checked for being open.
    if (rows.empty()) return errors;
    pg_conn* c = connection.Handle();
    if (!connection.IsOpen()) throw EPgError("connection is not open", "", sql);
    // Decided once, before any row is sent; only an already open transaction gets the savepoint
    // wrapping.
    const bool guarded = connection.InTransaction();
    // What each result answers: a row's statement, a savepoint step or a sync point.
    enum TStep : std::int8_t { psRow, psStep, psSync };
    // Leaves pipeline mode before throwing so the connection is not left in it; the rows of later
    // chunks are then never sent.
    auto fail = [&](const std::string& statement) {
        const std::string message = PQerrorMessage(c);
        PQexitPipelineMode(c);
        connection.NoteError(message);
        throw EPgError(message, "", statement);
    };
    // A few hundred rows at a time, so that neither side's socket fills while the other writes.
    const std::size_t chunk = 200;
    std::vector<const char*> values;
    // With the savepoint wrapping, 200 rows mean 1200 queued results (savepoint, row, sync,
    // rollback, release, sync); without it, 400 (row, sync).
    for (std::size_t from = 0; from < rows.size(); from += chunk) {
        const std::size_t to = std::min(rows.size(), from + chunk);
        if (!PQenterPipelineMode(c)) fail(sql);
        std::vector<std::pair<TStep, std::size_t>> steps;
        auto step = [&](const char* text, std::size_t row) {
            // Savepoint steps take no parameters.
            if (!PQsendQueryParams(c, text, 0, nullptr, nullptr, nullptr, nullptr, 0)) fail(text);
            steps.emplace_back(psStep, row);
        };
        auto sync = [&](std::size_t row) {
            if (!PQpipelineSync(c)) fail(sql);
            steps.emplace_back(psSync, row);
        };
        for (std::size_t k = from; k < to; ++k) {
            if (guarded) step("SAVEPOINT q_row", k);
            // The pointer array is reused for each row; an empty optional becomes a null pointer,
            // which libpq sends as SQL NULL.
            values.clear();
            for (const auto& p : rows[k])
                values.push_back(p ? p->c_str() : nullptr);
            if (!PQsendQueryParams(c, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                   nullptr, nullptr, 0))
                fail(sql);
            steps.emplace_back(psRow, k);
            // A sync after every row confines a server-side error to that row's segment; the next
            // row starts a fresh one.
            sync(k);
            if (guarded) {
                // After a failure the transaction waits for this rollback; after a success it
                // undoes the row (the caller writes it again).
                step("ROLLBACK TO SAVEPOINT q_row", k);
                step("RELEASE SAVEPOINT q_row", k);
                sync(k);
            }
        }
        // A non-zero result means not everything was written; it is handled as a failure.
        if (PQflush(c) != 0) fail(sql);
        std::size_t at = 0;
        std::optional<EPgError> broken;
        int idle = 0;
        while (at < steps.size()) {
            PGresult* r = PQgetResult(c);
            if (!r) {
                // One null ends each statement's results; two in a row: nothing more is coming.
                if (++idle > 1) fail(sql);
                continue;
            }
            idle = 0;
            const auto status = PQresultStatus(r);
            // Each non-null result answers the next recorded step, in the order the steps were
            // queued.
            const auto [kind, row] = steps[at++];
            // A failed row gets its own error with its SQLSTATE, and the other rows carry on.
            if (kind == psRow && status == PGRES_FATAL_ERROR) {
                const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                errors[row].emplace(PQresultErrorMessage(r), state ? state : "", sql);
                connection.NoteError(PQresultErrorMessage(r));
            } else if (kind == psRow && status == PGRES_COMMAND_OK) {
                // Only counted as undone when the savepoint rollback that follows will revert it.
                if (guarded) undone[row] = 1;
            } else if (kind == psSync ? status != PGRES_PIPELINE_SYNC
                                      : status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                // Only the first unexpected step result is kept, and reading goes on so every
                // queued result is consumed before pipeline mode is left.
                if (!broken) {
                    const char* text = PQresultErrorMessage(r);
                    broken.emplace(text && *text ? text : "the pipeline was aborted", "", sql);
                }
            }
            PQclear(r);
        }
        // Exiting pipeline mode only succeeds once every queued result has been read.
        if (!PQexitPipelineMode(c)) fail(sql);
        if (broken) throw *broken;
    }
    return errors;
}

} // namespace quandrel
