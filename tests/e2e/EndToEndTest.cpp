// Sessions run as users run them: `quandrel session=FILE.rif logfile=RUN.log` against the private
// PostgreSQL server, with files from the shared generator and small fixtures. The table content
// is compared row for row with what `quandrel-rdf` prints for the same file and mode.
#include "PgTestDb.h"
#include "../textio/RemoteTestServer.h"
#include "Compress.h"
#include "ProcessTestSupport.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace quandrel;
using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

// Exit status, combined standard output and error, and the log file's text of one run of quandrel.
struct TRun {
    int Status = -1;
    std::string Out, Log;
};

// Sorted data lines of COPY-text rows (NULL and the empty string read alike).
std::vector<std::string> SortedRows(const std::string& text, bool skipHeader) {
    // Row order is not compared: both sides are sorted, so the database and the reader may list
    // rows differently.
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // The output of quandrel-rdf starts with a line of column names; psql's \copy output has
        // no header, so callers choose.
        if (first && skipHeader) {
            first = false;
            continue;
        }
        first = false;
        std::string norm, field;
        std::istringstream f(line);
        bool any = false;
        std::size_t start = 0;
        // Splits at each tab, including after the last field (i == size), so a trailing empty
        // field is kept. \N, COPY's NULL, becomes empty, so a NULL cell equals an empty string
        // from the reader.
        for (std::size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == '\t') {
                std::string v = line.substr(start, i - start);
                if (v == "\\N") v.clear();
                if (any) norm += '\t';
                norm += v;
                any = true;
                start = i + 1;
            }
        }
        rows.push_back(norm);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class EndToEnd : public ::testing::Test {
protected:
    // Shared by every test in the suite: one scratch database and one folder with the generated
    // files, made once in SetUpTestSuite.
    static inline std::unique_ptr<TScratchDatabase> Db;
    static inline fs::path Dir;
    static inline std::string Skip, Failure;

    static void SetUpTestSuite() {
        // With no server, Skip is set and Dir stays empty, which TearDownTestSuite checks before
        // removing anything.
        if (!std::getenv("PGHOST")) {
            Skip = "PGHOST not set: run through ./test.sh";
            return;
        }
        Db = std::make_unique<TScratchDatabase>("h_convert_e2e");
        Dir = fs::temp_directory_path() / ("quandrel-e2e-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "data");
        // Each syntax gets a file of 400 generated triples, named g.nt, g.nq, g.ttl, g.rdf and
        // g.jsonld; the tests compare loads of these against the reader.
        for (std::string fmt : {"nt", "nq", "ttl", "rdf", "jsonld"}) {
            std::string cmd = ShellQuote(QUANDREL_GEN_RDF) + " --triples 400 --format " + fmt + " -o " +
                              ShellQuote((Dir / "data" / ("g." + fmt)).string()) + " 2>/dev/null";
            // the project's own generator: a failure is a fault, never a reason to skip
            if (std::system(cmd.c_str()) != 0) Failure = "quandrel-gen-rdf failed: " + cmd;
        }
    }
    static void TearDownTestSuite() {
        Db.reset();
        if (!Dir.empty()) fs::remove_all(Dir);
    }
    void SetUp() override {
        if (!Skip.empty()) GTEST_SKIP() << Skip;
        // A generator failure fails every test through SetUp, because the files that tests depend
        // on may be missing.
        if (!Failure.empty()) FAIL() << Failure;
    }

    std::string Psql(const std::string& sql) {
        // -X skips the user's psqlrc, and -At prints bare unaligned values, one row per line
        // ending in a newline.
        return Capture("psql -X -q -At -d " + ShellQuote(Db->Name) + " -c " + ShellQuote(sql) + " 2>&1");
    }
    std::string TableRows(const std::string& table) {
        // \copy ... to stdout prints COPY text: tab-separated, with \N for NULL and no header,
        // which is the form SortedRows takes.
        return Capture("psql -X -q -d " + ShellQuote(Db->Name) + " -c " +
                       ShellQuote("\\copy (select * from " + table + ") to stdout") + " 2>&1");
    }
    std::string ReaderRows(const std::string& file, const std::string& mode, const std::string& extra = "") {
        // Errors from the reader are discarded, so a failed read shows up as empty rows;
        // ExpectSameRows asserts that the expected rows are not empty.
        return Capture(ShellQuote(Bin("quandrel-rdf")) + " " + ShellQuote(file) + " datamode=" + mode + " " +
                       extra + " 2>/dev/null");
    }

    // A table as the wizard's destination page makes for a new one: a text column per source field.
    void CreateTextTable(const std::string& table, const std::string& file, const std::string& mode) {
        // limit=1 is enough: only the header line, the first line of the output, is used.
        std::string rows = ReaderRows(file, mode, "limit=1");
        std::string header = rows.substr(0, rows.find('\n'));
        std::string cols;
        std::size_t start = 0;
        // The header is split at tabs, including its last field; a header "a\tb" gives the columns
        // "a" text and "b" text. Names are quoted, so case and odd characters survive.
        for (std::size_t i = 0; i <= header.size(); ++i)
            if (i == header.size() || header[i] == '\t') {
                cols += (cols.empty() ? "\"" : ", \"") + header.substr(start, i - start) + "\" text";
                start = i + 1;
            }
        // Any older table of the same name is dropped, so a rerun of the suite against the same
        // database starts from an empty table.
        Psql("drop table if exists " + table + "; create table " + table + " (" + cols + ")");
    }

    struct TSessionSpec {
        // Defaults are an S-P-O read appended into the table with up to 50 bad rows allowed; Skip
        // and Load are only used when RowsType selects part of the rows.
        std::string File, Url, Mode = "S-P-O", Table, LoadType = "Append", UpdateKey;
        std::string Folder, Filter; // N-to-1
        std::int64_t ErrorsToAllow = 50;
        std::string RowsType;
        std::int64_t Skip = 0, Load = 0;
    };

    std::string WriteSession(const std::string& name, const TSessionSpec& s) {
        TBrisktalSessionObjectFactory factory;
        // A non-empty folder makes a set-to-table session with a folder choice; otherwise a
        // single-file session reads File.
        bool folder = !s.Folder.empty();
        auto session =
            NewSession(factory, TConvertTypeOptions::CreateForType(folder ? "RdfSetToTable" : "RdfToTable"));
        auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
        if (!src) throw std::runtime_error("no RDF source options");
        if (folder) {
            auto* set = dynamic_cast<TNItemSourceSetOptions*>(session->SourceSet.get());
            auto* choice = dynamic_cast<TFolderChoiceOptions*>(set->Choice.get());
            choice->DataFolder = s.Folder;
            choice->Filter = s.Filter;
        } else {
            src->SetItemFile(s.File);
        }
        src->SourceUrl = s.Url;
        src->DataMode = s.Mode;
        auto* dst = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get());
        dst->Schema.SchemaName = "public";
        dst->Table.SchemaName = "public";
        dst->Table.TableName = s.Table;
        dst->Table.LoadType = s.LoadType;
        dst->Table.UpdateKey = s.UpdateKey;
        session->Misc.ErrorsToAllow = s.ErrorsToAllow;
        session->RowsSelect.LoadRowsType = s.RowsType;
        session->RowsSelect.SkipRows = s.Skip;
        session->RowsSelect.LoadRows = s.Load;
        std::string path = (Dir / name).string();
        // Tests reuse file names such as lt.rif and bad.rif across runs, so the earlier file is
        // removed before the session is saved.
        fs::remove(path);
        session->SaveModels(path);
        return path;
    }

    // With terminal, the program runs on a pseudo-terminal (script(1)), as from an interactive
    // shell: its standard error is a terminal and shows the progress line.
    TRun Run(const std::vector<std::string>& args, const std::string& env = "", bool terminal = false) {
        TRun r;
        std::string log = (Dir / "run.log").string();
        fs::remove(log);
        // Running in Dir makes relative output, such as the bad-record file bad_bad_t_bad.txt,
        // land in the test folder. env is put before the program as shell variable assignments for
        // that one command.
        std::string cmd = "cd " + ShellQuote(Dir.string()) + " && " + env + " " + ShellQuote(Bin("quandrel"));
        cmd += " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
               " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
               " postgres_database=" + ShellQuote(Db->Name) +
               " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) +
               " postgres_password=" + ShellQuote(EnvOr("PGPASSWORD"));
        for (auto& a : args)
            cmd += " " + ShellQuote(a);
        cmd += " logfile=" + ShellQuote(log);
        // Under script -qec the program's output goes to a pseudo-terminal and comes back through
        // script; standard input is /dev/null so script does not wait for keys.
        cmd = terminal ? "script -qec " + ShellQuote(cmd) + " /dev/null 2>&1 </dev/null" : cmd + " 2>&1";
        r.Out = Capture(cmd, &r.Status);
        // The log was removed before the run, so Log holds only this run's messages.
        r.Log = ReadAll(log);
        return r;
    }
    TRun RunSession(const std::string& session, const std::string& env = "") {
        return Run({"session=" + session}, env);
    }

    void ExpectSameRows(const std::string& table, const std::string& file, const std::string& mode,
                        int times = 1, const std::string& extra = "") {
        // Each row the reader prints is expected times over: with times=2, every row must be in
        // the table twice, as after two appends.
        auto expect = SortedRows(ReaderRows(file, mode, extra), true);
        std::vector<std::string> many;
        for (int i = 0; i < times; ++i)
            many.insert(many.end(), expect.begin(), expect.end());
        std::sort(many.begin(), many.end());
        auto got = SortedRows(TableRows(table), false);
        ASSERT_FALSE(expect.empty()) << file;
        EXPECT_EQ(got.size(), many.size()) << table;
        EXPECT_TRUE(got == many) << table << ": table content differs from quandrel-rdf " << file << " "
                                 << mode;
    }
};

// The run is stored in r_ once, so the run expression is evaluated a single time; do/while(0) lets
// the macro stand as one statement.
#define ASSERT_RUN_OK(run)                                                                                   \
    do {                                                                                                     \
        TRun r_ = (run);                                                                                     \
        ASSERT_EQ(r_.Status, 0) << r_.Out << r_.Log;                                                         \
    } while (0)

} // namespace

TEST_F(EndToEnd, EverySyntaxAndModeIntoANewTable) {
    for (std::string fmt : {"nt", "nq", "ttl", "rdf", "jsonld"}) {
        for (std::string mode : {"S-P-O", "Relational"}) {
            SCOPED_TRACE(fmt + " " + mode);
            // Ten runs in all, five syntaxes times two modes, each into its own table such as
            // t_ttl_rel.
            std::string table = "t_" + fmt + (mode == "S-P-O" ? "_spo" : "_rel");
            std::string file = (Dir / "data" / ("g." + fmt)).string();
            CreateTextTable(table, file, mode);
            TSessionSpec s;
            s.File = file;
            s.Mode = mode;
            s.Table = table;
            TRun run = RunSession(WriteSession(table + ".rif", s));
            ASSERT_RUN_OK(run);
            EXPECT_NE(run.Log.find("End Convert"), std::string::npos) << run.Log;
            EXPECT_NE(run.Log.find("Rows read: "), std::string::npos) << run.Log;
            ExpectSameRows(table, file, mode);
        }
    }
}

TEST_F(EndToEnd, LoadTypesOnAnExistingTable) {
    std::string file = (Dir / "data" / "g.nt").string();
    for (std::string mode : {"S-P-O", "Relational"}) {
        SCOPED_TRACE(mode);
        std::string table = mode == "S-P-O" ? "lt_spo" : "lt_rel";
        CreateTextTable(table, file, mode);
        TSessionSpec s;
        s.File = file;
        s.Mode = mode;
        s.Table = table;
        // The first run fills the new table; the second append doubles it; Replace then brings it
        // back to one copy.
        ASSERT_RUN_OK(RunSession(WriteSession("lt.rif", s)));
        s.LoadType = "Append";
        ASSERT_RUN_OK(RunSession(WriteSession("lt.rif", s)));
        ExpectSameRows(table, file, mode, 2);
        s.LoadType = "Replace";
        ASSERT_RUN_OK(RunSession(WriteSession("lt.rif", s)));
        ExpectSameRows(table, file, mode, 1);
        if (mode == "Relational") {
            // One row per subject: the subject is the key that updates and upserts match on.
            std::string key = Psql("select column_name from information_schema.columns where table_name = '" +
                                   table + "' order by ordinal_position limit 1");
            key.erase(key.find_last_not_of("\r\n") + 1);
            for (std::string lt : {"Update", "Upsert"}) {
                SCOPED_TRACE(lt);
                s.LoadType = lt;
                s.UpdateKey = key;
                ASSERT_RUN_OK(RunSession(WriteSession("lt.rif", s)));
                // Updating or upserting with the same rows matched on the key must leave one copy,
                // not add a second.
                ExpectSameRows(table, file, mode, 1);
            }
        }
    }
}

TEST_F(EndToEnd, FolderWithAnUnreadableSecondFile) {
    fs::path folder = Dir / "folder";
    fs::create_directories(folder);
    // An empty RDF/XML file is not a document (an empty N-Triples file is one, with no rows).
    std::string text = ReadAll(Dir / "data" / "g.rdf");
    std::ofstream(folder / "a.rdf") << text;
    // The stream is opened and closed at once, leaving a zero-length file.
    std::ofstream(folder / "b.rdf"); // empty: cannot be read
    std::ofstream(folder / "c.rdf") << text;
    CreateTextTable("folder_spo", (folder / "a.rdf").string(), "S-P-O");
    TSessionSpec s;
    s.Folder = folder.string() + "/";
    s.Filter = "*.rdf";
    s.Table = "folder_spo";
    TRun run = RunSession(WriteSession("folder.rin", s));
    EXPECT_NE(run.Status, 0) << run.Log;
    for (const std::string& line :
         std::vector<std::string>{"Total 3 files", "Converted 3 files", "Succeeded 2 files",
                                  "Failed (partly) 1 files", (folder / "b.rdf").string()})
        EXPECT_NE(run.Log.find("] " + line + "\n"), std::string::npos) << line << "\n" << run.Log;
    // Two copies: only a.rdf and c.rdf, both holding g.rdf's text, loaded.
    ExpectSameRows("folder_spo", (Dir / "data" / "g.rdf").string(), "S-P-O", 2);
}

TEST_F(EndToEnd, WorkspaceGoesOnAfterAMissingSession) {
    TSessionSpec s;
    s.File = (Dir / "data" / "g.nt").string();
    s.Table = "ws_one";
    CreateTextTable("ws_one", s.File, "S-P-O");
    CreateTextTable("ws_three", s.File, "S-P-O");
    std::string one = WriteSession("ws1.rif", s);
    s.Table = "ws_three";
    std::string three = WriteSession("ws3.rif", s);
    // The missing entry sits between two good sessions, so the third loading shows that the
    // workspace went on.
    std::ofstream(Dir / "ws.xtw") << one << "\n" << (Dir / "missing.rif").string() << "\n" << three << "\n";
    TRun run = Run({"workspace=" + (Dir / "ws.xtw").string()});
    EXPECT_NE(run.Status, 0) << run.Log;
    EXPECT_NE(run.Log.find("missing.rif not exists."), std::string::npos) << run.Log;
    ExpectSameRows("ws_one", s.File, "S-P-O");
    ExpectSameRows("ws_three", s.File, "S-P-O");
}

TEST_F(EndToEnd, BadRowsStopAtTheErrorLimitAndLandInTheBadFile) {
    // An existing table whose object column only takes numbers: every other value fails.
    fs::path src = Dir / "bad.nt";
    std::ofstream out(src);
    // Odd i writes a number and even i writes "x" plus the number, so 1500 of the 3000 objects
    // cannot go into the integer column.
    for (int i = 1; i <= 3000; ++i)
        out << "<http://ex.org/s" << i << "> <http://ex.org/p> \""
            << (i % 2 ? std::to_string(i) : "x" + std::to_string(i)) << "\" .\n";
    out.close();
    std::string rows = ReaderRows(src.string(), "S-P-O", "limit=1");
    std::string header = rows.substr(0, rows.find('\n'));
    std::string cols;
    std::istringstream h(header);
    int n = 0;
    for (std::string c; std::getline(h, c, '\t'); ++n)
        cols += (n ? ", " : "") + std::string("\"") + c + "\" " + (c == "object" ? "integer" : "text");
    Psql("create table bad_t (" + cols + ")");
    auto badFile = [&] { return ReadAll(Dir / "bad_bad_t_bad.txt"); };

    // No limit, rows appended in arrays: every failed row is in the bad-record file as its
    // source values, and every row read is either in the table or in that file.
    TSessionSpec s;
    s.File = src.string();
    s.Table = "bad_t";
    s.ErrorsToAllow = 0;
    TRun run = RunSession(WriteSession("bad.rif", s));
    // Exit status 2 is expected when rows were rejected but the run went on.
    EXPECT_EQ(run.Status, 2) << run.Out;
    EXPECT_NE(run.Log.find("Rows read: 3000, converted: 1500, rejected: 1500\n"), std::string::npos);
    EXPECT_EQ(Psql("select count(*) from bad_t"), "1500\n");
    std::string bad = badFile();
    EXPECT_EQ(bad.rfind("\"", 0), 0u) << "CSV from the first byte: no byte-order mark";
    // 1501 newlines: one header line and 1500 failed rows, each ending in a newline.
    EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), 1501) << "a header line and one line per failed row";
    EXPECT_NE(bad.find("\"x2\""), std::string::npos);
    EXPECT_NE(bad.find("\"x3000\""), std::string::npos);
    EXPECT_EQ(bad.find("insert"), std::string::npos) << "source values, not SQL";

    // Row by row (an update), the run stops at the first row past the limit.
    s.LoadType = "Update";
    s.UpdateKey = "subject";
    // Trace: rows 2, 4, 6 and 8 fail and rows 1, 3, 5 and 7 load. The fourth failure, at row 8,
    // passes the limit of 3, so 3000 minus 8 gives 2992 rows not reached.
    s.ErrorsToAllow = 3;
    run = RunSession(WriteSession("bad.rif", s));
    EXPECT_EQ(run.Status, 2) << run.Out;
    EXPECT_NE(run.Log.find("Maxinum error count (3) exceeded. "), std::string::npos) << run.Log;
    EXPECT_NE(run.Log.find("Rows read: 8, converted: 4, rejected: 4, not reached: 2992\n"),
              std::string::npos)
        << run.Log.substr(run.Log.size() > 3000 ? run.Log.size() - 3000 : 0);
    bad = badFile();
    EXPECT_NE(bad.find("\"x8\""), std::string::npos) << bad;
    // x10 would be the fifth failure, which is never reached.
    EXPECT_EQ(bad.find("\"x10\""), std::string::npos) << bad;
    // The bad-record file of the first run in this test is kept as .bak when the second run writes
    // a new one.
    EXPECT_TRUE(fs::exists(Dir / "bad_bad_t_bad.txt.bak")) << "the earlier bad-record file is kept";
}

TEST_F(EndToEnd, RowSelectionPart) {
    std::string file = (Dir / "data" / "g.nt").string();
    TSessionSpec s;
    s.File = file;
    s.Table = "part_t";
    CreateTextTable("part_t", file, "S-P-O");
    s.RowsType = "Part";
    s.Skip = 10;
    s.Load = 25;
    ASSERT_RUN_OK(RunSession(WriteSession("part.rif", s)));
    std::string all = ReaderRows(file, "S-P-O");
    std::istringstream in(all);
    std::string expect, line;
    for (int i = 0; std::getline(in, line); ++i)
        if (i == 0 || (i > 10 && i <= 35)) expect += line + "\n";
    EXPECT_EQ(SortedRows(TableRows("part_t"), false), SortedRows(expect, true));
}

TEST_F(EndToEnd, RemoteSourcesLoadTheSameRowsAsTheLocalFile) {
    fs::path www = Dir / "www";
    fs::create_directories(www);
    fs::copy_file(Dir / "data" / "g.ttl", www / "g.ttl", fs::copy_options::overwrite_existing);
    TTestCa ca(Dir / "ca");
    // Both servers serve the www folder; the https one uses a certificate from the test CA.
    TTestServer http(www, Dir), https(www, Dir, &ca);
    struct Case {
        std::string Name, Url, Env;
    } cases[] = {
        {"http", http.Url("g.ttl"), ""},
        {"https", https.Url("g.ttl"), "SSL_CERT_FILE=" + ShellQuote(ca.CaCert)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSessionSpec s;
        // File is where the download is saved, not a source that already exists; each case gets
        // its own name.
        s.File = (Dir / ("dl_" + c.Name + ".ttl")).string();
        s.Url = c.Url;
        s.Table = "remote_" + c.Name;
        CreateTextTable(s.Table, (Dir / "data" / "g.ttl").string(), "S-P-O");
        ASSERT_RUN_OK(RunSession(WriteSession("remote.rif", s), c.Env));
        ExpectSameRows(s.Table, (Dir / "data" / "g.ttl").string(), "S-P-O");
    }
    // A compressed file downloads as it is and is read decompressed (by its name)
    quandrel::testdata::CompressFile((Dir / "data" / "g.nt").string(), (www / "g.nt.gz").string());
    {
        TSessionSpec s;
        // The name of the saved file ends in .gz, which is what makes the loader decompress it.
        s.File = (Dir / "dl_http.nt.gz").string();
        s.Url = http.Url("g.nt.gz");
        s.Table = "remote_gz";
        CreateTextTable(s.Table, (Dir / "data" / "g.nt").string(), "S-P-O");
        ASSERT_RUN_OK(RunSession(WriteSession("remote.rif", s)));
        ExpectSameRows(s.Table, (Dir / "data" / "g.nt").string(), "S-P-O");
    }
    // Without the test CA the certificate is not trusted and nothing is loaded.
    TSessionSpec s;
    s.File = (Dir / "dl_untrusted.ttl").string();
    s.Url = https.Url("g.ttl");
    s.Table = "remote_untrusted";
    // An empty SSL_CERT_FILE leaves the test CA out, so the https download must fail.
    TRun run = RunSession(WriteSession("remote.rif", s), "SSL_CERT_FILE=");
    EXPECT_NE(run.Status, 0);
    // A failed download leaves no file behind.
    EXPECT_FALSE(fs::exists(s.File));
}

// A folder of compressed files (one per compression) loads every file's rows, and on a terminal the
// progress line names each item and is ended with a newline, so the shell's prompt does not
// overwrite it. Nothing of the line reaches the log.
TEST_F(EndToEnd, CompressedFolderWithTheProgressLineOnATerminal) {
    const fs::path folder = Dir / "packed";
    fs::create_directories(folder);
    const std::string plain = (Dir / "data" / "g.nt").string();
    for (const char* how : {"gz", "bz2", "xz", "zst"})
        quandrel::testdata::CompressFile(plain, (folder / (std::string("g.nt.") + how)).string());
    // The mask "*.nt*" leaves this file out, so the total stays at 4.
    std::ofstream(folder / "skipped.ttl") << "not taken by the mask\n";
    CreateTextTable("packed_spo", plain, "S-P-O");
    TSessionSpec s;
    s.Folder = folder.string() + "/";
    s.Filter = "*.nt*";
    s.Table = "packed_spo";
    // Checks first that script(1) can run, so a missing tool reports itself here instead of as a
    // load failure.
    ASSERT_EQ(std::system("script -qec true /dev/null >/dev/null 2>&1"), 0) << "script(1) is missing";
    TRun run = Run({"session=" + WriteSession("packed.rin", s)}, "", true);
    ASSERT_RUN_OK(run);
    EXPECT_NE(run.Log.find("Total 4 files"), std::string::npos) << run.Log;
    ExpectSameRows("packed_spo", plain, "S-P-O", 4);
    // Items are numbered in name order (bz2, gz, xz, zst), not in the order in which they were
    // compressed above.
    for (const char* item : {"g.nt.bz2 (1/4): ", "g.nt.gz (2/4): ", "g.nt.xz (3/4): ", "g.nt.zst (4/4): "})
        EXPECT_NE(run.Out.find(item), std::string::npos) << item << " in " << run.Out;
    EXPECT_NE(run.Out.find(" rows/s"), std::string::npos) << run.Out;
    ASSERT_FALSE(run.Out.empty());
    EXPECT_EQ(run.Out.back(), '\n') << run.Out;
    EXPECT_EQ(run.Log.find("rows/s"), std::string::npos) << run.Log;
    // The progress line, a carriage return before an item name, is written only to the terminal
    // and never to the log.
    EXPECT_EQ(run.Log.find('\r' + std::string("g.nt")), std::string::npos);
}
