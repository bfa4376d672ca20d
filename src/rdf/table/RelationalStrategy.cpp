#include "rdf/table/RelationalStrategy.h"

#include "rdf/syntax/RdfUtil.h"
#include "rdf/store/TripleTable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sqlite3.h>
#include <unordered_set>

namespace quandrel {

namespace {

std::string ToLower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool IsBareName(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_')) return false;
    return sqlite3_keyword_check(s.data(), static_cast<int>(s.size())) == 0;
}

} // namespace

std::string ColumnAlias(std::string_view columnName) {
    std::string alias = LocalName(columnName);
    std::replace(alias.begin(), alias.end(), '-', '_');
    std::replace(alias.begin(), alias.end(), '.', '_');
    const std::string lower = ToLower(alias);
    if (lower == "group" || lower == "index" || lower == "from") return "as_" + lower;
    return IsBareName(alias) ? alias : QuoteIdentifier(alias);
}

std::vector<std::int64_t> CountClassSubjects(const TTripleTable& table,
                                             const std::vector<std::string>& classes) {
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < classes.size(); ++i)
        index.emplace(classes[i], i);
    // (class, subject) pairs seen, by the views into the table
    std::vector<std::unordered_set<std::string_view>> subjects(classes.size());
    for (std::int64_t r = 0; r < table.RowCount(); ++r) {
        if (!(table.Flags(r) & TTripleTable::rowType)) continue;
        for (const std::string_view cls : {table.Value(r, TTripleTable::colObject), table.ClassIri(r)}) {
            auto it = cls.empty() ? index.end() : index.find(cls);
            if (it != index.end()) subjects[it->second].insert(table.Value(r, TTripleTable::colSubject));
        }
    }
    std::vector<std::int64_t> counts;
    for (const auto& s : subjects)
        counts.push_back(static_cast<std::int64_t>(s.size()));
    return counts;
}

TRelationalStrategy::TRelationalStrategy(TSqliteStore& query, TTripleTable& table,
                                         std::vector<std::string>& columns, TPreviewRows& previewRows)
    : TRdfDataModeStrategy(query, columns, previewRows), Datatypes{""}, Table(table) {}

namespace {

constexpr std::size_t None = static_cast<std::size_t>(-1);

std::string ColumnKey(std::string_view predicate, std::string_view datatype) {
    std::string key(predicate);
    key.push_back('\0');
    key.append(datatype);
    return key;
}

// A (predicate, datatype) of the table, viewed in its storage for the length of one pass.
struct TPairView {
    std::string_view Predicate, Datatype;
    bool operator==(const TPairView&) const = default;
};

struct TPairViewHash {
    std::size_t operator()(const TPairView& k) const {
        const std::hash<std::string_view> h;
        return h(k.Predicate) ^ (h(k.Datatype) * 0x9E3779B97F4A7C15ULL);
    }
};

} // namespace

void TRelationalStrategy::BuildColumns() {
    // Each (predicate, datatype or tag) once, in order of first appearance: every value of a
    // subject has exactly one column, so a subject is exactly one row. A grouping of these very
    // triples made its columns already (a reader opened twice over one file).
    if (!(GroupsValid && ColumnsMadeHere && GroupedClass == ClassType && GroupedRows == Table.RowCount()))
        Pivot(true);
    Columns = Predicates;
}

void TRelationalStrategy::Group() {
    if (GroupsValid && GroupedClass == ClassType && GroupedRows == Table.RowCount()) return;
    Pivot(false);
}

void TRelationalStrategy::Pivot(bool addColumns) {
    // A new grouping ends any pass over the old one.
    HasRow = false;
    ClearBlock();
    GroupsValid = false;
    const std::int64_t n = Table.RowCount();
    const auto rows = static_cast<std::size_t>(n);

    // Subjects, numbered in order of first appearance; a run of one subject's triples (the usual
    // layout) is numbered without hashing.
    std::vector<std::size_t> subjectOf(rows);
    std::vector<std::int64_t> firstRow;
    {
        std::unordered_map<std::string_view, std::size_t> ids;
        std::string_view last;
        std::size_t lastId = None;
        for (std::int64_t r = 0; r < n; ++r) {
            const std::string_view s = Table.Value(r, TTripleTable::colSubject);
            if (lastId == None || s != last) {
                auto [it, added] = ids.try_emplace(s, firstRow.size());
                if (added) firstRow.push_back(r);
                last = s;
                lastId = it->second;
            }
            subjectOf[static_cast<std::size_t>(r)] = lastId;
        }
    }

    // The subjects that become rows, numbered again in the same order: those of the class, whose
    // own type statement names it (by its object, or by the IRI the object stands for). A
    // subject that merely mentions the class, or holds a nested node of that class, is not one.
    std::vector<std::size_t> rowOf(firstRow.size(), None);
    std::size_t subjects = 0;
    if (ClassType.empty()) {
        for (std::size_t k = 0; k < rowOf.size(); ++k)
            rowOf[k] = k;
        subjects = rowOf.size();
    } else {
        for (std::int64_t r = 0; r < n; ++r)
            if ((Table.Flags(r) & TTripleTable::rowType) &&
                (Table.Value(r, TTripleTable::colObject) == ClassType || Table.ClassIri(r) == ClassType))
                rowOf[subjectOf[static_cast<std::size_t>(r)]] = 0;
        for (auto& k : rowOf)
            if (k != None) k = subjects++;
    }

    if (addColumns) {
        Predicates.assign(1, "subject");
        Datatypes.assign(1, "");
        ColumnOf.clear();
    }
    // The column of each triple of a row's subject; None for other triples and, when the columns
    // are fixed already, for those of a (predicate, datatype) that is not one of them.
    std::vector<std::size_t> columnOf(rows, None);
    std::vector<std::size_t> start(subjects + 1, 0);
    {
        std::unordered_map<TPairView, std::size_t, TPairViewHash> pairs;
        for (std::int64_t r = 0; r < n; ++r) {
            const std::size_t k = rowOf[subjectOf[static_cast<std::size_t>(r)]];
            if (k == None) continue;
            const TPairView pair{Table.Value(r, TTripleTable::colPredicate),
                                 Table.Value(r, TTripleTable::colObjectDatatype)};
            auto it = pairs.find(pair);
            if (it == pairs.end()) {
                std::string key = ColumnKey(pair.Predicate, pair.Datatype);
                auto known = ColumnOf.find(key);
                std::size_t column = None;
                if (known != ColumnOf.end()) {
                    column = known->second;
                } else if (addColumns) {
                    column = Predicates.size();
                    // A tagged value's column is named with its tag in every syntax ("label_en"),
                    // where the predicate does not carry it already.
                    Predicates.emplace_back(pair.Predicate);
                    if (Table.Flags(r) & TTripleTable::rowLanguage) {
                        Predicates.back().push_back('_');
                        Predicates.back().append(pair.Datatype);
                    }
                    Datatypes.emplace_back(pair.Datatype);
                    ColumnOf.emplace(std::move(key), column);
                }
                it = pairs.emplace(pair, column).first;
            }
            columnOf[static_cast<std::size_t>(r)] = it->second;
            if (it->second != None) ++start[k + 1];
        }
    }
    if (addColumns) {
        Aliases.clear();
        for (const auto& c : Predicates)
            Aliases.push_back(ColumnAlias(c));
    }

    // Each subject's triples together, in file order within the subject (a counting sort).
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    SubjectStart = start;
    Entries.resize(start.back());
    for (std::int64_t r = 0; r < n; ++r) {
        const std::size_t column = columnOf[static_cast<std::size_t>(r)];
        if (column == None) continue;
        const std::size_t k = rowOf[subjectOf[static_cast<std::size_t>(r)]];
        Entries[start[k]++] = TEntry{r, column};
    }
    SubjectRow.assign(subjects, 0);
    for (std::size_t s = 0; s < rowOf.size(); ++s)
        if (rowOf[s] != None) SubjectRow[rowOf[s]] = firstRow[s];
    SubjectCount = static_cast<std::int64_t>(subjects);

    GroupsValid = true;
    ColumnsMadeHere = addColumns;
    GroupedClass = ClassType;
    GroupedRows = n;
}

std::int64_t TRelationalStrategy::CountRows() {
    // One row per subject: the count the converter stops at is exactly the rows read.
    Group();
    return SubjectCount;
}

void TRelationalStrategy::OpenRows() {
    CloseRows();
    Group();
    Block.resize(Predicates.size());
    Current = 0;
    HasRow = Current < SubjectCount;
    if (HasRow) LoadBlock();
}

void TRelationalStrategy::CloseRows() {
    HasRow = false;
    ClearBlock();
}

void TRelationalStrategy::ClearBlock() {
    for (const std::size_t c : Touched) {
        Block[c].clear();
        Filled[c] = 0;
    }
    Touched.clear();
}

void TRelationalStrategy::LoadBlock() {
    ClearBlock();
    const auto k = static_cast<std::size_t>(Current);
    Subject.assign(Table.Value(SubjectRow[k], TTripleTable::colSubject));
    Filled.resize(Block.size(), 0);
    for (std::size_t i = SubjectStart[k]; i < SubjectStart[k + 1]; ++i) {
        const TEntry& e = Entries[i];
        if (e.Column >= Block.size()) continue;
        auto& value = Block[e.Column];
        if (Filled[e.Column]) {
            value.push_back(',');
        } else {
            Filled[e.Column] = 1;
            Touched.push_back(e.Column);
        }
        value.append(Table.Value(e.Row, TTripleTable::colObject));
    }
}

void TRelationalStrategy::MoveNextRow() {
    if (!HasRow) return;
    ++Current;
    HasRow = Current < SubjectCount;
    if (HasRow)
        LoadBlock();
    else
        ClearBlock();
}

void TRelationalStrategy::MoveFirstRow() {
    OpenRows();
}

void TRelationalStrategy::ReadRow(std::vector<std::string>& row) {
    if (!HasRow) {
        row.clear();
        return;
    }
    row.resize(Block.size());
    row[0] = Subject;
    for (size_t i = 1; i < row.size(); ++i)
        row[i].clear();
    for (const std::size_t c : Touched)
        row[c] = Block[c];
}

void TRelationalStrategy::LoadPreview(std::int64_t limit) {
    PreviewRows.clear();
    OpenRows();
    std::vector<std::string> row;
    while (HasRow && static_cast<std::int64_t>(PreviewRows.size()) < limit) {
        ReadRow(row);
        PreviewRows.push_back(row);
        MoveNextRow();
    }
    CloseRows();
}

} // namespace quandrel
