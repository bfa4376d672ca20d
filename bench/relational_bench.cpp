// Time to read every row of a 20 MiB N-Triples file (quandrel-gen-rdf, loaded whole) through the RDF
// reader: relational mode (all subjects, and the class http://example.org/shop/Product) against
// S-P-O mode on the same file. Target: relational at most 2x S-P-O.
//   bench_relational [FILE]   (without FILE a file is generated under the build folder)
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using namespace quandrel;
using Clock = std::chrono::steady_clock;

namespace {

struct TResult {
    double Seconds = 0;
    double Cpu = 0; // process CPU time: steadier than wall time on a shared machine
    std::int64_t Rows = 0;
    int Fields = 0;
};

// The converter's calls: Open, RecordCount, GotoIndex(1), then FilteredValue of every field.
TResult ReadAll(const std::string& file, const std::string& mode, const std::string& cls, bool fresh) {
    if (fresh) TRdfFileStructCache::Instance().Clear();
    const auto t0 = Clock::now();
    const auto c0 = std::clock();
    TRdfReader r;
    r.SetFileName(file);
    r.DataMode = mode;
    r.ClassType = cls;
    r.Open();
    TResult res;
    res.Fields = r.FieldCount();
    const auto total = r.RecordCount();
    if (!r.IsStreamed() && total > 0) r.GotoIndex(1);
    std::size_t bytes = 0;
    while (r.HasNext()) {
        if (!r.IsStreamed() && r.RecNo() > total) break;
        for (int i = 0; i < res.Fields; ++i)
            bytes += r.FilteredValue(i).size();
        ++res.Rows;
        r.Next();
    }
    r.Close();
    res.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    res.Cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    if (bytes == 0 && res.Rows > 0) std::fprintf(stderr, "no values read\n");
    return res;
}

TResult Median(const std::string& file, const std::string& mode, const std::string& cls, bool fresh) {
    std::vector<TResult> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(ReadAll(file, mode, cls, fresh));
    std::sort(runs.begin(), runs.end(), [](const TResult& a, const TResult& b) { return a.Cpu < b.Cpu; });
    TResult med = runs[runs.size() / 2];
    std::sort(runs.begin(), runs.end(),
              [](const TResult& a, const TResult& b) { return a.Seconds < b.Seconds; });
    med.Seconds = runs[runs.size() / 2].Seconds;
    return med;
}

} // namespace

int main(int argc, char** argv) {
    std::string file;
    if (argc > 1) {
        file = argv[1];
    } else {
        file = std::string(QUANDREL_BINARY_DIR) + "/bench-relational-20mib.nt";
        if (!std::filesystem::exists(file)) {
            // About 120 bytes a triple: 170,000 triples stay just under 20 MiB.
            const std::string cmd =
                QUANDREL_GEN_RDF " --triples 170000 --format nt -o " + file + " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "quandrel-gen-rdf failed\n");
                return 1;
            }
        }
    }
    const auto size = std::filesystem::file_size(file);
    std::printf("file: %s (%.1f MiB, loaded whole: %s)\n", file.c_str(), size / 1048576.0,
                static_cast<std::int64_t>(size) <= TRdfFileStruct::LoadAllLimit ? "yes" : "no");
    const std::string product = "http://example.org/shop/Product";

    for (const bool fresh : {true, false}) {
        std::printf("\n%s\n", fresh ? "load + open + read all rows (median of 5):"
                                    : "open + read all rows of the cached structure (median of 5):");
        const auto spo = Median(file, "S-P-O", "", fresh);
        const auto rel = Median(file, "Relational", "", fresh);
        const auto cls = Median(file, "Relational", product, fresh);
        const auto line = [&](const char* name, const TResult& r) {
            std::printf("  %-25s wall %7.3f s  cpu %7.3f s  %8lld rows x %3d fields", name, r.Seconds, r.Cpu,
                        static_cast<long long>(r.Rows), r.Fields);
            if (&r != &spo)
                std::printf("  ratio wall %.2fx cpu %.2fx", r.Seconds / spo.Seconds, r.Cpu / spo.Cpu);
            std::printf("\n");
        };
        line("S-P-O", spo);
        line("Relational, all subjects", rel);
        line("Relational, Product", cls);
    }
    std::printf("\ntarget: Relational (class Product) at most 2x S-P-O\n");
    return 0;
}
