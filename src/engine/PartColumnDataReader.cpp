/*
 * Builds column selections from names and serves them: BuildColumnIndexes turns wanted names into
 * decimal positions, the reader parses them once into integers and maps each field request to the
 * wrapped reader, giving an empty text where no source field exists.
 */
#include "engine/PartColumnDataReader.h"

#include <charconv>

namespace quandrel {

namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        // Only ASCII letters fold, so other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

} // namespace

TPartColumnDataReader::TPartColumnDataReader(TDataReader* reader, std::vector<std::string> columnIndexes)
    : TFilterDataReader(reader), ColumnIndexes(std::move(columnIndexes)) {
    Indexes.reserve(ColumnIndexes.size());
    for (const auto& text : ColumnIndexes) {
        int k = -1;
        const char* b = text.data();
        const char* e = b + text.size();
        // Leading blanks are skipped and the digits then parse, with any text after them ignored,
        // so "3x" gives 3 while "x" or "-2" gives -1.
        while (b < e && *b == ' ')
            ++b;
        auto [p, ec] = std::from_chars(b, e, k);
        if (ec != std::errc() || k < 0) k = -1;
        Indexes.push_back(k);
    }
}

int TPartColumnDataReader::Source(int index) {
    // An index outside the selection also gives -1.
    if (index < 0 || index >= static_cast<int>(Indexes.size())) return -1;
    const int k = Indexes[index];
    // Saved selections may name more columns than a changed source has now.
    if (k < 0 || k >= Reader->FieldCount()) return -1;
    return k;
}

std::string TPartColumnDataReader::FieldName(int index) {
    const int k = Source(index);
    return k < 0 ? std::string() : Reader->FieldName(k);
}

std::string TPartColumnDataReader::Value(int index) {
    const int k = Source(index);
    return k < 0 ? std::string() : Reader->Value(k);
}

std::string TPartColumnDataReader::FilteredValue(int index) {
    const int k = Source(index);
    return k < 0 ? std::string() : Reader->FilteredValue(k);
}

TPartColumnDataReader* TPartColumnDataReaderAdapter::Wrap(TDataReader* reader,
                                                          const std::vector<std::string>& columnIndexes) {
    // The old wrapper is destroyed first; a pointer returned by an earlier Wrap is then dangling.
    Wrapper.reset();
    Wrapper = std::make_unique<TPartColumnDataReader>(reader, columnIndexes);
    return Wrapper.get();
}

std::vector<std::string> BuildColumnIndexes(const std::vector<std::string>& selected,
                                            const std::vector<std::string>& allNames) {
    std::vector<std::string> result;
    result.reserve(selected.size());
    for (const auto& name : selected) {
        std::int64_t found = -1;
        for (size_t j = 0; j < allNames.size(); ++j) {
            // The first match wins: with names "ID", "Name" and selected "name", "Age", the result
            // is "1", "-1".
            if (EqualsNoCase(name, allNames[j])) {
                found = static_cast<std::int64_t>(j);
                break;
            }
        }
        result.push_back(std::to_string(found));
    }
    return result;
}

} // namespace quandrel
