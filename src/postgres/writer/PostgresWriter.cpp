/*
 * Keeps COPY only for Append and Replace loads without binary large objects; every other case goes
 * row by row.
 */
#include "postgres/writer/PostgresWriter.h"

#include "engine/TableStruct.h"
#include "postgres/client/DBHelper.h"

#include <cctype>

namespace quandrel {

std::string TPostgresWriter::ChooseWriteMode() {
    if (Creator.HasBinaryLob) return "one_by_one";
    const std::optional<TLoadType> lt = ParseLoadType(TrimText(GetLoadType()));
    // An unparsed load type is empty and equals neither.
    if (lt != TLoadType::Append && lt != TLoadType::Replace) return "one_by_one";
    return "batch_operate";
}

} // namespace quandrel
