/*
 * Turns the subject-predicate-object table t_spo into one row per subject, with one column per
 * predicate, optionally limited to the subjects of one class. Group fills t_group from t_spo,
 * joining the objects of each subject, predicate, graph and datatype into one group. A cursor over
 * t_group then reads one subject's block at a time. A subject with several groups under one column
 * yields every combination of them, so CountRows multiplies group counts and MoveNextRow steps
 * through combinations like an odometer. OpenRows must come before MoveNextRow and ReadRow, and
 * CloseRows clears the cursor and block state.
 */
#include "rdf/RelationalStrategy.h"

#include "rdf/RdfUtil.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace quandrel {

namespace {

// Only ASCII A to Z are lowered; every other byte, UTF-8 included, passes through unchanged.
std::string ToLower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// True only for a name usable unquoted in SQL: a letter or underscore first, then only letters,
// digits and underscores, and not a SQLite keyword (sqlite3_keyword_check returns nonzero for
// keywords).
bool IsBareName(const std::string& s)
{
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_'))
            return false;
    return sqlite3_keyword_check(s.data(), static_cast<int>(s.size())) == 0;
}

// Subjects of the class: any triple of theirs has the class as object, whatever the predicate.
constexpr const char* ClassFilter = " where subject in (select subject from t_spo where object=?1)";

} // namespace

// A local name of "first-name" gives "first_name". "Index" gives "as_index", with the prefix added
// in lower case. Any other alias that IsBareName rejects is quoted.
std::string ColumnAlias(std::string_view columnName)
{
    std::string alias = LocalName(columnName);
    std::replace(alias.begin(), alias.end(), '-', '_');
    std::replace(alias.begin(), alias.end(), '.', '_');
    const std::string lower = ToLower(alias);
    if (lower == "group" || lower == "index" || lower == "from")
        return "as_" + lower;
    return IsBareName(alias) ? alias : QuoteIdentifier(alias);
}

TRelationalStrategy::TRelationalStrategy(TSqliteStore& query, std::vector<std::string>& columns,
                                         TPreviewRows& previewRows)
    : TRdfDataModeStrategy(query, columns, previewRows)
{
    // t_group mirrors t_spo's columns, and "if not exists" lets later instances reuse the table.
    Query.Execute("create table if not exists t_group(subject varchar(255), predicate varchar(255), "
                  "object text, graph_name varchar(255), object_datatype varchar(60))");
}

void TRelationalStrategy::BuildColumns()
{
    // Each predicate once, in order of first appearance, so field names never repeat and every
    // subject's groups fall under one column.
    std::string sql = "select predicate from t_spo";
    if (!ClassType.empty())
        sql += ClassFilter;
    sql += " group by predicate order by min(rowid)";
    auto st = Query.Prepare(sql);
    if (!ClassType.empty())
        st.Bind(1, ClassType);
    // Column 0 is always "subject". Aliases runs parallel to Columns, subject included.
    Columns.assign(1, "subject");
    while (st.Step())
        Columns.emplace_back(st.ColumnText(0));
    Aliases.clear();
    for (const auto& c : Columns)
        Aliases.push_back(ColumnAlias(c));
    MapColumns();
}

void TRelationalStrategy::MapColumns()
{
    // Predicate indexes start at 1, so no predicate maps onto the subject column. emplace keeps
    // the first index if a name repeats.
    ColumnOf.clear();
    for (size_t i = 1; i < Columns.size(); ++i)
        ColumnOf.emplace(Columns[i], static_cast<int>(i));
    // Block has one slot per column; slot 0 stays unused.
    Block.assign(Columns.size(), {});
}

void TRelationalStrategy::Group()
{
    // t_group is rebuilt only when it is marked invalid or was built for another class filter.
    if (GroupsValid && GroupedClass == ClassType)
        return;
    Query.Execute("delete from t_group");
    std::string sql = "insert into t_group(subject,predicate,object,graph_name,object_datatype) "
                      "select subject,predicate,group_concat(object),graph_name,object_datatype from t_spo";
    if (!ClassType.empty())
        sql += ClassFilter;
    // Ordering by subject makes each subject's rows consecutive in rowid order, which the cursor
    // depends on.
    sql += " group by subject,predicate,graph_name,object_datatype order by subject";
    auto st = Query.Prepare(sql);
    if (!ClassType.empty())
        st.Bind(1, ClassType);
    // Stepping runs the insert; no rows come back.
    while (st.Step()) {
    }
    GroupsValid = true;
    GroupedClass = ClassType;
}

std::int64_t TRelationalStrategy::CountRows()
{
    // Rows per subject are the product of its groups per column; most subjects give one.
    Group();
    MapColumns(); // Columns is shared with the S-P-O strategy: map what it holds now
    // For example, a subject with 2 groups under one column and 3 under another counts 6 rows.
    // Predicates without a column add a factor of 1, so a subject with none of them still counts
    // 1.
    auto st = Query.Prepare("select subject,predicate,count(1) from t_group group by subject,predicate");
    std::int64_t total = 0, product = 1;
    std::string subject;
    bool any = false;
    while (st.Step()) {
        const auto s = st.ColumnText(0);
        // A new subject closes the previous subject's product into the total.
        if (!any || s != subject) {
            if (any)
                total += product;
            subject.assign(s);
            product = 1;
            any = true;
        }
        if (ColumnOf.count(std::string(st.ColumnText(1))))
            product *= std::max<std::int64_t>(1, st.ColumnInt64(2));
    }
    if (any)
        total += product;
    return total;
}

void TRelationalStrategy::OpenRows()
{
    CloseRows();
    Group();
    MapColumns();
    Rows = Query.Prepare("select subject,predicate,object from t_group order by rowid");
    // Ahead tells whether the statement stands on a row not yet taken into a block.
    Ahead = Rows.Step();
    HasRow = LoadBlock();
}

void TRelationalStrategy::CloseRows()
{
    Rows.Close();
    Ahead = HasRow = false;
    for (int c : Touched)
        Block[static_cast<size_t>(c)] = {};
    Touched.clear();
}

// Clears the previous subject's groups, then takes every row of the next subject, placing each
// mapped predicate's object as a group under its column. Unmapped predicates are skipped. The
// statement is left on the next subject's first row, and the result is false only when no row was
// ahead.
bool TRelationalStrategy::LoadBlock()
{
    for (int c : Touched) {
        Block[static_cast<size_t>(c)].Groups.clear();
        Block[static_cast<size_t>(c)].Current = 0;
    }
    Touched.clear();
    if (!Ahead)
        return false;
    Subject.assign(Rows.ColumnText(0));
    std::string predicate;
    do {
        predicate.assign(Rows.ColumnText(1));
        auto it = ColumnOf.find(predicate);
        if (it != ColumnOf.end()) {
            auto& col = Block[static_cast<size_t>(it->second)];
            if (col.Groups.empty())
                Touched.push_back(it->second);
            col.Groups.emplace_back(Rows.ColumnText(2));
        }
        Ahead = Rows.Step();
    } while (Ahead && Rows.ColumnText(0) == Subject);
    // Combinations count up like digits, the last column fastest.
    std::sort(Touched.begin(), Touched.end());
    return true;
}

void TRelationalStrategy::MoveNextRow()
{
    if (!HasRow)
        return;
    // For example, columns 2 and 5 with 2 and 3 groups give (0,0), (0,1), (0,2), (1,0) and so on,
    // 6 rows in all. When every column wraps to 0, the next subject's block loads.
    for (auto it = Touched.rbegin(); it != Touched.rend(); ++it) {
        auto& col = Block[static_cast<size_t>(*it)];
        if (++col.Current < col.Groups.size())
            return;
        col.Current = 0;
    }
    HasRow = LoadBlock();
}

void TRelationalStrategy::MoveFirstRow() { OpenRows(); }

void TRelationalStrategy::ReadRow(std::vector<std::string>& row)
{
    if (!HasRow) {
        row.clear();
        return;
    }
    // Columns no block touched stay empty strings, so every row has Columns.size() fields.
    row.resize(Columns.size());
    row[0] = Subject;
    for (size_t i = 1; i < row.size(); ++i)
        row[i].clear();
    for (int c : Touched) {
        const auto& col = Block[static_cast<size_t>(c)];
        row[static_cast<size_t>(c)] = col.Groups[col.Current];
    }
}

void TRelationalStrategy::LoadPreview(std::int64_t limit)
{
    PreviewRows.clear();
    // Uses its own cursor and closes it at the end, so any cursor opened earlier is lost.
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
