#pragma once
// "Relational": exactly one row per subject (of one class: its rdf:type, or all subjects). A
// column is a predicate together with one datatype or language tag: a predicate met with several
// of them gets one column for each, named by its tag (label_en) or name, name_1, ... by the file
// structure, and each column holds only its own values, comma-joined; a subject without a value
// in a column has NULL there. Graphs do not split a subject: a column's values come from
// every graph.
//
// The pivot reads the triple table's storage directly, with no SQL: one pass numbers subjects
// and (predicate, datatype) columns with hashes, a counting sort lists each subject's triples
// together, and a row is assembled from its triples as the cursor reaches it. Time is linear in
// the triples, the same for 3 or 3000 predicates. Subjects come in the order of their first
// triple, a column's values in the order of the file.
#include "rdf/table/RdfDataModeStrategy.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel {

class TTripleTable;

class TRelationalStrategy : public TRdfDataModeStrategy {
public:
    // The rows are those of `table` (t_spo of `query`), read from its storage.
    TRelationalStrategy(TSqliteStore& query, TTripleTable& table, std::vector<std::string>& columns,
                        TPreviewRows& previewRows);

    // The class whose subjects become rows, as stored in t_spo.object; empty for all subjects.
    std::string ClassType;
    // Name of each column as a valid SQL identifier, in the order of Columns.
    std::vector<std::string> Aliases;
    // Datatype IRI or language tag of each column, in the order of Columns ("" for plain values,
    // IRIs and the subject column).
    std::vector<std::string> Datatypes;

    // The columns of the triples now in the table: each (predicate, datatype or tag) of the
    // class's subjects once, in order of first appearance. They stay fixed for later batches.
    void BuildColumns() override;
    std::int64_t CountRows() override;
    void LoadPreview(std::int64_t limit) override;
    void OpenRows() override;
    void CloseRows() override;
    bool RowsEof() const override { return !HasRow; }
    void MoveNextRow() override;
    void MoveFirstRow() override;
    void ReadRow(std::vector<std::string>& row) override;
    // Whether the current row's subject has a value in column c; a column without one is NULL
    // (ReadRow gives it as empty text).
    bool HasValue(std::size_t c) const { return c == 0 ? HasRow : c < Filled.size() && Filled[c]; }

    // Groups the triples now in the table by subject, for the columns BuildColumns made (values
    // of other columns are left out). Skipped until InvalidateGroups or a new ClassType.
    void Group();
    // t_spo changed (a load, a new batch): the next count or pass groups again.
    void InvalidateGroups() { GroupsValid = false; }

private:
    // Groups the table's triples; with addColumns the column list is made anew from them.
    void Pivot(bool addColumns);
    // Reads subject number Current into Block.
    void LoadBlock();
    void ClearBlock();

    TTripleTable& Table;

    // The grouping: subject k's triples are Entries[SubjectStart[k] .. SubjectStart[k + 1]), in
    // file order; SubjectRow[k] is the row of its first triple.
    struct TEntry {
        std::int64_t Row;
        std::size_t Column;
    };
    std::vector<TEntry> Entries;
    std::vector<std::size_t> SubjectStart;
    std::vector<std::int64_t> SubjectRow;
    std::int64_t SubjectCount = 0;

    // predicate + '\0' + datatype -> column; built from the relational columns, which are kept
    // apart from Columns because the S-P-O mode refills that shared list
    std::unordered_map<std::string, std::size_t> ColumnOf;
    std::vector<std::string> Predicates{"subject"}; // the relational Columns, as BuildColumns made them

    // The cursor.
    bool HasRow = false;
    std::int64_t Current = 0;
    std::string Subject;
    std::vector<std::string> Block;   // the current subject's value per column
    std::vector<std::size_t> Touched; // columns of Block that hold a value of the current subject
    std::vector<char> Filled;         // per column: it is in Touched (a value may be empty text)

    bool GroupsValid = false;
    bool ColumnsMadeHere = false; // the valid grouping made the column list itself
    std::int64_t GroupedRows = 0;
    std::string GroupedClass;
};

// The number of subjects each class's relational view lists (those whose own type statement names
// it), in the order of the classes given.
std::vector<std::int64_t> CountClassSubjects(const TTripleTable& table,
                                             const std::vector<std::string>& classes);

// The alias of a column in the pivot: the local name with "-" and "." as "_"; group, index and
// from become as_group, as_index and as_from. Quoted when it is not a plain SQL name.
std::string ColumnAlias(std::string_view columnName);

} // namespace quandrel
