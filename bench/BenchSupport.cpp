/*
 * Helpers for benchmarks that time quandrel against PostgreSQL. Connection settings come from the
 * PG environment variables, with defaults. TBenchDatabase creates a scratch database and drops it
 * when it is destroyed. Spawn runs psql, the generator and the quandrel binaries as child
 * processes and records wall time, CPU time, peak memory and exit status. A run generates the RDF
 * file, creates a text-column table from the quandrel-rdf header, writes a session and runs it;
 * Median then combines the repeated runs.
 */
#include "BenchSupport.h"

#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quandrel::bench {

// An empty variable counts as unset: PGPORT="" gives "5432".
std::string Env(const char* name, const char* def) {
    const char* v = std::getenv(name);
    return v && *v ? v : def;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

TPgConnectParams ServerParams(const std::string& database) {
    TPgConnectParams p;
    p.Host = Env("PGHOST", "127.0.0.1");
    p.Port = Env("PGPORT", "5432");
    p.User = Env("PGUSER", "postgres");
    p.Password = Env("PGPASSWORD", "");
    p.Database = database;
    return p;
}

// The database is created from a connection to the postgres database, not to the new one.
TBenchDatabase::TBenchDatabase(std::string name) : Name(std::move(name)) {
    Admin.Open(ServerParams("postgres"));
    Admin.Exec("CREATE DATABASE " + PgQuoteIdent(Name));
}

// With Keep set the database is left in place. WITH (FORCE) drops it even while connections are
// open. Errors are printed, not thrown, because they surface in a destructor.
TBenchDatabase::~TBenchDatabase() {
    if (Keep) return;
    try {
        Admin.Exec("DROP DATABASE IF EXISTS " + PgQuoteIdent(Name) + " WITH (FORCE)");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot drop database %s: %s\n", Name.c_str(), e.what());
    }
}

TRun Spawn(const std::vector<std::string>& argv, const std::string& stdoutFile) {
    std::fflush(stdout); // the child must not repeat buffered output
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!stdoutFile.empty()) {
            FILE* f = std::fopen(stdoutFile.c_str(), "wb");
            // 126 means the output file could not be opened and 127 that exec failed, following
            // shell conventions.
            if (!f) _exit(126);
            dup2(fileno(f), 1);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    // wait4 returns the resource usage of this child only; on Linux ru_maxrss is in KiB.
    wait4(pid, &status, 0, &ru);
    TRun r;
    r.Seconds = Seconds(t0, Clock::now());
    r.PeakKiB = ru.ru_maxrss;
    // User plus system time; for example 1 s 500000 µs plus 0 s 250000 µs gives 1.75.
    r.Cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // A child killed by a signal reports -1.
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Expects at least one run. It takes the run at index size/2 by time, so with 4 runs that is the
// third fastest. It keeps the largest PeakKiB and the last non-zero status in sorted order.
TRun Median(std::vector<TRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
    TRun m = runs[runs.size() / 2];
    for (const auto& r : runs) {
        m.PeakKiB = std::max(m.PeakKiB, r.PeakKiB);
        if (r.Status != 0) m.Status = r.Status;
    }
    return m;
}

int Psql(const std::string& db, const std::string& sql) {
    return Spawn({"psql", "-X", "-q", "-d", db, "-c", sql}).Status;
}

// Unaligned, tuples-only output gives the bare value, and only the first line is returned. If psql
// fails, the truncated file yields "".
std::string Query(const std::string& db, const std::string& sql, const fs::path& scratchDir) {
    const std::string out = (scratchDir / "query.out").string();
    Spawn({"psql", "-X", "-q", "-A", "-t", "-d", db, "-c", sql}, out);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
}

// \copy reads the file on the client side; psql's output is discarded.
TRun PsqlCopy(const std::string& db, const std::string& target, const std::string& file) {
    return Spawn({"psql", "-X", "-q", "-d", db, "-c", "\\copy " + target + " from '" + file + "'"},
                 "/dev/null");
}

std::string BuildDir = QUANDREL_BINARY_DIR;

// For example, Bin("quandrel") gives BuildDir + "/apps/quandrel/quandrel".
std::string Bin(const std::string& name) {
    return BuildDir + "/apps/" + name + "/" + name;
}

bool GenerateRdf(const std::string& file, std::int64_t triples, const std::string& fmt) {
    // An existing file is reused whatever its triple count or format.
    if (fs::exists(file)) return true;
    std::fprintf(stderr, "generating %s ...\n", file.c_str());
    if (Spawn({QUANDREL_GEN_RDF, "--triples", std::to_string(triples), "--format", fmt, "-o", file}).Status ==
        0)
        return true;
    std::fprintf(stderr, "quandrel-gen-rdf failed\n");
    return false;
}

std::string WriteSession(const fs::path& dir, const std::string& file, const std::string& mode,
                         const std::string& table) {
    TBrisktalSessionObjectFactory factory;
    auto session = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    src->SetItemFile(file);
    src->DataMode = mode;
    auto* dst = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get());
    dst->Schema.SchemaName = "public";
    dst->Table.SchemaName = "public";
    dst->Table.TableName = table;
    dst->Table.LoadType = "Append";
    session->Misc.ErrorsToAllow = 0;
    std::string path = (dir / (table + ".rif")).string();
    fs::remove(path);
    session->SaveModels(path);
    return path;
}

void CreateTable(const fs::path& dir, const std::string& db, const std::string& file, const std::string& mode,
                 const std::string& table) {
    const std::string head = (dir / "head.tsv").string();
    // limit=1 is enough, because only the header line is read.
    Spawn({Bin("quandrel-rdf"), file, "datamode=" + mode, "limit=1"}, head);
    std::ifstream in(head);
    std::string header;
    std::getline(in, header);
    std::string cols;
    std::size_t start = 0;
    // Going up to header.size() closes the last field; "s\tp" becomes "\"s\" text, \"p\" text".
    for (std::size_t i = 0; i <= header.size(); ++i)
        if (i == header.size() || header[i] == '\t') {
            cols += (cols.empty() ? "\"" : ", \"") + header.substr(start, i - start) + "\" text";
            start = i + 1;
        }
    // The warning level hides the notice DROP IF EXISTS raises when the table is absent.
    Psql(db, "set client_min_messages = warning; drop table if exists " + table);
    Psql(db, "create table " + table + " (" + cols + ")");
}

TRun RunSession(const std::string& db, const std::string& session, const std::string& logFile) {
    // The password stays in the environment (PGPASSWORD), out of the process list.
    return Spawn({Bin("quandrel"), "postgres_server=" + Env("PGHOST", "127.0.0.1"),
                  "postgres_port=" + Env("PGPORT", "5432"), "postgres_database=" + db,
                  "postgres_username=" + Env("PGUSER", "postgres"), "session=" + session,
                  "logfile=" + logFile});
}

} // namespace quandrel::bench
