// Reads files that are one N-Triples line each (a literal of 25, 50, 100 and 200 MB) through
// TNtLoader, each in a child process of its own, and prints the time per MB and the peak
// resident memory next to their targets: time per MB flat within 1.5x from the smallest line to
// the largest, peak memory at most 3x the line's length.
//   bench_longlines [--mb 25,50,100,200] [--dir PATH]
#include "rdf/loaders/NtLoader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quandrel;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct TResult {
    double Seconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

void WriteLine(const fs::path& file, std::int64_t bytes) {
    std::ofstream out(file, std::ios::binary);
    const std::string head = "<http://example.org/s> <http://example.org/text> \"";
    const std::string tail = "\" .\n";
    out << head;
    std::string block(1 << 20, 'x');
    for (std::size_t i = 0; i < block.size(); i += 64)
        block[i] = ' ';
    std::int64_t left = bytes - static_cast<std::int64_t>(head.size() + tail.size());
    while (left > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= static_cast<std::int64_t>(n);
    }
    out << tail;
}

// The line is read in a child of its own, so its peak memory is that of this reading alone.
TResult Read(const fs::path& file, std::int64_t literalBytes) {
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            TNtLoader loader(file.string());
            loader.LoadFirst();
            while (loader.HasMore())
                loader.LoadNextBatch();
            auto st = loader.Table->Store().Prepare("select object from t_spo");
            std::int64_t rows = 0, length = 0;
            while (st.Step()) {
                length = static_cast<std::int64_t>(st.ColumnText(0).size());
                ++rows;
            }
            ::_exit(rows == 1 && length == literalBytes ? 0 : 2);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ::_exit(3);
        }
    }
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    TResult r;
    r.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.PeakKiB = ru.ru_maxrss;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {25, 50, 100, 200};
    fs::path dir = fs::temp_directory_path() / ("quandrel-longlines-" + std::to_string(::getpid()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--mb") {
            sizes.clear();
            for (std::string s = argv[i + 1]; !s.empty();) {
                const auto comma = s.find(',');
                sizes.push_back(std::atoi(s.substr(0, comma).c_str()));
                s = comma == std::string::npos ? "" : s.substr(comma + 1);
            }
        } else if (a == "--dir") {
            dir = argv[i + 1];
        }
    }
    fs::create_directories(dir);
    std::printf("%8s %9s %10s %11s %11s\n", "line MB", "seconds", "s per MB", "peak MB", "peak/line");
    double first = 0, last = 0, worstPeak = 0;
    bool ok = true;
    for (int mb : sizes) {
        const std::int64_t bytes = static_cast<std::int64_t>(mb) * 1000 * 1000;
        const fs::path file = dir / ("line" + std::to_string(mb) + ".nt");
        WriteLine(file, bytes);
        const std::int64_t literal = bytes - 54; // head and tail of the line
        const TResult r = Read(file, literal);
        fs::remove(file);
        const double perMb = r.Seconds / mb;
        const double peakRatio = r.PeakKiB * 1024.0 / static_cast<double>(bytes);
        std::printf("%8d %9.2f %10.4f %11.1f %11.2f%s\n", mb, r.Seconds, perMb, r.PeakKiB / 1024.0, peakRatio,
                    r.Ok ? "" : "  (FAILED: the literal did not come out whole)");
        std::fflush(stdout);
        if (first == 0) first = perMb;
        last = perMb;
        worstPeak = std::max(worstPeak, peakRatio);
        ok = ok && r.Ok;
    }
    fs::remove_all(dir);
    const double growth = first > 0 ? last / first : 0;
    std::printf("time per MB, largest / smallest line: %.2fx   (target: at most 1.5x)  %s\n", growth,
                growth <= 1.5 ? "ok" : "MISSED");
    std::printf("peak memory / line length, worst:     %.2fx   (target: at most 3x)    %s\n", worstPeak,
                worstPeak <= 3.0 ? "ok" : "MISSED");
    return ok ? 0 : 1;
}
