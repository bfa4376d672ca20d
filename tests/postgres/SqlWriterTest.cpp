// The SQL script writer: file layout, literals that keep every value inside its quotes, and a
// script that, run through psql, leaves the table as the direct write does.
#include "postgres/writer/SqlWriter.h"

#include "PgTestDb.h"
#include "WriterTestUtil.h"
#include "postgres/writer/PostgresWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the "\r\n" line ends reach the comparisons byte for
// byte. A file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test builds a table struct for one table, lets `prepare` adjust it, and writes a script
// file with TSqlWriter. Some tests then run that script with psql against the test database.
class SqlWriterTest : public WriterFixture {
protected:
    fs::path Dir;
    void SetUp() override {
        WriterFixture::SetUp();
        Dir = fs::path(QUANDREL_BINARY_DIR) / "test-output" / "sqlwriter";
        // create_directories succeeds when the folder already exists, so every run writes into the
        // same place and overwrites the scripts of the last run.
        fs::create_directories(Dir);
    }

    // The order matters: the struct is built and passed through `prepare` before the writer gets
    // it, so date formats and null values are in place when rows are written. An empty `key`
    // passes no update key, which is what Append and Replace use.
    TRunResult Script(const std::string& table, const std::string& loadType, const fs::path& file,
                      const TRows& rows, const std::string& encoding = "UTF-8", const std::string& key = "") {
        st = Struct(table, loadType, key);
        prepare(*st);
        TSqlWriter w;
        w.SetFileName(file.string());
        w.SetEncoding(encoding);
        w.SetTableStruct(st.get());
        return Run(w, *st, rows);
    }
    // It is a no-op by default. A test sets it before calling Script, and it stays set, so the
    // same settings can be applied again to a second struct for the direct write.
    std::function<void(TTableStruct&)> prepare = [](TTableStruct&) {};
    // Kept in the fixture because the writer is only handed a raw pointer to it.
    std::unique_ptr<TDBTableStruct> st;

    // -X skips the user's psqlrc, and ON_ERROR_STOP=1 makes psql exit non-zero at the first
    // failing statement. The assertion then catches a broken script and prints its text.
    void RunPsql(const fs::path& file) {
        std::string cmd =
            "psql -X -q -v ON_ERROR_STOP=1 -d " + Db->Name + " -f '" + file.string() + "' >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(file);
    }
};

TEST_F(SqlWriterTest, ReplaceScriptLayout) {
    Exec("create table s_layout (id integer, name text, d timestamp)");
    // The lower-case date pattern is expected to come out as to_timestamp with the pattern
    // upper-cased, 'DD/MM/YYYY'.
    prepare = [](TTableStruct& s) { s.DateFormats.Set("d", "dd/mm/yyyy"); };
    fs::path file = Dir / "layout.sql";
    // Row two checks the conversions: "(2)" becomes -2, and both "null" and "" become SQL null. In
    // "O'Brien" the quote is doubled inside the literal.
    auto r = Script("s_layout", "Replace", file, {{"1", "O'Brien", "03/04/2021"}, {"(2)", "null", ""}});
    EXPECT_EQ(r.ErrorRows, 0) << r.SetValueFailures;
    // Replace writes one delete before the inserts, and every line ends in "\r\n".
    EXPECT_EQ(ReadAll(file), "delete from \"public\".\"s_layout\";\r\n"
                             "insert into \"public\".\"s_layout\" (\"id\",\"name\",\"d\") \r\n"
                             "  values (1,'O''Brien',to_timestamp('03/04/2021','DD/MM/YYYY')) ;\r\n"
                             "insert into \"public\".\"s_layout\" (\"id\",\"name\",\"d\") \r\n"
                             "  values (-2,null,null) ;\r\n");
}

TEST_F(SqlWriterTest, EncodingByteOrderMarkAndBackupOfThePreviousScript) {
    Exec("create table s_enc (id integer)");
    fs::path file = Dir / "enc.sql";
    // The old backup is removed so the final check can only see the one made by the second run.
    fs::remove(file.string() + ".bak");
    Script("s_enc", "Append", file, {{"1"}}, "UTF-8");
    std::string first = ReadAll(file);
    EXPECT_EQ(first.rfind("insert into", 0), 0u) << "no byte-order mark for UTF-8";
    Script("s_enc", "Append", file, {{"2"}}, "UTF-8 + BOM");
    EXPECT_EQ(ReadAll(file).substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(ReadAll(file.string() + ".bak"), first);
}

// Both tables get the same DDL and the same rows, one through the script and psql and one through
// TPostgresWriter, and the two must end up identical. The last column's name itself looks like a
// parameter reference.
TEST_F(SqlWriterTest, ScriptRunThroughPsqlGivesTheDirectWriteContent) {
    const char* ddl = "(id integer, name text, qty integer, amount numeric(20,4), flag boolean, d timestamp, "
                      "\"odd :p_name_0 col\" text)";
    Exec(std::string("create table s_direct ") + ddl);
    Exec(std::string("create table s_script ") + ddl);
    // Values that try to leave their quotes or to reach another column's reference.
    const TRows rows = {
        {"1", "it's", "(42)", "1,234.5", "yes", "31/12/1999", ":p_odd__p_name_0_col_0"},
        {"2", ":p_qty_0", "3", "1e3", "0", "N/A", "x'); drop table s_direct; --"},
        {"3", "back\\slash\ttab", "", "-", "t", "29/02/2000", "N/A"},
        {"4", "1; select 1", "4", "(7)", "FALSE", "01/01/2001", "\"q\""},
    };
    prepare = [](TTableStruct& s) {
        s.DateFormats.Set("d", "dd/mm/yyyy");
        s.NullValues.Set("odd :p_name_0 col", "N/A");
    };
    fs::path file = Dir / "direct.sql";
    auto sr = Script("s_script", "Append", file, rows);
    EXPECT_EQ(sr.ErrorRows, 0) << sr.SetValueFailures;
    // The script runs before the direct write, so a script that dropped s_direct would make the
    // later write and select fail.
    RunPsql(file);

    auto direct = Struct("s_direct", "Append");
    prepare(*direct);
    TPostgresWriter w;
    auto dr = Run(w, *direct, rows);
    EXPECT_EQ(dr.ErrorRows, 0) << dr.SetValueFailures << dr.ErrorText;
    const TRows got = Rows("select * from s_script order by id");
    // The rows are compared whole, so every value must convert the same way on both paths: the
    // parenthesised negative, "1,234.5", "1e3", the booleans, and the "N/A" nulls.
    EXPECT_EQ(got, Rows("select * from s_direct order by id"));
    ASSERT_EQ(got.size(), 4u);
    // The injection text is stored unchanged as a value, and s_direct still exists.
    EXPECT_EQ(got[1][6], "x'); drop table s_direct; --");
    EXPECT_EQ(got[0][6], ":p_odd__p_name_0_col_0");
}

TEST_F(SqlWriterTest, UpdateAndUpsertScriptsRunThroughPsql) {
    Exec("create table s_up (id integer, name text)");
    Exec("insert into s_up values (1, 'a'), (2, 'b')");
    fs::path upd = Dir / "update.sql", ups = Dir / "upsert.sql";
    // The key is given as "ID" while the column is id; the expected where clause uses "id".
    Script("s_up", "Update", upd, {{"2", "B"}}, "UTF-8", "ID");
    EXPECT_NE(ReadAll(upd).find("update \"public\".\"s_up\" set \"name\"='B'\r\nwhere \"id\"=2 ;\r\n"),
              std::string::npos)
        << ReadAll(upd);
    Script("s_up", "Upsert", ups, {{"1", "A"}, {"3", "c"}}, "UTF-8", "id");
    // The update runs first, so the end state is row 2 changed to B by the update, row 1 changed
    // by the upsert, and row 3 inserted by it.
    RunPsql(upd);
    RunPsql(ups);
    EXPECT_EQ(Rows("select id, name from s_up order by id"), (TRows{{"1", "A"}, {"2", "B"}, {"3", "c"}}));
}

} // namespace
} // namespace quandrel::testing
