#pragma once
// Many runs of one statement in a single round trip (libpq's pipeline mode).
#include "postgres/client/PgConnection.h"

#include <optional>
#include <string>
#include <vector>

namespace quandrel {

// Runs sql (with $n parameters, their types taken from the statement as a prepared one would)
// once for each of rows, every row a step of its own, so that a failing row leaves the others
// alone. Inside a transaction each row goes behind a savepoint that is rolled back after it: the
// rows sent are meant to fail, and one that passed is undone again and marked in `undone`.
// Returns each row's error (empty when it passed); raises EPgError when the pipeline itself fails.
std::vector<std::optional<EPgError>> PgExecEach(TPgConnection& connection, const std::string& sql,
                                                const std::vector<TPgParams>& rows,
                                                std::vector<char>& undone);

} // namespace quandrel
