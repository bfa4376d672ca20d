// The Tables mode against the server: the plan's statements run as they are, and the rows go in
// by COPY and come back with every value as it was in the graph (array elements, escapes, typed
// values), the comments naming the IRIs and the foreign keys holding.
#include "PgTestDb.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/table/TablesPlan.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace quandrel::testing {
namespace {

const std::string kData = std::string(QUANDREL_TEST_DATA) + "/profile/";

class TablesPg : public ::testing::Test {
protected:
    // One scratch database serves every test in the suite, so each test loads into a schema of its
    // own name, and Load drops that schema first.
    static void SetUpTestSuite() { Db = new TScratchDatabase("rdf_tables"); }
    // Deleting the database object and resetting the pointer leaves no dangling handle if the
    // suite is set up again in the same process.
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    // Each test opens its own connection through the shared database.
    void SetUp() override { Conn = Db->Connect(); }

    // Creates every table of the plan in schema, copies the rows in, adds the foreign keys.
    void Load(const TTablesPlan& plan, const std::string& schema,
              const std::function<void(TTablesRows&)>& read) {
        // Dropping with CASCADE also removes the tables and foreign keys of an earlier load into
        // the same schema, so the CREATE statements below never meet an existing table.
        Conn->Exec("DROP SCHEMA IF EXISTS " + PgQuoteIdent(schema) + " CASCADE");
        Conn->Exec("CREATE SCHEMA " + PgQuoteIdent(schema));
        // For each table, CreateSql gives the CREATE TABLE and then its COMMENT statements, and
        // each is run as a statement of its own.
        for (std::size_t t = 0; t < plan.Tables.size(); ++t)
            for (const std::string& sql : plan.CreateSql(schema, t))
                Conn->Exec(sql);
        // The COPY text is gathered per table index first, so each table gets a single COPY, and
        // the map hands the tables back in index order.
        std::map<std::size_t, std::string> data;
        TTablesRows rows(plan);
        // A merged row would repeat a subject already written, and subject is the primary key, so
        // the load requires that there are none; the ASSERT inside the lambda ends only this call.
        rows.OnRow = [&](std::size_t t, const TTablesRows::TRow& row, bool merged) {
            ASSERT_FALSE(merged);
            TTablesRows::AppendCopyLine(data[t], row);
        };
        // Every value the load pass refuses fails the test with its diagnostic, since the server
        // comparisons below assume that nothing was dropped.
        rows.OnRejected = [](const TRdfDiagnostic& d) { ADD_FAILURE() << d.ToString(); };
        read(rows);
        // Finish returns the number of rows the server took, which must equal the rows the load
        // pass counted for that table, e.g. 3 for dataset.
        for (const auto& [t, text] : data) {
            TPgCopyIn copy(*Conn, "COPY " + PgQuoteIdent(schema) + "." + PgQuoteIdent(plan.Tables[t].Name) +
                                      " FROM STDIN");
            copy.PutData(text);
            EXPECT_EQ(copy.Finish(), rows.RowsPerTable[t]);
        }
        // The foreign keys are added only after every table is filled, so the order of the COPYs
        // does not matter: a dataset row may name a publisher whose organization row is copied
        // later.
        for (const std::string& sql : plan.ForeignKeySql(schema))
            Conn->Exec(sql);
    }
    // Runs a query that should give exactly one row and returns its first cell as text. A null
    // cell comes back as "NULL", and any other row count gives an empty string after a failed
    // expectation.
    std::string One(const std::string& sql) {
        TPgResult r = Conn->Exec(sql);
        EXPECT_EQ(r.RowCount(), 1) << sql;
        return r.RowCount() == 1 ? (r.IsNull(0, 0) ? "NULL" : r.Value(0, 0)) : "";
    }

    static TScratchDatabase* Db;
    std::unique_ptr<TPgConnection> Conn;
};

TScratchDatabase* TablesPg::Db = nullptr;

// The JSON-LD fixture goes into a schema whose name holds an apostrophe and double quotes, so
// every statement that names the schema must quote it.
TEST_F(TablesPg, DcatFixtureLoadsWithItsTypesArraysCommentsAndForeignKeys) {
    TSourceProfile profile;
    profile.ReadFile(kData + "dcat.jsonld");
    TTablesOptions options;
    options.ForeignKeys = true;
    const TTablesPlan plan = TTablesPlan::FromProfile(profile, options);
    Load(plan, "dcat's \"tables\"", [](TTablesRows& rows) { rows.ReadFile(kData + "dcat.jsonld"); });
    // s is the quoted schema plus a dot, put before the unquoted table names in the queries.
    const std::string s = PgQuoteIdent("dcat's \"tables\"") + ".";
    // Turns a table name into a literal cast to regclass, so the catalog queries can find the
    // table's oid; PgQuoteLiteral escapes the apostrophe, and the regclass input reads the
    // identifier quotes inside the literal.
    auto reg = [&](const std::string& table) { return PgQuoteLiteral(s + table) + "::regclass"; };
    // Row counts per table, the same as the load pass found; organization_2 is not checked here.
    for (const auto& [table, count] : std::vector<std::pair<std::string, int>>{{"dataset", 3},
                                                                               {"distribution", 3},
                                                                               {"organization", 2},
                                                                               {"kind", 1},
                                                                               {"catalog", 1},
                                                                               {"untyped", 1}})
        EXPECT_EQ(One("select count(*) from " + s + table), std::to_string(count)) << table;
    // keyword_de is planned as an array, so its server column must be text[].
    EXPECT_EQ(One("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = " +
                  reg("dataset") + " and attname = 'keyword_de'"),
              "text[]");
    // The second German keyword holds a comma, which would split it in an unquoted array literal;
    // getting "Zählung, Rad" as element 2 of 2 shows that the element was quoted.
    EXPECT_EQ(One("select keyword_de[2] || '|' || array_length(keyword_de, 1) from " + s +
                  "dataset where subject = 'http://example.org/ds2'"),
              "Zählung, Rad|2");
    EXPECT_EQ(One("select array_to_string(keyword_en, '|') from " + s +
                  "dataset where subject = 'http://example.org/ds1'"),
              "air|pollution");
    // bytesize is an integer column with one null: 52311 plus 1024 gives 53335, and sum skips the
    // null.
    EXPECT_EQ(One("select sum(bytesize) from " + s + "distribution"), "53335");
    // issued is a date column, so subtracting dates gives a number of days: 2024-01-15 minus
    // 2023-06-01 is 228, and max and min skip the dataset without an issued date.
    EXPECT_EQ(One("select max(issued) - min(issued) from " + s + "dataset"), "228");
    // the blank-node publisher is the subject of its own row, which the foreign key finds
    EXPECT_EQ(
        One("select o.name from " + s + "dataset d join " + s + "organization o on o.subject = d.publisher"),
        "Environment office");
    // A table's comment is its class IRI.
    EXPECT_EQ(One("select obj_description(" + reg("dataset") + ", 'pg_class')"),
              "http://www.w3.org/ns/dcat#Dataset");
    // Attribute 3 is title_de, after subject and title; a language column carries the IRI of its
    // predicate as its comment, as the untagged column does.
    EXPECT_EQ(One("select col_description(" + reg("dataset") + ", 3)"), "http://purl.org/dc/terms/title");
    // The two foreign keys are dataset.publisher and catalog.publisher, both to organization.
    EXPECT_EQ(One("select count(*) from pg_constraint where contype = 'f' and conrelid in (" +
                  reg("dataset") + ", " + reg("catalog") + ")"),
              "2");
}

TEST_F(TablesPg, EveryValueComesBackAsItWasInTheGraph) {
    // Each value must come back unchanged after passing through the N-Triples reader, the array
    // literal, the COPY text and the server's type input.
    const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
    // values that need the array literal's and COPY's escapes, and typed values the server must
    // read as they are written
    const std::vector<std::string> texts = {
        "a, b", "say \"hi\"", "back\\slash", "tab\there\nnext\r", "{braces}", "", "NULL", "\\N", "é ü 漢"};
    std::string nt;
    // Builds an N-Triples quoted literal. Backslash and quote get a backslash, tab, newline and
    // carriage return become \t, \n and \r, and every other byte, UTF-8 of non-ASCII text
    // included, goes through as it is.
    auto literal = [](const std::string& v) {
        std::string out = "\"";
        for (char c : v) {
            if (c == '\\' || c == '"')
                out += std::string("\\") + c;
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out + "\"";
    };
    // Nine objects of one predicate on one subject make "many" an array column; "NULL" and the two
    // characters backslash-N must come back as text rather than as null, and the empty string as
    // an empty element.
    for (const std::string& v : texts)
        nt += "<http://x/s> <http://x/many> " + literal(v) + " .\n";
    // A second, single-valued predicate carries a tab, a newline, a CR, a backslash and quotes in
    // a plain text cell rather than inside an array.
    nt += "<http://x/s> <http://x/one> " + literal(texts[3] + texts[2] + texts[1]) + " .\n";
    // Each pair is a typed N-Triples literal and the text the server gives back for its column
    // cast to text, e.g. "1" as boolean comes back as true and 1.5E3 as 1500.
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"\"-9223372036854775808\"^^<" + xsd + "long>", "-9223372036854775808"},
        {"\"123456789012345678901234567890.5\"^^<" + xsd + "decimal>", "123456789012345678901234567890.5"},
        {"\"-INF\"^^<" + xsd + "double>", "-Infinity"},
        {"\"1.5E3\"^^<" + xsd + "double>", "1500"},
        {"\"1\"^^<" + xsd + "boolean>", "true"},
        {"\"2024-02-29\"^^<" + xsd + "date>", "2024-02-29"},
        {"\"23:59:59.123456\"^^<" + xsd + "time>", "23:59:59.123456"},
        {"\"2024-01-15T10:20:30.5\"^^<" + xsd + "dateTime>", "2024-01-15 10:20:30.5"},
        {"\"2024-01-15T10:20:30-05:00\"^^<" + xsd + "dateTime>", "2024-01-15 15:20:30+00"},
    };
    // Each typed value has its own subject and its own predicate, so each lands in a single-valued
    // column v0, v1, ... of the untyped table with a type of its own.
    for (std::size_t i = 0; i < typed.size(); ++i)
        nt += "<http://x/t" + std::to_string(i) + "> <http://x/v" + std::to_string(i) + "> " +
              typed[i].first + " .\n";
    // Both passes read the same text, first the profile and then the rows, and every line must
    // parse as a statement.
    auto feed = [&](TRdfSink& sink) {
        TNTriplesReader reader(sink, false, "t.nt");
        std::istringstream in(nt);
        std::string line;
        for (std::int64_t n = 1; std::getline(in, line); ++n)
            EXPECT_EQ(reader.ParseLine(line, n), TNTriplesReader::TLineResult::Statement) << line;
    };
    TSourceProfile profile;
    feed(profile);
    // The profile is finished before it is planned from.
    profile.Finish();
    const TTablesPlan plan = TTablesPlan::FromProfile(profile, {});
    Load(plan, "edge", [&](TTablesRows& rows) {
        feed(rows);
        rows.Finish();
    });
    // A timestamp with time zone is printed in the session's zone; in UTC, 10:20:30-05:00 reads
    // 15:20:30+00, as the expected text says.
    Conn->Exec("SET TIME ZONE 'UTC'");
    // unnest with ordinality numbers the array elements, so ordering by n compares them with texts
    // in the order they were written.
    TPgResult r = Conn->Exec("select e from edge.untyped, unnest(many) with ordinality as u(e, n) "
                             "where subject = 'http://x/s' order by n");
    ASSERT_EQ(r.RowCount(), static_cast<std::int64_t>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(r.IsNull(static_cast<std::int64_t>(i), 0));
        EXPECT_EQ(r.Value(static_cast<std::int64_t>(i), 0), texts[i]);
    }
    EXPECT_EQ(One("select one from edge.untyped where subject = 'http://x/s'"),
              texts[3] + texts[2] + texts[1]);
    // The server types of v0 to v8, index for index with typed.
    const std::vector<std::string> types = {"bigint",
                                            "numeric",
                                            "double precision",
                                            "double precision",
                                            "boolean",
                                            "date",
                                            "time without time zone",
                                            "timestamp without time zone",
                                            "timestamp with time zone"};
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const std::string col = "v" + std::to_string(i);
        EXPECT_EQ(One("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = "
                      "'edge.untyped'::regclass and attname = '" +
                      col + "'"),
                  types[i])
            << typed[i].first;
        // Casting each column to text shows the value as the server stored it.
        EXPECT_EQ(One("select " + col + "::text from edge.untyped where subject = 'http://x/t" +
                      std::to_string(i) + "'"),
                  typed[i].second);
    }
}

TEST_F(TablesPg, EveryLexicalFormGivenATypeIsOneTheServerReads) {
    // Lexical forms near the edges of each datatype: those given a type other than text must be
    // read by the server as that type (no load fails or rounds on them); the others stay text.
    const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"integer",
         {"0", "+0", "-0", "007", "2147483647", "-2147483649", "9223372036854775807", "-9223372036854775809",
          std::string(200, '9'), " 1", "1 ", "1_000", "+", "-", "", "1.0", "\u0661"}},
        {"decimal", {"1.", ".5", "-.5", "+.5", ".", "1e5", "1.5.5", "-0.000", std::string(500, '1') + ".5"}},
        {"double",
         {"1e", "e5", ".e5", "1.e5", "INF", "-INF", "+INF", "inf", "NaN", "nan", "1e309", "-1e309", "1e-400",
          "4.9e-324", "-0.0E0", "0x1p3", "1.7976931348623157E308"}},
        {"float", {"3.4E38", "1e39", "-1.5e-45"}},
        {"boolean", {"true", "false", "1", "0", "TRUE", "True", "t", "yes", " true"}},
        {"date",
         {"2024-01-05", "2024-1-5", "0000-01-01", "0001-01-01", "9999-12-31", "10000-01-01", "2024-02-30",
          "1900-02-29", "2000-02-29", "2024-01-05Z", "2024-01-05+01:00"}},
        {"time",
         {"00:00:00", "23:59:59.999999", "23:59:60", "24:00:00", "12:00", "12:00:00.", "12:00:00.1234567",
          "12:00:00Z"}},
        {"dateTime",
         {"2024-01-05T00:00:00", "2024-01-05 00:00:00", "2024-01-05T00:00:00+14:00",
          "2024-01-05T00:00:00+14:01", "2024-01-05T00:00:00+15:00", "2024-01-05T00:00:00-00:00",
          "2024-01-05T00:00:00Z", "2024-01-05T00:00:00z", "2024-01-05T24:00:00",
          "2024-01-05T10:00:00.000001-09:30", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999999"}},
    };
    // The number of forms given a type other than text.
    int typed = 0;
    for (const auto& [datatype, forms] : cases)
        for (const std::string& form : forms) {
            // LiteralKind picks the kind from the datatype's family and the lexical form; Text
            // forms are skipped because a text column takes any string.
            const TValueKind kind = LiteralKind(XsdFamilyOf(xsd + datatype), form);
            if (kind == TValueKind::Text) continue;
            ++typed;
            // A quoted literal cast to the kind's SQL type runs the server's input for that type
            // without loading a table.
            const std::string sql = "select " + PgQuoteLiteral(form) + "::" + KindSqlType(kind);
            // A refused form is reported and the loop goes on, so a single run names every form
            // the server rejects.
            try {
                Conn->Exec(sql);
            } catch (const EPgError& e) {
                ADD_FAILURE() << datatype << " \"" << form << "\" typed " << KindSqlType(kind)
                              << ", which the server refuses: " << e.ServerMessage();
            }
        }
    // At least 40 forms must have been typed, so the test cannot pass by leaving nearly everything
    // as text.
    EXPECT_GE(typed, 40);
}

} // namespace
} // namespace quandrel::testing
