#pragma once
// "Quads": one row per statement exactly as read, in the columns subject, predicate, object,
// object_datatype, object_lang, graph_name (see TQuadsProjection for how t_spo holds them).
// Rows are read from the triple table's storage directly.
#include "rdf/loaders/QuadsProjection.h"
#include "rdf/table/RdfDataModeStrategy.h"

#include <cstdint>

namespace quandrel {

class TTripleTable;

class TQuadsStrategy : public TRdfDataModeStrategy {
public:
    TQuadsStrategy(TSqliteStore& query, TTripleTable& table, std::vector<std::string>& columns,
                   TPreviewRows& previewRows)
        : TRdfDataModeStrategy(query, columns, previewRows), Table(table) {}

    void BuildColumns() override;
    std::int64_t CountRows() override;
    void LoadPreview(std::int64_t limit) override;
    void OpenRows() override;
    void CloseRows() override { HasRow = false; }
    bool RowsEof() const override { return !HasRow; }
    void MoveNextRow() override;
    void MoveFirstRow() override { OpenRows(); }
    void ReadRow(std::vector<std::string>& row) override;
    bool ReadRowViews(std::vector<std::string_view>& row) override;
    // The columns of the current row that are NULL, bit i for column i.
    std::uint32_t RowNullMask() const override;

private:
    TQuadsRow Row(std::int64_t pos) const;
    TTripleTable& Table;
    bool HasRow = false;
    std::int64_t Pos = 0;
};

} // namespace quandrel
