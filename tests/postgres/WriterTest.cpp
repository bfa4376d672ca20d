// The database writer against the private server: COPY batches and their replay, load types,
// value conversions identical in batch and row mode, awkward names.
#include "PgTestDb.h"
#include "WriterTestUtil.h"
#include "base/RttiUtil.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/PostgresClasses.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "postgres/writer/PostgresWriter.h"
#include "postgres/writer/SqlCreator.h"

#include <chrono>
#include <gtest/gtest.h>

namespace quandrel::testing {
namespace {

class WriterTest : public WriterFixture {};

// Rows stream in one COPY while none fails. A row the server refuses (a check) is narrowed down
// to: the rows before the one it named go again as one COPY, that row alone, the rest as one more
// COPY. A value longer than its varchar(n) never goes in the COPY: when more than blanks pass the
// limit (the server refuses it whatever else happens) the stream goes on without it and it is
// written alone after; when only blanks do (the server may take them off) the rows before it end
// their COPY, it is written alone, and the rest stream in a new COPY. So is an integer column's
// text that no integer has.
TEST_F(WriterTest, AppendStreamsRowsAndNarrowsARefusedCopyToTheBadRow) {
    Exec("create table t_append (id integer, name varchar(20), note text check (note <> 'refused'))");
    struct TCase {
        int Bad;
        int Column;
        std::string Value;
        std::vector<std::int64_t> Copies;
        std::string Message; // the server's words for the bad row; empty: the row is taken
    };
    for (const TCase& c :
         {TCase{-1, 0, "", {2500}, ""},
          TCase{1500, 2, "refused", {2500, 1500, 999}, "violates check constraint"},
          TCase{1500,
                1,
                "a name far too long for twenty",
                {2499},
                "value too long for type character varying(20)"},
          TCase{1500, 0, "n-a", {2499}, "invalid input syntax for type integer: \"n-a\""},
          TCase{1500, 0, "15e2", {1500, 999}, "invalid input syntax for type integer: \"15e2\""},
          TCase{1500, 1, "n1500" + std::string(30, ' '), {1500, 999}, ""}}) {
        SCOPED_TRACE(c.Value);
        Exec("truncate t_append");
        auto st = Struct("t_append", "Append");
        TPostgresWriter w;
        TRows rows;
        for (int i = 0; i < 2500; ++i)
            rows.push_back({std::to_string(i), "n" + std::to_string(i), "x\ty\\z"});
        if (c.Bad >= 0) rows[c.Bad][c.Column] = c.Value;
        auto r = Run(w, *st, rows);
        EXPECT_EQ(w.GetWriteMode(), "batch_operate");
        EXPECT_EQ(r.CopyRows, c.Copies);
        if (c.Message.empty()) {
            EXPECT_EQ(r.ErrorRows, 0);
            EXPECT_EQ(Scalar("select count(*) from t_append"), "2500");
            EXPECT_EQ(Scalar("select sum(id) from t_append"), "3123750");
            EXPECT_EQ(Scalar("select note from t_append where id = 7"), "x\ty\\z");
            EXPECT_EQ(Scalar("select rtrim(name) from t_append where id = 1500"), "n1500");
        } else {
            EXPECT_EQ(r.ErrorRows, 1);
            EXPECT_NE(r.ErrorText.find("At: 1501, "), std::string::npos) << r.ErrorText;
            EXPECT_NE(r.ErrorText.find(c.Message), std::string::npos) << r.ErrorText;
            EXPECT_EQ(r.WriteFailures, (std::vector<std::string>{"Write error at index: 1501"}));
            EXPECT_EQ(Scalar("select count(*) from t_append"), "2499");
            EXPECT_EQ(Scalar("select count(*) from t_append where id = 1500"), "0");
            // With a reject limit the row ends the COPY instead (the order of refusals then
            // counts): the same messages and bad-record lines.
            Exec("truncate t_append");
            TPostgresWriter limited;
            limited.SetRejectLimit(100);
            const TRunResult l = Run(limited, *st, rows);
            const std::vector<std::int64_t> left = {2499}, cut = {1500, 999};
            EXPECT_EQ(l.CopyRows, c.Copies == left ? cut : c.Copies);
            EXPECT_EQ(l.ErrorText, r.ErrorText);
            EXPECT_EQ(l.BadData, r.BadData);
            EXPECT_EQ(Scalar("select count(*) from t_append"), "2499");
        }
    }
}

// A COPY far larger than the send queue (several MiB of awkward text: tabs, line breaks,
// backslashes, a literal \N, multi-byte characters) lands byte for byte as the row statements
// write it; a row refused deep in the stream is still replayed alone, with its source values.
TEST_F(WriterTest, LargeOverlappedCopyMatchesRowModeByteForByte) {
    const std::vector<std::string> awkward = {"tab\there",
                                              "line\nbreak",
                                              "cr\r\nlf",
                                              "back\\slash\\",
                                              "\\N",
                                              "\\.",
                                              "quote\"s'",
                                              "\xc3\xa9t\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
                                              " lead and trail ",
                                              "NULL",
                                              "a,b;c|d"};
    TRows rows;
    for (int i = 0; i < 30000; ++i) {
        std::string text = awkward[i % awkward.size()] + std::string(150 + i % 97, char('a' + i % 26));
        rows.push_back({std::to_string(i), text, i % 13 ? "c" + std::to_string(i % 1000) : "\\t"});
    }
    rows[5][2] = "null"; // a null marker among values otherwise passed as views
    // A numeric column keeps COPY's text form; integer and character columns go in its binary form.
    // Values come as copies or as views the caller overwrites after each row.
    for (const std::string idType : {"numeric", "integer", "varchar(10)"})
        for (int bad : {-1, 27000}) {
            TRunResult rr; // the row-by-row reference, made once for both forms of input
            for (bool views : {false, true}) {
                SCOPED_TRACE(idType + " " + std::to_string(bad) + (views ? " views" : " copies"));
                UseViews = views;
                Exec("drop table if exists t_ob");
                Exec("create table t_ob (id " + idType + " primary key, body text, code varchar(8))");
                TRows input = rows;
                if (bad >= 0) input[bad][2] = "far too long for eight";
                TPostgresWriter batch;
                auto stb = Struct("t_ob", "Append");
                bool binary = false;
                auto rb =
                    Run(batch, *stb, input, [&](TBatchOperateExecutor& e) { binary = e.UsesBinaryCopy(); });
                EXPECT_EQ(batch.GetWriteMode(), "batch_operate");
                EXPECT_EQ(binary, idType != "numeric");
                if (!views) {
                    Exec("drop table if exists t_or");
                    Exec("create table t_or (id " + idType + " primary key, body text, code varchar(8))");
                    TPostgresWriter rowMode;
                    auto str = Struct("t_or", "Upsert", "id");
                    UseViews = false;
                    rr = Run(rowMode, *str, input);
                    EXPECT_EQ(rowMode.GetWriteMode(), "one_by_one");
                }
                const std::string dump = "select id, body, code, md5(body) from ";
                const TRows fromBatch = Rows(dump + "t_ob order by id::integer");
                EXPECT_EQ(fromBatch, Rows(dump + "t_or order by id::integer"));
                ASSERT_EQ(fromBatch.size(), bad < 0 ? 30000u : 29999u);
                // The text arrives as it was given.
                for (std::size_t k : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u})
                    EXPECT_EQ(fromBatch[k][1], rows[k][1]) << k;
                EXPECT_EQ(Scalar("select count(*) from t_ob where code is null"), "1");
                if (bad < 0) {
                    EXPECT_EQ(rb.ErrorRows, 0) << rb.ErrorText;
                    EXPECT_EQ(rb.CopyRows, (std::vector<std::int64_t>{30000}));
                } else {
                    EXPECT_EQ(rb.ErrorRows, 1);
                    EXPECT_EQ(rr.ErrorRows, 1);
                    EXPECT_EQ(rb.WriteFailures, (std::vector<std::string>{"Write error at index: 27001"}));
                    EXPECT_EQ(rb.BadData.rfind("\"27000\",", 0), 0u) << rb.BadData.substr(0, 80);
                    EXPECT_NE(rb.BadData.find("\"far too long for eight\""), std::string::npos);
                    EXPECT_NE(rb.ErrorText.find("At: 27001, "), std::string::npos);
                }
            }
        }
}

// Integer, float and boolean columns go in binary COPY too. A value whose binary form is not
// certain (out of range, not plain decimal, blank-padded) is left to the server: the rows are
// sent again one by one, and the table and the bad rows are those of the row-by-row write.
TEST_F(WriterTest, NumbersAndBooleansInBinaryCopyMatchRowMode) {
    const std::string columns = "(id integer primary key, s smallint, i integer, b bigint, r real, d double "
                                "precision, f boolean, t text)";
    const TRows good = {
        {"1", "42", "-7", "0", "1.5", "3.141592653589793", "true", "plain"},
        {"2", "32767", "2147483647", "9223372036854775807", "3.4e38", "1e308", "false", "upper limits"},
        {"3", "-32768", "-2147483648", "-9223372036854775808", "-1e-30", "-0", "1", "lower limits"},
        {"4", "+12", "007", "-0", "0.1", "2.2250738585072014e-308", "0", "signs and zeros"},
        {"5", "", "", "", "", "", "", ""},
    };
    // Each odd row goes alone among good ones, so its COPY fails (or not) because of it only.
    const TRows odd = {
        {"9", "1", "1", "1", "1", "1", "true", "nothing odd"},
        {"9", "32768", "1", "1", "1", "1", "true", "smallint overflow"},
        {"9", "-32769", "1", "1", "1", "1", "true", "smallint underflow"},
        {"9", "1", "2147483648", "1", "1", "1", "true", "integer overflow"},
        {"9", "1", "1", "9223372036854775808", "1", "1", "true", "bigint overflow"},
        {"9", "1", "1", "1", "1e39", "1", "true", "real overflow"},
        {"9", "1", "1", "1", "1", "1e309", "true", "double overflow"},
        {"9", "1", "1.5", "1", "1", "1", "true", "fraction into integer"},
        {"9", "1", "1", "1", "1", "4.9e-324", "true", "subnormal"},
    };
    Exec("create table t_nb " + columns);
    Exec("create table t_nr " + columns);
    for (std::size_t k = 0; k < odd.size(); ++k) {
        const bool views = k % 2 == 1;
        SCOPED_TRACE(odd[k][7] + (views ? " (views)" : ""));
        TRows rows;
        for (int n = 0; n < 20; ++n)
            for (auto row : good) {
                row[0] = std::to_string(n * 10 + std::stoi(row[0]));
                rows.push_back(row);
            }
        rows.insert(rows.begin() + 37, odd[k]);
        Exec("truncate t_nb");
        Exec("truncate t_nr");
        UseViews = views;
        TPostgresWriter batch;
        auto stb = Struct("t_nb", "Append");
        bool binary = false;
        auto rb = Run(batch, *stb, rows, [&](TBatchOperateExecutor& e) { binary = e.UsesBinaryCopy(); });
        EXPECT_TRUE(binary);
        UseViews = false;
        TPostgresWriter rowMode;
        auto str = Struct("t_nr", "Upsert", "id");
        auto rr = Run(rowMode, *str, rows);
        const std::string dump = "select id, s, i, b, r::text, d::text, f, t from ";
        EXPECT_EQ(Rows(dump + "t_nb order by id"), Rows(dump + "t_nr order by id"));
        EXPECT_EQ(rb.ErrorRows, rr.ErrorRows);
        EXPECT_EQ(rb.ErrorRows, k == 0 || odd[k][7] == "subnormal" ? 0 : 1) << rb.ErrorText;
        EXPECT_EQ(Scalar("select count(*) from t_nb where t = 'lower limits' and b = -9223372036854775808"),
                  "20");
    }
}

// A write given up in the middle of a large COPY (Stop) ends at once and keeps none of the rows
// that were never flushed; the connection is usable afterwards.
// A writer that writes every row alone, as Update and Upsert do: the reference of the batch write.
class TRowByRowWriter : public TPostgresWriter {
public:
    std::string ChooseWriteMode() override { return "one_by_one"; }
};

// Bad rows of every kind a user's table refuses, alone and in runs, at the ends and in the middle,
// named by the server (too long, not a number, a check, a duplicate key) or not (a foreign key is
// checked at the end of the COPY): the batch write narrows its refused COPYs down to them, and the
// table and the rejected rows are those of the write row by row.
TEST_F(WriterTest, NarrowedCopyRejectsWhatRowModeRejects) {
    Exec("create table t_parent (id integer primary key)");
    Exec("insert into t_parent values (1), (2)");
    TRows rows;
    for (int i = 0; i < 3000; ++i)
        rows.push_back({std::to_string(i), "name " + std::to_string(i), "note\t" + std::to_string(i),
                        std::to_string(i % 500), i % 2 ? "1" : "2"});
    auto set = [&](int row, int column, const std::string& value) { rows[row][column] = value; };
    set(0, 1, "a name far too long for the column");
    set(1, 3, "n-a");
    set(700, 1, "another name that is far too long");
    set(701, 3, "n-a");
    set(1500, 0, "10"); // a duplicate key
    set(2000, 3, "-1"); // the check refuses it
    set(1200, 4, "3");  // no such parent
    set(2500, 4, "4");  // no such parent
    for (int i = 2200; i < 2220; ++i)
        set(i, 3, i % 2 ? "x" + std::to_string(i) : "-" + std::to_string(i));
    set(2998, 1, "the last names are too long as well");
    set(2999, 3, "1.5");
    // Integer columns go in binary COPY (a bad number is found by the writer), numeric ones in text
    // COPY (the server finds it).
    // A Replace narrows inside its own transaction (savepoints), an Append outside any.
    struct TCase {
        std::string ScoreType;
        bool WithParent;
        std::string LoadType;
    };
    for (const TCase& c : {TCase{"integer", false, "Append"}, TCase{"integer", true, "Append"},
                           TCase{"numeric", false, "Append"}, TCase{"numeric", true, "Append"},
                           TCase{"integer", true, "Replace"}, TCase{"numeric", false, "Replace"}}) {
        {
            const std::string& scoreType = c.ScoreType;
            const bool withParent = c.WithParent;
            SCOPED_TRACE(scoreType + (withParent ? " with a foreign key " : " ") + c.LoadType);
            const std::string columns = "(id integer primary key, name varchar(24), note text, score " +
                                        scoreType + " check (score >= 0), parent integer" +
                                        (withParent ? " references t_parent(id))" : ")");
            Exec("drop table if exists t_nb");
            Exec("drop table if exists t_nr");
            Exec("create table t_nb " + columns);
            Exec("create table t_nr " + columns);
            TPostgresWriter batch;
            auto stb = Struct("t_nb", c.LoadType);
            std::int64_t alone = -1;
            const TRunResult rb =
                Run(batch, *stb, rows, [&](TBatchOperateExecutor& e) { alone = e.RowsWrittenAlone; });
            EXPECT_EQ(batch.GetWriteMode(), "batch_operate");
            TRowByRowWriter rowMode;
            auto str = Struct("t_nr", "Append");
            const TRunResult rr = Run(rowMode, *str, rows);
            EXPECT_EQ(rowMode.GetWriteMode(), "one_by_one");
            const std::string dump = "select id, name, note, score, parent from ";
            EXPECT_EQ(Rows(dump + "t_nb order by id"), Rows(dump + "t_nr order by id"));
            EXPECT_EQ(rb.ErrorRows, rr.ErrorRows);
            EXPECT_EQ(rb.ErrorRows, 3000 - std::stoll(Scalar("select count(*) from t_nb")));
            EXPECT_GE(rb.ErrorRows, withParent ? 29 : 27) << rb.ErrorText;
            // The bad-record lines of the batch write: the source values of exactly those rows.
            std::string expected;
            for (const auto& r : rows) {
                const auto k =
                    Rows("select count(*) from t_nb where id = " + std::to_string(std::stoi(r[0])) +
                         " and name = '" + r[1] + "'");
                if (k[0][0] == "0") expected += (expected.empty() ? "" : "\r\n") + BadDataLine(r);
            }
            EXPECT_EQ(rb.BadData, expected);
            // Narrowed, not replayed row by row: about the bad rows alone are written alone, with a
            // few COPYs per bad row.
            EXPECT_GE(alone, rb.ErrorRows);
            EXPECT_LE(alone, rb.ErrorRows + 8);
            EXPECT_LT(rb.CopyRows.size(), withParent ? 160u : 100u);
        }
    }
}

TEST_F(WriterTest, AbandonedCopyEndsWithinASecond) {
    Exec("create table t_stop (id integer, body text)");
    auto st = Struct("t_stop", "Append");
    TPostgresWriter w;
    w.SetConnection(Conn.get());
    w.SetTableStruct(st.get());
    w.BeforeWork();
    const std::string body(400, 'x');
    for (int i = 0; i < 40000; ++i) {
        w.BeginRecord();
        w.SetValue(0, std::to_string(i));
        w.SetValue(1, body);
        w.Write();
    }
    const auto start = std::chrono::steady_clock::now();
    w.AbortWork();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(Scalar("select count(*) from t_stop"), "0");
}

TEST_F(WriterTest, OneBadRowOfABatchIsReportedWithItsSourceValues) {
    Exec("create table t_bad (id integer, code varchar(5))");
    auto st = Struct("t_bad", "Append");
    TPostgresWriter w;
    TRows rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back({std::to_string(i), i == 500 ? "too \"long\" code" : "ok"});
    auto r = Run(w, *st, rows);
    EXPECT_EQ(r.ErrorRows, 1);
    EXPECT_EQ(r.BadData, "\"500\",\"too \"\"long\"\" code\"");
    ASSERT_EQ(r.WriteFailures.size(), 1u);
    EXPECT_EQ(r.WriteFailures[0], "Write error at index: 501");
    EXPECT_NE(r.ErrorText.find("At: 501, "), std::string::npos) << r.ErrorText;
    EXPECT_NE(r.ErrorText.find("too long"), std::string::npos) << r.ErrorText;
    EXPECT_EQ(Scalar("select count(*) from t_bad"), "999");
    EXPECT_EQ(Scalar("select count(*) from t_bad where id = 500"), "0");
}

// The rows of a refused COPY go again from the source texts kept for them: a NULL (a value never
// set, or a null marker) stays NULL, an empty text stays empty, awkward texts come back byte for
// byte, and the refused rows are reported with the texts they came with.
TEST_F(WriterTest, ReplayedRowsKeepNullsEmptyTextsAndTheirSourceTexts) {
    const std::string columns = "(id integer, a text, b text check (b <> 'refused'), c varchar(4))";
    Exec("create table t_kb " + columns);
    Exec("create table t_kr " + columns);
    const std::vector<std::string> texts = {"null", "", "(null)", "x\ty\\z\n", "\xc3\xbc\xe2\x82\xac"};
    TRows rows;
    for (int i = 0; i < 3000; ++i) {
        rows.push_back({std::to_string(i), texts[i % 5], texts[(i + 1) % 5], i % 7 ? "c" : "null"});
        if (i % 3 == 0) rows.back().pop_back(); // c is never set
    }
    rows[1700][2] = "refused";
    rows[1701] = {"1701", "null", "refused", "null"};
    std::int64_t empty = 0, unset = 0;
    for (const auto& r : rows) {
        empty += r[1].empty() && r[2] != "refused";
        unset += (r.size() < 4 || r[3] == "null") && r[2] != "refused";
    }
    for (const bool views : {false, true}) {
        SCOPED_TRACE(views ? "views" : "copies");
        Exec("truncate t_kb");
        Exec("truncate t_kr");
        UseViews = views;
        TPostgresWriter batch;
        auto stb = Struct("t_kb", "Append");
        std::int64_t alone = 0;
        const TRunResult rb =
            Run(batch, *stb, rows, [&](TBatchOperateExecutor& e) { alone = e.RowsWrittenAlone; });
        UseViews = false;
        TRowByRowWriter rowMode;
        auto str = Struct("t_kr", "Append");
        const TRunResult rr = Run(rowMode, *str, rows);
        EXPECT_GE(alone, 2);
        const std::string dump = "select id, a, a is null, b, b is null, c, c is null from ";
        EXPECT_EQ(Rows(dump + "t_kb order by id"), Rows(dump + "t_kr order by id"));
        EXPECT_EQ(Scalar("select count(*) from t_kb"), "2998");
        EXPECT_EQ(Scalar("select count(*) from t_kb where a = ''"), std::to_string(empty));
        EXPECT_EQ(Scalar("select count(*) from t_kb where a is null"), "1199");
        EXPECT_EQ(Scalar("select count(*) from t_kb where c is null"), std::to_string(unset));
        EXPECT_EQ(rb.ErrorRows, 2);
        EXPECT_EQ(rb.BadData, BadDataLine(rows[1700]) + "\r\n" + BadDataLine(rows[1701]));
    }
}

TEST_F(WriterTest, ReplaceEmptiesTheTableAndFallsBackToDelete) {
    Exec("create table t_repl (id integer primary key, name text)");
    Exec("insert into t_repl values (1, 'old'), (2, 'old')");
    {
        auto st = Struct("t_repl", "Replace");
        TPostgresWriter w;
        Run(w, *st, {{"1", "new"}, {"3", "new"}});
        EXPECT_EQ(Scalar("select string_agg(id || name, ',' order by id) from t_repl"), "1new,3new");
    }
    // A referenced table cannot be truncated; delete still empties it.
    Exec("create table t_child (parent integer references t_repl(id))");
    auto st = Struct("t_repl", "Replace");
    TPostgresWriter w;
    Run(w, *st, {{"5", "again"}});
    EXPECT_EQ(Scalar("select string_agg(id || name, ',' order by id) from t_repl"), "5again");
}

// The rows the writer keeps: rejected rows and rows of a rolled-back Replace are not among them.
TEST_F(WriterTest, KeptRowsAndAnAbortedReplace) {
    Exec("create table t_kept (id integer primary key, name text)");
    Exec("insert into t_kept values (1, 'old'), (2, 'old')");
    for (std::string loadType : {"Append", "Upsert"}) {
        SCOPED_TRACE(loadType);
        Exec("delete from t_kept where id > 2");
        auto st = Struct("t_kept", loadType, "id");
        TPostgresWriter w;
        // Row 1 collides with a key (Append) or updates it (Upsert); "x" fails to convert.
        TRunResult r = Run(w, *st, {{"3", "a"}, {"1", "b"}, {"x", "c"}, {"4", "d"}});
        const std::int64_t inTable = std::stoll(Scalar("select count(*) from t_kept where name <> 'old'"));
        EXPECT_EQ(w.GetKeptRows(), inTable) << r.ErrorText;
    }
    // A Replace that fails before its end leaves the old rows: emptying and load are one transaction.
    Exec("delete from t_kept");
    Exec("insert into t_kept values (1, 'old'), (2, 'old')");
    auto st = Struct("t_kept", "Replace");
    TPostgresWriter w;
    w.SetConnection(Conn.get());
    w.SetTableStruct(st.get());
    w.BeforeWork();
    for (std::string id : {"7", "8"}) {
        w.BeginRecord();
        w.SetValue(0, id);
        w.SetValue(1, "new");
        w.Write();
    }
    w.FlushBatch();
    EXPECT_EQ(w.GetKeptRows(), 2);
    // Another session still sees the old rows until the Replace commits.
    auto other = Db->Connect();
    other->Exec("set lock_timeout = '200ms'");
    EXPECT_THROW(other->Exec("select count(*) from t_kept"), EPgError)
        << "the table is locked by the Replace";
    w.AbortWork();
    EXPECT_EQ(w.GetKeptRows(), 0);
    EXPECT_EQ(Scalar("select string_agg(id || name, ',' order by id) from t_kept"), "1old,2old");
    EXPECT_FALSE(Conn->InTransaction());
}

TEST_F(WriterTest, UpdateAndUpsertFindRowsByKeyIgnoringCase) {
    Exec("create table t_key (id integer primary key, name text, qty integer)");
    Exec("insert into t_key values (1, 'a', 10), (2, 'b', 20)");
    {
        auto st = Struct("t_key", "Update", "ID");
        TPostgresWriter w;
        auto r = Run(w, *st, {{"2", "B", "21"}, {"9", "none", "0"}});
        EXPECT_EQ(w.GetWriteMode(), "one_by_one");
        EXPECT_EQ(r.ErrorRows, 0);
        EXPECT_EQ(Scalar("select string_agg(id || name || qty, ',' order by id) from t_key"), "1a10,2B21");
    }
    {
        auto st = Struct("t_key", "Upsert", "ID");
        TPostgresWriter w;
        auto r = Run(w, *st, {{"1", "A", "11"}, {"3", "c", "30"}, {"x", "bad", "1"}, {"4", "d", "40"}});
        EXPECT_EQ(r.ErrorRows, 1); // "x" is no integer: that row alone fails
        EXPECT_EQ(Scalar("select string_agg(id || name || qty, ',' order by id) from t_key"),
                  "1A11,2B21,3c30,4d40");
    }
}

TEST_F(WriterTest, UpdateWithoutTheKeyAmongWrittenColumnsIsRefusedBeforeAnyChange) {
    Exec("create table t_nokey (id integer, name text)");
    Exec("insert into t_nokey values (1, 'keep')");
    for (const char* type : {"Update", "Upsert"}) {
        auto st = Struct("t_nokey", type, "missing");
        st->FieldNames = {"name"};
        TPostgresWriter w;
        w.SetConnection(Conn.get());
        w.SetTableStruct(st.get());
        EXPECT_THROW(w.BeforeWork(), Exception) << type;
    }
    EXPECT_EQ(Scalar("select string_agg(id || name, ',') from t_nokey"), "1keep");
}

TEST_F(WriterTest, RowFailuresInRowModeKeepTheRowsAround) {
    Exec("create table t_rows (id integer primary key, name varchar(3))");
    auto st = Struct("t_rows", "Upsert", "id");
    TPostgresWriter w;
    TRows rows;
    for (int i = 0; i < 2100; ++i)
        rows.push_back({std::to_string(i), i % 700 == 5 ? "long" : "ok"});
    auto r = Run(w, *st, rows);
    EXPECT_EQ(r.ErrorRows, 3);
    EXPECT_EQ(Scalar("select count(*) from t_rows"), "2097");
    EXPECT_EQ(Scalar("select count(*) from t_rows where id in (5, 705, 1405)"), "0");
}

// Values through every mode: NULLIF texts, numbers in brackets, booleans, exact large numbers,
// dates in user formats. Batch and row mode must store the same.
TEST_F(WriterTest, ValuesConvertTheSameInBatchAndRowMode) {
    const char* ddl = "(id integer primary key, name text, qty integer, big bigint, amount numeric(30,9), "
                      "flag boolean, d1 timestamp, d2 date, d3 timestamp)";
    Exec(std::string("create table t_vb ") + ddl);
    Exec(std::string("create table t_vr ") + ddl);
    const TRows rows = {
        {"1", "N/A", "(42)", "9223372036854775807", "12345678901234567890.123456789", "yes", "03/04/2021",
         "2021-12-31", "31.01.2020 13:45:10"},
        {"2", "n/a", "7", "-9007199254740993", "(1,234.50)", "0", "31/12/1999", "", "01.02.2003 00:00:01"},
        {"3", "plain", "", "", "-", "TRUE", "N/A", "2000-02-29", "15.06.2010 23:59:59"},
    };
    TRows expected = {
        {"1", "", "-42", "9223372036854775807", "12345678901234567890.123456789", "t", "2021-04-03 00:00:00",
         "2021-12-31", "2020-01-31 13:45:10"},
        {"2", "", "7", "-9007199254740993", "-1234.500000000", "f", "1999-12-31 00:00:00", "",
         "2003-02-01 00:00:01"},
        {"3", "plain", "", "", "", "t", "", "2000-02-29", "2010-06-15 23:59:59"},
    };
    for (const char* table : {"t_vb", "t_vr"}) {
        auto st = Struct(table, std::string(table) == "t_vb" ? "Append" : "Upsert", "id");
        st->NullValues.Set("name", "N/A");
        st->DateFormats.Set("d1", "dd/mm/yyyy");
        st->DateFormats.Set("d2", "yyyy-mm-dd");
        st->DateFormats.Set("d3", "dd.mm.yyyy hh24:mi:ss");
        TPostgresWriter w;
        auto r = Run(w, *st, rows);
        EXPECT_EQ(r.ErrorRows, 0) << table << ": " << r.ErrorText << r.SetValueFailures;
        EXPECT_EQ(Rows(std::string("select * from ") + table + " order by id"), expected) << table;
    }
}

// "Auto Detect" takes the format from the source sample, the same for the COPY path and the
// row statement.
TEST_F(WriterTest, AutoDetectedDateFormatFromTheSample) {
    Exec("create table t_auto_b (id integer primary key, d timestamp)");
    Exec("create table t_auto_r (id integer primary key, d timestamp)");
    for (const char* table : {"t_auto_b", "t_auto_r"}) {
        auto st = Struct(table, std::string(table) == "t_auto_b" ? "Append" : "Upsert", "id");
        st->DateFormats.Set("d", "Auto Detect");
        TPostgresWriter w;
        w.SetConnection(Conn.get());
        w.SetTableStruct(st.get());
        ASSERT_TRUE(w.NeedsSourceSample());
        w.ReadSourceSample({{"1", "03/04/2021"}, {"2", "13/01/2020"}});
        auto r = Run(w, *st, {{"1", "03/04/2021"}, {"2", "28/02/2021"}});
        EXPECT_EQ(r.ErrorRows, 0) << r.ErrorText << r.SetValueFailures;
        EXPECT_EQ(Rows(std::string("select d::date::text from ") + table + " order by id"),
                  (TRows{{"2021-04-03"}, {"2021-02-28"}}))
            << table;
    }
}

// A date column without a format: ISO text is stored whatever the server's DateStyle; any other
// text is a row error rather than a guess by DateStyle ("01/12/1985" is not silently 12 January).
TEST_F(WriterTest, UnformattedDateIsReadAsIsoNeverByDateStyle) {
    Exec("create table t_nofmt (id integer, d date, t timestamp)");
    Exec("set DateStyle = 'SQL, DMY'");
    auto st = Struct("t_nofmt", "Append");
    TPostgresWriter w;
    auto r = Run(w, *st,
                 {{"1", "1985-01-12", "1985-01-12 10:20:30"},
                  {"2", "01/12/1985", "1985-01-12"},
                  {"3", "1985-12-01", "1985-12-01T08:00:00"},
                  {"4", "1985-01-12", "12.01.1985 10:00"}});
    EXPECT_EQ(r.ErrorRows, 2) << r.ErrorText << r.SetValueFailures;
    EXPECT_NE(r.SetValueFailures.find("01/12/1985"), std::string::npos) << r.SetValueFailures;
    EXPECT_EQ(
        Rows("select id, to_char(d, 'YYYY-MM-DD'), to_char(t, 'YYYY-MM-DD HH24:MI:SS') from t_nofmt order by "
             "id"),
        (TRows{{"1", "1985-01-12", "1985-01-12 10:20:30"}, {"3", "1985-12-01", "1985-12-01 08:00:00"}}));
    Exec("set DateStyle = 'ISO, MDY'");
    for (const char* iso : {"1985-01-12", "1985-01-12 10:20", "1985-01-12T10:20:30.5Z",
                            "2020-02-29 23:59:59+02:00", "10:20:30", "infinity"})
        EXPECT_TRUE(TSqlCreator::IsIsoDateText(iso)) << iso;
    for (const char* other :
         {"01/12/1985", "12.01.1985", "1985-1-12", "85-01-12", "Jan 12 1985", "1985-01-12x"})
        EXPECT_FALSE(TSqlCreator::IsIsoDateText(other)) << other;
}

TEST_F(WriterTest, UnreadableBooleanIsARowError) {
    Exec("create table t_bool (id integer, flag boolean)");
    auto st = Struct("t_bool", "Append");
    TPostgresWriter w;
    auto r = Run(w, *st, {{"1", "maybe"}, {"2", "y"}});
    EXPECT_EQ(r.ErrorRows, 1);
    EXPECT_NE(r.SetValueFailures.find("TBatchOperateExecutor.SetValue flag"), std::string::npos);
    EXPECT_EQ(Rows("select id, flag from t_bool"), (TRows{{"2", "t"}}));
}

TEST_F(WriterTest, AwkwardTableAndColumnNamesAreQuoted) {
    const std::string long63(63, 'L');
    const std::string table = "Odd \"Tab\"le; drop";
    const std::vector<std::string> cols = {"first name", "a\"b", "select", "UPPER", long63, "when"};
    std::string ddl = "create table " + PgQuoteIdent(table) + " (";
    for (std::size_t i = 0; i < cols.size(); ++i)
        ddl += (i ? ", " : "") + PgQuoteIdent(cols[i]) + (i == 5 ? " timestamp" : " text");
    Exec(ddl + ")");
    for (const char* type : {"Append", "Upsert"}) {
        auto st = Struct(table, type, "first name");
        // A session may name the long column in full: the server reads it cut at 63 bytes too.
        st->FieldNames[4] = long63 + "-and-more";
        st->DateFormats.Set("when", "dd/mm/yyyy");
        TPostgresWriter w;
        auto r = Run(w, *st, {{std::string("k") + type, "x'y", "s", "U", "l", "02/01/2020"}});
        EXPECT_EQ(r.ErrorRows, 0) << r.ErrorText << r.SetValueFailures;
    }
    EXPECT_EQ(Rows("select * from " + PgQuoteIdent(table) + " order by 1"),
              (TRows{{"kAppend", "x'y", "s", "U", "l", "2020-01-02 00:00:00"},
                     {"kUpsert", "x'y", "s", "U", "l", "2020-01-02 00:00:00"}}));
}

// The factories find the writer and the table creator by database kind and role.
TEST(WriterRegistry, WriterAndTableCreatorByKindAndRole) {
    RegisterPostgresClasses();
    auto writer = TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName("PostgreSQL", "Writer"));
    EXPECT_NE(dynamic_cast<TPostgresWriter*>(writer.get()), nullptr);
    auto creator = TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName("Postgres", "TableCreator"));
    EXPECT_NE(dynamic_cast<TPostgresTableCreator*>(creator.get()), nullptr);
}

} // namespace
} // namespace quandrel::testing
