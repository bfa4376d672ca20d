/*
 * Maps each source column to a table field, first by name and then by position, and proposes the
 * NULL text a mapped column starts with. Name lookups try the exact case before ignoring case.
 */
#include "session/FieldAutoMap.h"

#include "base/StrUtil.h"
#include "session/RdfSourceOptions.h"

#include <algorithm>
#include <cctype>

namespace quandrel {

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The table field of that name: exact case first, then ignoring case; "" when none.
std::string FindField(const std::string& name, const std::vector<std::string>& fields) {
    for (const auto& f : fields)
        if (f == name) return f;
    for (const auto& f : fields)
        if (EqualNoCase(f, name)) return f;
    return {};
}

} // namespace

std::vector<std::string> AutoMapFields(const std::vector<std::string>& sourceColumns,
                                       const std::vector<std::string>& tableFields, bool byPosition) {
    std::vector<std::string> mapped(sourceColumns.size());
    // The result always has one entry per source column, all empty when either list is empty.
    if (tableFields.empty() || sourceColumns.empty()) return mapped;
    for (size_t i = 0; i < sourceColumns.size(); ++i) {
        const std::string name = TrimText(sourceColumns[i]);
        std::string field = FindField(name, tableFields);
        if (field.empty()) {
            std::string alt = name;
            // A column "Order.Date" with no match is tried again as "Order_Date".
            std::replace_if(
                alt.begin(), alt.end(), [](char c) { return c == '.' || c == ':' || c == '\\' || c == '/'; },
                '_');
            field = FindField(alt, tableFields);
        }
        // With source columns "a", "b", "x" and fields "A", "B", "C", "x" finds no name, but the
        // counts match, so it takes "C".
        if (field.empty() && byPosition && tableFields.size() == sourceColumns.size()) field = tableFields[i];
        mapped[i] = field;
    }
    return mapped;
}

std::string ProposedNullText(const TSourceOptions* source) {
    auto* rdf = dynamic_cast<const TRdfSourceOptions*>(source);
    // A null or non-RDF source gets "NULL".
    return rdf && rdf->IsQuads() ? std::string() : std::string("NULL");
}

} // namespace quandrel
