// A gzipped N-Triples file against the same file plain, end to end: `quandrel session=...` loading
// it S-P-O into a new table, three interleaved runs of each, medians compared (target: the .gz
// run at most 1.3x the plain one). Also the reader alone (`quandrel-rdf FILE datamode=S-P-O
// count`), which shows the cost of decompressing without the database, and the .bz2, .xz and
// .zst forms of the same file through the reader.
//
// usage: bench_compressed [triples=1000000]     (needs PGHOST etc., as ./test.sh sets them)
#include "BenchSupport.h"
#include "Compress.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quandrel::bench;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::int64_t triples = 1000000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("triples=", 0) == 0) triples = std::stoll(a.substr(8));
    }
    const fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    const std::string nt = (dir / ("compressed_" + std::to_string(triples) + ".nt")).string();
    if (!GenerateRdf(nt, triples, "nt")) return 1;
    for (const char* how : {"gz", "bz2", "xz", "zst"})
        if (!fs::exists(nt + "." + how)) quandrel::testdata::CompressFile(nt, nt + "." + how);
    const std::string gz = nt + ".gz";
    std::printf("file: %s, %.1f MiB; gzipped %.1f MiB\n", nt.c_str(), fs::file_size(nt) / 1048576.0,
                fs::file_size(gz) / 1048576.0);

    // The reader alone: every row read and counted.
    std::printf("\nreader only (quandrel-rdf FILE datamode=S-P-O count), median of 3, interleaved\n");
    std::vector<std::vector<TRun>> reads(5);
    const std::vector<std::string> forms = {"", ".gz", ".bz2", ".xz", ".zst"};
    for (int k = 0; k < 3; ++k)
        for (std::size_t f = 0; f < forms.size(); ++f)
            reads[f].push_back(
                Spawn({Bin("quandrel-rdf"), nt + forms[f], "datamode=S-P-O", "count"}, "/dev/null"));
    const TRun plainRead = Median(reads[0]);
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const TRun r = Median(reads[f]);
        std::printf("  %-6s %7.2f s  (exit %d)  ratio %.2fx\n", f == 0 ? "plain" : forms[f].c_str() + 1,
                    r.Seconds, r.Status, r.Seconds / plainRead.Seconds);
    }

    std::unique_ptr<TBenchDatabase> bench;
    try {
        bench = std::make_unique<TBenchDatabase>("h_convert_bench_gz_" + std::to_string(getpid()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot create the bench database (is PGHOST set?): %s\n", e.what());
        return 1;
    }
    const std::string& db = bench->Name;
    // Both tables made beforehand, as the wizard's destination page does: a text column per field.
    CreateTable(dir, db, nt, "S-P-O", "bench_plain");
    Psql(db, "create table bench_gz (like bench_plain)");
    const std::string plainSession = WriteSession(dir, nt, "S-P-O", "bench_plain");
    const std::string gzSession = WriteSession(dir, gz, "S-P-O", "bench_gz");
    std::vector<TRun> plainRuns, gzRuns;
    const std::string log = (dir / "bench-compressed.log").string();
    for (int k = 0; k < 3; ++k) {
        Psql(db, "truncate bench_plain");
        plainRuns.push_back(RunSession(db, plainSession, log));
        Psql(db, "truncate bench_gz");
        gzRuns.push_back(RunSession(db, gzSession, log));
    }
    const TRun plain = Median(plainRuns), packed = Median(gzRuns);
    std::printf(
        "\nend to end, %lld triples, quandrel session=... S-P-O into a new table, median of 3, interleaved\n",
        static_cast<long long>(triples));
    for (int k = 0; k < 3; ++k)
        std::printf("  run %d: plain %.2f s, .gz %.2f s (%.2fx)\n", k + 1, plainRuns[k].Seconds,
                    gzRuns[k].Seconds, gzRuns[k].Seconds / plainRuns[k].Seconds);
    std::printf("  plain .nt:  %7.2f s  (exit %d)  peak %.1f MiB\n", plain.Seconds, plain.Status,
                plain.PeakKiB / 1024.0);
    std::printf("  .nt.gz:     %7.2f s  (exit %d)  peak %.1f MiB  ratio %.2fx  (target <= 1.3x)\n",
                packed.Seconds, packed.Status, packed.PeakKiB / 1024.0, packed.Seconds / plain.Seconds);
    const std::string counts = Query(db,
                                     "select 'rows: plain ' || (select count(*) from bench_plain) || ', gz ' "
                                     "|| (select count(*) from bench_gz)",
                                     dir);
    std::printf("  %s\n", counts.c_str());
    return plain.Status == 0 && packed.Status == 0 ? 0 : 1;
}
