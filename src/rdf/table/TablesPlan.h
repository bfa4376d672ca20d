#pragma once
// "Tables": a whole graph as a relational schema. One table per class (rdf:type, or "untyped"),
// one row per subject of that class keyed by `subject`, one column per predicate found on its
// subjects. The plan is made from a source profile before any row is read, so every table is
// created once with its final columns and types.
//  - at most one value per subject: a typed column; several: an array of that type;
//  - language-tagged literals: one column per language (label_en, label_de), arrays when repeated;
//  - IRI objects: the IRI as text; a foreign key to the class table every object is a subject of,
//    when asked for;
//  - blank-node objects: the label, which is the `subject` of the blank node's own row.
// A subject with several classes has a row in each class's table.
#include "rdf/table/SourceProfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quandrel {

struct TTablesColumn {
    std::string Name;      // SQL identifier, unique within its table ("subject" for the key)
    std::string Predicate; // predicate IRI (the column's comment); empty for the key
    std::string Language;  // lower-case tag of a per-language column, else empty
    std::string SqlType;   // element type: text, boolean, integer, bigint, numeric, double precision,
                           // date, timestamp, timestamptz, time ...
    bool Array = false;    // several values per subject: SqlType[]
    // The table every IRI or blank-node object of the column is a subject of, when foreign keys
    // were asked for and there is exactly one such table; else empty.
    std::string References;
};

struct TTablesTable {
    std::string Name;  // the class's local name cleaned to an identifier, unique in the plan
    std::string Class; // class IRI, or kProfileUntyped
    std::int64_t Subjects = 0;
    std::vector<TTablesColumn> Columns; // Columns[0] is the key: subject text primary key
};

struct TTablesOptions {
    std::vector<std::string> Classes; // class IRIs (or "untyped") to load; empty for all
    bool ForeignKeys = false;
};

class TTablesPlan {
public:
    static TTablesPlan FromProfile(const TSourceProfile& profile, const TTablesOptions& options);

    std::vector<TTablesTable> Tables; // in the order of the profile's classes
    // Classes that get no table (not chosen), for the summary.
    std::vector<std::string> LeftOut;

    // CREATE TABLE schema.name (...) and the COMMENT ON TABLE/COLUMN statements naming the IRIs;
    // every identifier quoted by the one quoting function, every IRI as a quoted literal.
    std::vector<std::string> CreateSql(const std::string& schema, std::size_t table) const;
    // ALTER TABLE ... ADD FOREIGN KEY for the columns with References (run after the rows).
    std::vector<std::string> ForeignKeySql(const std::string& schema) const;

    // -1 when no table has that name / class.
    int FindByName(const std::string& name) const;
    int FindByClass(const std::string& classIri) const;
};

// The load pass: statements in, one row per (table, subject) out. A row holds one text per
// column of its table, in COPY text form ready to send (arrays as PostgreSQL array literals),
// std::nullopt for NULL. Subjects are emitted when their statements end (a new subject starts and
// the open ones are closed as the profile did); a subject whose statements come back later is
// emitted again and Merged tells the writer to merge it into the row it already wrote.
class TTablesRows : public TRdfSink {
public:
    explicit TTablesRows(const TTablesPlan& plan);
    ~TTablesRows() override;

    using TRow = std::vector<std::optional<std::string>>;
    std::function<void(std::size_t table, const TRow& row, bool merged)> OnRow;
    // A value that does not fit its column's type (the statement's position and why): the row is
    // still written with that cell NULL, and the value is counted as rejected.
    std::function<void(const TRdfDiagnostic&)> OnRejected;
    std::function<void(const TRdfDiagnostic&)> OnDiagnostic;

    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override;
    void Finish(); // emits the subjects still open

    std::int64_t StatementCount = 0, RejectedCount = 0;
    std::vector<std::int64_t> RowsPerTable;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

} // namespace quandrel
