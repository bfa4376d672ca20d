// Loads generated files through the Turtle, RDF/XML and JSON-LD (NDJSON) loaders the way a large
// file is read (batches, each read back with "select * from t_spo"), each in a child process so
// its peak memory is its own, and prints time and peak RSS; Turtle next to serdi -i turtle.
//   bench_turtle_loaders [--triples N] [--runs R] [--formats ttl,rdf,ndjson]
#include "rdf/loaders/RdfLoaderFactory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quandrel;
using Clock = std::chrono::steady_clock;

namespace {

// Measurements of one child run. Seconds stays at -1 unless the child exits with status 0, and
// main relies on that when it checks s.Seconds > 0 to decide whether serdi ran. PeakKb is taken
// from ru_maxrss.
struct TRun {
    double Seconds = -1;
    double Cpu = 0; // user + system time of the child: steadier than wall time on a busy machine
    long PeakKb = 0;
};

// Any path that stat can see counts, whether it is a file or a directory. main uses this to reuse
// a generated bench file instead of creating it again.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// Runs fn in a child; time and the child's own peak resident memory.
template <class F> TRun InChild(F fn) {
    // Flushing before fork stops buffered output from being copied into the child and printed a
    // second time.
    std::fflush(stdout);
    // The start time is taken before fork, so the wall time includes creating the process.
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    // The child leaves through _exit with fn's return value as its exit status, so nothing is
    // flushed for it on the way out; this is why Load flushes its own output.
    if (pid == 0) ::_exit(fn());
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    TRun r;
    // A signal, a crash or a nonzero return leaves Seconds at -1.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // wait4 fills ru with the child's own usage, so this peak belongs to that one load and not to
    // the parent.
    r.PeakKb = ru.ru_maxrss;
    // Seconds and microseconds are added separately. For example, 2 s 300000 µs of user time and 0
    // s 500000 µs of system time give 2 + 0 + 0.8 = 2.8 s.
    r.Cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

// The return value becomes the child's exit status: 0 after the whole file is read, 1 after any
// exception's message is printed.
int Load(const std::string& format, const std::string& file) {
    try {
        auto loader = CreateRdfLoaderForFormat(format, file);
        std::int64_t rows = 0, batches = 0;
        // rows accumulates over every read-back, so it is the sum of the rows seen after each
        // batch.
        auto readBack = [&] {
            auto st = loader->Table->Store().Prepare("select * from t_spo");
            while (st.Step())
                ++rows;
            ++batches;
        };
        // The first batch comes from LoadFirst and is read back like the others. One LoadFirst
        // followed by two LoadNextBatch calls gives batches = 3.
        loader->LoadFirst();
        readBack();
        while (loader->HasMore()) {
            loader->LoadNextBatch();
            readBack();
        }
        std::printf("  rows %lld in %lld batches, %lld diagnostics\n", static_cast<long long>(rows),
                    static_cast<long long>(batches), static_cast<long long>(loader->DiagnosticCount));
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

TRun Median(std::vector<TRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long long triples = 1000000;
    int runs = 3;
    std::string formats = "ttl,rdf,ndjson";
    // Arguments are read in flag/value pairs. An unknown flag skips its value, and a flag left
    // without a value at the end is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--triples")
            triples = std::atoll(argv[i + 1]);
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (a == "--formats")
            formats = argv[i + 1];
    }
    for (const char* ext : {"ttl", "rdf", "ndjson"}) {
        // This is a substring test, so for example "ttl,ndjson" selects only those two formats.
        if (formats.find(ext) == std::string::npos) continue;
        // The file name carries the triple count, so each size is generated once and reused by
        // later invocations.
        const std::string file =
            std::string(QUANDREL_BINARY_DIR) + "/bench-" + std::to_string(triples) + "." + ext;
        if (!Exists(file)) {
            // Both paths are single-quoted for the shell.
            std::string cmd = "'" + std::string(QUANDREL_GEN_RDF) + "' --triples " + std::to_string(triples) +
                              " --format " + ext + " -o '" + file + "'";
            std::printf("generating: %s\n", cmd.c_str());
            std::fflush(stdout);
            if (std::system(cmd.c_str()) != 0) return 1;
        }
        const std::string format = std::string(ext) == "ttl"   ? "turtle"
                                   : std::string(ext) == "rdf" ? "xml"
                                                               : "jsonld";
        std::printf("%s (%s loader):\n", file.c_str(), format.c_str());
        std::vector<TRun> ours, serd;
        for (int r = 0; r < runs; ++r) {
            // Each run gets a fresh child. In the same iteration serdi runs right after our
            // loader, so both meet the same machine conditions.
            ours.push_back(InChild([&] { return Load(format, file); }));
            if (std::string(ext) == "ttl")
                serd.push_back(InChild([&] {
                    // serdi's output goes to /dev/null so that writing it out is not timed. execlp
                    // replaces the child when it succeeds; 127 is returned only when the exec
                    // fails, which leaves Seconds at -1.
                    if (!std::freopen("/dev/null", "w", stdout)) return 1;
                    ::execlp("serdi", "serdi", "-i", "turtle", "-o", "ntriples", file.c_str(),
                             static_cast<char*>(nullptr));
                    return 127;
                }));
        }
        // The CPU time and peak RSS printed come from the run with the median wall time.
        TRun o = Median(ours);
        std::printf("  loader: %.3f s wall, %.3f s CPU (median of %d), peak RSS %.1f MB%s\n", o.Seconds,
                    o.Cpu, runs, o.PeakKb / 1024.0, format == "turtle" ? "" : " (target < 300 MB)");
        // serd is filled only for ttl.
        if (!serd.empty()) {
            TRun s = Median(serd);
            if (s.Seconds > 0) {
                std::printf("  serdi -i turtle: %.3f s wall, %.3f s CPU, peak RSS %.1f MB\n", s.Seconds,
                            s.Cpu, s.PeakKb / 1024.0);
                // The CPU ratio is printed as 0 when serdi's CPU time is 0, which avoids dividing
                // by zero.
                std::printf("  ratio to serdi: %.2fx wall, %.2fx CPU (target <= 2x)\n", o.Seconds / s.Seconds,
                            s.Cpu > 0 ? o.Cpu / s.Cpu : 0.0);
            } else {
                std::printf("  serdi: not available\n");
            }
        }
    }
    return 0;
}
