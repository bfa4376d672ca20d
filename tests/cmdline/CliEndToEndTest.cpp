// Runs the built quandrel program the way batch files and schedulers do: no display, arguments only.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TRun {
    int Status = -1;
    std::string Out; // standard output and standard error
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The program runs with no DISPLAY and no QT_QPA_PLATFORM, in its own settings and data folders.
TRun RunQuandrel(const fs::path& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd " + Quote(dir.string()) +
                      " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                      " QUANDREL_CONFIG_HOME=" + Quote((dir / "config").string()) +
                      " QUANDREL_DATA_HOME=" + Quote((dir / "data").string()) + " " +
                      Quote(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel");
    for (const auto& a : args)
        cmd += " " + Quote(a);
    cmd += " 2>&1";
    TRun run;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return run;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        run.Out.append(buf.data(), n);
    int st = ::pclose(p);
    run.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Cli : ::testing::Test {
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("quandrel_cli_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
};

} // namespace

TEST_F(Cli, AnyArgumentRunsTheCommandLineWithoutAWindow) {
    TRun run = RunQuandrel(Dir, {"anything"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    // The failed logon is said on standard error, as no log file is named.
    EXPECT_NE(run.Out.find("Can not logon Target DB, no cmd params, no ini values."), std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Out.find("qt."), std::string::npos) << run.Out; // the windowing system was not touched
    EXPECT_FALSE(fs::exists(Dir / "exception.log"));
    EXPECT_FALSE(fs::exists(Dir / "data" / "Quandrel" / "exception.log"));
}

TEST_F(Cli, MissingSessionWithoutTargetSectionLogsTheLogonError) {
    TRun run = RunQuandrel(Dir, {"session=missing.rif", "logfile=run.log"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    std::regex line(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\tCan not logon Target DB, no cmd params, no ini values\.\n$)");
    std::string log = ReadAll(Dir / "run.log");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
}

// Logon parameters of the private PostgreSQL (./test.sh exports them).
std::vector<std::string> PgLogonArgs() {
    std::vector<std::string> args;
    for (auto [env, name] :
         {std::pair{"PGHOST", "postgres_server"}, std::pair{"PGPORT", "postgres_port"},
          std::pair{"PGUSER", "postgres_username"}, std::pair{"PGDATABASE", "postgres_database"}}) {
        const char* v = std::getenv(env);
        if (v && *v) args.push_back(std::string(name) + "=" + v);
    }
    return args;
}

TEST_F(Cli, MissingWorkspaceAndSessionGiveTheirMessagesAfterLogon) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    for (const auto& c : std::vector<Case>{
             {{"workspace=nope.xtw"}, "[error]\tworkspace file: nope.xtw not exists.\n"},
             {{"session=nope.rif"}, "[error]\tsession file: nope.rif not exists.\n"},
             {{"session=run.txt"}, "[error]\tinvalid session file: run.txt\n"},
         }) {
        fs::remove(Dir / "run.log");
        std::ofstream(Dir / "run.txt") << "x";
        auto args = PgLogonArgs();
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back("logfile=run.log");
        TRun run = RunQuandrel(Dir, args);
        EXPECT_EQ(run.Status, 1) << run.Out;
        std::string log = ReadAll(Dir / "run.log");
        EXPECT_NE(log.find(c.Message), std::string::npos) << log;
    }
}

TEST_F(Cli, ScriptRunsOnThePrivateServer) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    std::ofstream(Dir / "q.sql") << "select 1;\nselect 2;\n";
    auto args = PgLogonArgs();
    args.push_back("sql=q.sql");
    args.push_back("logfile=run.log");
    TRun run = RunQuandrel(Dir, args);
    EXPECT_EQ(run.Status, 0) << run.Out << ReadAll(Dir / "run.log");
    EXPECT_NE(ReadAll(Dir / "run.log").find("[info]\tend execute sql.\n"), std::string::npos);
}

TEST_F(Cli, HelpAndVersion) {
    TRun help = RunQuandrel(Dir, {"--help"});
    EXPECT_EQ(help.Status, 0);
    for (auto p :
         {"session=", "workspace=", "logfile=", "source_sql=", "dest_sql=", "sql=", "postgres_server=",
          "postgres_port=", "postgres_database=", "postgres_username=", "postgres_password=",
          "postgres_unicode=", "server=", "port=", "database=", "username=", "password=", "unicode="})
        EXPECT_NE(help.Out.find(p), std::string::npos) << p;
    EXPECT_NE(help.Out.find("other local users can read it"), std::string::npos) << "the risk is said";
    EXPECT_NE(help.Out.find("PGPASSWORD"), std::string::npos);
    EXPECT_EQ(RunQuandrel(Dir, {"-h"}).Out, help.Out);
    TRun version = RunQuandrel(Dir, {"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_TRUE(std::regex_search(version.Out, std::regex(R"(^quandrel \d+\.\d+\.\d+)"))) << version.Out;
}

TEST_F(Cli, SourceScriptIsRefusedSayingWhy) {
    // Refused before any logon: it needs no server, and the logon given does not matter.
    std::ofstream(Dir / "q.sql") << "select 1;\n";
    TRun run = RunQuandrel(Dir, {"source_sql=q.sql", "postgres_server=no-such-host.invalid", "logfile=run.log"});
    EXPECT_EQ(run.Status, 1) << run.Out;
    for (const std::string& text : {run.Out, ReadAll(Dir / "run.log")}) {
        EXPECT_NE(text.find("source_sql= is refused"), std::string::npos) << text;
        EXPECT_NE(text.find("dest_sql="), std::string::npos) << text;
        EXPECT_EQ(text.find("check your parameter"), std::string::npos) << text;
    }
}

TEST_F(Cli, UnwritableLogFileIsReported) {
    TRun run = RunQuandrel(Dir, {"session=missing.rif", "logfile=/nonexistent-dir/run.log"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("/nonexistent-dir/run.log"), std::string::npos) << run.Out;
}

TEST_F(Cli, PasswordsInScriptsNeverReachTheLogOrTheScreen) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    // Every password holds "Secret"; nothing else in the scripts does. Some statements succeed,
    // some fail and have their error (which quotes the statement) logged.
    const std::vector<std::string> scripts = {
        "create role q_mask1 login password 'Plain1Secret';",
        "alter role q_mask1 with password E'Esc\\'aped2Secret' valid until 'infinity';",
        "alter role q_mask1 password 'Top''Secret5';",
        "alter role q_mask1 password $$Dollar4Secret$$;",
        "alter role q_mask1 password $pw$Tag5Secret$pw$;",
        "alter role q_mask1 password 'Syntax6Secret' nonsense;",
        "create role q_mask1 password 'Dup7Secret';",
        "alter role q_mask1 password E'Open8Secret",
        "do $$ begin execute 'alter role q_mask1 password ''Do9Secret'''; end $$;",
        "alter role q_mask1 password 'Quoted10Secret' connection limit 'x';",
        "select 1; alter role q_mask1 password 'Second11Secret'; select 2;",
    };
    for (const auto& sql : scripts) {
        SCOPED_TRACE(sql);
        std::ofstream(Dir / "pw.sql") << sql << "\n";
        fs::remove(Dir / "run.log");
        auto args = PgLogonArgs();
        args.push_back("dest_sql=pw.sql");
        args.push_back("logfile=run.log");
        TRun run = RunQuandrel(Dir, args);
        std::string log = ReadAll(Dir / "run.log");
        EXPECT_NE(log.find("end execute sql."), std::string::npos) << log;
        EXPECT_EQ(log.find("Secret"), std::string::npos) << log;
        EXPECT_EQ(run.Out.find("Secret"), std::string::npos) << run.Out;
        EXPECT_NE(log.find(" ******"), std::string::npos) << log;
    }
    std::ofstream(Dir / "pw.sql") << "drop role if exists q_mask1;\n";
    auto args = PgLogonArgs();
    args.push_back("dest_sql=pw.sql");
    EXPECT_EQ(RunQuandrel(Dir, args).Status, 0);
}

TEST_F(Cli, PasswordOnTheCommandLineStillLogsOnWithOneWarning) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    std::ofstream(Dir / "q.sql") << "select 1;\n";
    auto args = PgLogonArgs();
    args.push_back("postgres_password=" +
                   std::string(std::getenv("PGPASSWORD") ? std::getenv("PGPASSWORD") : "x"));
    args.push_back("sql=q.sql");
    TRun run = RunQuandrel(Dir, args);
    EXPECT_EQ(run.Status, 0) << run.Out;
    std::size_t first = run.Out.find("visible to other users in the process list");
    EXPECT_NE(first, std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("visible to other users", first + 1), std::string::npos) << "warned once";
    EXPECT_NE(run.Out.find("PGPASSWORD"), std::string::npos);
    // Without the argument there is nothing to warn about.
    args = PgLogonArgs();
    args.push_back("sql=q.sql");
    EXPECT_EQ(RunQuandrel(Dir, args).Out.find("process list"), std::string::npos);
}
