#pragma once
// "S-P-O": the triple table itself, one row per triple in load order.
#include "rdf/table/RdfDataModeStrategy.h"

#include <cstdint>

namespace quandrel {

class TTripleTable;

class TSPOStrategy : public TRdfDataModeStrategy {
public:
    using TRdfDataModeStrategy::TRdfDataModeStrategy;

    // "subject,predicate,object", plus ",graph_name" for N-Quads.
    std::string ColumnList() const;

    void BuildColumns() override;
    std::int64_t CountRows() override;
    void LoadPreview(std::int64_t limit) override;
    void OpenRows() override;
    void CloseRows() override;
    bool RowsEof() const override { return !HasRow; }
    void MoveNextRow() override;
    void MoveFirstRow() override;
    void ReadRow(std::vector<std::string>& row) override;
    bool ReadRowViews(std::vector<std::string_view>& row) override;

    // The storage behind t_spo, when known: the rows (all of them, in rowid order) are then read
    // from it directly, the same texts without a statement step per row.
    TTripleTable* Table = nullptr;

private:
    TSqliteStatement Rows;
    bool HasRow = false;
    bool DirectOpen = false;
    std::int64_t Pos = 0;
};

} // namespace quandrel
