#include "postgres/writer/PostgresWriter.h"

#include "engine/TableStruct.h"
#include "postgres/client/DBHelper.h"

#include <cctype>

namespace quandrel {

std::string TPostgresWriter::ChooseWriteMode() {
    if (Creator.HasBinaryLob) return "one_by_one";
    std::string lt = TrimText(GetLoadType());
    for (char& c : lt)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lt != "append" && lt != "replace") return "one_by_one";
    return "batch_operate";
}

} // namespace quandrel
