// The whole load path as users run it: `quandrel session=FILE.rif logfile=RUN.log`, S-P-O, Append
// into a new table, timed next to `psql \copy` of the same rows from a TSV, with the peak memory
// of each run: the same generated graph as N-Triples, Turtle, JSON-LD lines and RDF/XML, and the
// Relational mode on a ~20 MiB file next to the S-P-O load of that file. The machine is shared and
// its speed swings: every figure is the median of three rounds, and each round runs \copy and
// every case once, in turn.
//
// usage: bench_end_to_end [triples=1000000] [rounds=3] [bin=BUILD_DIR] [keep]
//        bench_end_to_end memory    (peak memory of a ~2 GB N-Triples and a ~1 GB RDF/XML load)
// (needs PGHOST etc., as ./test.sh sets them; bin= times the programs of another build)
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quandrel::bench;
namespace fs = std::filesystem;

namespace {

// The only place the inputs are made: a deterministic generated graph of about `triples` triples in
// the syntax `fmt` (nt, ttl, rdf, ndjson), kept between runs.
std::string Generate(const fs::path& dir, std::int64_t triples, const std::string& fmt) {
    const fs::path out = dir / ("bench_" + std::to_string(triples) + "." + fmt);
    GenerateRdf(out.string(), triples, fmt);
    return out.string();
}

std::string RunLog(const fs::path& dir) {
    return (dir / "bench.log").string();
}

struct TCase {
    std::string Label, File, Mode, Table, Session, Target;
    std::string RefTsv; // empty: compared with the S-P-O load of the same file
    std::vector<TRun> Runs, Copies;
};

// Peak memory of the programs on large files, S-P-O, Append: a file read in parts must not hold
// more than its batches, whatever its size. The files (~3 GB together) are made once and kept.
int MemoryRun(const fs::path& dir, const std::string& db) {
    struct TBig {
        const char* Label;
        std::int64_t Triples;
        const char* Format;
    };
    const TBig bigs[] = {{"nt ~2 GB", 17500000, "nt"}, {"rdf ~1 GB", 11700000, "rdf"}};
    std::printf("peak memory, S-P-O, Append into a new table (target: under 100 MB)\n\n");
    std::printf("%-12s %10s %10s %9s %9s %5s\n", "syntax", "file MiB", "rows", "ours s", "peak MiB", "exit");
    int status = 0;
    for (const auto& big : bigs) {
        const std::string file = Generate(dir, big.Triples, big.Format);
        const std::string table = std::string("bench_big_") + big.Format;
        CreateTable(dir, db, file, "S-P-O", table);
        const TRun r = RunSession(db, WriteSession(dir, file, "S-P-O", table), RunLog(dir));
        const std::string rows = Query(db, "select count(*) from " + table, dir);
        Psql(db, "drop table " + table);
        std::printf("%-12s %10.0f %10s %9.2f %9.1f %5d\n", big.Label, fs::file_size(file) / 1048576.0,
                    rows.c_str(), r.Seconds, r.PeakKiB / 1024.0, r.Status);
        if (r.Status != 0) status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t triples = 1000000;
    int rounds = 3;
    bool keep = false;
    bool memory = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("triples=", 0) == 0)
            triples = std::stoll(a.substr(8));
        else if (a.rfind("rounds=", 0) == 0)
            rounds = std::max(1, std::stoi(a.substr(7)));
        else if (a.rfind("bin=", 0) == 0)
            BuildDir = a.substr(4);
        else if (a == "keep")
            keep = true;
        else if (a == "memory")
            memory = true;
    }
    fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    std::unique_ptr<TBenchDatabase> bench;
    try {
        bench = std::make_unique<TBenchDatabase>("h_convert_bench_" + std::to_string(getpid()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot create the bench database (is PGHOST set?): %s\n", e.what());
        return 1;
    }
    const std::string& db = bench->Name;
    if (memory) return MemoryRun(dir, db);

    // Reference: each file's own rows as a TSV (what quandrel-rdf prints for it), loaded by psql
    // \copy into a table of text columns. The syntaxes give different rows (full or local predicate
    // names, folded blank nodes), so each is compared with its own.
    auto makeReference = [&](const std::string& file, const std::string& name) {
        const std::string tsv = (dir / (name + ".tsv")).string();
        Spawn({Bin("quandrel-rdf"), file, "datamode=S-P-O"}, tsv + ".full");
        Spawn({"sh", "-c",
               "tail -n +2 '" + tsv + ".full' > '" + tsv + "' && head -n 1 '" + tsv + ".full' > '" + tsv +
                   ".head' && rm -f '" + tsv + ".full'"});
        std::ifstream head(tsv + ".head");
        std::string header;
        std::getline(head, header);
        int cols = 1;
        for (char c : header)
            cols += c == '\t';
        std::string create = "create table " + name + " (";
        for (int i = 0; i < cols; ++i)
            create += (i ? ", c" : "c") + std::to_string(i) + " text";
        Psql(db, "drop table if exists " + name);
        Psql(db, create + ")");
        return tsv;
    };
    std::string nt = Generate(dir, triples, "nt");

    std::vector<TCase> cases;
    auto add = [&](std::string label, std::string file, std::string mode, std::string table,
                   std::string target) {
        CreateTable(dir, db, file, mode, table);
        TCase c{std::move(label),  file, mode, table, WriteSession(dir, file, mode, table),
                std::move(target), {},   {},   {}};
        if (mode == "S-P-O") c.RefTsv = makeReference(file, "ref_" + table);
        cases.push_back(std::move(c));
    };
    add("nt", nt, "S-P-O", "bench_nt", "<= 1.0x");
    add("ttl", Generate(dir, triples, "ttl"), "S-P-O", "bench_ttl", "<= 1.1x");
    {
        // JSON lines are read by the JSON-LD loader, which the reader picks by a .json name.
        std::string lines = Generate(dir, triples, "ndjson");
        fs::path json = lines + ".json";
        std::error_code ec;
        fs::remove(json, ec);
        fs::create_symlink(lines, json, ec);
        add("jsonld", json.string(), "S-P-O", "bench_jsonld", "<= 1.2x");
    }
    add("rdf", Generate(dir, triples, "rdf"), "S-P-O", "bench_rdf", "<= 1.5x");
    // Relational: a file just under the 20 MiB whole-load limit, next to its own S-P-O load.
    std::string rel = Generate(dir, 150000, "nt");
    add("nt 20MiB S-P-O", rel, "S-P-O", "bench_rel_spo", "reported");
    add("nt 20MiB Relational", rel, "Relational", "bench_rel", "<= 1.5x");

    for (int k = 0; k < rounds; ++k) {
        for (auto& c : cases) {
            if (!c.RefTsv.empty()) {
                Psql(db, "truncate ref_" + c.Table);
                c.Copies.push_back(PsqlCopy(db, "ref_" + c.Table, c.RefTsv));
            }
            Psql(db, "truncate " + c.Table);
            c.Runs.push_back(RunSession(db, c.Session, RunLog(dir)));
        }
        std::fprintf(stderr, "round %d of %d done\n", k + 1, rounds);
    }
    TRun relSpo;
    for (auto& c : cases)
        if (c.Table == "bench_rel_spo") relSpo = Median(c.Runs);

    std::printf(
        "end-to-end, %lld triples generated, Append into a new table; medians of %d interleaved rounds\n",
        static_cast<long long>(triples), rounds);
    std::printf("reference: psql \\copy of each file's own rows as a TSV, run just before each load\n\n");
    std::printf("%-20s %10s %9s %9s %7s %9s %9s %5s  %s\n", "syntax", "rows", "ours s", "ref s", "ratio",
                "ours CPU", "peak MiB", "exit", "target");
    auto medianCpu = [](const std::vector<TRun>& runs) {
        std::vector<double> v;
        for (const auto& r : runs)
            v.push_back(r.Cpu);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto& c : cases) {
        const TRun m = Median(c.Runs);
        const double cpu = medianCpu(c.Runs);
        std::string rows = Query(db, "select count(*) from " + c.Table, dir);
        const double ref = c.RefTsv.empty() ? relSpo.Seconds : Median(c.Copies).Seconds;
        std::printf("%-20s %10s %9.2f %9.2f %6.2fx %9.2f %9.1f %5d  %s vs %s\n", c.Label.c_str(),
                    rows.c_str(), m.Seconds, ref, m.Seconds / ref, cpu, m.PeakKiB / 1024.0, m.Status,
                    c.Target.c_str(), c.RefTsv.empty() ? "its S-P-O load" : "\\copy");
    }
    std::printf("(ours CPU: user + system seconds of the quandrel process; relational source: %.1f MiB)\n",
                fs::file_size(rel) / 1048576.0);

    bench->Keep = keep;
    if (keep) std::printf("kept database %s\n", db.c_str());
    return 0;
}
