// The JSON-LD processor alone over a generated document: {"@context": ..., "@graph": [nodes]}
// with four statements per node, read node by node. Prints statements, seconds (wall and CPU),
// statements per CPU second and peak resident memory. Size: QUANDREL_BENCH_JSONLD_MB (default a
// document of 1,000,000 statements); the file goes to QUANDREL_BENCH_DIR (default /tmp).
#include "rdf/syntax/JsonLdProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace quandrel;

namespace {
// Sink that only counts statements and drops diagnostics, so the timing is mostly the processor
// itself.
struct TCount : TRdfSink {
    std::int64_t N = 0;
    void Statement(const TRdfStatement&) override { ++N; }
    void Diagnostic(const TRdfDiagnostic&) override {}
};
// User plus system CPU of this process. Whole seconds and microseconds are summed separately: 1 s
// 600000 µs user plus 0 s 500000 µs system gives 1 + 1.1 = 2.1.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main() {
    const char* mbEnv = std::getenv("QUANDREL_BENCH_JSONLD_MB");
    const char* dirEnv = std::getenv("QUANDREL_BENCH_DIR");
    // Environment value in MiB converted to bytes. When it is unset, 0 selects the fixed node
    // count instead.
    const std::int64_t targetBytes = mbEnv ? std::atoll(mbEnv) * 1024 * 1024 : 0;
    const std::string path = std::string(dirEnv ? dirEnv : "/tmp") + "/quandrel-bench-jsonld.jsonld";
    std::int64_t nodes = 0;
    {
        std::ofstream out(path);
        out << R"({"@context": {"schema": "http://schema.org/"}, "@graph": [)";
        std::int64_t written = 0;
        for (;; ++nodes) {
            // With a byte target, writing stops once the node text reaches it, so the target is
            // overshot by at most one node; the header and closing are not counted. Otherwise
            // 250000 nodes × 4 statements (type, name, knows, age) gives 1,000,000 statements.
            if (targetBytes ? written >= targetBytes : nodes >= 250000) break;
            // Each node after the first starts with ",\n". "knows" points to the next node's id,
            // so the last node refers to an id that has no node.
            std::string node =
                std::string(nodes ? ",\n" : "") + R"({"@id": "http://example.org/p)" + std::to_string(nodes) +
                R"(", "@type": ["http://schema.org/Person"], )" +
                R"("http://schema.org/name": [{"@value": "Person )" + std::to_string(nodes) +
                R"(", "@language": "en"}], "http://schema.org/knows": [{"@id": "http://example.org/p)" +
                std::to_string(nodes + 1) + R"("}], "http://schema.org/age": [{"@value": )" +
                std::to_string(nodes % 90) + "}]}";
            out << node;
            written += static_cast<std::int64_t>(node.size());
        }
        out << "]}";
    }
    const auto size = std::filesystem::file_size(path);
    // The clocks start after the file is written, so only the processor's reading is measured.
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    TJsonLdProcessor p({});
    TCount sink;
    p.ToRdfFile(path, sink);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - c0;
    // ru_maxrss is the peak of the whole process, writing phase included. On Linux it is in KiB,
    // so dividing by 1024 gives MiB (printed as MB).
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("JSON-LD (expanded, with a context), node by node: %lld nodes, %.1f MB, %lld statements\n",
                static_cast<long long>(nodes), size / 1e6, static_cast<long long>(sink.N));
    std::printf("  %.2f s wall, %.2f s CPU, %.0f statements per CPU second, peak memory %.1f MB\n", wall, cpu,
                sink.N / cpu, u.ru_maxrss / 1024.0);
    std::filesystem::remove(path);
    return 0;
}
