// Faults injected into unattended runs of the real program against the private PostgreSQL: the
// backend killed mid-load, two Replaces at once, a broken or binary source file, a bad-record file
// that cannot grow. Each run must end with a non-zero status, say why once, and count as
// converted only the rows that are really in the table.
#include "PgTestDb.h"
#include "ProcessTestSupport.h"

#include <atomic>
#include <chrono>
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
    EXPECT_TRUE(std::regex_search(r.Log, std::regex(source + ":200:\\d+: [^\\r]+\\r\\n"))) << r.Log;
    EXPECT_NE(r.Log.find("Skipped statements: 1\r\n"), std::string::npos) << r.Log;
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
    EXPECT_NE(r.Log.find("Skipped statements: 25\r\n"), std::string::npos) << r.Log;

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
    std::string bad = ReadAll(Dir / "rejects_bad.txt");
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
