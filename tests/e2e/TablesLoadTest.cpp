// The Tables data mode as users type it: `quandrel source=FILE schema=NAME datamode=Tables`, and
// the session it saves, against the private PostgreSQL server. The schema is read back from the
// catalogue (tables, columns with format_type, comments, foreign keys, row counts) and the rows
// compared across the four syntaxes of one graph.
#include "PgTestDb.h"
#include "ProcessTestSupport.h"
#include "postgres/client/PgConnection.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace quandrel::testing;
using namespace quandrel::test;
namespace fs = std::filesystem;

namespace {

const std::string Dcat = std::string(QUANDREL_TEST_DATA) + "/profile/dcat";
const std::string Values = std::string(QUANDREL_TEST_DATA) + "/tables/values.ttl";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

struct TRun {
    int Status = -1;
    std::string Out, Log;
};

class TablesLoad : public ::testing::Test {
protected:
    static inline std::unique_ptr<TScratchDatabase> Db;
    fs::path Dir;

    static void SetUpTestSuite() {
        if (std::getenv("PGHOST")) Db = std::make_unique<TScratchDatabase>("h_tables_load");
    }
    static void TearDownTestSuite() { Db.reset(); }
    void SetUp() override {
        if (!Db) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
        Dir = fs::temp_directory_path() / ("quandrel-tables-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    std::string Psql(const std::string& sql) {
        return Capture("psql -X -q -At -d " + ShellQuote(Db->Name) + " -c " + ShellQuote(sql) + " 2>&1");
    }
    void FreshSchema(const std::string& schema) {
        Psql("drop schema if exists " + schema + " cascade; create schema " + schema);
    }
    // Tables with their comment and row count, ordered by name.
    std::vector<std::string> Tables(const std::string& schema) {
        std::vector<std::string> out;
        for (const auto& t :
             Lines(Psql("select c.relname || '|' || coalesce(obj_description(c.oid, 'pg_class'), '-') "
                        "from pg_class c where c.relkind = 'r' and c.relnamespace = '" +
                        schema + "'::regnamespace order by c.relname collate \"C\""))) {
            std::string count =
                Psql("select count(*) from " + schema + ".\"" + t.substr(0, t.find('|')) + "\"");
            out.push_back(t + "|" + count.substr(0, count.find('\n')));
        }
        return out;
    }
    // "table column type comment" for every column, by table name and column order.
    std::vector<std::string> Columns(const std::string& schema) {
        return Lines(
            Psql("select c.relname || ' ' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
                 "' ' || coalesce(col_description(c.oid, a.attnum), '-') from pg_class c join pg_attribute a "
                 "on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped where c.relkind = 'r' and "
                 "c.relnamespace = '" +
                 schema + "'::regnamespace order by c.relname collate \"C\", a.attnum"));
    }
    std::vector<std::string> Constraints(const std::string& schema) {
        return Lines(
            Psql("select conrelid::regclass::text || ' ' || pg_get_constraintdef(oid) from pg_constraint "
                 "where connamespace = '" +
                 schema + "'::regnamespace order by 1"));
    }
    // Every row of every table as "table (composite text)", blank-node labels replaced by a name
    // made from their own row, so graphs that differ only in the labels give the same lines.
    std::vector<std::string> Rows(const std::string& schema) {
        std::vector<std::string> rows;
        for (const auto& t :
             Lines(Psql("select relname from pg_class where relkind = 'r' and relnamespace = '" + schema +
                        "'::regnamespace order by 1")))
            for (const auto& r : Lines(Psql("select t::text from " + schema + ".\"" + t + "\" t")))
                rows.push_back(t + " " + r);
        const std::regex label("_:[A-Za-z0-9_.\\-]+");
        std::map<std::string, std::string> names;
        for (const auto& r : rows) {
            std::smatch m;
            const std::string body = r.substr(r.find(' ') + 1);
            // a blank node's own row starts with its label (the subject column comes first)
            if (std::regex_search(body, m, label) && m.position(0) == 1) {
                std::string rest = body.substr(1 + m.length(0));
                names[m.str(0)] = "_:{" + std::regex_replace(rest, label, "_:?") + "}";
            }
        }
        for (auto& r : rows) {
            std::string out;
            auto begin = std::sregex_iterator(r.begin(), r.end(), label);
            std::size_t at = 0;
            for (auto it = begin; it != std::sregex_iterator(); ++it) {
                out += r.substr(at, it->position(0) - at);
                auto n = names.find(it->str(0));
                out += n == names.end() ? "_:unknown" : n->second;
                at = it->position(0) + it->length(0);
            }
            r = out + r.substr(at);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The logon as parameters; no PG* variables reach the program, as for a scheduled run.
    TRun Run(const std::vector<std::string>& args) {
        TRun r;
        fs::path log = Dir / "run.log";
        fs::remove(log);
        const std::string cmd = Command(args, log) + " 2>&1";
        r.Out =
            Capture("env -u PGHOST -u PGPORT -u PGUSER -u PGPASSWORD -u PGDATABASE sh -c " + ShellQuote(cmd),
                    &r.Status);
        r.Log = ReadAll(log);
        return r;
    }
    // The command Run runs, for a run started in the background.
    std::string Command(const std::vector<std::string>& args, const fs::path& log) {
        std::string cmd = "cd " + ShellQuote(Dir.string()) +
                          " && exec env QUANDREL_CONFIG_HOME=" + ShellQuote((Dir / "config").string()) +
                          " QUANDREL_DATA_HOME=" + ShellQuote((Dir / "data").string()) + " " +
                          ShellQuote(Bin("quandrel")) +
                          " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
                          " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
                          " postgres_database=" + ShellQuote(Db->Name) +
                          " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) +
                          " postgres_password=" + ShellQuote(EnvOr("PGPASSWORD"));
        for (auto& a : args)
            cmd += " " + ShellQuote(a);
        return cmd + " logfile=" + ShellQuote(log.string());
    }
    TRun Load(const std::string& file, const std::string& schema, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"source=" + file, "schema=" + schema, "datamode=Tables"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    // The spool folder is emptied whatever the outcome.
    void ExpectNoSpoolLeft() {
        const fs::path temp = Dir / "data/Quandrel/temp";
        if (!fs::exists(temp)) return;
        EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
    }
};

const std::vector<std::string> DcatTables = {
    "catalog|http://www.w3.org/ns/dcat#Catalog|1",
    "dataset|http://www.w3.org/ns/dcat#Dataset|3",
    "distribution|http://www.w3.org/ns/dcat#Distribution|3",
    "kind|http://www.w3.org/2006/vcard/ns#Kind|1",
    "organization|http://xmlns.com/foaf/0.1/Organization|2",
    "organization_2|http://www.w3.org/2006/vcard/ns#Organization|1",
    "untyped|untyped|1",
};

const std::vector<std::string> DcatColumns = {
    "catalog subject text -",
    "catalog publisher text http://purl.org/dc/terms/publisher",
    "catalog title_en text http://purl.org/dc/terms/title",
    "catalog dataset text[] http://www.w3.org/ns/dcat#dataset",
    "dataset subject text -",
    "dataset title text http://purl.org/dc/terms/title",
    "dataset title_de text http://purl.org/dc/terms/title",
    "dataset title_en text http://purl.org/dc/terms/title",
    "dataset issued date http://purl.org/dc/terms/issued",
    "dataset contactpoint text http://www.w3.org/ns/dcat#contactPoint",
    "dataset distribution text[] http://www.w3.org/ns/dcat#distribution",
    "dataset keyword_de text[] http://www.w3.org/ns/dcat#keyword",
    "dataset keyword_en text[] http://www.w3.org/ns/dcat#keyword",
    "dataset publisher text http://purl.org/dc/terms/publisher",
    "dataset landingpage text http://www.w3.org/ns/dcat#landingPage",
    "distribution subject text -",
    "distribution downloadurl text http://www.w3.org/ns/dcat#downloadURL",
    "distribution format text http://purl.org/dc/terms/format",
    "distribution bytesize integer http://www.w3.org/ns/dcat#byteSize",
    "kind subject text -",
    "kind fn text http://www.w3.org/2006/vcard/ns#fn",
    "kind hasemail text http://www.w3.org/2006/vcard/ns#hasEmail",
    "organization subject text -",
    "organization name text http://xmlns.com/foaf/0.1/name",
    "organization_2 subject text -",
    "organization_2 fn text http://www.w3.org/2006/vcard/ns#fn",
    "organization_2 hasemail text http://www.w3.org/2006/vcard/ns#hasEmail",
    "untyped subject text -",
    "untyped description text http://purl.org/dc/terms/description",
    "untyped references text[] http://purl.org/dc/terms/references",
};

} // namespace

// The DCAT catalogue in one command: the tables, columns, types, arrays, comments, keys and row
// counts the graph gives; then the same schema and rows from each of the four syntaxes.
TEST_F(TablesLoad, DcatInEverySyntaxGivesTheExpectedSchemaAndTheSameRows) {
    FreshSchema("dcat_ttl");
    TRun run = Load(Dcat + ".ttl", "dcat_ttl", {"fk=1"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Tables("dcat_ttl"), DcatTables);
    EXPECT_EQ(Columns("dcat_ttl"), DcatColumns);
    // every table keyed by subject; a foreign key where every object is a subject of one table
    // (the contact point has two classes, so none there)
    EXPECT_EQ(
        Constraints("dcat_ttl"),
        (std::vector<std::string>{
            "dcat_ttl.catalog FOREIGN KEY (publisher) REFERENCES dcat_ttl.organization(subject)",
            "dcat_ttl.catalog PRIMARY KEY (subject)",
            "dcat_ttl.dataset FOREIGN KEY (publisher) REFERENCES dcat_ttl.organization(subject)",
            "dcat_ttl.dataset PRIMARY KEY (subject)", "dcat_ttl.distribution PRIMARY KEY (subject)",
            "dcat_ttl.kind PRIMARY KEY (subject)", "dcat_ttl.organization PRIMARY KEY (subject)",
            "dcat_ttl.organization_2 PRIMARY KEY (subject)", "dcat_ttl.untyped PRIMARY KEY (subject)"}));
    // arrays are arrays: a keyword holding a comma is one element, in the file's order
    EXPECT_EQ(Psql("select cardinality(keyword_de) || '|' || keyword_de[2] || '|' || keyword_en[1] || '|' || "
                   "issued || '|' || array_to_string(distribution, ' ') from dcat_ttl.dataset "
                   "where subject = 'http://example.org/ds2'"),
              "2|Zählung, Rad|traffic|2023-06-01|http://example.org/dist3\n");
    EXPECT_EQ(Psql("select sum(bytesize) from dcat_ttl.distribution"), "53335\n");
    // the publisher blank node is the subject of its own row, which the dataset references
    EXPECT_EQ(
        Psql("select o.name from dcat_ttl.dataset d join dcat_ttl.organization o on o.subject = d.publisher"),
        "Environment office\n");
    EXPECT_NE(run.Log.find("Total Convert Records: 12"), std::string::npos) << run.Log;
    EXPECT_NE(run.Log.find("Rows read: 12, converted: 12, rejected: 0"), std::string::npos) << run.Log;
    ExpectNoSpoolLeft();

    const std::vector<std::string> expected = Rows("dcat_ttl");
    ASSERT_EQ(expected.size(), 12u);
    for (const std::string ext : {"nt", "rdf", "jsonld"}) {
        const std::string schema = "dcat_" + ext;
        FreshSchema(schema);
        run = Load(Dcat + "." + ext, schema, {"fk=1"});
        ASSERT_EQ(run.Status, 0) << ext << "\n" << run.Out << run.Log;
        EXPECT_EQ(Tables(schema), DcatTables) << ext;
        EXPECT_EQ(Columns(schema), DcatColumns) << ext;
        EXPECT_EQ(Rows(schema), expected) << ext;
    }
}

// Values COPY and array literals must escape arrive as written, in arrays and in single columns;
// a subject whose statements come back later is merged into its row (array appended, the first
// scalar kept and the differing later one rejected, so the run ends partly).
TEST_F(TablesLoad, EscapedValuesSurviveAndASubjectThatComesBackIsMerged) {
    FreshSchema("vals");
    TRun run = Load(Values, "vals");
    EXPECT_EQ(run.Status, 2) << run.Out << run.Log;
    EXPECT_EQ(Tables("vals"), (std::vector<std::string>{"other|http://example.org/Other|21",
                                                        "thing|http://example.org/Thing|2"}));
    EXPECT_EQ(
        Psql("select cardinality(note) || '|' || note[1] || '|' || note[3] || '|' || label from vals.thing "
             "where subject = 'http://example.org/a'"),
        "3|plain|later|first\n");
    EXPECT_EQ(Psql("select note[2] = E'comma, \"quote\" back\\\\slash\\nnewline\\ttab' from vals.thing where "
                   "subject = 'http://example.org/a'"),
              "t\n");
    EXPECT_EQ(
        Psql(
            "select label = E'x\\\\y\\tz\\n\"w\", v' from vals.thing where subject = 'http://example.org/b'"),
        "t\n");
    EXPECT_EQ(Psql("select format_type(atttypid, atttypmod) from pg_attribute where attrelid = "
                   "'vals.other'::regclass "
                   "and attname = 'n'"),
              "integer\n");
    EXPECT_NE(
        run.Log.find("Rejected: a second value \"second\" for the single-valued column label of table thing "
                     "of http://example.org/a"),
        std::string::npos)
        << run.Log;
    EXPECT_NE(run.Log.find("Values rejected: 1"), std::string::npos) << run.Log;
    EXPECT_NE(run.Out.find("Total Convert Records: 23"), std::string::npos) << run.Out;
    ExpectNoSpoolLeft();
}

// What exists decides: the default refuses an existing table of the plan before anything changes;
// Replace replaces; Upsert merges by subject, so the same load twice keeps the rows as they are.
TEST_F(TablesLoad, ExistingTablesAreRefusedReplacedOrMerged) {
    FreshSchema("ex");
    Psql("create table ex.dataset (subject text primary key, old text); insert into ex.dataset values "
         "('kept', 'x')");
    TRun run = Load(Dcat + ".ttl", "ex");
    EXPECT_EQ(run.Status, 1) << run.Out << run.Log;
    EXPECT_NE(run.Out.find("The table ex.dataset already exists: nothing was loaded"), std::string::npos)
        << run.Out;
    EXPECT_EQ(Tables("ex"), std::vector<std::string>{"dataset|-|1"});
    EXPECT_EQ(Psql("select old from ex.dataset where subject = 'kept'"), "x\n");

    // Upsert into a table of other columns is refused too, naming them
    run = Load(Dcat + ".ttl", "ex", {"loadtype=Upsert"});
    EXPECT_EQ(run.Status, 1) << run.Out << run.Log;
    EXPECT_NE(
        run.Out.find("Table ex.dataset exists with other columns than the graph gives: title text (missing)"),
        std::string::npos)
        << run.Out;
    EXPECT_EQ(Tables("ex"), std::vector<std::string>{"dataset|-|1"});

    run = Load(Dcat + ".ttl", "ex", {"loadtype=Replace"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Tables("ex"), DcatTables);
    EXPECT_EQ(Columns("ex"), DcatColumns);
    const std::vector<std::string> rows = Rows("ex");

    run = Load(Dcat + ".ttl", "ex", {"loadtype=Upsert"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Tables("ex"), DcatTables);
    // blank nodes are new nodes in every reading, so only the named subjects keep their rows
    auto named = [](std::vector<std::string> r) {
        r.erase(std::remove_if(r.begin(), r.end(),
                               [](const std::string& s) { return s.find("_:") != std::string::npos; }),
                r.end());
        return r;
    };
    EXPECT_EQ(named(Rows("ex")), named(rows));
    ExpectNoSpoolLeft();
}

// A failure after some tables were created and filled leaves none of them behind, and says which
// table, which row and why (the server's words).
TEST_F(TablesLoad, AFailureMidwayLeavesNoTableBehind) {
    // a type of a table's name stops its CREATE TABLE after the tables before it were made
    FreshSchema("mid");
    Psql("create type mid.organization as enum ('x')");
    TRun run = Load(Dcat + ".ttl", "mid");
    EXPECT_EQ(run.Status, 1) << run.Out << run.Log;
    EXPECT_NE(run.Out.find(
                  "Table mid.organization (class http://xmlns.com/foaf/0.1/Organization) cannot be created"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("already exists"), std::string::npos) << run.Out;
    EXPECT_TRUE(Tables("mid").empty())
        << Psql("select string_agg(relname, ',') from pg_class where relnamespace = "
                "'mid'::regnamespace");

    // a row the existing table refuses stops the copy of the last table: the tables made before
    // it are gone, the refusing table keeps what it had
    FreshSchema("ref");
    ASSERT_EQ(Load(Dcat + ".ttl", "ref").Status, 0);
    FreshSchema("mid");
    Psql("create table mid.untyped (like ref.untyped including all); "
         "alter table mid.untyped add check (subject <> 'http://example.org/note'); "
         "insert into mid.untyped (subject) values ('old')");
    run = Load(Dcat + ".ttl", "mid", {"loadtype=Upsert"});
    EXPECT_EQ(run.Status, 1) << run.Out << run.Log;
    EXPECT_NE(run.Out.find("Table mid.untyped (class untyped): the server refused the row of subject "
                           "http://example.org/note"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("violates check constraint"), std::string::npos) << run.Out;
    EXPECT_EQ(Tables("mid"), std::vector<std::string>{"untyped|-|1"});
    ExpectNoSpoolLeft();
}

// save_session= writes the keys a wizard writes too; the session runs the same load, and a session
// written by hand with two classes loads those two.
TEST_F(TablesLoad, ASavedSessionRunsTheSameLoad) {
    FreshSchema("sess");
    TRun run = Load(Dcat + ".ttl", "sess", {"fk=1", "save_session=dcat.rif"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    const std::string rif = ReadAll(Dir / "dcat.rif");
    for (const char* key :
         {"RdfDataMode = Tables", "DestSchema = sess", "TablesForeignKeys = 1", "TablesClasses = "})
        EXPECT_NE(rif.find(key), std::string::npos) << key << "\n" << rif;
    EXPECT_TRUE(std::regex_search(rif, std::regex("DestTable = \r?\n"))) << rif;
    const std::vector<std::string> rows = Rows("sess");
    const std::vector<std::string> constraints = Constraints("sess");

    FreshSchema("sess");
    run = Run({"session=dcat.rif"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Tables("sess"), DcatTables);
    EXPECT_EQ(Rows("sess"), rows);
    EXPECT_EQ(Constraints("sess"), constraints);

    // as the wizard saves one: two classes, replacing what is there
    std::string text = rif;
    text = std::regex_replace(
        text, std::regex("TablesClasses = [^\r\n]*"),
        "TablesClasses = http://www.w3.org/ns/dcat#Dataset http://www.w3.org/ns/dcat#Distribution");
    text = std::regex_replace(text, std::regex("LoadType = [^\r\n]*"), "LoadType = 1");
    std::ofstream(Dir / "two.rif", std::ios::binary) << text;
    FreshSchema("sess");
    run = Run({"session=two.rif"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Log;
    EXPECT_EQ(Tables("sess"),
              (std::vector<std::string>{"dataset|http://www.w3.org/ns/dcat#Dataset|3",
                                        "distribution|http://www.w3.org/ns/dcat#Distribution|3"}));
}

// Parameters that do not fit the mode are refused before the logon, each with its message.
TEST_F(TablesLoad, ParametersThatDoNotFitAreRefused) {
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"datamode=Tables", "table=books"}, "give schema=NAME instead of table="},
        {{"datamode=Tables"}, "datamode=Tables needs schema=NAME"},
        {{"schema=x"}, "schema= names the schema of datamode=Tables"},
        {{"table=t", "classes=http://example.org/C"},
         "classes= and fk= choose the tables of datamode=Tables"},
        {{"datamode=Tables", "schema=x", "loadtype=Update"}, "is not one of datamode=Tables"},
        {{"datamode=Tables", "schema=x", "key=subject"}, "keys every table by its subject column"},
        {{"datamode=Tables", "schema=x", "fk=maybe"}, "fk=maybe: use 1 or 0."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"source=" + Dcat + ".ttl"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        TRun run = Run(args);
        EXPECT_EQ(run.Status, 1) << c.Message << "\n" << run.Out;
        EXPECT_NE(run.Out.find(c.Message), std::string::npos) << run.Out;
    }
    FreshSchema("miss");
    TRun run = Load(Dcat + ".ttl", "nosuchschema");
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("Schema nosuchschema does not exist in database " + Db->Name + "."),
              std::string::npos)
        << run.Out;
    run = Load(Dcat + ".ttl", "miss", {"classes=http://example.org/NoSuchClass"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("No subject of class http://example.org/NoSuchClass in the source"),
              std::string::npos)
        << run.Out;
    EXPECT_TRUE(Tables("miss").empty());
}

// A stop signal during a schema load keeps nothing: the transaction is rolled back and the tables
// are as they were (here the Replace waits for a lock the test holds when the signal comes).
TEST_F(TablesLoad, AStopSignalRollsTheWholeLoadBack) {
    FreshSchema("stop");
    ASSERT_EQ(Load(Dcat + ".ttl", "stop").Status, 0);
    Psql("update stop.dataset set title = 'changed' where subject = 'http://example.org/ds3'");
    quandrel::TPgConnection holder;
    holder.Open(Db->Params());
    holder.Exec("begin");
    holder.Exec("lock table stop.dataset in access share mode");

    const fs::path log = Dir / "stop.log", out = Dir / "stop.out";
    const std::string cmd =
        Command({"source=" + Dcat + ".ttl", "schema=stop", "datamode=Tables", "loadtype=Replace"}, log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(126);
        ::dup2(::fileno(stdout), 2);
        ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    bool waiting = false;
    for (int i = 0; i < 600 && !waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        waiting = Psql("select count(*) from pg_stat_activity where datname = current_database() and "
                       "wait_event_type = 'Lock' and query ilike 'drop table%'") == "1\n";
    }
    EXPECT_TRUE(waiting) << "the Replace never waited for the lock";
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.Exec("commit");
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2) << ReadAll(out) << ReadAll(log);
    const std::string text = ReadAll(log);
    EXPECT_NE(text.find("Stop requested by SIGINT"), std::string::npos) << text;
    EXPECT_NE(text.find("Stopped: nothing was loaded"), std::string::npos) << text;
    EXPECT_NE(ReadAll(out).find("stopped by SIGINT"), std::string::npos) << ReadAll(out);
    EXPECT_EQ(Tables("stop"), DcatTables);
    EXPECT_EQ(Psql("select title from stop.dataset where subject = 'http://example.org/ds3'"), "changed\n");
    ExpectNoSpoolLeft();
}

// The files of a folder are one graph: their classes side by side in one schema, one load.
TEST_F(TablesLoad, TheFilesOfAFolderAreOneGraph) {
    fs::create_directories(Dir / "graph");
    fs::copy_file(Dcat + ".ttl", Dir / "graph/dcat.ttl");
    fs::copy_file(Values, Dir / "graph/values.ttl");
    std::ofstream(Dir / "graph/notes.txt") << "not RDF, left out by the filter\n";
    FreshSchema("fold");
    TRun run = Run({"source=" + (Dir / "graph").string(), "filter=*.ttl", "schema=fold", "datamode=Tables"});
    EXPECT_EQ(run.Status, 2) << run.Out << run.Log; // the merged subject's second label is rejected
    std::vector<std::string> expected = DcatTables;
    expected.insert(expected.begin() + 5, "other|http://example.org/Other|21");
    expected.push_back("thing|http://example.org/Thing|2");
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find('|')) < b.substr(0, b.find('|'));
    });
    EXPECT_EQ(Tables("fold"), expected);
    EXPECT_NE(run.Log.find("Total Convert Records: 35"), std::string::npos) << run.Log;
    // both files label their first blank node _:_g0: two nodes, each with its file's prefix
    EXPECT_EQ(
        Psql("select count(*) || ' ' || count(distinct substr(subject, 1, 5)) from (select subject from "
             "fold.organization where subject like '_:%' union all select subject from fold.other where "
             "subject like '_:%') x"),
        "3 2\n");
    EXPECT_EQ(Psql("select count(*) from fold.thing t join fold.other o on o.subject = t.maker and o.n = 99"),
              "1\n");
}
