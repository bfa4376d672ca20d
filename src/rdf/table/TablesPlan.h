#pragma once
// "Tables": a whole graph as a relational schema. One table per class (rdf:type, or "untyped"),
// one row per subject of that class keyed by `subject`, one column per predicate found on its
// subjects. The plan is made from a source profile before any row is read, so every table is
// created once with its final columns and types.
//  - at most one value per subject: a typed column; several: an array of that type;
//  - language-tagged literals: one column per language (label_en, label_de), arrays when repeated;
//    the values without a tag stay in the predicate's own column;
//  - IRI objects: the IRI as text; a foreign key to the class table every object is a subject of,
//    when asked for;
//  - blank-node objects: "_:label", which is the `subject` of the blank node's own row.
// A subject with several classes has a row in each class's table.
//
// Names: a table is named after its class IRI's local name (after the last "#" or "/"), a column
// after its predicate's; lower case, other characters than letters and digits as "_", at most 63
// bytes, "_2", "_3" ... for a repeat. Each predicate gets a stem unique in its table (dc:title and
// dcterms:title give title and title_2, never one column); its columns are the stem and
// stem_<language> (title_2_en). "subject" is the key's. Names are quoted in every statement, so a
// reserved word stays as it is.
// Types: from the profile's kinds of the values (ValueKind.h): integer when every value fits 32
// bits, then bigint, numeric; a lexical form that is not valid for its datatype, or a mix of kinds
// other than integers and decimals, makes the column text, so no value is cut or changed.
// rdf:type is no column (the table says it), unless some type is a blank node or a literal.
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
    // Element type, as TValueKind names it (KindSqlType): text, boolean, integer, bigint, numeric,
    // double precision, date, time, timestamp, timestamp with time zone. A type other than text
    // only when every value the profile saw is valid for it (ValueKind.h).
    std::string SqlType;
    bool Array = false; // several values per subject: SqlType[]
    // The table every IRI or blank-node object of the column is a subject of, when foreign keys
    // were asked for and there is exactly one such table; else empty. Never on an array column.
    std::string References;
    TValueKind Kind = TValueKind::Text; // SqlType as a kind: the rows check values against it
};

struct TTablesTable {
    std::string Name;  // the class's local name cleaned to an identifier, unique in the plan
    std::string Class; // class IRI, or kProfileUntyped
    std::int64_t Subjects = 0;
    // Subjects whose statements came back after others (the profile's ScatteredSubjects): the
    // load pass gives them merged rows, and the profile's counts for them may be low.
    std::int64_t ScatteredSubjects = 0;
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
    // Chosen classes (TTablesOptions::Classes) the profile does not have: a misspelt IRI, say.
    std::vector<std::string> NotFound;

    // CREATE TABLE schema.name (...) and the COMMENT ON TABLE/COLUMN statements naming the IRIs;
    // every identifier quoted by the one quoting function, every IRI as a quoted literal.
    std::vector<std::string> CreateSql(const std::string& schema, std::size_t table) const;
    // ALTER TABLE ... ADD FOREIGN KEY for the columns with References (run after the rows).
    std::vector<std::string> ForeignKeySql(const std::string& schema) const;

    // A header line (table, subjects, column, type, language, iri, references), then per table a
    // line with its name, subject count and class, and a line per column with its name, type ([]
    // for an array), language, predicate IRI and referenced table; COPY text escapes.
    std::string ToTsv() const;

    // -1 when no table has that name / class.
    int FindByName(const std::string& name) const;
    int FindByClass(const std::string& classIri) const;
};

// The load pass: statements in, one row per (table, subject) out. A row holds one text per
// column of its table, in COPY text form ready to send (backslash, tab, newline and carriage
// return escaped; arrays as PostgreSQL array literals {"a","b"} with " and \ escaped in the
// elements, then COPY-escaped like any text), std::nullopt for NULL. Subjects are grouped as the
// profile groups them (the statements of the OpenSubjects most recent subjects are held) and
// emitted when they close, in every planned table of their classes (or in untyped), so the
// same statements give the same rows in every syntax; a subject's values keep the file's order.
// rdf:type statements with an IRI object give the classes, not values.
//
// A subject whose statements come back after it closed is emitted again, with merged = true for
// the tables it already has a row in; the row holds only the values of the later statements. The
// writer merges it into the row it wrote: array cells appended to the earlier array
// (array_cat), a scalar cell kept when the earlier row has a value there and taken when not; an
// earlier value that differs from the later one must be counted as rejected, not dropped. The
// plan's ScatteredSubjects > 0 tells which tables to expect merged rows in (a subject that comes
// back again and again, bringing a class on the way, can give one elsewhere too): merged is to be
// honoured on any row. A later run that brings a new class gives a first row (merged = false) in
// that class's table with the later values only; the earlier ones are in the earlier tables.
//
// A value that cannot go into its column (no column in the plan for its predicate and language,
// a lexical form its column's type does not read, a second value in a single-valued column, a
// NUL character) is reported through OnRejected with the statement's place and counted in
// RejectedCount; the row is written without it (NULL when it was the only value).
// Graph names are not a dimension: a subject's statements from every graph form one row.
// Memory is that of the profile: the classes of each subject seen (a hash, up to maxTrackedNodes)
// and the statements of the open subjects; the profile itself can be let go once the plan is made.
// The plan must outlive the rows.
class TTablesRows : public TRdfSink {
public:
    explicit TTablesRows(const TTablesPlan& plan,
                         std::int64_t maxTrackedNodes = TSourceProfile::DefaultMaxTrackedNodes);
    ~TTablesRows() override;
    TTablesRows(const TTablesRows&) = delete;
    TTablesRows& operator=(const TTablesRows&) = delete;

    using TRow = std::vector<std::optional<std::string>>;
    // Appends a row as one line of COPY text: the cells tab-separated, \N for NULL, a newline.
    static void AppendCopyLine(std::string& out, const TRow& row);
    std::function<void(std::size_t table, const TRow& row, bool merged)> OnRow;
    std::function<void(const TRdfDiagnostic&)> OnRejected;
    std::function<void(const TRdfDiagnostic&)> OnDiagnostic;
    // Named in the rejected values' diagnostics; ReadFile sets it.
    std::string FileName;

    // Reads a file through ReadRdfFile (the reader the profile used) and finishes.
    void ReadFile(const std::string& path);
    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override;
    void Finish(); // emits the subjects still open

    std::int64_t StatementCount = 0, RejectedCount = 0, DiagnosticCount = 0;
    std::vector<std::int64_t> RowsPerTable;   // rows emitted per table, merged rows included
    std::vector<std::int64_t> MergedPerTable; // of those, the merged ones
    // (subject, class) pairs whose class has no table in the plan (not chosen): no row.
    std::int64_t LeftOutRows = 0;
    // More subjects than maxTrackedNodes: a subject coming back past the bound is not known again
    // and its later row comes with merged = false, so the writer must merge on a key conflict too.
    bool Overflowed() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

} // namespace quandrel
