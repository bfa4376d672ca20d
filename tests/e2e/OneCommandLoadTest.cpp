// The one-command load as users type it: `quandrel source=FILE table=NAME ...` against the private
// PostgreSQL server. Tables that do not exist are created from the source; the rows are compared
// with what `quandrel-rdf` shows for the same file, data mode and class.
#include "PgTestDb.h"
#include "../textio/RemoteTestServer.h"
#include "ProcessTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

const std::string Example = std::string(QUANDREL_SOURCE_DIR) + "/examples/library.ttl";

// Sorted lines, the header dropped when asked.
std::vector<std::string> SortedLines(const std::string& text, bool skipHeader) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    for (bool first = true; std::getline(in, line); first = false)
        if (!(first && skipHeader)) rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct TRun {
    int Status = -1;
    std::string Out, Log;
};

class OneCommand : public ::testing::Test {
protected:
    static inline std::unique_ptr<TScratchDatabase> Db;
    fs::path Dir;

    static void SetUpTestSuite() {
        if (std::getenv("PGHOST")) Db = std::make_unique<TScratchDatabase>("h_one_command");
    }
    static void TearDownTestSuite() { Db.reset(); }
    void SetUp() override {
        if (!Db) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
        Dir = fs::temp_directory_path() / ("quandrel-one-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Psql("drop schema public cascade; create schema public");
    }
    void TearDown() override {
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    std::string Psql(const std::string& sql) {
        return Capture("psql -X -q -At -d " + ShellQuote(Db->Name) + " -c " + ShellQuote(sql) + " 2>&1");
    }
    std::vector<std::string> PublicTables() {
        return SortedLines(Psql("select tablename from pg_tables where schemaname = 'public'"), false);
    }
    std::string ColumnType(const std::string& table, const std::string& column) {
        std::string t = Psql("select data_type from information_schema.columns where table_name = '" + table +
                             "' and column_name = '" + column + "'");
        return t.substr(0, t.find('\n'));
    }
    // The table's rows as tab-separated text, dates as the file writes them.
    std::vector<std::string> TableRows(const std::string& table) {
        std::string cols =
            Psql("select string_agg(case when data_type like 'timestamp%' then 'to_char(' || "
                 "quote_ident(column_name) || ', ''YYYY-MM-DD'')' else 'coalesce(' || "
                 "quote_ident(column_name) || '::text, '''')' end, ' || E''\\t'' || ' "
                 "order by ordinal_position) from information_schema.columns where table_name = '" +
                 table + "'");
        cols = cols.substr(0, cols.find('\n'));
        return SortedLines(Psql("select " + cols + " from " + table), false);
    }
    std::vector<std::string> ReaderRows(const std::string& file, const std::string& args) {
        return SortedLines(
            Capture(ShellQuote(Bin("quandrel-rdf")) + " " + ShellQuote(file) + " " + args + " 2>/dev/null"),
            true);
    }

    TRun Run(const std::vector<std::string>& args, bool logon = true) {
        TRun r;
        fs::path log = Dir / "run.log";
        fs::remove(log);
        std::string cmd = "cd " + ShellQuote(Dir.string()) +
                          " && env QUANDREL_CONFIG_HOME=" + ShellQuote((Dir / "config").string()) +
                          " QUANDREL_DATA_HOME=" + ShellQuote((Dir / "data").string()) + " " +
                          ShellQuote(Bin("quandrel"));
        if (logon)
            cmd += " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
                   " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
                   " postgres_database=" + ShellQuote(Db->Name) +
                   " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) +
                   " postgres_password=" + ShellQuote(EnvOr("PGPASSWORD"));
        for (auto& a : args)
            cmd += " " + ShellQuote(a);
        cmd += " logfile=" + ShellQuote(log.string()) + " 2>&1";
        // The saved session must log on by itself: no PG* variables reach the program.
        r.Out =
            Capture("env -u PGHOST -u PGPORT -u PGUSER -u PGPASSWORD -u PGDATABASE sh -c " + ShellQuote(cmd),
                    &r.Status);
        r.Log = ReadAll(log);
        return r;
    }
};

TEST_F(OneCommand, RelationalClassIntoANewTypedTableThenUpsertKeepsTheCount) {
    const std::vector<std::string> load = {"source=" + Example, "table=Books", "datamode=Relational",
                                           "class=schema:Book"};
    TRun run = Run(load);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    // The names were cleaned by the table rules, and the log says so and shows the statement run.
    EXPECT_NE(run.Log.find("Table name \"Books\" cleaned to \"books\""), std::string::npos) << run.Log;
    EXPECT_NE(run.Log.find("create table \"public\".\"books\""), std::string::npos) << run.Log;
    EXPECT_EQ(PublicTables(), std::vector<std::string>{"books"});
    EXPECT_EQ(ColumnType("books", "schema_datepublished"), "timestamp without time zone");
    EXPECT_EQ(ColumnType("books", "schema_numberofpages"), "integer");
    EXPECT_EQ(ColumnType("books", "subject"), "character varying");
    auto expected = ReaderRows(Example, "datamode=Relational class=schema:Book");
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(TableRows("books"), expected);

    auto again = load;
    again.insert(again.end(), {"loadtype=Upsert", "key=subject"});
    run = Run(again);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_NE(run.Log.find("exists"), std::string::npos) << run.Log;
    EXPECT_EQ(Psql("select count(*) from books"), "4\n");
    EXPECT_EQ(TableRows("books"), expected);
}

TEST_F(OneCommand, KeyOfANewTableIsItsPrimaryKey) {
    TRun run = Run({"source=" + Example, "table=people", "datamode=Relational", "class=schema:Person",
                    "key=subject", "loadtype=Upsert"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Psql("select kcu.column_name from information_schema.table_constraints tc join "
                   "information_schema.key_column_usage kcu using (constraint_name) where tc.table_name = "
                   "'people' and tc.constraint_type = 'PRIMARY KEY'"),
              "subject\n");
    EXPECT_EQ(ColumnType("people", "schema_birthdate"), "timestamp without time zone");
    EXPECT_EQ(TableRows("people"), ReaderRows(Example, "datamode=Relational class=schema:Person"));
}

TEST_F(OneCommand, SavedSessionRunsTheSameLoadAgain) {
    TRun run = Run({"source=" + Example, "table=loans", "datamode=Relational", "class=ex:Loan",
                    "loadtype=Replace", "save_session=loans"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    const fs::path saved = Dir / "loans.rif";
    ASSERT_TRUE(fs::exists(saved)) << run.Log;
    auto first = TableRows("loans");
    EXPECT_EQ(first, ReaderRows(Example, "datamode=Relational class=ex:Loan"));
    // The password came as a parameter: it is stored scrambled and the file is the owner's alone.
    const std::string text = ReadAll(saved);
    EXPECT_NE(text.find("[TargetDB]"), std::string::npos) << text;
    if (!EnvOr("PGPASSWORD").empty()) {
        EXPECT_EQ(text.find("Password = " + EnvOr("PGPASSWORD") + "\n"), std::string::npos) << text;
        struct stat st {};
        ASSERT_EQ(::stat(saved.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    // session= alone, without logon parameters or PG* variables, replaces the rows with the same.
    Psql("insert into loans (subject) values ('stray')");
    run = Run({"session=" + saved.string()}, false);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_NE(run.Log.find("Total Convert Records: 2"), std::string::npos) << run.Log;
    EXPECT_EQ(TableRows("loans"), first);
    EXPECT_EQ(PublicTables(), std::vector<std::string>{"loans"});
}

TEST_F(OneCommand, FolderOfNTriplesFilesIntoOneNewTable) {
    fs::create_directories(Dir / "nt");
    std::vector<std::string> expected;
    for (int i = 1; i <= 3; ++i) {
        fs::path f = Dir / "nt" / ("part" + std::to_string(i) + ".nt");
        std::ofstream(f) << "<http://e/s" << i << "> <http://e/name> \"item " << i << "\" .\n"
                         << "<http://e/s" << i << "> <http://e/rank> \"" << i * 10 << "\" .\n";
        // the default mode; NULL (\N) reads as empty text in TableRows
        auto rows = ReaderRows(f.string(), "datamode=Quads");
        for (auto& r : rows)
            for (std::size_t at; (at = r.find("\\N")) != std::string::npos;)
                r.erase(at, 2);
        expected.insert(expected.end(), rows.begin(), rows.end());
    }
    std::ofstream(Dir / "nt" / "notes.txt") << "not RDF\n";
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 6u);
    TRun run = Run({"source=nt", "table=triples", "filter=*.nt"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_NE(run.Log.find("Succeeded 3 files"), std::string::npos) << run.Log;
    EXPECT_EQ(PublicTables(), std::vector<std::string>{"triples"});
    EXPECT_EQ(TableRows("triples"), expected);
}

namespace {

// Rows as tab-separated texts (NULL as \N), blank nodes named by what points at them (or by
// their own statements when nothing does), sorted: the labels a syntax gives drop out.
std::vector<std::string> RelabelQuads(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cols.push_back(line.substr(start, tab - start));
        cols.push_back(line.substr(start));
        if (cols.size() == 6) rows.push_back(cols);
    }
    auto blank = [](const std::string& s) { return s.rfind("_:", 0) == 0; };
    std::map<std::string, std::set<std::string>> into, own;
    for (auto& r : rows) {
        if (r[3] == "\\N" && blank(r[2])) into[r[2]].insert(r[0] + " " + r[1]);
        if (blank(r[0])) own[r[0]].insert(r[1] + " " + r[2]);
    }
    auto name = [&](const std::string& l) {
        std::string n = "_:[";
        for (auto& s : into.count(l) ? into[l] : own[l])
            n += s + ";";
        return n + "]";
    };
    std::vector<std::string> out;
    for (auto& r : rows) {
        if (blank(r[0])) r[0] = name(r[0]);
        if (r[3] == "\\N" && blank(r[2])) r[2] = name(r[2]);
        out.push_back(r[0] + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\t" + r[4] + "\t" + r[5]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// Without datamode= a load takes every statement as it is. One generated graph in every syntax
// gives one table (after blank-node relabelling; N-Quads put each class in a graph of its own),
// with the six Quads columns as text.
TEST_F(OneCommand, QuadsByDefaultGiveOneTableForEverySyntax) {
    std::vector<std::string> formats = {"nt", "nq", "ttl", "rdf", "jsonld", "ndjson"};
    std::vector<std::string> reference;
    std::string referenceFormat;
    for (const auto& f : formats) {
        const std::string file = (Dir / ("shop." + f)).string();
        int status = -1;
        const std::string gen = Capture(ShellQuote(QUANDREL_GEN_RDF) + " --triples 2000 --seed 11 --format " +
                                            f + " -o " + ShellQuote(file) + " 2>&1",
                                        &status);
        ASSERT_EQ(status, 0) << gen;
        TRun run = Run({"source=" + file, "table=shop_" + f});
        if ((f == "jsonld" || f == "ndjson") &&
            run.Out.find("cannot be read in the Quads data mode by this build") != std::string::npos) {
            ADD_FAILURE() << f << ": no JSON-LD processor in this build";
            continue;
        }
        ASSERT_EQ(run.Status, 0) << f << "\n" << run.Out << run.Log;
        EXPECT_NE(run.Log.find("(Quads)"), std::string::npos) << run.Log;
        EXPECT_EQ(Psql("select string_agg(column_name || ' ' || data_type, ', ' order by ordinal_position) "
                       "from information_schema.columns where table_name = 'shop_" +
                       f + "'"),
                  "subject text, predicate text, object text, object_datatype text, object_lang text, "
                  "graph_name text\n");
        if (f == "nq") {
            EXPECT_EQ(Psql("select count(*) from shop_nq where graph_name is null or graph_name not like "
                           "'http://example.org/shop/graph/%'"),
                      "0\n");
        } else {
            EXPECT_EQ(Psql("select count(*) from shop_" + f + " where graph_name is not null"), "0\n");
        }
        // NULL exactly where a statement has no such part
        EXPECT_EQ(Psql("select count(*) from shop_" + f +
                       " where (object_datatype is null) <> (object_lang is "
                       "null and object_datatype is null) or (object_lang is not null and object_datatype <> "
                       "'http://www.w3.org/1999/02/22-rdf-syntax-ns#langString')"),
                  "0\n");
        auto rows =
            RelabelQuads(Psql("copy (select subject, predicate, object, object_datatype, object_lang, "
                              "null::text from shop_" +
                              f + ") to stdout"));
        EXPECT_GT(rows.size(), 1900u) << f;
        if (reference.empty()) {
            reference = rows;
            referenceFormat = f;
            continue;
        }
        ASSERT_EQ(rows.size(), reference.size()) << f;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] != reference[i]) {
                ADD_FAILURE() << f << " differs from " << referenceFormat << " at row " << i << ":\n  "
                              << rows[i] << "\n  " << reference[i];
                break;
            }
    }
}

// The Quads mode's session keeps its mode and its contexts folder: saved by the one-command load,
// run again by session= alone. A context named by URL is taken from the contexts folder, so the
// document loads with no network; contexts= names a folder that must exist, and only for Quads.
TEST_F(OneCommand, QuadsSessionKeepsItsModeAndContextsFolder) {
    fs::create_directories(Dir / "contexts");
    std::ofstream(Dir / "contexts" / "shop-context.jsonld")
        << "{\"@context\": {\"@vocab\": \"http://shop.example/terms#\", \"price\": {\"@type\": "
           "\"http://www.w3.org/2001/XMLSchema#decimal\"}}}";
    const std::string doc = (Dir / "offer.jsonld").string();
    std::ofstream(doc) << "{\"@context\": \"http://unreachable.invalid/ctx/shop-context.jsonld\", \"@id\": "
                          "\"http://shop.example/o1\", \"name\": \"Lamp\", \"price\": \"9.50\"}";
    TRun run = Run({"source=" + doc, "table=offers", "contexts=contexts", "save_session=offers.rif"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    const std::string rows = "http://shop.example/o1|http://shop.example/terms#name|Lamp|"
                             "http://www.w3.org/2001/XMLSchema#string||\n"
                             "http://shop.example/o1|http://shop.example/terms#price|9.50|"
                             "http://www.w3.org/2001/XMLSchema#decimal||\n";
    EXPECT_EQ(Psql("select subject, predicate, object, object_datatype, object_lang, graph_name from offers "
                   "order by predicate"),
              rows);
    const std::string session = ReadAll(Dir / "offers.rif");
    EXPECT_NE(session.find("RdfDataMode = Quads"), std::string::npos) << session;
    EXPECT_NE(session.find("RdfContextsDir = " + (Dir / "contexts").string()), std::string::npos) << session;
    run = Run({"session=offers.rif"}, false);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Psql("select count(*), count(distinct (subject, predicate, object)) from offers"), "4|2\n");

    run = Run({"source=" + doc, "table=t2", "contexts=no-such-folder"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("contexts=no-such-folder: the folder does not exist."), std::string::npos) << run.Out;
    run = Run({"source=" + doc, "table=t2", "datamode=S-P-O", "contexts=contexts"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("add datamode=Quads"), std::string::npos) << run.Out;
}

TEST_F(OneCommand, AddressIsFetchedIntoTheDataFolderThenLoaded) {
    fs::create_directories(Dir / "www");
    fs::copy_file(Example, Dir / "www" / "library.ttl");
    // A file of the working folder with the address's name must stay as it is.
    std::ofstream(Dir / "library.ttl") << "# mine\n";
    TTestServer http(Dir / "www", Dir);
    TRun run =
        Run({"source=" + http.Url("library.ttl"), "table=loans", "datamode=Relational", "class=ex:Loan"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(ReadAll(Dir / "library.ttl"), "# mine\n");
    EXPECT_TRUE(fs::exists(Dir / "data" / "Quandrel" / "downloads" / "library.ttl"));
    EXPECT_EQ(TableRows("loans"), ReaderRows(Example, "datamode=Relational class=ex:Loan"));
}

TEST_F(OneCommand, BadInputIsRefusedAndCreatesNothing) {
    std::ofstream(Dir / "empty.ttl") << "# nothing here\n";
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"source=" + Example}, "No table given"},
        {{"source=" + Example, "table=t", "datamode=Tabular"}, "Unknown data mode \"Tabular\""},
        {{"source=" + Example, "table=t", "datamode=Relational", "class=ex:Nobody"},
         "No subject of class ex:Nobody in " + Example +
             " (its classes: http://schema.org/Book, http://schema.org/Person, "
             "http://example.org/library#Loan)"},
        {{"source=missing.ttl", "table=t"}, "source file: missing.ttl not exists."},
        {{"source=" + Example, "table=t", "loadtype=Upsert"}, "Load type Upsert needs the key column"},
        {{"source=" + Example, "table=t", "key=nosuch"},
         "Can not create table public.t: The key column nosuch is not a column of the source"},
        {{"source=" + Example, "table=nosuchschema.t"}, "Schema nosuchschema does not exist"},
        {{"source=" + Example, "table=t", "save_session=t.txt"},
         "save_session=t.txt: a session of one source is saved as a .rif file."},
        {{"source=" + Example, "table=t", "save_session=no/such/t.rif"},
         "save_session=no/such/t.rif: the folder"},
        {{"sesion=load.rif"}, "Unknown parameter \"sesion\""},
        // A bare file name is no parameter: logged on, nothing ran, and that is no success.
        {{Example}, "Nothing to run: give source=, session=, workspace= or an SQL script"},
        {{"table=t", "session=load.rif"}, "table= belongs to a one-command load"},
    };
    for (const auto& c : cases) {
        TRun run = Run(c.Args);
        EXPECT_EQ(run.Status, 1) << c.Message << "\n" << run.Out;
        // Said on standard error and in the log file.
        EXPECT_NE(run.Out.find(c.Message), std::string::npos) << run.Out;
        EXPECT_NE(run.Log.find("[error]\t" + c.Message), std::string::npos) << run.Log;
        EXPECT_EQ(run.Log.find("Table created."), std::string::npos) << run.Log;
        EXPECT_TRUE(PublicTables().empty()) << c.Message;
        EXPECT_FALSE(fs::exists(Dir / "t.txt"));
    }
}

TEST_F(OneCommand, ExistingTableWhereNothingMapsIsRefused) {
    Psql("create table unrelated (alpha int, beta int)");
    TRun run = Run({"source=" + Example, "table=unrelated"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_NE(run.Out.find("No source column maps to a column of table"), std::string::npos) << run.Out;
    EXPECT_EQ(Psql("select count(*) from unrelated"), "0\n");
}

TEST_F(OneCommand, FailedTableCreationWritesNothingAndGivesTheServerMessage) {
    // A sequence holds the name: the catalogue lists no table of that name, the server refuses it.
    Psql("create sequence clash");
    TRun run = Run({"source=" + Example, "table=clash", "save_session=clash.rif"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_NE(run.Out.find("Can not create table public.clash"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("already exists"), std::string::npos) << run.Out;
    EXPECT_TRUE(PublicTables().empty());
    EXPECT_FALSE(fs::exists(Dir / "clash.rif"));
    EXPECT_EQ(run.Log.find("Start Convert"), std::string::npos) << run.Log;
}

TEST(OneCommandHelp, TheOneCommandLoadComesFirst) {
    int status = -1;
    std::string out = Capture(ShellQuote(Bin("quandrel")) + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("Usage: quandrel source=FILE|URL|FOLDER table=[SCHEMA.]NAME", 0), 0u) << out;
    for (const char* p : {"datamode=", "class=", "loadtype=", "key=", "filter=", "recursive=", "errors=",
                          "save_session=", "session=", "workspace=", "logfile=", "postgres_server="})
        EXPECT_NE(out.find(p), std::string::npos) << p;
}

} // namespace
