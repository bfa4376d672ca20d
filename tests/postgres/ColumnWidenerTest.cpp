// Columns a load created grow to take a later value instead of refusing the row: the ladder of
// types, and the writer widening in the middle of a COPY stream, in row mode and inside a
// Replace's transaction, while columns outside the list still refuse.
#include "postgres/writer/ColumnWidener.h"

#include "PgTestDb.h"
#include "WriterTestUtil.h"
#include "postgres/writer/PostgresWriter.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace quandrel::testing {
namespace {

using W = TColumnWidener;

TEST(ColumnWidener, EachValueTakesTheNarrowestTypeOfItsLadderThatHoldsIt) {
    const struct {
        W::TKind Kind;
        std::string Value;
        W::TKind Expected;
    } cases[] = {
        {W::wkInteger, "42", W::wkInteger},
        {W::wkInteger, " -2147483648 ", W::wkInteger},
        {W::wkInteger, "2147483648", W::wkBigint},
        {W::wkInteger, "99999999999999999999", W::wkNumeric}, // beyond bigint
        {W::wkInteger, "12.75", W::wkNumeric},
        {W::wkInteger, "1e5", W::wkNumeric},
        {W::wkInteger, "1,5", W::wkText},
        {W::wkInteger, "0x1F", W::wkText},
        {W::wkInteger, std::string(5000, 'x'), W::wkText},
        {W::wkInteger, "2024-02-29", W::wkText},
        {W::wkInteger, "", W::wkInteger}, // NULL fits anything
        {W::wkInteger, "N/A", W::wkInteger},
        {W::wkSmallint, "40000", W::wkInteger},
        {W::wkBigint, "7", W::wkBigint},
        {W::wkNumeric, "-.5E-3", W::wkNumeric},
        {W::wkNumeric, "five", W::wkText},
        {W::wkReal, "1e300", W::wkDouble},
        {W::wkDouble, "1e400", W::wkNumeric},
        {W::wkBoolean, "true", W::wkBoolean},
        {W::wkBoolean, "0", W::wkBoolean},
        {W::wkBoolean, "maybe", W::wkText},
        {W::wkDate, "2024-02-29", W::wkDate},
        {W::wkDate, "2023-02-29", W::wkText}, // no such day
        {W::wkDate, "0000-01-01", W::wkText}, // the server has no year 0
        {W::wkDate, "2024-13-01", W::wkText},
        {W::wkDate, "2024-01-02T10:20:30", W::wkTimestamp},
        {W::wkDate, "2024-01-02 10:20:30.123456", W::wkTimestamp},
        {W::wkDate, "2024-01-02T10:20:30+02:00", W::wkTimestampTz},
        {W::wkTimestamp, "2024-01-02T10:20:30Z", W::wkTimestampTz},
        {W::wkTimestamp, "2024-01-02T10:20:30-0530", W::wkTimestampTz},
        {W::wkTimestamp, "2024-01-02T24:00:00", W::wkTimestamp},
        {W::wkTimestamp, "2024-01-02T24:30:00", W::wkText},
        {W::wkTimestamp, "2024-01-02T10:61:00", W::wkText},
        {W::wkTimestamp, "infinity", W::wkTimestamp},
        {W::wkTimestampTz, "2024-01-02", W::wkTimestampTz},
        {W::wkTimestampTz, "01/02/2024", W::wkText}, // read by no DateStyle
        {W::wkTimestampTz, "soon", W::wkText},
        {W::wkTime, "10:20", W::wkTime},
        {W::wkTime, "noon", W::wkText},
        {W::wkText, "anything", W::wkText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W::TypeName(W::Fitting(c.Kind, c.Value)), std::string(W::TypeName(c.Expected)))
            << W::TypeName(c.Kind) << " <- \"" << c.Value.substr(0, 40) << "\"";
    // The catalogue's spelling of each type gives its kind; a length-limited text has no ladder.
    EXPECT_EQ(W::KindOfType("timestamp without time zone"), W::wkTimestamp);
    EXPECT_EQ(W::KindOfType("numeric(10,2)"), W::wkNumeric);
    EXPECT_EQ(W::KindOfType("character varying(255)"), W::wkNone);
}

class ColumnWidening : public WriterFixture {
protected:
    // The first value of a query's answer, or "(no row)".
    std::string Value(const std::string& sql) {
        auto r = Conn->Exec(sql);
        return r.RowCount() ? r.Value(0, 0) : "(no row)";
    }
    // id: the user's own column (not widenable); n, d, b: created by the load.
    void MakeTable() {
        Exec("drop table if exists t_widen");
        Exec("create table t_widen (id integer, n integer, d date, b boolean, note text)");
    }
    std::string Type(const std::string& column) {
        return Value("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = "
                     "'t_widen'::regclass and attname = '" +
                     column + "'");
    }
    // 3000 rows: short integers, dates and booleans, with later values that fit none of them, and
    // two rows whose user-typed id is no integer.
    static TRows Rows() {
        TRows rows;
        for (int i = 0; i < 3000; ++i)
            rows.push_back({std::to_string(i), std::to_string(i % 50),
                            "2024-01-" + std::to_string(10 + i % 19), i % 2 ? "true" : "false",
                            "r" + std::to_string(i)});
        rows[1200][1] = "3000000000"; // n: integer -> bigint
        rows[1499][0] = "1.5";        // refused by the server: held back when the next row widens
        rows[1500][2] = "2024-03-01T10:00:00+02:00"; // d: date -> timestamptz
        rows[2100][1] = "12.75";                     // n: bigint -> numeric
        rows[2500][1] = std::string(5000, 'x');      // n: numeric -> text
        rows[2500][3] = "maybe";                     // b: boolean -> text, in the same row
        rows[2800][0] = "";                          // NULL: fine
        rows[2900][0] = "not a number";              // refused
        return rows;
    }
};

TEST_F(ColumnWidening, CreatedColumnsWidenMidStreamAndOnlyTheUsersColumnRefuses) {
    for (const std::string loadType : {"Append", "Replace", "Upsert"})
        for (bool views : {false, true}) {
            SCOPED_TRACE(loadType + (views ? " views" : " copies"));
            UseViews = views;
            MakeTable();
            if (loadType == "Upsert") Exec("alter table t_widen add primary key (note)");
            auto st = Struct("t_widen", loadType, loadType == "Upsert" ? "note" : "");
            st->WidenableFields = {"N", "d", "b", "note"}; // letter case ignored
            TPostgresWriter w;
            auto r = Run(w, *st, Rows());
            EXPECT_EQ(w.GetWriteMode(), loadType == "Upsert" ? "one_by_one" : "batch_operate");
            const auto notes = w.TakeNotes();
            ASSERT_EQ(notes.size(), 5u) << r.ErrorText << ::testing::PrintToString(notes);
            EXPECT_EQ(notes[0],
                      "Column n of \"public\".\"t_widen\" widened from integer to bigint for row 1201: "
                      "\"3000000000\"");
            EXPECT_EQ(notes[1], "Column d of \"public\".\"t_widen\" widened from date to timestamp with time "
                                "zone for row 1501: \"2024-03-01T10:00:00+02:00\"");
            EXPECT_NE(notes[2].find("from bigint to numeric for row 2101: \"12.75\""), std::string::npos);
            EXPECT_NE(notes[3].find("from numeric to text for row 2501: \"xxx"), std::string::npos);
            EXPECT_NE(notes[3].find("(5000 bytes)"), std::string::npos);
            EXPECT_NE(notes[4].find("Column b "), std::string::npos);
            EXPECT_EQ(Type("n"), "text");
            EXPECT_EQ(Type("d"), "timestamp with time zone");
            EXPECT_EQ(Type("b"), "text");
            EXPECT_EQ(Type("id"), "integer");
            // Only the two rows whose user-typed id is no integer are refused, each once.
            EXPECT_EQ(r.ErrorRows, 2) << r.ErrorText << r.SetValueFailures;
            EXPECT_EQ(Value("select count(*) from t_widen"), "2998");
            EXPECT_EQ(Value("select count(*) from t_widen where note in ('r1499', 'r2900')"), "0");
            if (loadType != "Upsert") {
                EXPECT_NE(r.BadData.find("r1499"), std::string::npos) << r.BadData;
            }
            // Every value lands as it was written; the earlier ones keep theirs through each change.
            EXPECT_EQ(Value("select n from t_widen where id = 1200"), "3000000000");
            EXPECT_EQ(Value("select n from t_widen where id = 2100"), "12.75")
                << Value("select string_agg(id::text || ':' || n, ',') from t_widen where id between 2098 "
                         "and 2102 or n like '12%'");
            EXPECT_EQ(Value("select length(n) from t_widen where id = 2500"), "5000");
            EXPECT_EQ(Value("select n from t_widen where id = 49"), "49");
            EXPECT_EQ(Value("select n || note from t_widen where id = 1500"), "0r1500");
            EXPECT_EQ(Value("select d = '2024-03-01T08:00:00Z' from t_widen where id = 1500"), "t");
            EXPECT_EQ(Value("select b from t_widen where id = 2500"), "maybe");
            EXPECT_EQ(Value("select b from t_widen where id = 3"), "true");
            EXPECT_EQ(Value("select count(*) from t_widen where id is null"), "1");
        }
}

// A change the server refuses (a view reads the column) while the rows after it are already being
// converted for the new type: the column keeps its type, only the rows whose value needs the
// change are rejected, and every row converted meanwhile still lands, in a long run as in a short one.
TEST_F(ColumnWidening, AChangeTheServerRefusesRejectsOnlyTheRowsThatNeedIt) {
    for (const std::string loadType : {"Append", "Replace"})
        for (const int count : {3000, 120000}) {
            SCOPED_TRACE(loadType + " " + std::to_string(count));
            Exec("drop view if exists v_wview");
            Exec("drop table if exists t_wview");
            Exec("create table t_wview (id integer, n integer, note text)");
            Exec("create view v_wview as select n from t_wview");
            auto st = Struct("t_wview", loadType);
            st->WidenableFields = {"n", "note"};
            TRows rows;
            for (int i = 0; i < count; ++i)
                rows.push_back({std::to_string(i), std::to_string(i % 90), "r" + std::to_string(i)});
            rows[1000][1] = "12.75";
            rows[count - 10][1] = "not a number";
            TPostgresWriter w;
            auto r = Run(w, *st, rows);
            EXPECT_EQ(r.ErrorRows, 2) << r.ErrorText << r.SetValueFailures;
            EXPECT_TRUE(w.TakeNotes().empty());
            EXPECT_EQ(Value("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = "
                            "'t_wview'::regclass and attname = 'n'"),
                      "integer");
            EXPECT_EQ(Value("select count(*) from t_wview"), std::to_string(count - 2));
            EXPECT_EQ(
                Value("select count(*) from t_wview where id in (1000, " + std::to_string(count - 10) + ")"),
                "0");
            EXPECT_EQ(Value("select sum(n) from t_wview where id between 1001 and 1100"), std::to_string([] {
                          long s = 0;
                          for (int i = 1001; i <= 1100; ++i)
                              s += i % 90;
                          return s;
                      }()));
        }
    Exec("drop view if exists v_wview");
}

// Changes that wait (another session holds the table) queue behind each other while the rows go on
// being converted; once the lock goes they are made in turn and every row kept meanwhile lands. A
// queued change the server refuses (a view reads the column) costs only the rows that need it.
TEST_F(ColumnWidening, ChangesThatWaitForTheTableQueueAndTheRowsKeptMeanwhileLand) {
    for (const bool viewOnB : {false, true}) {
        SCOPED_TRACE(viewOnB ? "second change refused" : "both changes made");
        Exec("drop view if exists v_wlock");
        Exec("drop table if exists t_wlock");
        Exec("create table t_wlock (id integer, n integer, b boolean, note text)");
        if (viewOnB) Exec("create view v_wlock as select b from t_wlock");
        auto st = Struct("t_wlock", "Append");
        st->WidenableFields = {"n", "b", "note"};
        const int count = 60000;
        TRows rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({std::to_string(i), std::to_string(i % 90), i % 2 ? "true" : "false",
                            "r" + std::to_string(i)});
        rows[1000][1] = "12.75"; // n: integer -> numeric, waits for the lock
        rows[5000][2] = "maybe"; // b: boolean -> text, queued behind it
        auto holder = Db->Connect();
        holder->Exec("begin");
        holder->Exec("lock table t_wlock in access share mode");
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            holder->Exec("commit");
        });
        TPostgresWriter w;
        auto r = Run(w, *st, rows);
        release.join();
        const auto notes = w.TakeNotes();
        ASSERT_EQ(notes.size(), viewOnB ? 1u : 2u) << ::testing::PrintToString(notes);
        EXPECT_NE(notes[0].find("from integer to numeric for row 1001"), std::string::npos) << notes[0];
        EXPECT_EQ(r.ErrorRows, viewOnB ? 1 : 0) << r.ErrorText << r.SetValueFailures;
        EXPECT_EQ(Value("select count(*) from t_wlock"), std::to_string(viewOnB ? count - 1 : count));
        EXPECT_EQ(Value("select n from t_wlock where id = 1000"), "12.75");
        EXPECT_EQ(Value("select count(*) from t_wlock where id = 5000 and b::text = 'maybe'"),
                  viewOnB ? "0" : "1");
        EXPECT_EQ(Value("select sum(id) from t_wlock"),
                  std::to_string(static_cast<long long>(count) * (count - 1) / 2 - (viewOnB ? 5000 : 0)));
    }
    Exec("drop view if exists v_wlock");
}

// Dates read by a format (not ISO text): a value the format reads stays a date, any other makes
// the column text, and the dates already written keep their day.
TEST_F(ColumnWidening, AFormattedDateColumnBecomesTextForAValueItsFormatCannotRead) {
    Exec("drop table if exists t_wdate");
    Exec("create table t_wdate (id integer, d timestamp)");
    auto st = Struct("t_wdate", "Append");
    st->DateFormats.Set("d", "DD/MM/YYYY");
    st->WidenableFields = {"id", "d"};
    TRows rows;
    for (int i = 0; i < 1500; ++i)
        rows.push_back({std::to_string(i), i == 1400 ? "soon" : std::to_string(10 + i % 18) + "/02/1990"});
    TPostgresWriter w;
    auto r = Run(w, *st, rows);
    EXPECT_EQ(r.ErrorRows, 0) << r.ErrorText << r.SetValueFailures;
    const auto notes = w.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("widened from timestamp to text for row 1401: \"soon\""), std::string::npos)
        << notes[0];
    EXPECT_EQ(Scalar("select count(*) from t_wdate"), "1500");
    EXPECT_EQ(Scalar("select d from t_wdate where id = 0"), "1990-02-10 00:00:00");
    EXPECT_EQ(Scalar("select d from t_wdate where id = 1400"), "soon");
}

TEST_F(ColumnWidening, ATableNotCreatedByTheLoadKeepsItsTypesAndRefuses) {
    MakeTable();
    auto st = Struct("t_widen", "Append");
    TPostgresWriter w;
    auto r = Run(w, *st, Rows());
    EXPECT_TRUE(w.TakeNotes().empty());
    EXPECT_EQ(Type("n"), "integer");
    EXPECT_EQ(Type("d"), "date");
    // The three values n cannot hold (the row of "maybe" among them), the two bad ids; the zone of
    // row 1500 is the date column's to drop, as the user made it.
    EXPECT_EQ(r.ErrorRows, 5) << r.ErrorText;
    EXPECT_EQ(Value("select count(*) from t_widen"), std::to_string(3000 - r.ErrorRows));
}

} // namespace
} // namespace quandrel::testing
