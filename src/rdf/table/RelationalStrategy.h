#pragma once
// "Relational": exactly one row per subject (of one class, or all subjects). A column is a
// predicate together with one datatype or language tag: a predicate met with several of them
// gets one column for each, named name, name_1, ... by the file structure, and each column holds
// only its own values, comma-joined. Graphs do not split a subject: a column's values come from
// every graph.
//
// Grouping is one hashed pass over t_spo and the pivot one ordered pass over t_group, not one
// join per predicate: it works the same for 3 or 3000 predicates, in time linear in the triples.
// Subjects come in the order of their first triple.
#include "rdf/table/RdfDataModeStrategy.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel {

class TRelationalStrategy : public TRdfDataModeStrategy {
public:
    TRelationalStrategy(TSqliteStore& query, std::vector<std::string>& columns, TPreviewRows& previewRows);

    // The class whose subjects become rows, as stored in t_spo.object; empty for all subjects.
    std::string ClassType;
    // Name of each column as a valid SQL identifier, in the order of Columns.
    std::vector<std::string> Aliases;
    // Datatype IRI or language tag of each column, in the order of Columns ("" for plain values,
    // IRIs and the subject column).
    std::vector<std::string> Datatypes;

    void BuildColumns() override;
    std::int64_t CountRows() override;
    void LoadPreview(std::int64_t limit) override;
    void OpenRows() override;
    void CloseRows() override;
    bool RowsEof() const override { return !HasRow; }
    void MoveNextRow() override;
    void MoveFirstRow() override;
    void ReadRow(std::vector<std::string>& row) override;

    // Fills t_group from t_spo: one row per subject, predicate and datatype (all graphs) whose
    // object is the group's objects joined with ",". Skipped until InvalidateGroups or a new
    // ClassType.
    void Group();
    // t_spo changed (a load, a new batch): the next count or pass groups again.
    void InvalidateGroups() { GroupsValid = false; }

private:
    // Reads the next subject's groups into Block; false at the end.
    bool LoadBlock();
    // The given columns of t_spo in load order, restricted to the subjects of ClassType.
    TSqliteStatement SelectTriples(const char* columns);
    void MapColumns();

    TSqliteStatement Rows;
    bool Ahead = false; // Rows stands on the first group of the next subject
    bool HasRow = false;
    std::string Subject;
    std::vector<std::string> Block; // the current subject's value per column
    std::vector<int> Touched;       // columns of Block that hold a value of the current subject
    // predicate + '\0' + datatype -> column; built from the relational columns, which are kept
    // apart from Columns because the S-P-O mode refills that shared list
    std::unordered_map<std::string, int> ColumnOf;
    std::vector<std::string> Predicates; // the relational Columns, as BuildColumns made them
    std::size_t ColumnCount = 1;
    std::int64_t SubjectCount = 0;

    bool GroupsValid = false;
    std::string GroupedClass;
};

// The alias of a column in the pivot: the local name with "-" and "." as "_"; group, index and
// from become as_group, as_index and as_from. Quoted when it is not a plain SQL name.
std::string ColumnAlias(std::string_view columnName);

} // namespace quandrel
