// Loads a generated N-Triples file through TNtLoader the way a large file is read (batches of
// 1000 statements, each batch read back with "select * from t_spo") and prints the time next to
// serdi parsing the same file, with the ratio and the peak resident memory.
//   bench_ntriples [--triples N] [--file PATH] [--runs R]
#include "rdf/loaders/NtLoader.h"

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

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Any stat failure counts as absent; the file is then generated again.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

double RunSerdi(const std::string& file) {
    // Without this, a forked child would flush the parent's buffered output a second time.
    std::fflush(stdout); // the child must not repeat buffered output
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        // serdi still writes all its output, but to /dev/null, so terminal speed does not enter
        // its time.
        FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        ::execlp("serdi", "serdi", "-i", "ntriples", "-o", "ntriples", file.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto t1 = Clock::now();
    // Returns -1 for a signal, a failed exec or any nonzero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return Seconds(t0, t1);
}

struct TLoadResult {
    double Seconds = 0;
    std::int64_t Rows = 0, Batches = 0, Bytes = 0;
};

TLoadResult RunLoader(const std::string& file) {
    TLoadResult r;
    auto t0 = Clock::now();
    TNtLoader loader(file);
    // Reads every row and all 5 columns as text, summing their lengths into Bytes so each value is
    // really produced. Each call counts as one batch.
    auto readBack = [&] {
        auto st = loader.Table->Store().Prepare("select * from t_spo");
        while (st.Step()) {
            for (int c = 0; c < 5; ++c)
                r.Bytes += static_cast<std::int64_t>(st.ColumnText(c).size());
            ++r.Rows;
        }
        ++r.Batches;
    };
    // The first batch is read back too, so Batches = 1 + the number of LoadNextBatch calls.
    loader.LoadFirst();
    readBack();
    while (loader.HasMore()) {
        loader.LoadNextBatch();
        readBack();
    }
    r.Seconds = Seconds(t0, Clock::now());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    long long triples = 1000000;
    int runs = 3;
    std::string file;
    // Arguments are taken in pairs; a trailing option with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--triples")
            triples = std::atoll(argv[i + 1]);
        else if (a == "--file")
            file = argv[i + 1];
        else if (a == "--runs")
            runs = std::atoi(argv[i + 1]);
    }
    if (file.empty()) {
        // The default file is named after the triple count and kept, so later runs skip generating
        // it. The paths are single-quoted for the shell.
        file = std::string(QUANDREL_BINARY_DIR) + "/bench-" + std::to_string(triples) + ".nt";
        if (!Exists(file)) {
            std::string cmd = "'" + std::string(QUANDREL_GEN_RDF) + "' --triples " + std::to_string(triples) +
                              " --format nt -o '" + file + "'";
            std::printf("generating: %s\n", cmd.c_str());
            std::fflush(stdout);
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "could not generate %s\n", file.c_str());
                return 1;
            }
        }
    }
    std::vector<double> ours, serd;
    TLoadResult last;
    // serdi and the loader alternate in each run, so swings in machine speed affect both series
    // alike.
    for (int i = 0; i < runs; ++i) {
        double s = RunSerdi(file);
        // Failed serdi runs are dropped, so serd can hold fewer values than ours; each median uses
        // its own size.
        if (s >= 0) serd.push_back(s);
        last = RunLoader(file);
        ours.push_back(last.Seconds);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(serd.begin(), serd.end());
    // Median index size/2: with 3 runs that is index 1, the middle value.
    const double oursMed = ours[ours.size() / 2];
    // RUSAGE_SELF covers this process, where the loader ran; the serdi children are not included.
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    std::printf("file: %s\n", file.c_str());
    std::printf("TNtLoader batches + select * from t_spo: %.3f s (median of %d), %lld rows, %lld batches\n",
                oursMed, runs, static_cast<long long>(last.Rows), static_cast<long long>(last.Batches));
    if (!serd.empty()) {
        const double serdMed = serd[serd.size() / 2];
        std::printf("serdi -i ntriples -o ntriples: %.3f s (median of %zu)\n", serdMed, serd.size());
        // Below 1.0 means the loader with read-back took less time than serdi.
        std::printf("ratio to serdi: %.2fx (target <= 0.9x)\n", oursMed / serdMed);
    } else {
        std::printf("serdi: not available\n");
    }
    std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(ru.ru_maxrss) / 1024.0);
    return 0;
}
