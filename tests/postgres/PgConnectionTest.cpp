// The libpq layer against the private server: parameters, quoting, errors, COPY.
#include "postgres/client/PgConnection.h"
#include "PgTestDb.h"

#include <gtest/gtest.h>

using namespace quandrel;
using quandrel::testing::TScratchDatabase;

// ConvertNamedParams numbers each distinct name once, in order of first appearance, so a repeated
// :a reuses $1. Colons inside quoted strings, quoted identifiers, comments, dollar-quoted bodies
// and E'' strings are left alone, as are :: casts and a colon followed by a blank.
TEST(ConvertNamedParams, RewritesOnlyRealParameters) {
    struct Case {
        const char* In;
        const char* Out;
        std::vector<std::string> Names;
    } cases[] = {
        {"select :a, :b, :a", "select $1, $2, $1", {"a", "b"}},
        {"select ':a', \"x:y\", :p_x_0", "select ':a', \"x:y\", $1", {"p_x_0"}},
        {"select 'it''s :no', :yes", "select 'it''s :no', $1", {"yes"}},
        {"select x::text, :v::int", "select x::text, $1::int", {"v"}},
        {"select 1 -- :c\n, :d", "select 1 -- :c\n, $1", {"d"}},
        {"select /* :c */ :d", "select /* :c */ $1", {"d"}},
        {"select $$ :in $$, $t$ :in2 $t$, :out", "select $$ :in $$, $t$ :in2 $t$, $1", {"out"}},
        {"select E'\\' :no', :yes", "select E'\\' :no', $1", {"yes"}},
        {"select $1, :a", "select $1, $1", {"a"}}, // a literal $1 is left alone
        {"a: b", "a: b", {}},
    };
    // Names[i] is the parameter written as $(i+1), so the order of Names matters as much as the
    // rewritten text.
    for (auto& c : cases) {
        TNamedSql n = ConvertNamedParams(c.In);
        EXPECT_EQ(n.Sql, c.Out) << c.In;
        EXPECT_EQ(n.Names, c.Names) << c.In;
    }
}

// PgQuoteLiteral switches to the E'' form when the text holds a backslash and doubles it, and
// doubles quotes in both forms.
TEST(PgQuoting, IdentifiersAndLiterals) {
    EXPECT_EQ(PgQuoteIdent("abc"), "\"abc\"");
    EXPECT_EQ(PgQuoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(PgQuoteIdent(""), "\"\"");
    EXPECT_EQ(PgQuoteLiteral("it's"), "'it''s'");
    EXPECT_EQ(PgQuoteLiteral("a\\b'"), "E'a\\\\b'''");
}

// One scratch database serves the whole suite, created once in SetUpTestSuite, while each test
// opens its own connection, so session settings such as standard_conforming_strings do not carry
// into the next test.
class PgConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Db = new TScratchDatabase("qt_pg_layer"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override { Conn = Db->Connect(); }
    static TScratchDatabase* Db;
    std::unique_ptr<TPgConnection> Conn;
};
TScratchDatabase* PgConnectionTest::Db = nullptr;

// Both settings are tried because the server reads a backslash inside a plain '' literal
// differently under them, and each text must read back unchanged either way.
TEST_F(PgConnectionTest, LiteralsReadBackExactlyUnderBothStringModes) {
    const std::string texts[] = {"plain", "it's", "back\\slash", "\\'", "tab\tnew\nline", "Ünïcödé €", ""};
    for (const char* mode : {"on", "off"}) {
        Conn->Exec(std::string("set standard_conforming_strings = ") + mode);
        for (auto& t : texts) {
            auto r = Conn->Exec("select " + PgQuoteLiteral(t));
            EXPECT_EQ(r.Value(0, 0), t) << mode;
        }
    }
}

// The names cover a blank, an embedded quote, upper case that must not be folded, a reserved word
// and a non-ASCII letter; ColumnName returns the name without quotes.
TEST_F(PgConnectionTest, AwkwardIdentifiersWork) {
    const std::string names[] = {"with blank", "dq\"inside", "UpperCase", "select", "ü"};
    for (auto& n : names) {
        Conn->Exec("create table " + PgQuoteIdent(n) + " (" + PgQuoteIdent(n) + " int)");
        Conn->Exec("insert into " + PgQuoteIdent(n) + " values (7)");
        auto r = Conn->Exec("select " + PgQuoteIdent(n) + " from " + PgQuoteIdent(n));
        EXPECT_EQ(r.ColumnName(0), n);
        EXPECT_EQ(r.Value(0, n), "7");
    }
}

TEST_F(PgConnectionTest, ParametersAreBoundNotPasted) {
    Conn->Exec("create table t_param (v text)");
    const std::string evil = "x'); drop table t_param; --";
    Conn->Exec("insert into t_param values ($1)", {evil});
    Conn->Exec("insert into t_param values ($1)", {std::nullopt});
    auto r = Conn->Exec("select v from t_param order by v nulls last");
    ASSERT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Value(0, 0), evil);
    EXPECT_TRUE(r.IsNull(1, 0));
    // Two statements in one built string are refused outright.
    EXPECT_THROW(Conn->Exec("select 1; drop table t_param"), EPgError);
    // A count of 2 shows that neither the bound text nor the refused two-statement string changed
    // the table.
    EXPECT_EQ(Conn->Exec("select count(1) from t_param").Value(0, 0), "2");

    // :a appears twice, and the lookup gives one value per name, so both places get 40.
    auto n = Conn->ExecNamed("select :a::int + :b::int, :a", [](const std::string& name) -> TPgParam {
        return name == "a" ? "40" : "2";
    });
    EXPECT_EQ(n.Value(0, 0), "42");
    EXPECT_EQ(n.Value(0, 1), "40");
}

TEST_F(PgConnectionTest, ErrorsCarryStatementAndSqlState) {
    const std::string sql = "select * from no_such_table";
    try {
        Conn->Exec(sql);
        FAIL() << "no error";
    } catch (const EPgError& e) {
        // 42P01 is the standard SQLSTATE for an undefined table; what() begins with the statement
        // followed by CRLF.
        EXPECT_EQ(e.SqlState(), "42P01");
        EXPECT_EQ(e.Statement(), sql);
        EXPECT_EQ(std::string(e.what()).rfind(sql + "\r\n", 0), 0u) << e.what();
        EXPECT_NE(e.ServerMessage().find("no_such_table"), std::string::npos);
    }
    // The connection stays usable after an error.
    EXPECT_EQ(Conn->Exec("select 1").Value(0, 0), "1");
    // A script stops at its first failure and reports it.
    Conn->Exec("create table t_script (v int)");
    EXPECT_THROW(Conn->ExecScript("insert into t_script values (1); insert into t_script values ('x'); "
                                  "insert into t_script values (3)"),
                 EPgError);
    // A count of 0 shows that even the first insert, which succeeded, is not kept when a later
    // statement in the script fails.
    EXPECT_EQ(Conn->Exec("select count(1) from t_script").Value(0, 0), "0");
}

TEST_F(PgConnectionTest, BadCredentialsAndUnknownDatabaseFailToOpen) {
    // A wrong user and password, and then a missing database, both raise at Open and leave the
    // connection closed; the missing name appears in the message.
    auto p = Db->Params();
    p.Password = "definitely wrong";
    p.User = "no_such_user_qt";
    TPgConnection c;
    EXPECT_THROW(c.Open(p), EPgError);
    EXPECT_FALSE(c.IsOpen());
    p = Db->Params();
    p.Database = "qt_pg_no_such_db";
    try {
        c.Open(p);
        FAIL();
    } catch (const EPgError& e) {
        EXPECT_NE(std::string(e.what()).find("qt_pg_no_such_db"), std::string::npos);
    }
}

TEST_F(PgConnectionTest, ClientEncodingIsUtf8EvenOnLatin1Database) {
    TScratchDatabase latin("qt_pg_layer_latin1");
    // The scratch database is dropped and created again as LATIN1 from template0, which PostgreSQL
    // requires when the encoding differs from template1's.
    latin.Admin.Exec("DROP DATABASE " + PgQuoteIdent(latin.Name));
    latin.Admin.Exec("CREATE DATABASE " + PgQuoteIdent(latin.Name) +
                     " ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    auto c = latin.Connect();
    EXPECT_EQ(c->Exec("show client_encoding").Value(0, 0), "UTF8");
    c->Exec("create table t (v text)");
    c->Exec("insert into t values ($1)", {std::string("caf\xC3\xA9")});
    auto r = c->Exec("select v, length(v), octet_length(v) from t");
    EXPECT_EQ(r.Value(0, 0), "caf\xC3\xA9");
    // Four characters stored as four bytes: the UTF-8 input was converted to LATIN1 and not stored
    // as raw UTF-8 bytes.
    EXPECT_EQ(r.Value(0, 1), "4");
    EXPECT_EQ(r.Value(0, 2), "4"); // one byte per character in LATIN1: not double-encoded
}

TEST_F(PgConnectionTest, PreparedStatementRunsManyTimes) {
    Conn->Exec("create table t_prep (a int, b text)");
    {
        auto st = Conn->Prepare("insert into t_prep values ($1, $2)", 2);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(st.Exec({std::to_string(i), "v" + std::to_string(i)}).AffectedRows(), 1);
        // "x" is not an integer, so this run fails, yet the prepared statement still works for the
        // next call.
        EXPECT_THROW(st.Exec({"x", "y"}), EPgError);
        st.Exec({"9", std::nullopt});
    }
    // Six rows: five from the loop and the one with a null b; the failed call added none.
    EXPECT_EQ(Conn->Exec("select count(1), count(b) from t_prep").Value(0, 0), "6");
    // Deallocated with the object: no prepared statements are left.
    EXPECT_EQ(Conn->Exec("select count(1) from pg_prepared_statements").Value(0, 0), "0");
}

TEST_F(PgConnectionTest, CopyInEscapesAndAborts) {
    Conn->Exec("create table t_copy (a int, b text)");
    const std::string awkward = "tab\there\nnew line\\back\r\\N";
    {
        TPgCopyIn copy(*Conn, "COPY t_copy (a, b) FROM STDIN");
        copy.AddRow({"1", awkward});
        copy.AddRow({"2", std::nullopt});
        for (int i = 3; i <= 20000; ++i)
            copy.AddRow({std::to_string(i), "row " + std::to_string(i)});
        // Finish returns the number of rows the server took in, here all 20000.
        EXPECT_EQ(copy.Finish(), 20000);
    }
    auto r = Conn->Exec("select b from t_copy where a <= 2 order by a");
    EXPECT_EQ(r.Value(0, 0), awkward);
    EXPECT_TRUE(r.IsNull(1, 0));
    {
        TPgCopyIn copy(*Conn, "COPY t_copy (a, b) FROM STDIN");
        copy.AddRow({"99999", "not kept"});
        // destroyed without Finish: aborted
    }
    EXPECT_EQ(Conn->Exec("select count(1) from t_copy").Value(0, 0), "20000");
    {
        TPgCopyIn copy(*Conn, "COPY t_copy (a, b) FROM STDIN");
        copy.AddRow({"not a number", "x"});
        // The bad value is reported only at Finish, when the server processes the data, and none
        // of that copy's rows are kept.
        EXPECT_THROW(copy.Finish(), EPgError);
    }
    EXPECT_EQ(Conn->Exec("select count(1) from t_copy").Value(0, 0), "20000");
    // Constructing a copy against a missing table fails at once, before any row is added.
    EXPECT_THROW(TPgCopyIn(*Conn, "COPY no_table FROM STDIN"), EPgError);
    // Statements that do not start a COPY FROM STDIN are refused and leave the connection usable.
    EXPECT_THROW(TPgCopyIn(*Conn, "COPY t_copy TO STDOUT"), EPgError);
    EXPECT_THROW(TPgCopyIn(*Conn, "select 1"), EPgError);
    EXPECT_EQ(Conn->Exec("select count(1) from t_copy").Value(0, 0), "20000");
}

TEST_F(PgConnectionTest, TransactionsAndSavepoints) {
    Conn->Exec("create table t_tx (v int primary key)");
    {
        TPgTransaction tx(*Conn);
        EXPECT_TRUE(Conn->InTransaction());
        // Each insert runs inside its own savepoint, so the duplicate key (SQLSTATE 23505, unique
        // violation) rolls back only itself and the transaction can still commit.
        for (int v : {1, 2, 2, 3}) { // the second 2 fails alone
            tx.Savepoint();
            try {
                Conn->Exec("insert into t_tx values ($1)", {std::to_string(v)});
                tx.ReleaseSavepoint();
            } catch (const EPgError& e) {
                EXPECT_EQ(e.SqlState(), "23505");
                tx.RollbackToSavepoint();
            }
        }
        tx.Commit();
    }
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Conn->Exec("select string_agg(v::text, ',' order by v) from t_tx").Value(0, 0), "1,2,3");
    {
        TPgTransaction tx(*Conn);
        Conn->Exec("insert into t_tx values (4)");
    } // destroyed without Commit: rolled back
    EXPECT_EQ(Conn->Exec("select count(1) from t_tx").Value(0, 0), "3");
    {
        TPgTransaction tx(*Conn);
        Conn->Exec("insert into t_tx values (5)");
        EXPECT_THROW(Conn->Exec("insert into t_tx values (1)"), EPgError);
        EXPECT_THROW(tx.Commit(), EPgError); // a failed transaction never reports success
    }
    EXPECT_EQ(Conn->Exec("select count(1) from t_tx").Value(0, 0), "3");
    // After the failed commit the connection is no longer inside a transaction block.
    EXPECT_FALSE(Conn->InTransaction());
}
