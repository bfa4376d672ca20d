#pragma once
// A range of rows of another reader: wrapped row FirstRow becomes row 1, and at most RowCount
// rows are delivered.
#include "engine/FilterDataReader.h"

#include <cstdint>

namespace quandrel {

class TPartRowDataReader : public TFilterDataReader {
public:
    TPartRowDataReader(TDataReader* reader, std::int64_t firstRow, std::int64_t rowCount)
        : TFilterDataReader(reader), FirstRow(firstRow < 1 ? 1 : firstRow), RowCount(rowCount) {}

    const std::int64_t FirstRow; // 1-based wrapped row that becomes row 1
    const std::int64_t RowCount; // the most rows to deliver

    std::int64_t RecNo() override { return Reader->RecNo() - (FirstRow - 1); }
    void GotoIndex(std::int64_t index) override { Reader->GotoIndex(index + FirstRow - 1); }
    // Over a streamed reader the wrapped count is only an estimate: the range then counts
    // RowCount rows and HasNext ends it early when the file has fewer.
    std::int64_t RecordCount() override;
    // Stops by its own count, whatever the caller does with RecordCount.
    bool HasNext() override { return RecNo() <= RowCount && Reader->HasNext(); }
    std::string ClassName() const override { return "TPartRowDataReader"; }
};

} // namespace quandrel
