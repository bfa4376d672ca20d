// The database and the client read dates alike: for every offered format, a value written in that
// format, prepared for the database and read by its to_timestamp with the format's database
// notation, gives the same date and time as the client-side reading.
#include "base/Exception.h"
#include "values/NumberFormatParser.h"
#include "values/PostgresDateFormatParser.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>

using namespace quandrel;

namespace {

// Deleter for the connection's unique_ptr, so every connection, even one that failed to open, is
// released with PQfinish when the pointer goes out of scope.
struct TConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};

std::unique_ptr<PGconn, TConnCloser> Connect() {
    // Host, port, user, password and database come from the PG* environment variables.
    std::unique_ptr<PGconn, TConnCloser> conn(PQconnectdb("application_name=quandrel_values_tests"));
    // Returning null destroys conn, which runs PQfinish on the failed connection object.
    if (PQstatus(conn.get()) != CONNECTION_OK) return nullptr;
    // UTC pins the session zone, so casting to_timestamp's zoned result to plain timestamp gives
    // the same wall-clock text on any server; the set's result is freed without being checked.
    PQclear(PQexec(conn.get(), "set TimeZone = 'UTC'"));
    return conn;
}

// Builds a TDateTime from its seven parts in field order, with no range check.
TDateTime DT(int y, int mo, int d, int h, int mi, int s, int us) {
    TDateTime r;
    r.Year = y;
    r.Month = mo;
    r.Day = d;
    r.Hour = h;
    r.Minute = mi;
    r.Second = s;
    r.Microsecond = us;
    return r;
}

} // namespace

// The server's reading of a prepared value, as "yyyy-mm-dd hh:mi:ss.ffffff", or its error.
std::string ServerReading(PGconn* conn, const std::string& value, const std::string& dbFormat, bool& ok) {
    // Both parameters go as text; the null types array lets the server infer $1 and $2 from the
    // query, and the final 0 asks for text results.
    const char* params[] = {value.c_str(), dbFormat.c_str()};
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
        PQexecParams(conn, "select to_char(to_timestamp($1, $2)::timestamp, 'YYYY-MM-DD HH24:MI:SS.US')", 2,
                     nullptr, params, nullptr, nullptr, 0),
        &PQclear);
    // On error the server's message comes back in place of a reading, so callers must test ok
    // before comparing.
    ok = PQresultStatus(res.get()) == PGRES_TUPLES_OK;
    return ok ? PQgetvalue(res.get(), 0, 0) : PQresultErrorMessage(res.get());
}

// Source values as they come, each read by the format detected for it.
TEST(DatabaseAgreement, DetectedValuesReadAlikeInPostgreSQL) {
    // The test is skipped only when neither PGHOST nor PGPORT is set; once either is present, a
    // failed connection is an error.
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT"))
        GTEST_SKIP() << "no PostgreSQL settings in the environment";
    auto conn = Connect();
    ASSERT_TRUE(conn) << "cannot connect to the test server";
    // Covers two-digit years on both sides of the century window, zone offsets, the ISODate
    // wrapper, an Excel serial, and fractions of six, two and three digits.
    const char* values[] = {
        "12/31/99 11:59:59 PM",
        "03/04/69",
        "03/04/70",
        "15-03-21 10:20",
        "19850317",
        "20210315102030",
        "2021-03-15 10:20:30+08",
        "2021-03-15T10:20:30.123456Z",
        "2021-03-15t10:20:30z",
        "Mon, 15 Mar 2021 10:20:30 +0800",
        "15-mar-21",
        "Mar 15, 2021",
        "2021-02-17 10:20:30.987654",
        "2021-02-17 10:20:30.12",
        "15.03.2021.",
        "ISODate(\"2021-03-15T10:20:30.123Z\")",
        "43831.5",
        "2021/03/04 10:20:30.123",
        "17/Mar/2021:10:20:30 -0500",
    };
    TPostgresDateFormatParser p("C");
    for (const char* value : values) {
        // Each value is read twice: with its detected format in database notation, and with
        // "detect per record", which rewrites it into one ISO form.
        std::string choice = p.ToDBFormat(p.Detect(value));
        for (const std::string& format : {choice, std::string("detect per record")}) {
            bool ok = false;
            std::string server =
                ServerReading(conn.get(), p.PrepareValue(value, format), p.UserFormatToDBFormat(format), ok);
            ASSERT_TRUE(ok) << value << " as " << format << ": " << server;
            // ToIsoText must print exactly the to_char layout, six fraction digits included, for
            // the texts to match.
            EXPECT_EQ(server, p.ParseDateTime(value, format).ToIsoText()) << value << " as " << format;
        }
    }
}

// Works the other way round: the client writes each date-time in every offered format, then both
// sides read that text.
TEST(DatabaseAgreement, EveryFormatChoiceReadsAlikeInPostgreSQL) {
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT"))
        GTEST_SKIP() << "no PostgreSQL settings in the environment";
    auto conn = Connect();
    ASSERT_TRUE(conn) << "cannot connect to the test server";

    // Nonzero microseconds and the year 2069 test whether two-digit-year and fraction formats lose
    // or shift parts.
    const TDateTime values[] = {DT(1999, 12, 31, 23, 59, 58, 123456), DT(2021, 3, 4, 5, 6, 7, 890000),
                                DT(2069, 2, 28, 12, 30, 45, 0)};
    TPostgresDateFormatParser p("C");
    for (const auto& choice : p.FormatChoices()) {
        // Auto Detect has no fixed notation to hand the server.
        if (choice == "Auto Detect") continue;
        for (const auto& v : values) {
            const std::string text = p.FormatDateTime(v, choice);
            std::string prepared, dbFormat = p.UserFormatToDBFormat(choice);
            TDateTime client;
            // A client-side failure is recorded, and the loop moves to the next value, so one
            // broken format does not hide the rest.
            try {
                prepared = p.PrepareValue(text, choice);
                client = p.ParseDateTime(text, choice);
            } catch (const Exception& e) {
                ADD_FAILURE() << choice << ": " << text << ": " << e.what();
                continue;
            }
            // Same query as ServerReading, run here so a failure can report the prepared text and
            // the notation.
            const char* params[] = {prepared.c_str(), dbFormat.c_str()};
            std::unique_ptr<PGresult, decltype(&PQclear)> res(
                PQexecParams(conn.get(),
                             "select to_char(to_timestamp($1, $2)::timestamp, 'YYYY-MM-DD HH24:MI:SS.US')", 2,
                             nullptr, params, nullptr, nullptr, 0),
                &PQclear);
            if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
                ADD_FAILURE() << choice << ": to_timestamp('" << prepared << "', '" << dbFormat
                              << "') failed: " << PQresultErrorMessage(res.get());
                continue;
            }
            TDateTime server;
            // The scan pattern mirrors the to_char layout; "2021-03-04 05:06:07.890000" gives
            // Microsecond 890000.
            std::sscanf(PQgetvalue(res.get(), 0, 0), "%d-%d-%d %d:%d:%d.%d", &server.Year, &server.Month,
                        &server.Day, &server.Hour, &server.Minute, &server.Second, &server.Microsecond);
            // Compare the parts the format carries.
            EXPECT_EQ(p.FormatDateTime(server, choice), p.FormatDateTime(client, choice))
                << choice << ": value " << text << ", prepared " << prepared << " with " << dbFormat;
        }
    }
}

// Converted numbers are what the server's numeric type reads, digit for digit.
TEST(DatabaseAgreement, ConvertedNumbersAreExactNumerics) {
    if (!std::getenv("PGHOST") && !std::getenv("PGPORT"))
        GTEST_SKIP() << "no PostgreSQL settings in the environment";
    auto conn = Connect();
    ASSERT_TRUE(conn) << "cannot connect to the test server";
    // Each case pairs a raw source value with the text the server's numeric cast prints for it.
    const struct {
        const char* Value;
        const char* Numeric;
    } cases[] = {
        {"1.234,56", "1234.56"},
        {"12,5-", "-12.5"},
        {"(1,234.50)", "-1234.50"},
        {"1E5", "100000"},
        {"1F", "31"},
        {"US$19.99", "19.99"},
        {"NumberLong(9223372036854775807)", "9223372036854775807"},
        {"'42'", "42"},
        {"12345678901234567890.123456789012345", "12345678901234567890.123456789012345"},
        {"yes", "1"},
    };
    TNumberFormatParser p('.');
    for (const auto& c : cases) {
        // The detected format drives the conversion to "DB" form, and the result is bound straight
        // to $1::numeric, so it must be plain numeric syntax; "(1,234.50)" must become -1234.50.
        std::string converted = p.ConvertNumber(c.Value, p.DetectNumberFormat(c.Value), "DB");
        const char* params[] = {converted.c_str()};
        std::unique_ptr<PGresult, decltype(&PQclear)> res(
            PQexecParams(conn.get(), "select ($1::numeric)::text", 1, nullptr, params, nullptr, nullptr, 0),
            &PQclear);
        // ASSERT stops at the first value the server rejects, before its missing row is read.
        ASSERT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK)
            << c.Value << " -> " << converted << ": " << PQresultErrorMessage(res.get());
        // Comparing text checks every digit, including the int64 maximum and the 35-digit value
        // that a double could not hold.
        EXPECT_STREQ(PQgetvalue(res.get(), 0, 0), c.Numeric) << c.Value;
    }
}
