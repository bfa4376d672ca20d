// The Tables data mode end to end on a generated graph of about N statements with several classes
// (products, offers, reviews, people: links, languages, datatypes, repeated values), next to the
// Quads load of the same file and to the profile pass alone (`quandrel-rdf FILE profile`). Each
// load is a child process: its time, CPU time and peak resident memory are its own. The figures
// are printed next to their targets.
//   bench_tables [--statements N] [--runs R] [--dir DIR]
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace quandrel::bench;

namespace {

std::vector<std::string> Logon(const std::string& db) {
    // The password stays in the environment (PGPASSWORD), out of the process list.
    return {"postgres_server=" + Env("PGHOST", "127.0.0.1"), "postgres_port=" + Env("PGPORT", "5432"),
            "postgres_database=" + db, "postgres_username=" + Env("PGUSER", "postgres")};
}

const char* Verdict(bool ok) {
    return ok ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t statements = 1000000;
    int runs = 1;
    std::string dirText = (fs::temp_directory_path() / "quandrel-bench-tables").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--statements"))
            statements = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--dir"))
            dirText = argv[i + 1];
    }
    const fs::path dir = dirText;
    fs::create_directories(dir);
    const std::string file = (dir / ("graph-" + std::to_string(statements) + ".nt")).string();
    if (!GenerateRdf(file, statements, "nt")) return 1;

    TBenchDatabase db("bench_tables");
    const std::string data = (dir / "data").string();
    ::setenv("QUANDREL_DATA_HOME", data.c_str(), 1);
    std::vector<TRun> quads, tables, profile;
    for (int r = 0; r < runs; ++r) {
        Psql(db.Name, "drop table if exists quads_rows; drop schema if exists graph cascade; create schema graph");
        std::vector<std::string> q = {Bin("quandrel"), "source=" + file, "table=quads_rows", "datamode=Quads",
                                      "errors=0", "logfile=" + (dir / "quads.log").string()};
        auto logon = Logon(db.Name);
        q.insert(q.begin() + 1, logon.begin(), logon.end());
        quads.push_back(Spawn(q));
        std::vector<std::string> t = {Bin("quandrel"), "source=" + file, "schema=graph", "datamode=Tables",
                                      "fk=1", "logfile=" + (dir / "tables.log").string()};
        t.insert(t.begin() + 1, logon.begin(), logon.end());
        tables.push_back(Spawn(t));
        profile.push_back(Spawn({Bin("quandrel-rdf"), file, "profile"}, "/dev/null"));
    }
    const TRun mq = Median(quads), mt = Median(tables), mp = Median(profile);
    if (mq.Status != 0 || mt.Status != 0 || mp.Status != 0) {
        std::fprintf(stderr, "a run failed (quads %d, tables %d, profile %d); see %s\n", mq.Status, mt.Status,
                     mp.Status, dir.c_str());
        return 1;
    }
    const std::string tableCount =
        Query(db.Name, "select count(*) from pg_tables where schemaname = 'graph'", dir);
    const std::string rowCount = Query(
        db.Name,
        "select sum((xpath('/row/c/text()', query_to_xml('select count(*) as c from graph.' || quote_ident(tablename), "
        "false, true, '')))[1]::text::bigint) from pg_tables where schemaname = 'graph'",
        dir);
    const double ratio = mt.Seconds / mq.Seconds, cpuRatio = mt.Cpu / mq.Cpu;
    const double profileRatio = mp.Seconds / mt.Seconds;
    const double peakMiB = mt.PeakKiB / 1024.0;
    std::printf("Tables load of %lld statements (%s tables, %s rows), median of %d run(s)\n",
                static_cast<long long>(statements), tableCount.c_str(), rowCount.c_str(), runs);
    std::printf("  Quads load of the same file    %8.2f s  (cpu %6.2f s, peak %6.1f MiB)\n", mq.Seconds, mq.Cpu,
                mq.PeakKiB / 1024.0);
    std::printf("  Tables load                    %8.2f s  (cpu %6.2f s)\n", mt.Seconds, mt.Cpu);
    std::printf("  Tables / Quads                 %8.2fx   target <= 2.0x: %s  (cpu %.2fx)\n", ratio,
                Verdict(ratio <= 2.0), cpuRatio);
    std::printf("  peak memory of the Tables load %8.1f MiB target < 150 MB: %s\n", peakMiB,
                Verdict(mt.PeakKiB * 1024.0 < 150e6));
    std::printf("  profile pass alone             %8.2f s  (peak %6.1f MiB)\n", mp.Seconds, mp.PeakKiB / 1024.0);
    std::printf("  profile / Tables load          %8.2fx   target <= 0.6x: %s\n", profileRatio,
                Verdict(profileRatio <= 0.6));
    std::printf("(a shared, busy machine: wall times vary from run to run)\n");
    return 0;
}
