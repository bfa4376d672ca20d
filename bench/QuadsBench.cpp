// The Quads data mode as users run it: `quandrel session=FILE.rif`, Append into a table of the six
// text columns, timed next to `psql \copy` of the same rows (what `quandrel-rdf FILE datamode=Quads`
// prints) into a table of the same columns. One generated graph of `triples` statements per syntax:
// N-Triples, N-Quads, Turtle, RDF/XML, and JSON-LD (a document with a context, and one node per
// line) when the JSON-LD processor is built in. Medians of interleaved rounds, with peak memory.
//
// usage: bench_quads [triples=1000000] [rounds=3] [bin=BUILD_DIR] [only=nt,ttl,...] [keep]
// (needs PGHOST etc., as ./test.sh sets them)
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

struct TCase {
    std::string Label, File, Table, Session, RefTsv, Target;
    std::vector<TRun> Runs, Copies;
};

} // namespace

int main(int argc, char** argv) {
    std::int64_t triples = 1000000;
    int rounds = 3;
    bool keep = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("triples=", 0) == 0)
            triples = std::stoll(a.substr(8));
        else if (a.rfind("rounds=", 0) == 0)
            rounds = std::max(1, std::stoi(a.substr(7)));
        else if (a.rfind("bin=", 0) == 0)
            BuildDir = a.substr(4);
        else if (a.rfind("only=", 0) == 0)
            only = "," + a.substr(5) + ",";
        else if (a == "keep")
            keep = true;
    }
    fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    std::unique_ptr<TBenchDatabase> bench;
    try {
        bench = std::make_unique<TBenchDatabase>("h_quads_bench_" + std::to_string(getpid()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot create the bench database (is PGHOST set?): %s\n", e.what());
        return 1;
    }
    const std::string& db = bench->Name;
    const std::string columns = "(subject text, predicate text, object text, object_datatype text, "
                                "object_lang text, graph_name text)";

    struct TSyntax {
        const char* Format;
        const char* Target;
    };
    std::vector<TSyntax> syntaxes = {
        {"nt", "<= 1.0x"}, {"nq", "<= 1.0x"}, {"ttl", "<= 1.1x"}, {"rdf", "<= 1.2x"}};
#if QUANDREL_JSONLD_PROCESSOR
    syntaxes.push_back({"jsonld", "<= 1.5x"});
    syntaxes.push_back({"ndjson", "<= 1.5x"});
#endif
    std::vector<TCase> cases;
    for (const auto& s : syntaxes) {
        const std::string fmt = s.Format;
        if (!only.empty() && only.find("," + fmt + ",") == std::string::npos) continue;
        const fs::path file = dir / ("bench_" + std::to_string(triples) + "." + fmt);
        if (!GenerateRdf(file.string(), triples, fmt)) {
            std::fprintf(stderr, "cannot generate %s\n", file.c_str());
            return 1;
        }
        TCase c;
        c.Label = fmt;
        c.File = file.string();
        c.Table = "quads_" + fmt;
        c.Target = s.Target;
        Psql(db, "set client_min_messages = warning; drop table if exists " + c.Table);
        Psql(db, "create table " + c.Table + " " + columns);
        c.Session = WriteSession(dir, c.File, "Quads", c.Table);
        // the same rows as a TSV, NULL as \N, for \copy
        c.RefTsv = (dir / ("quads_" + fmt + ".tsv")).string();
        Spawn({"sh", "-c",
               "'" + Bin("quandrel-rdf") + "' '" + c.File + "' datamode=Quads 2>/dev/null | tail -n +2 > '" +
                   c.RefTsv + "'"});
        Psql(db, "drop table if exists ref_" + c.Table);
        Psql(db, "create table ref_" + c.Table + " " + columns);
        cases.push_back(std::move(c));
    }

    for (int k = 0; k < rounds; ++k) {
        for (auto& c : cases) {
            Psql(db, "truncate ref_" + c.Table);
            c.Copies.push_back(PsqlCopy(db, "ref_" + c.Table, c.RefTsv));
            Psql(db, "truncate " + c.Table);
            c.Runs.push_back(RunSession(db, c.Session, (dir / "quads-bench.log").string()));
        }
        std::fprintf(stderr, "round %d of %d done\n", k + 1, rounds);
    }

    std::printf("Quads mode end to end, %lld statements generated per syntax, Append; medians of %d "
                "interleaved rounds\nreference: psql \\copy of the same rows as a TSV, run just before "
                "each load\n\n",
                static_cast<long long>(triples), rounds);
    // "paired": the median of each round's ratio to the \copy run just before it, which a busy
    // spell of the shared machine affects far less than the ratio of the two medians.
    std::printf("%-8s %9s %10s %9s %9s %7s %7s %9s %9s %5s  %s\n", "syntax", "file MiB", "rows", "ours s",
                "ref s", "ratio", "paired", "ours CPU", "peak MiB", "exit", "target");
    for (auto& c : cases) {
        const TRun m = Median(c.Runs);
        std::vector<double> cpu;
        for (const auto& r : c.Runs)
            cpu.push_back(r.Cpu);
        std::sort(cpu.begin(), cpu.end());
        const std::string rows = Query(db, "select count(*) from " + c.Table, dir);
        const std::string refRows = Query(db, "select count(*) from ref_" + c.Table, dir);
        const double ref = Median(c.Copies).Seconds;
        std::vector<double> paired;
        for (std::size_t k = 0; k < c.Runs.size() && k < c.Copies.size(); ++k)
            paired.push_back(c.Runs[k].Seconds / c.Copies[k].Seconds);
        std::sort(paired.begin(), paired.end());
        std::printf("%-8s %9.1f %10s %9.2f %9.2f %6.2fx %6.2fx %9.2f %9.1f %5d  %s%s\n", c.Label.c_str(),
                    fs::file_size(c.File) / 1048576.0, rows.c_str(), m.Seconds, ref, m.Seconds / ref,
                    paired[paired.size() / 2], cpu[cpu.size() / 2], m.PeakKiB / 1024.0, m.Status,
                    c.Target.c_str(), rows == refRows ? "" : (" (\\copy rows: " + refRows + ")").c_str());
    }
    bench->Keep = keep;
    if (keep) std::printf("kept database %s\n", db.c_str());
    return 0;
}
