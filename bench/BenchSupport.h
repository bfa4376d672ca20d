#pragma once
// What the benchmarks share: the server PGHOST, PGPORT, PGUSER and PGPASSWORD name, a database of
// their own on it, programs run as child processes (time and peak memory), psql, and sessions
// written and run by the quandrel program.
#include "postgres/client/PgConnection.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quandrel::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Env(const char* name, const char* def);
double Seconds(Clock::time_point a, Clock::time_point b);

TPgConnectParams ServerParams(const std::string& database = "postgres");

// A database for one run, made at once and dropped at the end, also when the run fails, unless
// Keep is set.
class TBenchDatabase {
public:
    explicit TBenchDatabase(std::string name);
    ~TBenchDatabase();
    TPgConnectParams Params() const { return ServerParams(Name); }
    const std::string Name;
    bool Keep = false;

private:
    TPgConnection Admin;
};

struct TRun {
    double Seconds = 0;
    double Cpu = 0; // user + system time of the program: steadier than wall time on a shared machine
    long PeakKiB = 0;
    int Status = -1;
};

// Runs argv and waits: wall time, CPU time and peak resident size of the child. Its standard
// output goes to stdoutFile; empty: to this program's.
TRun Spawn(const std::vector<std::string>& argv, const std::string& stdoutFile = "");
// The run of median time, with the highest peak memory of all runs and a failed status if any.
TRun Median(std::vector<TRun> runs);

// psql running one command on db (its exit status), and the first line of a query's answer.
int Psql(const std::string& db, const std::string& sql);
std::string Query(const std::string& db, const std::string& sql, const fs::path& scratchDir);
// psql \copy of a tab-separated file into target ("table" or "table (columns)"): the reference
// the loads are timed against.
TRun PsqlCopy(const std::string& db, const std::string& target, const std::string& file);

// The build whose programs are run: this one, or another given to the bench (to compare builds).
extern std::string BuildDir;
std::string Bin(const std::string& name);

// Makes file, a generated graph of about `triples` triples in syntax fmt (nt, ttl, rdf, ndjson),
// unless it is there from an earlier run; false when the generator failed.
bool GenerateRdf(const std::string& file, std::int64_t triples, const std::string& fmt);

// A session loading file (data mode mode) into public.<table>, Append, no errors allowed, saved
// as dir/<table>.rif; returns that path.
std::string WriteSession(const fs::path& dir, const std::string& file, const std::string& mode,
                         const std::string& table);
// The table a new-table session names, made beforehand as the wizard's destination page does:
// one text column per field of the reader's first line.
void CreateTable(const fs::path& dir, const std::string& db, const std::string& file, const std::string& mode,
                 const std::string& table);
// `quandrel session=FILE` against db, logging to logFile.
TRun RunSession(const std::string& db, const std::string& session, const std::string& logFile);

} // namespace quandrel::bench
