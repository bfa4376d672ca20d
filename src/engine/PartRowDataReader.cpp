/*
 * Counts the rows a range of another reader delivers.
 */
#include "engine/PartRowDataReader.h"

#include <algorithm>

namespace quandrel {

std::int64_t TPartRowDataReader::RecordCount() {
    if (Reader->IsStreamed()) return std::max<std::int64_t>(RowCount, 0);
    // E.g. 100 wrapped rows, FirstRow 11, RowCount 50: min(90, 50) gives 50.
    std::int64_t n = Reader->RecordCount() - (FirstRow - 1);
    n = std::min(n, RowCount);
    return std::max<std::int64_t>(n, 0);
}

} // namespace quandrel
