#pragma once
// Column selection over another reader: field i of the wrapper is field ColumnIndexes[i] of the
// wrapped reader, or an empty field for "-1" (a wanted field the source lacks).
#include "engine/FilterDataReader.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TPartColumnDataReader : public TFilterDataReader {
public:
    TPartColumnDataReader(TDataReader* reader, std::vector<std::string> columnIndexes);

    // Decimal indexes into the wrapped reader's fields, as the session stores them.
    const std::vector<std::string> ColumnIndexes;

    int FieldCount() override { return static_cast<int>(Indexes.size()); }
    std::string FieldName(int index) override;
    std::string Value(int index) override;
    std::string FilteredValue(int index) override;
    // A selection of columns changes no row: a streamed source stays streamed, so the converter
    // reads until the source ends instead of stopping at its row estimate.
    bool IsStreamed() override { return Reader->IsStreamed(); }
    std::string ClassName() const override { return "TPartColumnDataReader"; }

private:
    // The wrapped field for `index`, or -1 for no field (also for entries out of range).
    int Source(int index);
    std::vector<int> Indexes;
};

// Owns the current column wrapper of a source; Wrap replaces it.
class TPartColumnDataReaderAdapter {
public:
    TPartColumnDataReader* Wrap(TDataReader* reader, const std::vector<std::string>& columnIndexes);
    TPartColumnDataReader* Current() const { return Wrapper.get(); }

private:
    std::unique_ptr<TPartColumnDataReader> Wrapper;
};

// Entry i: the 0-based position of the first of `allNames` equal to selected[i] without regard
// to letter case, in decimal, or "-1" when there is none.
std::vector<std::string> BuildColumnIndexes(const std::vector<std::string>& selected,
                                            const std::vector<std::string>& allNames);

} // namespace quandrel
