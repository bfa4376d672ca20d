// The command-line processor: parameters, the logon step, workspaces, sessions and scripts.
#include "FileTestSupport.h"
#include "cmdline/DBConvertCmdLineProcessor.h"
#include "session/DBObjectFactory.h"
#include "base/Exception.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/PostgresClasses.h"
#include "postgres/client/PgConnection.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

using namespace quandrel::test;

// The messages of a log file, without time stamps: "[level]\tmessage" per line.
std::vector<std::string> LogMessages(const fs::path& path) {
    std::vector<std::string> out;
    std::string text = ReadAll(path);
    // Each match needs a bracketed time stamp with milliseconds, a space and a trailing newline,
    // so a last line with no newline is skipped. Group 1 keeps only the level and the message: a
    // stamped line ending in "[error]\tText" yields "[error]\tText".
    std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] (\[[a-z]+\]\t[^\n]*)\n)");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

// Records which sessions it was asked to run; a path containing "broken" fails to load.
struct RecordingHandler : TConvertSessionCmdHandler {
    // Holds only the file name, never the folder, so tests compare names such as "a.rif" and not
    // full temporary paths.
    std::vector<std::string> Ran;
    // Returned for every session that loads; tests set it to esPartly to check that the processor
    // hands the session's outcome on as its exit status.
    int Result = esOk;
    int RunSessionFile(const std::string& sessionFile, const std::string& logFile) override {
        // A throw here stands for a session that cannot be loaded; the workspace test checks that
        // the message is logged and the next session still runs.
        if (sessionFile.find("broken") != std::string::npos)
            throw Exception("Cannot load session " + sessionFile);
        Ran.push_back(fs::path(sessionFile).filename().string());
        return Result;
    }
};

// Gives each test its own empty scratch folder with a log path inside it. Postgres classes are
// registered once per suite, before any test builds a "Postgres" object factory.
struct CmdLine : ::testing::Test {
    fs::path Dir;
    fs::path Log;
    static void SetUpTestSuite() { RegisterPostgresClasses(); }
    void SetUp() override {
        // The process id and the test name keep concurrent test processes and separate tests out
        // of each other's folders. remove_all first clears anything left by an earlier run with
        // the same id.
        Dir = fs::temp_directory_path() / ("quandrel_cmdline_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        // The log lies inside Dir, so TearDown removes it with the folder.
        Log = Dir / "run.log";
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string P(const std::string& name) const { return (Dir / name).string(); }
};

} // namespace

TEST(CmdLineParams, FirstOccurrenceCaseInsensitiveTrimmed) {
    std::vector<std::string> params = {
        "anything", "SESSION= a.rif \t", "session=b.rif", "LogFile=x=y.log", "workspace",
        "sql=",     "Dest_Sql=\"q.sql\""};
    struct Case {
        const char* Name;
        const char* Value;
    };
    // Trace: "SESSION= a.rif \t" is the first session entry and is trimmed to "a.rif", so
    // "session=b.rif" is never read. "LogFile=x=y.log" splits at its first '='. "workspace" and
    // "anything" have no '=' and give "". Quotes in "Dest_Sql" stay, and the absent source_sql
    // gives "".
    for (auto c : {Case{"session", "a.rif"}, Case{"Session", "a.rif"}, Case{"logfile", "x=y.log"},
                   Case{"workspace", ""}, Case{"anything", ""}, Case{"sql", ""},
                   Case{"dest_sql", "\"q.sql\""}, Case{"source_sql", ""}})
        EXPECT_EQ(GetParamValue(params, c.Name), c.Value) << c.Name;
    // "sql=" counts as present even though its value is empty, so presence and value are separate
    // questions.
    EXPECT_TRUE(HasParam(params, "SQL"));
    EXPECT_FALSE(HasParam(params, "workspace"));                     // no "=": matches no name
    EXPECT_EQ(GetParamValue({"x=\x01 \tv a l\r\n "}, "x"), "v a l"); // control characters trimmed too
}

TEST(CmdLineParams, WorkspaceLinesSplitAtAnyLineEnd) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    // CR LF, LF and lone CR each end a line. A terminator at the very end adds no empty line, but
    // an empty line between two ends does. Blanks inside a line are kept, and empty text gives no
    // lines at all.
    for (const auto& c : std::vector<Case>{{"a.rif\r\nb.rif\r\n", {"a.rif", "b.rif"}},
                                           {"a.rif\nb.rif", {"a.rif", "b.rif"}},
                                           {"a.rif\rb.rif\r", {"a.rif", "b.rif"}},
                                           {"a.rif\r\n\r\n b.rif \n", {"a.rif", "", " b.rif "}},
                                           {"", {}}})
        EXPECT_EQ(SplitTextLines(c.Text), c.Lines) << c.Text;
}

TEST_F(CmdLine, NoLogonSourceMeansNothingRunsAndTheErrorIsLogged) {
    TDBObjectFactory target("Postgres");
    WriteAll(Dir / "s.rif",
             "[Load]\nSourceFile=a.nt\n[targetdb]\nServer=x\n"); // section names compare exactly
    RecordingHandler handler;
    // port= alone is no logon, and the session's "[targetdb]" section does not match "[TargetDB]",
    // so neither source gives a logon.
    TDBConvertCmdLineProcessor p({"session=" + P("s.rif"), "logfile=" + Log.string(), "port=5432"});
    p.TargetDBObjects = &target;
    p.SessionHandler = &handler;
    // Execute returns false when the logon step fails, and the handler is never called.
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.ExitStatus(), esFailed);
    EXPECT_TRUE(handler.Ran.empty());
    EXPECT_EQ(LogMessages(Log),
              (std::vector<std::string>{"[error]\tCan not logon Target DB, no cmd params, no ini values."}));
}

TEST_F(CmdLine, UnknownAndMisplacedParametersAreRefusedBeforeTheLogon) {
    // Unknown names come back in argument order: "sesion", the empty name of "=x", and
    // "datamodes". Names match without regard to case ("SESSION", "Server"), and "anything", which
    // has no '=', is not a parameter at all.
    EXPECT_EQ(UnknownParamNames({"anything", "SESSION=a.rif", "Server=h", "sesion=b.rif", "=x", "Table=t",
                                 "save_session=s.rif", "datamodes=S-P-O"}),
              (std::vector<std::string>{"sesion", "", "datamodes"}));
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // Each case gets a fresh session file, log, target factory and handler, so a message from one
    // case cannot show up in the next.
    for (const auto& c : std::vector<Case>{
             {{"sesion=" + P("a.rif")},
              "Unknown parameter \"sesion\" (quandrel --help lists the parameters)."},
             {{"session=" + P("a.rif"), "table=t"},
              "table= belongs to a one-command load: add source=FILE (or leave it out)."},
             {{"source=" + P("a.rif"), "session=" + P("a.rif"), "table=t"},
              "source= loads a file by itself; it cannot be combined with session=."},
             {{"source=" + P("a.rif"), "table=t", "loadtype=update"},
              "Load type Update needs the key column that finds the rows: add key=COLUMN."},
             {{"source=" + P("a.rif"), "table=t", "errors=many"},
              "errors=many: give the number of bad rows allowed (0 for no limit)."},
         }) {
        WriteAll(Dir / "a.rif", "[Load]\n");
        // The logger may append to an existing file, so the log is removed to leave exactly one
        // line per case.
        fs::remove(Log);
        TDBObjectFactory target("Postgres");
        RecordingHandler handler;
        auto args = c.Args;
        args.push_back("logfile=" + Log.string());
        TDBConvertCmdLineProcessor p(args);
        p.TargetDBObjects = &target;
        p.SessionHandler = &handler;
        EXPECT_FALSE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esFailed);
        EXPECT_TRUE(handler.Ran.empty());
        // The only line: no logon was tried.
        EXPECT_EQ(LogMessages(Log), (std::vector<std::string>{"[error]\t" + c.Message}));
    }
}

TEST_F(CmdLine, WorkspaceGoesOnAfterAFailingSession) {
    // "b.RIF" is there but gets "invalid session file", so the extension check is case-sensitive;
    // ".rin" is accepted. " d.rif" is created with its leading blank, yet the workspace line names
    // a path that starts with a blank and so does not exist.
    for (auto f : {"a.rif", "b.RIF", "broken.rif", "c.rin", " d.rif"})
        WriteAll(Dir / f, "[Load]\n");
    WriteAll(Dir / "w.xtw", P("a.rif") + "\r\n" + P("missing.rif") + "\r\n\r\n" + P("b.RIF") + "\r\n" +
                                P("broken.rif") + "\r\n" + P("c.rin") + "\r\n " + P("d.rif") + "\r\n");
    RecordingHandler handler;
    // No database side: the logon step has nothing to do.
    TDBConvertCmdLineProcessor p({"workspace=" + P("w.xtw"), "logfile=" + Log.string()});
    // TargetDBObjects stays unset, which is the case the comment above calls "no database side".
    p.SessionHandler = &handler;
    // Execute reports that the workspace was processed; the failed entries show up only in
    // ExitStatus.
    EXPECT_TRUE(p.Execute());
    EXPECT_EQ(handler.Ran, (std::vector<std::string>{"a.rif", "c.rin"}));
    EXPECT_EQ(p.ExitStatus(), esFailed);
    // Trace: a.rif runs; missing.rif does not exist; the empty line gives an empty name, hence two
    // blanks before "not exists."; b.RIF is refused; broken.rif throws and is logged; c.rin runs;
    // " d.rif" does not exist. The workspace is the first info line, and each session path is
    // logged before it is tried.
    EXPECT_EQ(LogMessages(Log), (std::vector<std::string>{
                                    "[info]\t" + P("w.xtw"),
                                    "[info]\t" + P("a.rif"),
                                    "[error]\tsession file: " + P("missing.rif") + " not exists.",
                                    "[error]\tsession file:  not exists.",
                                    "[info]\t" + P("b.RIF"),
                                    "[error]\tinvalid session file: " + P("b.RIF"),
                                    "[info]\t" + P("broken.rif"),
                                    "[error]\tCannot load session " + P("broken.rif"),
                                    "[info]\t" + P("c.rin"),
                                    // the blank before the path is part of the name
                                    "[error]\tsession file:  " + P("d.rif") + " not exists.",
                                }));
}

TEST_F(CmdLine, OutcomesGiveTheExitStatus) {
    WriteAll(Dir / "a.rif", "[Load]\n");
    RecordingHandler handler;
    {
        // With no logfile= the run still succeeds, so a log is not required.
        TDBConvertCmdLineProcessor p({"session=" + P("a.rif")});
        p.SessionHandler = &handler;
        EXPECT_TRUE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esOk);
    }
    handler.Result = esPartly;
    {
        TDBConvertCmdLineProcessor p({"session=" + P("a.rif")});
        p.SessionHandler = &handler;
        p.Execute();
        EXPECT_EQ(p.ExitStatus(), esPartly);
    }
    {
        // A missing workspace fails the run before session= is used: the handler's count checked
        // below shows that a.rif did not run here.
        TDBConvertCmdLineProcessor p(
            {"workspace=" + P("none.xtw"), "session=" + P("a.rif"), "logfile=" + Log.string()});
        p.SessionHandler = &handler;
        p.Execute();
        EXPECT_EQ(p.ExitStatus(), esFailed);
        EXPECT_EQ(LogMessages(Log),
                  (std::vector<std::string>{"[error]\tworkspace file: " + P("none.xtw") + " not exists."}));
    }
    {
        // A log file that cannot be written does not end the run; the run is only partly on record.
        TDBConvertCmdLineProcessor p({"session=" + P("a.rif"), "logfile=" + P("no/such/dir/run.log")});
        p.SessionHandler = &handler;
        // Set back to esOk so that the esPartly checked below can only come from the unwritable
        // log.
        handler.Result = esOk;
        EXPECT_TRUE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esPartly);
        // Three runs in total: the first two blocks ran a.rif once each, the missing-workspace
        // block ran nothing, and this block ran it once more.
        EXPECT_EQ(handler.Ran.size(), 3u) << "the session ran";
    }
}

TEST_F(CmdLine, ScriptWithoutItsDatabaseIsRefused) {
    WriteAll(Dir / "q.sql", "select 1;");
    {
        // No database at all: nothing to run the script on.
        TDBConvertCmdLineProcessor p({"sql=" + P("q.sql"), "logfile=" + Log.string()});
        // With no target side, Execute still returns true; the refusal is logged and only the exit
        // status shows the failure.
        EXPECT_TRUE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esFailed);
        EXPECT_EQ(LogMessages(Log),
                  (std::vector<std::string>{
                      "[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql."}));
    }
    fs::remove(Log);
    {
        // This program has no source database: source_sql= is refused before the logon, and says why.
        TDBObjectFactory target("Postgres");
        TDBConvertCmdLineProcessor p({"source_sql=" + P("q.sql"), "logfile=" + Log.string()});
        p.TargetDBObjects = &target;
        // Here Execute returns false, because the refusal comes in the step before the logon.
        EXPECT_FALSE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esFailed);
        EXPECT_EQ(LogMessages(Log),
                  (std::vector<std::string>{
                      "[error]\tsource_sql= is refused: it runs a script on a source database, and this "
                      "program's sources are files. Give the script as dest_sql= (or sql=) to run it on the "
                      "target database."}));
    }
}

// ------------------------------------------------------------------ against the private PostgreSQL

namespace {
// Logon data taken from the standard libpq environment variables; a variable that is not set reads
// as an empty string.
struct PgEnv {
    std::string Host, Port, User, Password, Database;
    // Only PGHOST decides availability; the other fields may be empty.
    bool Available() const { return !Host.empty(); }
    static PgEnv FromEnvironment() {
        auto env = [](const char* n) {
            const char* v = std::getenv(n);
            return v ? std::string(v) : std::string();
        };
        return {env("PGHOST"), env("PGPORT"), env("PGUSER"), env("PGPASSWORD"), env("PGDATABASE")};
    }
};
} // namespace

struct CmdLinePg : CmdLine {
    PgEnv Pg = PgEnv::FromEnvironment();
    // The process id in the name keeps concurrent test processes out of each other's schemas.
    std::string Schema = "qt_frame_" + std::to_string(::getpid());
    void SetUp() override {
        CmdLine::SetUp();
        // GTEST_SKIP in SetUp still lets TearDown run, which is why TearDown checks Available
        // again before it connects.
        if (!Pg.Available()) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    }
    // Drops the schema over a new connection even when the test failed, and cascade removes the
    // tables inside it.
    void TearDown() override {
        if (Pg.Available()) {
            TPgConnection c;
            c.Open({Pg.Host, Pg.Port, Pg.User, Pg.Password, Pg.Database});
            c.Exec("drop schema if exists " + Schema + " cascade");
        }
        CmdLine::TearDown();
    }
    // No postgres_password= is given, so any password must come from somewhere other than these
    // parameters.
    std::vector<std::string> LogonParams(const std::string& database) const {
        return {"postgres_server=" + Pg.Host, "postgres_port=" + Pg.Port, "postgres_username=" + Pg.User,
                "postgres_database=" + database};
    }
};

TEST_F(CmdLinePg, PlainConnectionReachesTheServer) {
    TPgConnection c;
    c.Open({Pg.Host, Pg.Port, Pg.User, Pg.Password, Pg.Database});
    // Checks the server and the environment on their own, so a failure in the other tests can be
    // told apart from a failure to connect.
    EXPECT_EQ(c.Exec("select 40 + 2").Value(0, 0), "42");
}

TEST_F(CmdLinePg, ScriptRunsOnTheTargetAfterLogonByParams) {
    // The statements end in CR LF, so the script runner must split statements whatever the line
    // end.
    WriteAll(Dir / "q.sql", "create schema " + Schema + ";\r\ncreate table " + Schema +
                                ".t (x int);\r\ninsert into " + Schema + ".t values (1), (2);\r\n");
    TDBObjectFactory target("Postgres");
    auto args = LogonParams(Pg.Database);
    args.push_back("sql=" + P("q.sql"));
    args.push_back("logfile=" + Log.string());
    {
        TDBConvertCmdLineProcessor p(args);
        p.TargetDBObjects = &target;
        EXPECT_TRUE(p.Execute());
        EXPECT_EQ(p.ExitStatus(), esOk);
    }
    auto lines = LogMessages(Log);
    // The middle line's text is not pinned; only the start and end markers around it are checked.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[info]\tstart execute sql.");
    EXPECT_EQ(lines[2], "[info]\tend execute sql.");
    TPgConnection c;
    c.Open({Pg.Host, Pg.Port, Pg.User, Pg.Password, Pg.Database});
    // Two rows show that all three statements ran, in order, on the target database.
    EXPECT_EQ(c.Exec("select count(*) from " + Schema + ".t").Value(0, 0), "2");

    // A failing script is logged and fails the run; "end execute sql." still follows.
    WriteAll(Dir / "bad.sql", "insert into " + Schema + ".missing values (1);");
    fs::remove(Log);
    args = LogonParams(Pg.Database);
    args.push_back("dest_sql=" + P("bad.sql"));
    args.push_back("logfile=" + Log.string());
    // Reuses the target factory that is already connected; the logon parameters are given again.
    TDBConvertCmdLineProcessor bad(args);
    bad.TargetDBObjects = &target;
    bad.Execute();
    EXPECT_EQ(bad.ExitStatus(), esFailed);
    // The error carries the failing statement, CR LF and the server's message.
    std::string text = ReadAll(Log);
    EXPECT_NE(text.find("[error]\texception: insert into " + Schema + ".missing values (1)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
    const std::string last = "] [info]\tend execute sql.\n";
    // The log must end with the end marker, so nothing is written after "end execute sql." even
    // when the script failed.
    EXPECT_TRUE(text.size() > last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0)
        << text;
}

TEST_F(CmdLinePg, LogonFromTheSessionSectionAndLogonFailures) {
    // Logon from the session file's [TargetDB] section (the password comes from PGPASSWORD).
    WriteAll(Dir / "s.rif", "[Load]\n[TargetDB]\nServer=" + Pg.Host + "\nPort=" + Pg.Port +
                                "\nUsername=" + Pg.User + "\nDatabase=" + Pg.Database + "\n");
    RecordingHandler handler;
    TDBObjectFactory target("Postgres");
    {
        // No postgres_* parameters are given, so the logon can only come from the session's
        // [TargetDB] section.
        TDBConvertCmdLineProcessor p({"session=" + P("s.rif"), "logfile=" + Log.string()});
        p.TargetDBObjects = &target;
        p.SessionHandler = &handler;
        EXPECT_TRUE(p.Execute());
        EXPECT_TRUE(target.IsConnected());
        // The dictionary shares the side's connection.
        ASSERT_NE(target.GetDictionary(), nullptr);
        EXPECT_FALSE(target.GetDictionary()->GetSchemas().empty());
        EXPECT_EQ(handler.Ran, (std::vector<std::string>{"s.rif"}));
        EXPECT_EQ(p.ExitStatus(), esOk);
    }
    // With a workspace too, the session file only supplies the logon; the workspace's sessions run.
    WriteAll(Dir / "a.rif", "[Load]\n");
    WriteAll(Dir / "w.xtw", P("a.rif") + "\n");
    {
        TDBObjectFactory again("Postgres");
        TDBConvertCmdLineProcessor p({"workspace=" + P("w.xtw"), "session=" + P("s.rif")});
        p.TargetDBObjects = &again;
        p.SessionHandler = &handler;
        EXPECT_TRUE(p.Execute());
        // Ran already held "s.rif" from the first block; only "a.rif" is added, so s.rif supplied
        // the logon but was not run.
        EXPECT_EQ(handler.Ran, (std::vector<std::string>{"s.rif", "a.rif"}));
    }
    // A database that does not exist: the logon's message is logged and nothing runs.
    fs::remove(Log);
    TDBObjectFactory other("Postgres");
    auto args = LogonParams("qt_frame_no_such_db");
    args.push_back("session=" + P("s.rif"));
    args.push_back("logfile=" + Log.string());
    TDBConvertCmdLineProcessor p(args);
    p.TargetDBObjects = &other;
    p.SessionHandler = &handler;
    EXPECT_FALSE(p.Execute());
    EXPECT_EQ(p.ExitStatus(), esFailed);
    // The count stays at 2 from the blocks above: the failed logon ran nothing.
    EXPECT_EQ(handler.Ran.size(), 2u);
    auto lines = LogMessages(Log);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 returning 0 means the line starts with this text; the server's own
    // message follows and is not pinned.
    EXPECT_EQ(lines[0].rfind("[error]\tCan not via cmd login database qt_frame_no_such_db. ", 0), 0u)
        << lines[0];
}
