// Faults injected into unattended runs of the real program against the private PostgreSQL: the
// backend killed mid-load, two Replaces at once, a broken or binary source file, a bad-record file
// that cannot grow. Each run must end with a non-zero status, say why once, and count as
// converted only the rows that are really in the table.
#include "../textio/RemoteTestServer.h"
#include "PgTestDb.h"
#include "ProcessTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using namespace quandrel;
using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// The number after `label` in the log ("Total Convert Records: 123"), -1 when missing.
long long Number(const std::string& log, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(label + "(\\d+)"))) return -1;
    return std::stoll(m[1]);
}

struct TRun {
    int Status = -1;
    std::string Out, Log;
};

class Faults : public ::testing::Test {
protected:
    static inline std::unique_ptr<TScratchDatabase> Db;
    static inline fs::path Dir;

    static void SetUpTestSuite() {
        if (!std::getenv("PGHOST")) return;
        Db = std::make_unique<TScratchDatabase>("h_faults");
        Dir = fs::temp_directory_path() / ("quandrel-faults-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    static void TearDownTestSuite() {
        Db.reset();
        if (!Dir.empty()) fs::remove_all(Dir);
    }
    void SetUp() override {
        if (!Db) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    }

    std::string Psql(const std::string& sql) {
        std::string out =
            Capture("psql -X -q -At -d " + ShellQuote(Db->Name) + " -c " + ShellQuote(sql) + " 2>&1");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // N-Triples with `rows` statements whose objects start with `tag`.
    std::string WriteTriples(const std::string& name, int rows, const std::string& tag) {
        fs::path p = Dir / name;
        std::ofstream out(p);
        for (int i = 0; i < rows; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p" << i % 7 << "> \"" << tag << " " << i
                << "\" .\n";
        return p.string();
    }

    // A text table for S-P-O rows; `slow` adds a trigger that makes a load take a few seconds.
    void CreateTable(const std::string& table, bool slow, const std::string& objectType = "text") {
        Psql("drop table if exists " + table + "; create table " + table +
             " (subject text, predicate text, object " + objectType + ")");
        if (slow)
            Psql("create or replace function q_slow() returns trigger language plpgsql as $$ begin "
                 "if NEW.subject like '%00' then perform pg_sleep(0.002); end if; return NEW; end $$; "
                 "create trigger q_slow before insert on " +
                 table + " for each row execute function q_slow()");
    }

    std::string WriteSession(const std::string& name, const std::string& source, const std::string& table,
                             int loadType, const std::string& extra = "") {
        fs::path p = Dir / name;
        std::ofstream out(p);
        out << "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=File\n"
            << "SourceFile=" << source << "\nRdfDataMode=S-P-O\nDestSchema=public\nDestTable=" << table
            << "\nLoadType=" << loadType << "\nErrorsToAllow=0\n"
            << extra;
        return p.string();
    }

    std::string Command(const std::string& session, const std::string& log, const std::string& prefix = "") {
        std::string cmd = "cd " + ShellQuote(Dir.string()) + " && " + prefix +
                          ShellQuote(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel");
        cmd += " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
               " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
               " postgres_database=" + ShellQuote(Db->Name) +
               " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) +
               " session=" + ShellQuote(session);
        if (!log.empty()) cmd += " logfile=" + ShellQuote(log);
        return cmd + " 2>&1";
    }

    TRun Run(const std::string& session, const std::string& prefix = "", bool withLog = true) {
        TRun r;
        std::string log = (Dir / (fs::path(session).stem().string() + ".log")).string();
        fs::remove(log);
        r.Out = Capture(Command(session, withLog ? log : "", prefix), &r.Status);
        r.Log = ReadAll(log);
        return r;
    }

    // The one-command load (source= table= ...), with the program's data folder under Dir.
    TRun RunLoad(const std::string& args, const std::string& name) {
        TRun r;
        const std::string log = (Dir / (name + ".log")).string();
        fs::remove(log);
        const std::string cmd = "cd " + ShellQuote(Dir.string()) +
                                " && env QUANDREL_DATA_HOME=" + ShellQuote((Dir / "data").string()) + " " +
                                ShellQuote(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel") +
                                " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
                                " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
                                " postgres_database=" + ShellQuote(Db->Name) +
                                " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) + " " + args +
                                " logfile=" + ShellQuote(log) + " 2>&1";
        r.Out = Capture(cmd, &r.Status);
        r.Log = ReadAll(log);
        return r;
    }

    // Runs the session and terminates its backend once its load has been going for a while.
    TRun RunAndKill(const std::string& session, const std::string& activity) {
        std::atomic<bool> done{false};
        std::atomic<bool> killed{false};
        std::thread killer([&] {
            TPgConnection admin;
            TPgConnectParams params = Db->Params();
            params.ApplicationName = "fault-injector";
            admin.Open(params);
            auto start = std::chrono::steady_clock::now();
            while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
                auto r = admin.Exec(
                    "select pid from pg_stat_activity where datname = $1 and application_name = "
                    "'Quandrel' and query ilike $2 and state = 'active' and pid <> pg_backend_pid()",
                    {Db->Name, activity});
                if (r.RowCount() > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(700));
                    admin.Exec("select pg_terminate_backend($1::int)", {r.Value(0, 0)});
                    killed = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        TRun r = Run(session);
        done = true;
        killer.join();
        EXPECT_TRUE(killed) << "the load ended before its backend could be terminated";
        return r;
    }

    // A one-command load (source= table= ...) with the logon as parameters; standard error is
    // kept apart from standard output. The program's pid is written to `pidFile` when one is given.
    TRun RunLoad(const std::vector<std::string>& args, const std::string& log,
                 const std::string& pidFile = "") {
        std::string cmd = "cd " + ShellQuote(Dir.string()) + " && ";
        if (!pidFile.empty()) cmd += "echo $$ > " + ShellQuote(pidFile) + " && ";
        cmd += "exec " + ShellQuote(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel") +
               " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
               " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
               " postgres_database=" + ShellQuote(Db->Name) +
               " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres"));
        for (const auto& a : args)
            cmd += " " + ShellQuote(a);
        // The tables of these tests hold statements as S-P-O rows; a one-command load would read
        // the source in the Quads mode otherwise.
        if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("datamode=", 0) == 0; }) &&
            std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("source=", 0) == 0; }))
            cmd += " datamode=S-P-O";
        if (!log.empty()) cmd += " logfile=" + ShellQuote(log);
        const fs::path err = Dir / "stderr.txt";
        TRun r;
        Capture(cmd + " 2>" + ShellQuote(err.string()), &r.Status);
        r.Out = ReadAll(err);
        if (!log.empty() && log != "/dev/full") r.Log = ReadAll(log);
        return r;
    }

    // The lost connection is said once, the status is non-zero, the log stays small, and the
    // rows counted as converted are exactly those in the table.
    void ExpectLostAndCounted(const TRun& r, const std::string& table, bool serverWords) {
        EXPECT_EQ(r.Status, 1) << r.Out << r.Log.substr(0, 4000);
        EXPECT_EQ(Count(r.Log, "The connection to the database was lost"), 1u) << r.Log.substr(0, 4000);
        EXPECT_EQ(Count(r.Out, "The connection to the database was lost"), 1u) << r.Out.substr(0, 4000);
        EXPECT_EQ(Count(r.Log, "no connection to the server"), 0u);
        // The server's own words where libpq hands them over (a backend killed in the middle of a
        // statement may leave only the library's "server closed the connection").
        if (serverWords) {
            EXPECT_NE(r.Log.find("terminating connection due to administrator command"), std::string::npos)
                << r.Log;
        }
        EXPECT_LT(r.Log.size(), 1u << 20);
        long long inTable = std::stoll(Psql("select count(*) from " + table));
        EXPECT_EQ(Number(r.Log, "Total Convert Records: "), inTable) << r.Log;
        EXPECT_EQ(Number(r.Log, "converted: "), inTable) << r.Log;
        EXPECT_NE(r.Log.find("not reached: "), std::string::npos) << r.Log;
    }
};

} // namespace

TEST_F(Faults, BackendTerminatedDuringAppendAndUpsert) {
    std::string source = WriteTriples("many.nt", 200000, "value");
    CreateTable("lost_t", true);
    {
        SCOPED_TRACE("Append (COPY)");
        // Over TCP the server's last words can be lost when the kill lands while a COPY chunk is
        // on its way (the reset may come first): every run must be counted right, and the words
        // must be there in one of a few runs.
        bool serverWords = false;
        for (int attempt = 0; attempt < 3 && !serverWords; ++attempt) {
            Psql("truncate lost_t");
            TRun r = RunAndKill(WriteSession("lost_append.rif", source, "lost_t", 0), "copy%");
            ExpectLostAndCounted(r, "lost_t", false);
            serverWords =
                r.Log.find("terminating connection due to administrator command") != std::string::npos;
        }
        EXPECT_TRUE(serverWords) << "the server's message never reached the log";
    }
    {
        SCOPED_TRACE("Upsert (row by row, committed every 1000 rows)");
        Psql("truncate lost_t; create unique index on lost_t (subject)");
        TRun r = RunAndKill(WriteSession("lost_upsert.rif", source, "lost_t", 3, "UpdateKey=subject\n"), "%");
        ExpectLostAndCounted(r, "lost_t", false);
        long long inTable = std::stoll(Psql("select count(*) from lost_t"));
        EXPECT_GT(inTable, 0) << "rows committed before the loss stay";
        EXPECT_EQ(inTable % 1000, 0) << "only whole committed transactions are in the table";
    }
}

TEST_F(Faults, ReplaceIsOneTransaction) {
    std::string source = WriteTriples("replace.nt", 100000, "new");
    CreateTable("rep_t", true);
    Psql("insert into rep_t select 's' || g, 'p', 'old' from generate_series(1, 5) g");
    {
        SCOPED_TRACE("the load fails: the old rows stay");
        TRun r = RunAndKill(WriteSession("rep.rif", source, "rep_t", 1), "copy%");
        EXPECT_EQ(r.Status, 1) << r.Out;
        EXPECT_EQ(Psql("select count(*), min(object) from rep_t"), "5|old");
        EXPECT_EQ(Number(r.Log, "Total Convert Records: "), 0) << r.Log;
    }
    {
        SCOPED_TRACE("two Replaces at once: the table holds one of the loads");
        // More rows than one COPY carries, so loads that are not one transaction interleave.
        // Each load takes about two seconds, so the second starts while the first is going on.
        Psql("create or replace function q_slow() returns trigger language plpgsql as $$ begin "
             "if NEW.subject like '%000' then perform pg_sleep(0.01); end if; return NEW; end $$");
        std::string a = WriteTriples("rep_a.nt", 210000, "A");
        std::string b = WriteTriples("rep_b.nt", 210000, "B");
        std::string sa = WriteSession("rep_a.rif", a, "rep_t", 1),
                    sb = WriteSession("rep_b.rif", b, "rep_t", 1);
        TRun ra, rb;
        std::thread first([&] { ra = Run(sa); });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        rb = Run(sb);
        first.join();
        EXPECT_EQ(ra.Status, 0) << ra.Out << ra.Log;
        EXPECT_EQ(rb.Status, 0) << rb.Out << rb.Log;
        std::string got = Psql("select count(*), count(distinct left(object, 1)) from rep_t");
        EXPECT_EQ(got, "210000|1");
    }
    {
        SCOPED_TRACE("truncate refused (referenced table): delete in the same transaction, same result");
        Psql("drop table if exists rep_ref; alter table rep_t add primary key (subject); "
             "create table rep_ref (s text references rep_t(subject))");
        std::string a = WriteTriples("rep_c.nt", 20000, "C");
        std::string b = WriteTriples("rep_d.nt", 20000, "D");
        std::string sa = WriteSession("rep_c.rif", a, "rep_t", 1),
                    sb = WriteSession("rep_d.rif", b, "rep_t", 1);
        TRun ra, rb;
        std::thread first([&] { ra = Run(sa); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        rb = Run(sb);
        first.join();
        EXPECT_EQ(ra.Status, 0) << ra.Out << ra.Log;
        EXPECT_EQ(rb.Status, 0) << rb.Out << rb.Log;
        EXPECT_EQ(Psql("select count(*), count(distinct left(object, 1)) from rep_t"), "20000|1");
    }
}

TEST_F(Faults, SyntaxErrorsReachTheRunLog) {
    CreateTable("syn_t", false);
    std::string source = WriteTriples("syntax.nt", 300, "v");
    {
        // Line 200 loses its closing quote.
        std::string text = ReadAll(source);
        std::size_t at = 0;
        for (int line = 1; line < 200; ++line)
            at = text.find('\n', at) + 1;
        std::size_t end = text.find('\n', at);
        text.replace(at, end - at, "<http://ex.org/s199> <http://ex.org/p3> \"broken .");
        std::ofstream(source, std::ios::binary) << text;
    }
    TRun r = Run(WriteSession("syntax.rif", source, "syn_t", 0));
    EXPECT_EQ(r.Status, 2) << r.Out << r.Log;
    EXPECT_TRUE(std::regex_search(r.Log, std::regex(source + ":200:\\d+: [^\\n]+\\n"))) << r.Log;
    EXPECT_NE(r.Log.find("Skipped statements: 1\n"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("299 records"), std::string::npos) << r.Log;
    EXPECT_EQ(Psql("select count(*) from syn_t"), "299");

    // Many broken lines: the first 20 one by one, then how many more.
    std::string many = (Dir / "many_bad.nt").string();
    {
        std::ofstream out(many);
        for (int i = 0; i < 50; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p> " << (i % 2 ? "\"ok\" .\n" : "broken\n");
    }
    r = Run(WriteSession("many_bad.rif", many, "syn_t", 0));
    EXPECT_EQ(r.Status, 2) << r.Log;
    EXPECT_EQ(Count(r.Log, many + ":"), 21u) << r.Log;
    EXPECT_NE(r.Log.find(": 5 more statements could not be read"), std::string::npos) << r.Log;
    EXPECT_NE(r.Log.find("Skipped statements: 25\n"), std::string::npos) << r.Log;

    // A binary file under an N-Triples name yields nothing: a failed item, not an empty success.
    fs::path binary = Dir / "program.nt";
    fs::copy_file(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel", binary,
                  fs::copy_options::overwrite_existing);
    fs::resize_file(binary, 4096);
    r = Run(WriteSession("binary.rif", binary.string(), "syn_t", 0));
    EXPECT_EQ(r.Status, 1) << r.Log;
    EXPECT_NE(r.Log.find("No statement could be read"), std::string::npos) << r.Log;
    EXPECT_NE(r.Out.find("No statement could be read"), std::string::npos) << r.Out;
}

TEST_F(Faults, RejectedRowsThatCannotBeSavedFailTheRun) {
    // Every object fails the integer column, so every row goes to the bad-record file, which may
    // not grow past 4 KB (the file-size limit of the process; the signal it raises is ignored so
    // writes fail with EFBIG, as on a full disk).
    std::string source = WriteTriples("rejects.nt", 5000, "text");
    CreateTable("rej_t", false, "integer");
    std::string session = WriteSession("rejects.rif", source, "rej_t", 0);
    TRun r = Run(session, "trap '' XFSZ; ulimit -f 8; exec ", false);
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("Rejected rows can not be saved in the bad file"), std::string::npos) << r.Out;
    // Without the limit the same run is only partly done, and every rejected row is in the file.
    r = Run(session);
    EXPECT_EQ(r.Status, 2) << r.Out;
    std::string bad = ReadAll(Dir / "rejects_rej_t_bad.txt");
    EXPECT_EQ(Count(bad, "\n"), 5000u + 1u);
}

TEST_F(Faults, MissingSourceIsAnErrorOnStandardError) {
    CreateTable("miss_t", false);
    TRun r = Run(WriteSession("missing.rif", (Dir / "nowhere.nt").string(), "miss_t", 0));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Log.find("Convert Failed"), std::string::npos) << r.Log;
    EXPECT_NE(r.Out.find("error"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("nowhere.nt"), std::string::npos) << r.Out;
}

TEST_F(Faults, RejectedRowsAreSummedUpOnStandardError) {
    // Every other object is no number: half the rows go to the bad-record file.
    fs::path src = Dir / "half.nt";
    {
        std::ofstream out(src);
        for (int i = 0; i < 400; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p> \"" << (i % 2 ? std::to_string(i) : "x")
                << "\" .\n";
    }
    CreateTable("half_t", false, "integer");
    const std::string log = (Dir / "half.log").string();
    fs::remove(log);
    TRun r = RunLoad({"source=" + src.string(), "table=half_t", "errors=0"}, log);
    EXPECT_EQ(r.Status, 2) << r.Out << r.Log;
    const std::string inTable = Psql("select count(*) from half_t");
    EXPECT_EQ(inTable, "200");
    // Read, converted, rejected and where the rejected rows are, without opening the log.
    EXPECT_NE(r.Out.find("Rows read: 400, converted: " + inTable + ", rejected: 200"), std::string::npos)
        << r.Out;
    const fs::path bad = Dir / "half_half_t_bad.txt";
    EXPECT_NE(r.Out.find("Rejected rows are in " + bad.string()), std::string::npos) << r.Out;
    EXPECT_NE(r.Log.find("Rejected rows are in " + bad.string()), std::string::npos) << r.Log;
    EXPECT_EQ(Count(ReadAll(bad), "\n"), 200u + 1u);
    EXPECT_EQ(Number(r.Out, "Total Convert Records: "), 200) << r.Out;

    // A clean load says nothing on standard error.
    Psql("truncate half_t");
    fs::path good = Dir / "good.nt";
    std::ofstream(good) << "<http://ex.org/a> <http://ex.org/p> \"1\" .\n";
    r = RunLoad({"source=" + good.string(), "table=half_t"}, log);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Log;
    EXPECT_EQ(r.Out, "");
}

TEST_F(Faults, FailedOneCommandLoadSaysWhyAndCountsOnStandardError) {
    std::string source = WriteTriples("lost_one.nt", 200000, "value");
    CreateTable("lost_one", true);
    const std::string log = (Dir / "lost_one.log").string();
    fs::remove(log);
    std::atomic<bool> done{false}, killed{false};
    std::thread killer([&] {
        TPgConnection admin;
        admin.Open(Db->Params());
        auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            auto q = admin.Exec("select pid from pg_stat_activity where datname = $1 and application_name = "
                                "'Quandrel' and query ilike 'copy%' and state = 'active'",
                                {Db->Name});
            if (q.RowCount() > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                admin.Exec("select pg_terminate_backend($1::int)", {q.Value(0, 0)});
                killed = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TRun r = RunLoad({"source=" + source, "table=lost_one", "errors=0"}, log);
    done = true;
    killer.join();
    ASSERT_TRUE(killed) << "the load ended before its backend could be terminated";
    EXPECT_EQ(r.Status, 1) << r.Out << r.Log;
    EXPECT_NE(r.Out.find("The connection to the database was lost"), std::string::npos) << r.Out;
    const long long inTable = std::stoll(Psql("select count(*) from lost_one"));
    EXPECT_EQ(Number(r.Out, "converted: "), inTable) << r.Out;
    EXPECT_EQ(Number(r.Out, "Total Convert Records: "), inTable) << r.Out;
    EXPECT_EQ(Number(r.Log, "converted: "), inTable) << r.Log;
}

TEST_F(Faults, LogFileThatCannotBeWrittenDoesNotStopTheLoad) {
    // /dev/full takes the file open and refuses every line, as a full disk does.
    std::string source = WriteTriples("full.nt", 5000, "v");
    CreateTable("full_t", false);
    struct Case {
        const char* Name;
        bool Session;
    };
    for (const Case c : {Case{"session=", true}, Case{"source=", false}}) {
        SCOPED_TRACE(c.Name);
        Psql("truncate full_t");
        TRun r;
        if (c.Session) {
            std::string session = WriteSession("full.rif", source, "full_t", 0);
            // The argument list, not the one-string form (which would name the log "/dev/full.log").
            r = RunLoad(std::vector<std::string>{"session=" + session}, "/dev/full");
        } else {
            r = RunLoad({"source=" + source, "table=full_t"}, "/dev/full");
        }
        EXPECT_EQ(r.Status, 2) << r.Out;
        EXPECT_EQ(Count(r.Out, "Cannot write log file \"/dev/full\""), 1u) << r.Out;
        EXPECT_EQ(Psql("select count(*) from full_t"), "5000");
        EXPECT_NE(r.Out.find("Rows read: 5000, converted: 5000, rejected: 0"), std::string::npos) << r.Out;
        EXPECT_EQ(Number(r.Out, "Total Convert Records: "), 5000) << r.Out;
    }
}

TEST_F(Faults, StopSignalEndsTheLoadCounted) {
    // A load of a few seconds (the trigger sleeps now and then); the signal comes while it copies.
    std::string source = WriteTriples("signal.nt", 200000, "value");
    CreateTable("sig_t", true);
    const std::string pidFile = (Dir / "quandrel.pid").string();
    struct Case {
        int Signal;
        const char* Name;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.Name);
        Psql("truncate sig_t");
        fs::remove(pidFile);
        const std::string log = (Dir / "signal.log").string();
        fs::remove(log);
        std::atomic<bool> done{false}, sent{false};
        std::chrono::steady_clock::time_point sentAt;
        std::thread sender([&] {
            TPgConnection admin;
            admin.Open(Db->Params());
            auto start = std::chrono::steady_clock::now();
            while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
                auto q =
                    admin.Exec("select 1 from pg_stat_activity where datname = $1 and application_name = "
                               "'Quandrel' and query ilike 'copy%' and state = 'active'",
                               {Db->Name});
                if (q.RowCount() > 0 && fs::exists(pidFile)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    pid_t pid = std::stoi(ReadAll(pidFile));
                    sentAt = std::chrono::steady_clock::now();
                    ::kill(pid, c.Signal);
                    sent = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        TRun r = RunLoad({"source=" + source, "table=sig_t"}, log, pidFile);
        const auto ended = std::chrono::steady_clock::now();
        done = true;
        sender.join();
        ASSERT_TRUE(sent) << "the load ended before the signal could be sent";
        EXPECT_EQ(r.Status, 2) << r.Out << r.Log;
        // The run stops at the next row; only the rows already on their way are written first.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(ended - sentAt).count(), 3000);
        const long long inTable = std::stoll(Psql("select count(*) from sig_t"));
        EXPECT_LT(inTable, 200000);
        EXPECT_EQ(Number(r.Log, "converted: "), inTable) << r.Log;
        EXPECT_EQ(Number(r.Log, "Total Convert Records: "), inTable) << r.Log;
        EXPECT_NE(r.Log.find("Stop requested by " + std::string(c.Name)), std::string::npos) << r.Log;
        EXPECT_EQ(Number(r.Out, "converted: "), inTable) << r.Out;
        EXPECT_NE(r.Out.find("stopped by " + std::string(c.Name)), std::string::npos) << r.Out;
    }
    {
        SCOPED_TRACE("a second signal ends at once");
        // The server is held mid-copy (every hundredth row waits for a lock the test holds), so the
        // first stop cannot finish before the second signal comes, however fast the machine is.
        Psql("drop table if exists sig_held; create table sig_held (subject text, predicate text, object text); "
             "create or replace function q_held() returns trigger language plpgsql as $$ begin "
             "if NEW.subject like '%00' then perform pg_advisory_lock_shared(4242); "
             "perform pg_advisory_unlock_shared(4242); end if; return NEW; end $$; "
             "create trigger q_held before insert on sig_held for each row execute function q_held()");
        fs::remove(pidFile);
        std::atomic<bool> done{false};
        std::thread sender([&] {
            TPgConnection admin;
            admin.Open(Db->Params());
            auto start = std::chrono::steady_clock::now();
            while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
                auto q =
                    admin.Exec("select 1 from pg_stat_activity where datname = $1 and application_name = "
                               "'Quandrel' and query ilike 'copy%' and state = 'active'",
                               {Db->Name});
                if (q.RowCount() > 0 && fs::exists(pidFile)) {
                    admin.Exec("select pg_advisory_lock(4242)");
                    pid_t pid = std::stoi(ReadAll(pidFile));
                    // Apart, as a user presses Ctrl+C twice (two at once arrive as one).
                    ::kill(pid, SIGINT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    ::kill(pid, SIGINT);
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    admin.Exec("select pg_advisory_unlock(4242)");
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        TRun r = RunLoad({"source=" + source, "table=sig_held"}, "", pidFile);
        done = true;
        sender.join();
        EXPECT_EQ(r.Status, -1) << "ended by the signal itself\n" << r.Out;
        EXPECT_NE(r.Out.find("stopped at once"), std::string::npos) << r.Out;
    }
}

// ---- hostile bytes, huge lines, downloads ----------------------------------------------------

TEST_F(Faults, NulInAValueIsASkippedStatementNeverACutValue) {
    // "a\u0000b" would be stored as "a": the statement is skipped with its position instead, in
    // every syntax that can write the character.
    struct Case {
        std::string Name, Text, Position;
    };
    const std::string good = "<http://ex.org/s1> <http://ex.org/p> \"one\" .\n"
                             "<http://ex.org/s2> <http://ex.org/p> \"two\" .\n";
    const std::vector<Case> cases = {
        {"nul_escape.nt", good + "<http://ex.org/s3> <http://ex.org/p> \"a\\u0000b\" .\n", ":3:1: "},
        {"nul_raw.nt", good + "<http://ex.org/s3> <http://ex.org/p> \"a" + std::string(1, '\0') + "b\" .\n",
         ":3:1: "},
        {"nul_subject.nt", good + "<http://ex.org/s\\U00000000x> <http://ex.org/p> \"c\" .\n", ":3:1: "},
        {"nul_escape.ttl",
         "@prefix ex: <http://ex.org/> .\nex:s1 ex:p \"one\" .\nex:s2 ex:p \"two\" .\n"
         "ex:s3 ex:p \"a\\u0000b\" .\n",
         ":4:1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CreateTable("nul_t", false);
        fs::path source = Dir / c.Name;
        std::ofstream(source, std::ios::binary) << c.Text;
        TRun r = Run(WriteSession(c.Name + ".rif", source.string(), "nul_t", 0));
        EXPECT_EQ(r.Status, 2) << r.Out << r.Log;
        EXPECT_NE(r.Log.find(source.string() + c.Position + "the "), std::string::npos) << r.Log;
        EXPECT_NE(r.Log.find("holds the character U+0000 (NUL), which a text column cannot store"),
                  std::string::npos)
            << r.Log;
        EXPECT_NE(r.Log.find("Skipped statements: 1\n"), std::string::npos) << r.Log;
        EXPECT_EQ(Psql("select count(*) from nul_t"), "2");
        EXPECT_EQ(Psql("select count(*) from nul_t where object in ('a', 'c') or subject like '%s'"), "0");
        EXPECT_EQ(Number(r.Log, "converted: "), 2) << r.Log;
    }
}

TEST_F(Faults, OverlongStatementIsAnErrorNamingFileAndLine) {
    CreateTable("long_t", false);
    // Line 4 is longer than the limit set for the run; the lines after it are never read.
    fs::path plain = Dir / "long.nt";
    {
        std::ofstream out(plain, std::ios::binary);
        for (int i = 0; i < 3; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p> \"short\" .\n";
        out << "<http://ex.org/big> <http://ex.org/p> \"" << std::string(300000, 'x') << "\" .\n";
        out << "<http://ex.org/after> <http://ex.org/p> \"short\" .\n";
    }
    // A compressed single line of 60 MB (a few hundred KB on disk): stopped at the limit, in seconds.
    fs::path packed = Dir / "oneline.nt.gz";
    {
        std::ofstream out(Dir / "oneline.nt", std::ios::binary);
        out << "<http://ex.org/s> <http://ex.org/p> \"";
        const std::string block(1 << 20, 'y');
        for (int i = 0; i < 60; ++i)
            out << block;
        out << "\" .\n";
    }
    // Turtle, whose statements may span lines: the statement of line 4 runs past the limit.
    fs::path turtle = Dir / "long.ttl";
    std::ofstream(turtle, std::ios::binary)
        << "@prefix ex: <http://ex.org/> .\nex:s0 ex:p \"short\" .\n"
           "ex:s1 ex:p \"short\" .\nex:big ex:p \"\"\"\n"
        << std::string(3000000, 't') << "\"\"\" .\nex:after ex:p \"short\" .\n";
    fs::remove(packed);
    ASSERT_EQ(std::system(("gzip -1 " + ShellQuote((Dir / "oneline.nt").string())).c_str()), 0);
    struct Case {
        fs::path Source;
        std::string Limit, Line;
    };
    for (const Case& c :
         {Case{plain, "100000", ":4: "}, Case{packed, "2000000", ":1: "}, Case{turtle, "1000000", ":4: "}}) {
        SCOPED_TRACE(c.Source.string());
        Psql("truncate long_t");
        const auto start = std::chrono::steady_clock::now();
        TRun r = Run(WriteSession(c.Source.filename().string() + ".rif", c.Source.string(), "long_t", 0),
                     "QUANDREL_MAX_STATEMENT_BYTES=" + c.Limit + " ");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.Status, 1) << r.Out << r.Log;
        EXPECT_NE(r.Out.find(c.Source.string() + c.Line + "a statement longer than " + c.Limit + " bytes"),
                  std::string::npos)
            << r.Out;
        EXPECT_NE(r.Out.find("the rest of the file was not read"), std::string::npos) << r.Out;
        EXPECT_EQ(Psql("select count(*) from long_t where subject like '%after' or subject like '%big'"),
                  "0");
        EXPECT_EQ(Number(r.Log, "Total Convert Records: "), std::stoll(Psql("select count(*) from long_t")))
            << r.Log;
        EXPECT_LT(seconds, 30.0);
    }
}

TEST_F(Faults, FirstStatementPastTheSampleStillLoadsTheFile) {
    // A first line over 20 MiB: the file is read in parts and its row count is an estimate from
    // a head that holds no whole line. That estimate must not make the file look empty.
    CreateTable("est_t", false);
    fs::path source = Dir / "bigfirst.nt";
    {
        std::ofstream out(source, std::ios::binary);
        out << "<http://ex.org/s0> <http://ex.org/p> \"" << std::string(21 * 1024 * 1024, 'z') << "\" .\n";
        for (int i = 1; i <= 5; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p> \"v" << i << "\" .\n";
    }
    const std::string rows = "6|" + std::to_string(21 * 1024 * 1024);
    TRun r = Run(WriteSession("bigfirst.rif", source.string(), "est_t", 0));
    EXPECT_EQ(r.Status, 0) << r.Out << r.Log.substr(0, 4000);
    EXPECT_EQ(Psql("select count(*), max(length(object)) from est_t"), rows);
    EXPECT_EQ(Number(r.Log, "converted: "), 6) << r.Log.substr(0, 4000);

    // The one-command load takes its sample by that count: a new table from the file.
    Psql("drop table if exists est_new");
    r = RunLoad("source=" + ShellQuote(source.string()) + " table=est_new", "bigfirst_new");
    fs::remove(source);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Log.substr(0, 4000);
    EXPECT_EQ(r.Out.find("No rows to load"), std::string::npos) << r.Out;
    EXPECT_EQ(Psql("select count(*), max(length(object)) from est_new"), rows);
    EXPECT_EQ(Number(r.Log, "converted: "), 6) << r.Log.substr(0, 4000);
}

TEST_F(Faults, DownloadsOfTheSameNameAtOnceKeepTheirOwnFiles) {
    // Two addresses ending in the same file name, fetched into the same place at the same moment
    // (the server answers only once both requests are under way, and slowly).
    fs::create_directories(Dir / "www" / "A");
    fs::create_directories(Dir / "www" / "B");
    for (const char* tag : {"A", "B"}) {
        std::ofstream out(Dir / "www" / tag / "data.nt");
        for (int i = 0; i < 3000; ++i)
            out << "<http://ex.org/" << tag << i << "> <http://ex.org/p> \"" << tag << " " << i << "\" .\n";
    }
    TTestServer http(Dir / "www", Dir);
    const std::string into = (Dir / "dl" / "data.nt").string();
    fs::create_directories(Dir / "dl");
    CreateTable("dl_a", false);
    CreateTable("dl_b", false);
    std::string sa =
        WriteSession("dl_a.rif", into, "dl_a", 0, "SourceUrl=" + http.Url("together/A/data.nt") + "\n");
    std::string sb =
        WriteSession("dl_b.rif", into, "dl_b", 0, "SourceUrl=" + http.Url("together/B/data.nt") + "\n");
    TRun ra, rb;
    std::thread first([&] { ra = Run(sa); });
    rb = Run(sb);
    first.join();
    for (auto [r, table, tag] : {std::tuple{&ra, "dl_a", "A"}, std::tuple{&rb, "dl_b", "B"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(r->Status, 0) << r->Out << r->Log;
        EXPECT_EQ(Psql(std::string("select count(*), count(*) filter (where left(object, 1) = '") + tag +
                       "') from " + table),
                  "3000|3000");
        EXPECT_EQ(Number(r->Log, "converted: "), 3000) << r->Log;
    }
    // Each run had its own file; no part file is left.
    EXPECT_TRUE(fs::exists(Dir / "dl" / "data.nt"));
    EXPECT_TRUE(fs::exists(Dir / "dl" / "data-2.nt"));
    for (const auto& e : fs::directory_iterator(Dir / "dl"))
        EXPECT_EQ(e.path().extension(), e.path().filename().string()[0] == '.' ? ".lock" : ".nt") << e.path();
}

TEST_F(Faults, CompressedTransferIsDecodedAndAnUnreadableDownloadSaysWhy) {
    fs::create_directories(Dir / "www");
    {
        std::ofstream out(Dir / "www" / "zipped.nt");
        for (int i = 0; i < 500; ++i)
            out << "<http://ex.org/s" << i << "> <http://ex.org/p> \"z " << i << "\" .\n";
        std::ofstream(Dir / "www" / "page.nt") << "<html><body>Not found here</body></html>\n";
    }
    TTestServer http(Dir / "www", Dir);
    fs::create_directories(Dir / "dl");
    CreateTable("gz_t", false);
    TRun r = Run(WriteSession("gz.rif", (Dir / "dl" / "zipped.nt").string(), "gz_t", 0,
                              "SourceUrl=" + http.Url("gzip/zipped.nt") + "\n"));
    EXPECT_EQ(r.Status, 0) << r.Out << r.Log;
    EXPECT_EQ(Psql("select count(*) from gz_t"), "500");
    EXPECT_EQ(Number(r.Log, "converted: "), 500) << r.Log;

    // A page saved under an N-Triples name: the parser's own words say what was wrong with it.
    r = Run(WriteSession("page.rif", (Dir / "dl" / "page.nt").string(), "gz_t", 0,
                         "SourceUrl=" + http.Url("gzip/page.nt") + "\n"));
    EXPECT_EQ(r.Status, 1) << r.Out << r.Log;
    EXPECT_NE(r.Out.find("No statement could be read"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find((Dir / "dl" / "page.nt").string() + ":1:1: "), std::string::npos) << r.Out;
    // The same through the one-command load, which decides from its sample.
    r = RunLoad("source=" + ShellQuote(http.Url("gzip/page.nt")) + " table=page_t", "page_new");
    EXPECT_EQ(r.Status, 1) << r.Out << r.Log;
    EXPECT_TRUE(std::regex_search(
        r.Out, std::regex("No rows to load from [^\\n]*page\\.nt \\(1 statements could not be "
                          "read\\):\\n[^\\n]*page\\.nt:1:1: ")))
        << r.Out;
}

TEST_F(Faults, InvalidUtf8AndLoneSurrogatesInNTriplesAreReported) {
    CreateTable("utf_t", false);
    fs::path source = Dir / "latin1.nt";
    std::ofstream(source, std::ios::binary) << "<http://ex.org/s1> <http://ex.org/p> \"one\" .\n"
                                               "<http://ex.org/s2> <http://ex.org/p> \"two\" .\n"
                                               "<http://ex.org/s3> <http://ex.org/p> \"caf\xE9\" .\n"
                                               "<http://ex.org/s4> <http://ex.org/p> \"\\uD800\" .\n"
                                               "<http://ex.org/s5> <http://ex.org/p> \"na\xEFve\" .\n";
    TRun r = Run(WriteSession("latin1.rif", source.string(), "utf_t", 0));
    EXPECT_EQ(r.Status, 2) << r.Out << r.Log;
    // once per file, with the first line that held such bytes
    EXPECT_EQ(Count(r.Log, "bytes that are not valid UTF-8"), 1u) << r.Log;
    EXPECT_NE(r.Log.find(source.string() + ":3:0: warning: bytes that are not valid UTF-8"),
              std::string::npos)
        << r.Log;
    EXPECT_NE(r.Log.find(source.string() + ":4:39: escape \\uD800 is a lone surrogate"), std::string::npos)
        << r.Log;
    EXPECT_EQ(Psql("select count(*) from utf_t"), "4");
    EXPECT_EQ(Number(r.Log, "converted: "), 4) << r.Log;
}

TEST_F(Faults, RdfXmlThatStopsParsingSaysWhereAndThatTheRestWasNotRead) {
    CreateTable("xml_t", false);
    // 1,600 descriptions with a mismatched end tag on line 13; once small enough to be parsed
    // as one document, once large enough to be read as a stream.
    auto write = [&](const std::string& name, int pad) {
        fs::path p = Dir / name;
        std::ofstream out(p);
        out << "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
               "xmlns:ex=\"http://ex.org/\">\n";
        const std::string filler(pad, 'f');
        for (int i = 0; i < 1600; ++i) {
            out << "  <rdf:Description rdf:about=\"http://ex.org/s" << i << "\"><ex:name>n" << i << filler
                << "</ex:name></rdf:Description>\n";
            if (i == 9)
                out << "  <rdf:Description "
                       "rdf:about=\"http://ex.org/bad\"><ex:name>x</ex:nam></rdf:Description>\n";
        }
        out << "</rdf:RDF>\n";
        return p;
    };
    for (fs::path source : {write("stops.rdf", 0), write("stops_big.rdf", 14000)}) {
        SCOPED_TRACE(source.string());
        Psql("truncate xml_t");
        TRun r = Run(WriteSession(source.stem().string() + ".rif", source.string(), "xml_t", 0));
        const long long inTable = std::stoll(Psql("select count(*) from xml_t"));
        EXPECT_LT(inTable, 1600);
        EXPECT_EQ(r.Status, inTable > 0 ? 2 : 1) << r.Out << r.Log.substr(0, 4000);
        EXPECT_TRUE(std::regex_search(
            r.Log,
            std::regex(source.string() + ":13:\\d+: [^\\n]*tag mismatch[^\\n]*; reading stopped there: "
                                         "the rest of the file was not read\\n")))
            << r.Log.substr(0, 4000);
        EXPECT_EQ(Number(r.Log, "Total Convert Records: "), inTable) << r.Log.substr(0, 4000);
    }
}

// Two Upserts of the same 4000 subjects at once into a table with no index on the key: each
// transaction of a run locks the table, so the second finds the first one's rows and updates them
// instead of inserting them again. The warning about the key reaches the log and the terminal.
TEST_F(Faults, ConcurrentUpsertsWithoutAKeyIndexKeepOneRowPerKey) {
    CreateTable("ups_t", true);
    std::string a = WriteTriples("ups_a.nt", 4000, "A");
    std::string b = WriteTriples("ups_b.nt", 4000, "B");
    std::string sa = WriteSession("ups_a.rif", a, "ups_t", 3, "UpdateKey=subject\n"),
                sb = WriteSession("ups_b.rif", b, "ups_t", 3, "UpdateKey=subject\n");
    TRun ra, rb;
    std::thread first([&] { ra = Run(sa); });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    rb = Run(sb);
    first.join();
    for (const TRun* r : {&ra, &rb}) {
        EXPECT_EQ(r->Status, 0) << r->Out << r->Log;
        const std::string warning = "The key column subject of \"public\".\"ups_t\" has no index";
        EXPECT_NE(r->Log.find(warning), std::string::npos) << r->Log.substr(0, 3000);
        EXPECT_NE(r->Out.find(warning), std::string::npos) << r->Out;
    }
    EXPECT_EQ(Psql("select count(*), count(distinct subject) from ups_t"), "4000|4000");
}
