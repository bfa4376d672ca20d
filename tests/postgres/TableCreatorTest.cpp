// Table creation (names, statements, checks, run on the server) and the statement builder's
// parameter names and statement shapes.
#include "PgTestDb.h"
#include "WriterTestUtil.h"
#include "engine/TableStruct.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "postgres/writer/SqlCreator.h"
#include "postgres/client/SqlScript.h"
#include "postgres/client/UniSqlExecutor.h"

#include <gtest/gtest.h>

namespace quandrel::testing {
namespace {

// Each case gives a raw header and its expected column name. The cases show prefixes before a dot
// being dropped, ASCII letters lower-cased, outer blanks and brackets removed, and other
// characters turned into single underscores.
TEST(TableCreatorNames, CleaningAndUniqueNames) {
    TPostgresTableCreator c;
    struct Case {
        const char* in;
        const char* field;
    } cases[] = {
        {"rdf:type", "rdf_type"},
        {"a.b", "b"},
        {"price ($)", "price_"},
        {" Name ", "name"},
        {"person.name", "name"},
        {"x<br/>y", "x_y"},
        {"[\"q\"]", "q"},
        {"a\xEF\xBC\x88"
         "b",
         "a_b"},
        {"Ünïcode", "Ünïcode"} // only ASCII letters change case
    };
    for (const auto& k : cases)
        EXPECT_EQ(c.NormalizeFieldName(k.in), k.field) << k.in;
    // A table name keeps its dotted parts and joins them with an underscore, unlike a field name.
    EXPECT_EQ(c.NormalizeTableName("my.table-1"), "my_table_1");
    // 63 bytes at most, never half a character.
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "\xC3\xA9"; // é, 80 bytes
    // 80 bytes of a two-byte character are cut to 62, not 63. Thirty-one characters fill 62 bytes,
    // and the 32nd would need bytes 63 and 64.
    EXPECT_EQ(c.NormalizeFieldName(wide).size(), 62u);

    // Names are made unique in order. "Name" becomes name, the second "name" becomes name_001, and
    // the header name_001 then clashes with that and becomes name_001_001.
    auto rows = c.ProposeColumns({{"Name", "text"}, {"name", ""}, {"name_001", "integer"}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "name");
    EXPECT_EQ(rows[1].Name, "name_001");
    // A column proposed without a type gets DefaultColumnType.
    EXPECT_EQ(rows[1].DataType, c.DefaultColumnType);
    EXPECT_EQ(rows[2].Name, "name_001_001");
    // The _001 suffix is appended even to a name that already ends in one.
    EXPECT_EQ(MakeUniqueName("abc", 63, 4), "abc_001");
    EXPECT_EQ(MakeUniqueName("abc_001", 63, 4), "abc_001_001");

    // An empty header becomes Field_ plus its index. A repeated name takes the suffix of its own
    // index, so the columns read a, a_2, a_3, and the first "a" at index 1 keeps its name.
    auto cols = c.ColumnsFromFieldNames({"", "a", "a", "a"});
    EXPECT_EQ(cols[0].first, "Field_0");
    EXPECT_EQ(cols[2].first, "a_2");
    EXPECT_EQ(cols[3].first, "a_3");
}

TEST(TableCreatorStatements, KeysIndexesDefaultsAndChecks) {
    TPostgresTableCreator c;
    TTableInfo info;
    std::vector<TFieldInfo> cols = {{"a", "integer", false, true, false, ""},
                                    {"b", "varchar(10)", false, true, false, "x'y"},
                                    {"d", "date", false, false, false, "2020-01-01"},
                                    {"u", "text", false, false, false, ""},
                                    {"n", "text", true, false, false, ""}};
    // The index list gives name, columns and kind. ix_ab covers exactly the primary-key columns a
    // and b.
    TTableCreator::ToTableInfo(info, "public", "My Table", cols,
                               {{"ix_u", "u", "UNIQUE"}, {"ix_ab", "a,b", "NON_UNIQUE"}});
    c.SetTableInfo(&info);
    c.BuildStatements();
    // The expected text shows that the quote in the default is doubled, the date default is
    // written as now(), u is not null though only the unique index names it, and the constraint
    // name drops the table name's blank.
    EXPECT_EQ(c.CreateStatement, "create table \"public\".\"My Table\" (\r\n"
                                 "\"a\" integer not null ,\r\n"
                                 "\"b\" varchar(10) DEFAULT 'x''y'  not null ,\r\n"
                                 "\"d\" date DEFAULT now() ,\r\n"
                                 "\"u\" text not null ,\r\n"
                                 "\"n\" text not null ,\r\n"
                                 "CONSTRAINT \"pk_MyTable\" PRIMARY KEY(\"a\",\"b\")\r\n)");
    // The index over key columns is left to the primary key.
    ASSERT_EQ(c.IndexStatements.size(), 1u);
    // Index names get the table name, without its blank, appended.
    EXPECT_EQ(c.IndexStatements[0],
              "create unique index \"ix_u_MyTable\" on \"public\".\"My Table\" (\"u\")");

    TTableInfo plain;
    // An empty schema leaves the table name unqualified.
    TTableCreator::ToTableInfo(plain, "", "t", {{"x", "", false, false, false, ""}}, {});
    c.SetTableInfo(&plain);
    c.BuildStatements();
    // A column nobody typed is text: no length limit the later rows could exceed.
    EXPECT_EQ(c.CreateStatement, "create table \"t\" (\r\n\"x\" text\r\n)");

    // Validate returns the first problem as a message, or an empty string when the input passes.
    // Row numbers in the messages start at 1.
    struct Check {
        std::string table;
        std::vector<TFieldInfo> columns;
        std::vector<TIndexInfo> indexes;
        std::string message;
    } checks[] = {
        {" ", {}, {}, "Please input Table Name"},
        {"a(b", {}, {}, "Table Name can not contain char \" (  \"."},
        {"t", {}, {}, "No Field, Please add"},
        {"t", {{"", "text", false, false, false, ""}}, {}, "Please input Field Name, Row: 1"},
        {"t",
         {{"a", "text", false, false, false, ""}, {"b c", "text", false, false, false, ""}},
         {},
         "Field Name can not contain char \"    \". Row: 2"},
        {"t", {{"k", "bytea", false, true, false, ""}}, {}, "can not set primary key to data type bytea"},
        {"t", {{"k", "text", false, true, false, ""}}, {}, ""}, // text, every text column's type, takes a key
        {"t",
         {{"a", "int", false, false, false, ""},
          {"b", "int", false, false, false, ""},
          {"a", "int", false, false, false, ""}},
         {},
         "Duplicate column name \"a\" at row 1 and row 3"},
        {"t", {{"a", "int", false, false, false, ""}}, {{"i", "", "UNIQUE"}}, "Please input Columns, Row: 1"},
        {"t",
         {{"a", "int", false, false, false, ""}},
         {{"i", "a", "UNIQUE"}, {"i", "a", ""}},
         "Duplicate index name \"i\" at row 1 and row 2"},
        {"t", {{"a", "int", false, false, false, ""}}, {{"i", "a", "UNIQUE"}}, ""},
    };
    for (auto& k : checks)
        EXPECT_EQ(c.Validate(k.table, k.columns, k.indexes), k.message) << k.table;
    // 63 bytes is the limit, so 64 characters are refused.
    EXPECT_EQ(c.CheckFieldName(std::string(64, 'x')), "Field Name length can not > 63.");
}

class TableCreatorDbTest : public WriterFixture {};

// Creates a table on the server from proposed columns, one primary key and one unique index. It
// checks the result in the catalog, then runs the same statements again to see the server's error.
TEST_F(TableCreatorDbTest, CreatesTheTableAndItsIndexesOnTheServer) {
    TPostgresTableCreator c;
    TUniSqlExecutor executor;
    executor.SetConnection(Conn.get());
    c.SetExecutor(&executor);
    // "select" is kept as a column name; the statements quote every identifier.
    auto proposed = c.ProposeColumns({{"ID", "integer"}, {"Name", ""}, {"name", "text"}, {"select", "date"}});
    proposed[0].PrimaryKey = true;
    TTableInfo info;
    // "New Table" normalises to new_table, which the catalog queries below use.
    TTableCreator::ToTableInfo(info, "public", c.NormalizeTableName("New Table"), proposed,
                               {{"by name", "name", "UNIQUE"}});
    c.SetTableInfo(&info);
    // Execute returns true after running the create and index statements. On failure the assertion
    // prints the script text.
    ASSERT_TRUE(c.Execute()) << c.GetScriptText();
    // id is not null as the primary key. name is not null too, and it is the column the unique
    // index "by name" covers.
    EXPECT_EQ(Rows("select column_name, data_type, is_nullable from information_schema.columns "
                   "where table_name = 'new_table' order by ordinal_position"),
              (TRows{{"id", "integer", "NO"},
                     {"name", "text", "NO"}, // proposed without a type
                     {"name_001", "text", "YES"},
                     {"select", "date", "YES"}}));
    // Two indexes: the one behind the primary key and the unique one on name.
    EXPECT_EQ(Scalar("select count(*) from pg_indexes where tablename = 'new_table'"), "2");
    // A failing statement reports the server's message.
    try {
        c.Execute();
        FAIL() << "creating the table twice must fail";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }
}

// ExecuteScript runs each statement on its own and throws at the first failure. It does not undo
// the statements that already ran.
TEST_F(TableCreatorDbTest, ScriptRunsInOrderAndStopsAtTheFirstFailure) {
    TUniSqlExecutor executor;
    executor.SetConnection(Conn.get());
    EXPECT_TRUE(executor.ExecuteScript(
        "create table s1 (a int); insert into s1 values (1); insert into s1 values (2)"));
    EXPECT_EQ(Scalar("select count(*) from s1"), "2");
    try {
        executor.ExecuteScript(
            "insert into s1 values (3); insert into s1 values ('x'); insert into s1 values (4)");
        FAIL() << "the bad statement must raise";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid input syntax for type integer"), std::string::npos)
            << e.what();
    }
    // The statements before the failing one stay applied; the ones after it never run.
    EXPECT_EQ(Scalar("select string_agg(a::text, ',' order by a) from s1"), "1,2,3");
    // Statements that cannot run inside a transaction block work in a script.
    EXPECT_TRUE(executor.ExecuteScript("insert into s1 values (5);\nvacuum s1;"));
    // Values 1, 2, 3 and 5 make four rows.
    EXPECT_EQ(Scalar("select count(*) from s1"), "4");
}

// SplitSqlScript returns each statement trimmed and without its semicolon. Semicolons inside
// quotes, identifiers, dollar-quoted bodies and comments do not split.
TEST(SqlScriptSplit, StatementsEndAtSemicolonsOutsideQuotesAndComments) {
    struct Case {
        const char* Name;
        std::string Script;
        std::vector<std::string> Statements;
    };
    const Case cases[] = {
        {"plain", "select 1; select 2", {"select 1", "select 2"}},
        {"blank and comment-only pieces dropped", " ;\n-- note; still a comment\n;select 1;\n", {"select 1"}},
        {"quoted semicolons", "insert into t values ('a;b', 'it''s;'); select \"x;y\" from t",
         {"insert into t values ('a;b', 'it''s;')", "select \"x;y\" from t"}},
        {"E string escapes", "select E'\\';x'; select 2", {"select E'\\';x'", "select 2"}},
        {"dollar quotes", "create function f() returns int as $body$ select 1; $body$ language sql; select 3",
         {"create function f() returns int as $body$ select 1; $body$ language sql", "select 3"}},
        {"parameters are not dollar quotes", "select $1; select $2", {"select $1", "select $2"}},
        {"nested block comments", "select /* a /* b; */ c; */ 1; select 2", {"select /* a /* b; */ c; */ 1", "select 2"}},
        {"unterminated quote keeps the rest", "select 'abc; def", {"select 'abc; def"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitSqlScript(c.Script), c.Statements) << c.Name;
}

// The statement under the cursor, by the same scanner as the script runner: a ";" inside a
// function body, an E'' string or a comment does not end the statement.
TEST(SqlScanner, StatementAtPosition) {
    // The cursor is placed just after CursorAfter. SqlStatementAt returns a begin and end pair,
    // and the test takes that span and strips the blanks before the statement.
    struct Case {
        const char* Name;
        std::string Text;
        std::string CursorAfter; // the cursor stands just after the first occurrence of this
        std::string Statement;   // without the blanks before it
    };
    const std::string fn = "create function f() returns int language plpgsql as $$\nbegin\n  perform 1;\n  "
                           "return 2;\nend $$";
    const Case cases[] = {
        {"inside a dollar-quoted body", "select 0;\n" + fn + ";\nselect 3;", "perform", fn},
        {"inside a tagged body", "select 0; do $x$ begin perform 1; end $x$; select 3", "perform 1;",
         "do $x$ begin perform 1; end $x$"},
        {"inside an E string", "select E'a\\';b'; select 2", "E'a", "select E'a\\';b'"},
        {"inside a comment", "select 1 /* a; b */ + 1; select 2", "a;", "select 1 /* a; b */ + 1"},
        {"just after the semicolon", "select 1;  \nselect 2;", "select 1;", "select 1"},
        {"on the next statement", "select 1;\nselect 2", "\nsel", "select 2"},
        {"in the empty stretch at the end", "select 1;\n\n", "\n\n", "select 1"},
    };
    for (const auto& c : cases) {
        // The position lies right after the first occurrence of CursorAfter, which each case's
        // Text contains.
        const std::size_t pos = c.Text.find(c.CursorAfter) + c.CursorAfter.size();
        const auto [b, e] = SqlStatementAt(c.Text, pos);
        std::string got = c.Text.substr(b, e - b);
        got.erase(0, got.find_first_not_of(" \n"));
        EXPECT_EQ(got, c.Statement) << c.Name;
    }
}

// ReturnsRows looks past leading comments at the statement's kind. select, values, table, and a
// with ending in a select count as returning rows. A with whose part deletes or whose end inserts
// does not, and neither do explain and an empty text.
TEST(SqlScanner, ReturnsRowsAndLeadingComments) {
    struct Case {
        const char* Text;
        bool Rows;
    };
    const Case cases[] = {
        {"select 1", true},
        {"  -- note\n/* block /* nested */ */ SELECT 1", true},
        {"(select 1) union (select 2)", true},
        {"values (1), (2)", true},
        {"table t", true},
        {"with q as (select 1) select * from q", true},
        {"with q as (delete from t returning *) select * from q", false},
        {"with q as (select 1) insert into t select * from q", false},
        {"insert into t select 1", false},
        {"update t set a = 'select'", false},
        {"-- select 1\ndelete from t", false},
        {"explain select 1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReturnsRows(c.Text), c.Rows) << c.Text;
    // Only comments and blanks at the start are removed. A text of comments only becomes empty.
    EXPECT_EQ(StripLeadingSqlComments(" -- a\n /* b */\n select 1"), "select 1");
    EXPECT_EQ(StripLeadingSqlComments("-- only a comment"), "");
    // The "--" sits inside a string literal, so nothing is removed.
    EXPECT_EQ(StripLeadingSqlComments("'--' as x"), "'--' as x");
}

// Parameter names and statement shapes of the statement builder.
TEST(SqlCreatorStatements, ParameterNamesAndStatements) {
    // Five field names whose cleaned forms clash or run long, written as an update keyed on "id".
    TTableStruct st;
    st.SchemaName = "s";
    st.TableName = "t";
    st.FieldNames = {"a b", "a:b", std::string(40, 'x'), "ID", "order date"};
    st.LoadType = "Update";
    st.UpdateKey = "id";
    TSqlCreator c;
    c.SetTableStruct(&st);
    c.Prepare();
    // A parameter name is "p_", the cleaned field name, and "_0". "a:b" cleans to the same name as
    // "a b", so it gets the _001 suffix.
    EXPECT_EQ(c.ParamNames[0], "p_a_b_0");
    EXPECT_EQ(c.ParamNames[1], "p_a_b_0_001");
    // The 40-character name is cut so that the whole parameter name is 30 characters.
    EXPECT_EQ(c.ParamNames[2].size(), 30u);
    EXPECT_EQ(c.ParamNames[4], "p_order_date_0");
    // The key column is left out of the set list and used in the where clause. The key "id"
    // matches the field "ID", and the parameter keeps the field's case, p_ID_0.
    EXPECT_EQ(c.GetWriteSQL(), "update \"s\".\"t\" set \"a b\"=:p_a_b_0,\"a:b\"=:p_a_b_0_001,\"" +
                                   std::string(40, 'x') + "\"=:" + c.ParamNames[2] +
                                   ",\"order date\"=:p_order_date_0\r\nwhere \"ID\"=:p_ID_0 ");
    // A literal for the first column leaves the second column's reference intact.
    std::string one = c.GetValueSQL(c.GetWriteSQL(), 0, "v");
    // Replacing parameter 0 must not touch p_a_b_0_001, even though p_a_b_0 is its prefix.
    EXPECT_NE(one.find("\"a b\"='v',\"a:b\"=:p_a_b_0_001"), std::string::npos) << one;
    st.LoadType = "Append";
    // These follow the table name only, whatever the load type.
    EXPECT_EQ(c.GetTruncateSQL(), "truncate table \"s\".\"t\"");
    EXPECT_EQ(c.GetDeleteSQL(), "delete from \"s\".\"t\"");
    st.FieldNames = {"x"};
    // No new Prepare call is made, yet the statement follows the new field list and load type; the
    // insert has one parameter for the single field.
    EXPECT_EQ(c.GetWriteSQL(), "insert into \"s\".\"t\" (\"x\") \r\n  values (:p_x_0) ");
}

} // namespace
} // namespace quandrel::testing
