// The one-command load as users type it: `quandrel source=FILE table=NAME ...` against the private
// PostgreSQL server. Tables that do not exist are created from the source; the rows are compared
// with what `quandrel-rdf` shows for the same file, data mode and class.
#include "../textio/RemoteTestServer.h"
#include "PgTestDb.h"
#include "ProcessTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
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
    std::vector<std::string> ColumnNames(const std::string& table) {
        std::vector<std::string> names;
        std::istringstream in(Psql("select column_name from information_schema.columns where table_name = '" +
                                   table + "' order by ordinal_position"));
        for (std::string line; std::getline(in, line);)
            names.push_back(line);
        return names;
    }
    std::string ColumnType(const std::string& table, const std::string& column) {
        std::string t = Psql("select data_type from information_schema.columns where table_name = '" + table +
                             "' and column_name = '" + column + "'");
        return t.substr(0, t.find('\n'));
    }
    // The table's rows as tab-separated text, dates as the file writes them, NULL as \N (as COPY
    // and quandrel-rdf write it).
    std::vector<std::string> TableRows(const std::string& table) {
        std::string cols =
            Psql("select string_agg('coalesce(' || case when data_type like 'timestamp%' then 'to_char(' || "
                 "quote_ident(column_name) || ', ''YYYY-MM-DD'')' else "
                 "quote_ident(column_name) || '::text' end || ', ''\\N'')', ' || E''\\t'' || ' "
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

    // logon: the logon as parameters (the password among them unless passwordParam is false, when
    // it comes from PGPASSWORD as for a scheduled run).
    TRun Run(const std::vector<std::string>& args, bool logon = true, bool passwordParam = true) {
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
                   (passwordParam ? " postgres_password=" + ShellQuote(EnvOr("PGPASSWORD")) : std::string());
        for (auto& a : args)
            cmd += " " + ShellQuote(a);
        cmd += " logfile=" + ShellQuote(log.string()) + " 2>&1";
        // The saved session must log on by itself: no PG* variables reach the program.
        r.Out =
            Capture(std::string("env -u PGHOST -u PGPORT -u PGUSER ") +
                        (passwordParam ? "-u PGPASSWORD " : "") + "-u PGDATABASE sh -c " + ShellQuote(cmd),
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
    EXPECT_EQ(ColumnType("books", "subject"), "text");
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

// Relational loads give the rows the data holds: classes by rdf:type (not by a mention, not by a
// nested node's type; a full IRI for JSON-LD too), folded blank nodes named by both predicates
// and kept as links where they cannot fold, NULL for a value a subject lacks (an empty literal
// stays empty), the language tag in the column name for RDF/XML as for the other syntaxes.
TEST_F(OneCommand, RelationalTablesHoldWhatTheDataSays) {
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    struct Case {
        std::string File, Text, Class;
        std::vector<std::string> Columns, Rows;
    };
    const std::vector<Case> cases = {
        {"nested.ttl",
         "@prefix ex: <http://e/> .\n"
         "ex:doc a ex:Document ; ex:title \"Doc\" ; ex:editor [ a ex:Person ; ex:name \"Ed\" ] .\n"
         "ex:ann a ex:Person ; ex:name \"Ann\" .\nex:prop ex:range ex:Person .\n",
         "http://e/Person",
         {"subject", "a", "ex_name"},
         {"http://e/ann\thttp://e/Person\tAnn"}},
        {"types.jsonld",
         R"({"@context": {"schema": "https://schema.org/", "Human": "schema:Person"}, "@graph": [
              {"@id": "a", "@type": "schema:Person"}, {"@id": "b", "@type": "https://schema.org/Person"},
              {"@id": "c", "@type": "http://xmlns.com/foaf/0.1/Person"}, {"@id": "d", "@type": "Human"},
              {"@id": "e", "range": "https://schema.org/Person"}]})",
         "https://schema.org/Person",
         {"subject", "type"},
         {"a\tPerson", "b\tPerson", "d\tHuman"}},
        {"folds.nt",
         "<http://e/s> <http://e/address> _:a .\n_:a <http://e/street> \"Main St\" .\n"
         "_:a <http://e/city> \"Springfield\" .\n"
         "_:b <http://e/street> \"Elm Rd\" .\n<http://e/t> <http://e/address> _:b .\n",
         "",
         {"subject", "address_street", "address_city", "street", "address"},
         {"http://e/s\tMain St\tSpringfield\t\\N\t\\N", "_:b\t\\N\t\\N\tElm Rd\t\\N",
          "http://e/t\t\\N\t\\N\t\\N\t_:b"}},
        {"gaps.nt",
         "<http://e/a> <http://e/name> \"\" .\n<http://e/a> <http://e/size> \"3\" .\n"
         "<http://e/b> <http://e/note> \"n\" .\n",
         "",
         {"subject", "name", "size", "note"},
         {"http://e/a\t\t3\t\\N", "http://e/b\t\\N\t\\N\tn"}},
        {"labels.rdf",
         "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"" + rdf +
             "\" xmlns:ex=\"http://e/\">\n<rdf:Description rdf:about=\"http://e/s\">"
             "<ex:label xml:lang=\"en\">Hello</ex:label><ex:label xml:lang=\"es\">Hola</ex:label>"
             "<ex:label>plain</ex:label></rdf:Description>\n"
             "<rdf:Description rdf:about=\"http://e/t\"><ex:label xml:lang=\"es\">Adiós</ex:label>"
             "</rdf:Description>\n</rdf:RDF>\n",
         "",
         {"subject", "label_en", "label_es", "label"},
         {"http://e/s\tHello\tHola\tplain", "http://e/t\t\\N\tAdiós\t\\N"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const fs::path file = Dir / c.File;
        std::ofstream(file) << c.Text;
        const std::string table = "t" + std::to_string(++n);
        std::vector<std::string> args = {"source=" + file.string(), "table=" + table, "datamode=Relational"};
        if (!c.Class.empty()) args.push_back("class=" + c.Class);
        TRun run = Run(args);
        ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
        EXPECT_EQ(ColumnNames(table), c.Columns);
        std::vector<std::string> want = c.Rows;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(TableRows(table), want);
        EXPECT_EQ(
            TableRows(table),
            ReaderRows(file.string(), "datamode=Relational" + (c.Class.empty() ? "" : " class=" + c.Class)));
    }
}

// A file read in parts gives one row per subject: a subject whose statements run past the end of
// a batch is not split in two half rows.
TEST_F(OneCommand, RelationalRowsOfAFileReadInPartsAreOnePerSubject) {
    const fs::path file = Dir / "big.nt";
    ASSERT_EQ(std::system((std::string(QUANDREL_GEN_RDF) + " --triples 205000 --format nt -o " +
                           ShellQuote(file.string()) + " 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_GT(fs::file_size(file), 20u * 1024 * 1024); // over the whole-load limit: read in batches
    // the subjects as the reader names them (blank nodes folded into theirs), from its triple table
    const std::string subjects = Capture(ShellQuote(Bin("quandrel-rdf")) + " " + ShellQuote(file.string()) +
                                         " 2>/dev/null | tail -n +2 | cut -f1 | sort -u | wc -l");
    ASSERT_GT(std::stoll(subjects), 10000);
    // Into text columns named as the reader names them: no row is turned away by a column type.
    const std::string header = Capture(ShellQuote(Bin("quandrel-rdf")) + " " + ShellQuote(file.string()) +
                                       " datamode=Relational limit=1 2>/dev/null | head -1");
    std::string columns;
    std::istringstream names(header.substr(0, header.find('\n')));
    for (std::string name; std::getline(names, name, '\t');)
        columns += (columns.empty() ? "\"" : ", \"") + name + "\" text";
    Psql("create table big (" + columns + ")");
    TRun run = Run({"source=" + file.string(), "table=big", "datamode=Relational"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Psql("select count(*) - count(distinct subject) from big"), "0\n");
    EXPECT_EQ(std::stoll(Psql("select count(*) from big")), std::stoll(subjects));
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
        // the default mode; NULL reads as \N in both
        auto rows = ReaderRows(f.string(), "datamode=Quads");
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

// A lossless table keeps every text as written: literals that read "null" or "(null)" are text,
// and the NULL of a part a statement lacks stays NULL, also for the rows written again one by one
// after a row the table refuses.
TEST_F(OneCommand, QuadsKeepNullTextsAndNullsThroughARefusedRow) {
    fs::path source = Dir / "nulls.nt";
    {
        std::ofstream out(source);
        out << "<http://e/s> <http://e/p> \"null\" .\n"
               "<http://e/s> <http://e/p> \"(null)\" .\n"
               "<http://e/s> <http://e/q> <http://e/o> .\n"
               "<http://e/s> <http://e/r> \"bad\" .\n"
               "<http://e/s> <http://e/t> \"plain\" .\n";
    }
    TRun run = Run({"source=" + source.string(), "table=q_new"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Psql("select count(*) from q_new where object in ('null', '(null)') and object_datatype = "
                   "'http://www.w3.org/2001/XMLSchema#string'"),
              "2\n");
    EXPECT_EQ(Psql("select count(*) from q_new where object is null"), "0\n");
    // A table of the user's that refuses one row: the rows around it are written again one by one
    // and keep their NULLs.
    Psql("create table q_user (subject text, predicate text, object text check (object <> 'bad'), "
         "object_datatype text, object_lang text, graph_name text)");
    run = Run({"source=" + source.string(), "table=q_user", "errors=0"});
    EXPECT_EQ(run.Status, 2) << run.Out << run.Log;
    EXPECT_EQ(Psql("select count(*), count(*) filter (where object_lang is null and graph_name is null), "
                   "count(*) filter (where object_datatype is null) from q_user"),
              "4|4|1\n");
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

TEST_F(OneCommand, OverwritingLoadWhereFewColumnsMapIsRefused) {
    // The books as a Relational load made them; then the same file without datamode=Relational
    // gives the six Quads columns, of which only subject is a column of the table.
    TRun run = Run({"source=" + Example, "table=books", "datamode=Relational", "class=schema:Book"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    const auto books = TableRows("books");
    ASSERT_EQ(books.size(), 4u);
    const std::string unmapped = "no table column for: predicate, object, object_datatype, object_lang, graph_name.";
    struct Case {
        std::vector<std::string> Extra;
        std::string Refusal; // empty: the load runs
    };
    const std::vector<Case> refused = {
        {{"loadtype=Replace"},
         "Replace refused: only 1 of 6 source columns map to a column of table public.books"},
        {{"loadtype=Upsert", "key=subject"}, "Upsert refused: only 1 of 6 source columns map"},
        {{"loadtype=Update", "key=subject"}, "Update refused: only 1 of 6 source columns map"},
        {{"loadtype=Replace", "partial=0"}, "Replace refused: only 1 of 6 source columns map"},
    };
    for (const auto& c : refused) {
        auto args = std::vector<std::string>{"source=" + Example, "table=books"};
        args.insert(args.end(), c.Extra.begin(), c.Extra.end());
        run = Run(args);
        SCOPED_TRACE(c.Extra.front());
        EXPECT_EQ(run.Status, 1) << run.Out;
        EXPECT_NE(run.Out.find(c.Refusal), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find(unmapped), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("partial=1"), std::string::npos) << run.Out;
        EXPECT_EQ(run.Log.find("Start Convert"), std::string::npos) << run.Log;
        EXPECT_EQ(TableRows("books"), books) << "the table is as it was";
    }

    // An Append adds rows and overwrites nothing: it runs, naming the columns left out; so does a
    // Replace the user asked for with partial=1.
    const std::size_t statements = ReaderRows(Example, "datamode=Quads").size();
    for (const char* type : {"Append", "Replace"}) {
        SCOPED_TRACE(type);
        const std::string before = Psql("select count(*) from books");
        std::vector<std::string> args = {"source=" + Example, "table=books", std::string("loadtype=") + type};
        if (std::string(type) == "Replace") args.push_back("partial=1");
        run = Run(args);
        EXPECT_EQ(run.Status, 0) << run.Out << run.Log;
        EXPECT_NE(run.Out.find("1 of 6 source columns map to a column of table public.books; not loaded (no "
                               "table column): predicate, object, object_datatype, object_lang, graph_name"),
                  std::string::npos)
            << run.Out;
        EXPECT_NE(run.Log.find("Rows read: " + std::to_string(statements) +
                               ", converted: " + std::to_string(statements) + ", rejected: 0"),
                  std::string::npos)
            << run.Log;
        const long long expected = std::string(type) == "Append" ? std::stoll(before) + (long long)statements
                                                                 : (long long)statements;
        EXPECT_EQ(std::stoll(Psql("select count(*) from books")), expected);
    }
}

TEST_F(OneCommand, BadRecordFilesBelongToTheirSourceAndTableAndAreNeverRead) {
    // The source, the run's log and the bad-record files share the working folder.
    fs::copy_file(Example, Dir / "library.ttl");
    const std::size_t statements = ReaderRows(Example, "datamode=S-P-O").size();
    Psql("create table nums (subject text, predicate text, object integer)");
    const fs::path bad = Dir / "library_nums_bad.txt";
    // Twice: the second keeps the first's file as .bak.
    for (int i = 0; i < 2; ++i) {
        TRun run = Run({"source=library.ttl", "table=nums", "errors=0"});
        EXPECT_EQ(run.Status, 2) << run.Out << run.Log;
        EXPECT_NE(run.Out.find("Rejected rows are in " + bad.string()), std::string::npos) << run.Out;
    }
    ASSERT_TRUE(fs::exists(bad));
    ASSERT_TRUE(fs::exists(Dir / "library_nums_bad.txt.bak"));
    const std::string rejected = ReadAll(bad);

    // A clean load of the same file into another table leaves that file alone.
    TRun run = Run({"source=library.ttl", "table=triples"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(ReadAll(bad), rejected);
    EXPECT_FALSE(fs::exists(Dir / "library_triples_bad.txt"));

    // The folder holds library.ttl, the two bad-record files and run.log: only library.ttl is read.
    ASSERT_TRUE(fs::exists(Dir / "run.log"));
    run = Run({"source=.", "table=folder_t"});
    EXPECT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_NE(run.Log.find("Total Convert Records: " + std::to_string(statements)), std::string::npos)
        << run.Log;
    EXPECT_EQ(Psql("select count(*) from folder_t"), std::to_string(statements) + "\n");
    EXPECT_EQ(ReadAll(bad), rejected);
    EXPECT_TRUE(fs::exists(Dir / "library_nums_bad.txt.bak"));
}

TEST_F(OneCommand, PasswordInTheSourceAddressIsMaskedAndItsSessionPrivate) {
    fs::create_directories(Dir / "www");
    fs::copy_file(Example, Dir / "www" / "library.ttl");
    TTestServer http(Dir / "www", Dir);
    std::string url = http.Url("library.ttl");
    url.insert(url.find("://") + 3, "reader:S3cretPw@");
    // The logon comes from PGPASSWORD: the session holds no logon password of its own.
    TRun run =
        Run({"source=" + url, "table=loans", "datamode=Relational", "class=ex:Loan", "save_session=loans"},
            true, false);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(TableRows("loans"), ReaderRows(Example, "datamode=Relational class=ex:Loan"));
    EXPECT_NE(run.Log.find("Load http://******@127.0.0.1:"), std::string::npos) << run.Log;
    EXPECT_EQ(run.Log.find("S3cretPw"), std::string::npos) << run.Log;
    EXPECT_EQ(run.Out.find("S3cretPw"), std::string::npos) << run.Out;
    const fs::path saved = Dir / "loans.rif";
    const std::string text = ReadAll(saved);
    ASSERT_NE(text.find("S3cretPw"), std::string::npos) << "the session runs the same load again";
    // The logon is kept so the session runs by itself, but not the logon password, which came
    // from PGPASSWORD rather than from a parameter.
    EXPECT_NE(text.find("[TargetDB]"), std::string::npos) << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("(^|\\n)Password *= *[^\\s]"))) << text;
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Run again from the session: the address stays masked in the log.
    run = Run({"session=" + saved.string()}, true, false);
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(run.Log.find("S3cretPw"), std::string::npos) << run.Log;
    EXPECT_EQ(run.Out.find("S3cretPw"), std::string::npos) << run.Out;
}

TEST(OneCommandHelp, TheOneCommandLoadComesFirst) {
    int status = -1;
    std::string out = Capture(ShellQuote(Bin("quandrel")) + " --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("Usage: quandrel source=FILE|URL|FOLDER table=[SCHEMA.]NAME", 0), 0u) << out;
    for (const char* p :
         {"datamode=", "class=", "loadtype=", "key=", "filter=", "recursive=", "errors=", "partial=",
          "save_session=", "session=", "workspace=", "logfile=", "postgres_server="})
        EXPECT_NE(out.find(p), std::string::npos) << p;
}

} // namespace

// A new table never refuses a value for a type the program chose. The file's first 1,000 objects
// are short integers; later ones are a decimal, a 5,000-character text and a date. S-P-O keeps
// the objects in a text column; Relational creates v as integer (from the first rows) and widens
// it as the later values come, naming each widening in the log. A dateTime with a zone offset
// makes a column that keeps the offset.
TEST_F(OneCommand, NewTableTakesEveryRowWideningItsColumnsAsLaterValuesNeed) {
    const fs::path file = Dir / "mixed.nt";
    {
        // Every v first, so that the first 1,000 objects of the file are short integers.
        std::ofstream out(file);
        for (int i = 1; i <= 1200; ++i) {
            std::string v = std::to_string(i % 97);
            if (i == 1050) v = "12.75";
            if (i == 1100) v = std::string(5000, 'x');
            if (i == 1150) v = "2024-02-29";
            out << "<http://example.org/item/" << i << "> <http://example.org/v> \"" << v << "\" .\n";
        }
        for (int i = 1; i <= 1200; ++i)
            out << "<http://example.org/item/" << i << "> <http://example.org/at> \"2024-01-" << (10 + i % 19)
                << "T10:00:00+02:00\" .\n";
    }
    TRun run = Run({"source=" + file.string(), "table=spo"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(ColumnType("spo", "object"), "text");
    EXPECT_EQ(Psql("select count(*), count(distinct object) > 100 from spo"), "2400|t\n");
    EXPECT_EQ(Psql("select length(object) from spo where object like 'xxx%'"), "5000\n");
    EXPECT_NE(run.Log.find("Rows read: 2400, converted: 2400, rejected: 0"), std::string::npos) << run.Log;

    run = Run({"source=" + file.string(), "table=rel", "datamode=Relational"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_NE(run.Log.find("\"v\" integer"), std::string::npos) << run.Log; // as created
    EXPECT_NE(run.Log.find("\"at\" timestamp with time zone"), std::string::npos) << run.Log;
    EXPECT_NE(run.Log.find("Column v of \"public\".\"rel\" widened from integer to numeric for row 1050: "
                           "\"12.75\""),
              std::string::npos)
        << run.Log;
    EXPECT_NE(run.Log.find("Column v of \"public\".\"rel\" widened from numeric to text for row 1100: \"xxx"),
              std::string::npos)
        << run.Log;
    EXPECT_NE(run.Log.find("Rows read: 1200, converted: 1200, rejected: 0"), std::string::npos) << run.Log;
    EXPECT_EQ(ColumnType("rel", "v"), "text");
    EXPECT_EQ(Psql("select count(*), count(v), count(at) from rel"), "1200|1200|1200\n");
    for (const auto& [item, value] : std::vector<std::pair<int, std::string>>{
             {1, "1"}, {1000, "30"}, {1050, "12.75"}, {1150, "2024-02-29"}, {1200, "36"}})
        EXPECT_EQ(
            Psql("select v from rel where subject = 'http://example.org/item/" + std::to_string(item) + "'"),
            value + "\n")
            << item;
    EXPECT_EQ(Psql("select length(v) from rel where subject = 'http://example.org/item/1100'"), "5000\n");
    // The offset is kept: 10:00 at +02:00 is 08:00 UTC.
    EXPECT_EQ(Psql("select at = '2024-01-11T08:00:00Z' from rel where subject = 'http://example.org/item/1'"),
              "t\n");
}

namespace {
// "Rows read: R, converted: C, rejected: E" of the log, as "R|C|E" ("" when missing).
std::string Account(const std::string& log) {
    const std::string label = "Rows read: ";
    const auto at = log.rfind(label);
    if (at == std::string::npos) return {};
    long long r = 0, c = 0, e = 0;
    if (std::sscanf(log.c_str() + at, "Rows read: %lld, converted: %lld, rejected: %lld", &r, &c, &e) != 3)
        return {};
    return std::to_string(r) + "|" + std::to_string(c) + "|" + std::to_string(e);
}
} // namespace

// A user's table whose check refuses every 7th statement (from the 4th): `errors=N`
// ends the run at the (N+1)-th refused row, whatever batch the writer holds it in, and the log
// names the limit; errors=0 has no limit.
TEST_F(OneCommand, ErrorLimitStopsAtTheRowThatExceedsIt) {
    const fs::path source = Dir / "codes.nt";
    {
        std::ofstream out(source);
        for (int i = 0; i < 3000; ++i)
            out << "<http://e/s" << i << "> <http://e/code> \""
                << (i % 7 == 3 ? "far too long" : "c" + std::to_string(i % 100)) << "\" .\n";
    }
    struct TCase {
        std::string Errors;
        std::string Account; // read|converted|rejected
    };
    // The (N+1)-th bad row is statement 3 + 7N (0-based): the run reads up to it and no further.
    for (const TCase& c : {TCase{"1", "11|9|2"}, TCase{"50", "354|303|51"}, TCase{"0", "3000|2571|429"}}) {
        SCOPED_TRACE("errors=" + c.Errors);
        // A check the server applies: the rows after the limit are already in the writer's COPY.
        Psql("drop table if exists codes; create table codes (subject text, predicate text, object text "
             "check (length(object) <= 5))");
        TRun run = Run({"source=" + source.string(), "table=codes", "errors=" + c.Errors});
        EXPECT_EQ(run.Status, 2) << run.Out << run.Log;
        EXPECT_EQ(Account(run.Log), c.Account) << run.Log;
        const std::string converted = c.Account.substr(c.Account.find('|') + 1);
        EXPECT_EQ(Psql("select count(*) from codes"), converted.substr(0, converted.find('|')) + "\n");
        const std::string limit = "Maxinum error count (" + c.Errors + ") exceeded.";
        EXPECT_EQ(run.Log.find(limit) != std::string::npos, c.Errors != "0") << run.Log;
    }
}

// A Replace is all or nothing: one that rejects a row, or fails part-way (the server ends its
// connection at the 1500th row), leaves the table's old rows; the log says so and counts no row
// as converted. A clean Replace replaces them.
TEST_F(OneCommand, ReplaceThatDoesNotEndCleanlyKeepsTheOldRows) {
    const fs::path source = Dir / "new.nt";
    const fs::path bad = Dir / "bad.nt";
    {
        std::ofstream out(source), outBad(bad);
        for (int i = 0; i < 3000; ++i) {
            out << "<http://e/s" << i << "> <http://e/code> \"n" << i % 100 << "\" .\n";
            outBad << "<http://e/s" << i << "> <http://e/code> \"" << (i == 2000 ? "far too long" : "n")
                   << "\" .\n";
        }
    }
    auto reset = [&] {
        Psql("drop table if exists codes; create table codes (subject text, predicate text, object "
             "varchar(5)); "
             "insert into codes values ('old1', 'p', 'old'), ('old2', 'p', 'old')");
    };
    {
        SCOPED_TRACE("one rejected row");
        reset();
        TRun run = Run({"source=" + bad.string(), "table=codes", "loadtype=Replace"});
        EXPECT_EQ(run.Status, 2) << run.Out << run.Log;
        EXPECT_EQ(Psql("select count(*), min(object) from codes"), "2|old\n");
        EXPECT_NE(run.Log.find("was rolled back (1 rows rejected); the table keeps its old rows."),
                  std::string::npos)
            << run.Log;
        EXPECT_EQ(Account(run.Log), "3000|0|1") << run.Log;
    }
    {
        SCOPED_TRACE("the connection ends part-way");
        reset();
        Psql("create function q_end() returns trigger language plpgsql as $$ begin "
             "if NEW.subject = 'http://e/s1500' then perform pg_terminate_backend(pg_backend_pid()); end if; "
             "return NEW; end $$; create trigger q_end before insert on codes for each row execute function "
             "q_end()");
        TRun run = Run({"source=" + source.string(), "table=codes", "loadtype=Replace"});
        EXPECT_EQ(run.Status, 1) << run.Out << run.Log;
        EXPECT_EQ(Psql("select count(*), min(object) from codes"), "2|old\n");
        EXPECT_NE(run.Log.find("Total Convert Records: 0"), std::string::npos) << run.Log;
    }
    {
        SCOPED_TRACE("a clean Replace");
        reset();
        TRun run = Run({"source=" + source.string(), "table=codes", "loadtype=Replace"});
        EXPECT_EQ(run.Status, 0) << run.Out << run.Log;
        EXPECT_EQ(Psql("select count(*), count(*) filter (where object = 'old') from codes"), "3000|0\n");
    }
}
