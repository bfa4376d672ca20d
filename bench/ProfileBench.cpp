// Profiles a generated N-Triples graph of about N statements (datasets, distributions, agents and
// untyped notes, linked forward and backward, with languages and datatypes) and prints the time
// and peak resident memory of the profile next to the N-Triples reader alone and to the rows the
// S-P-O data reader makes for a load (`quandrel-rdf FILE count`), on the same file; and the Tables
// mode's engine without a server: the profile, the plan and the rows of every table in COPY text.
// Each measured run is a child process, so its peak memory is its own.
//   bench_profile [--statements N] [--file PATH] [--runs R]
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/table/SourceProfile.h"
#include "rdf/table/TablesPlan.h"
#include "textio/BlockTextReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quandrel;
using Clock = std::chrono::steady_clock;

namespace {

// Generate writes groups of exactly 40 statements and groups = statements / 40, at least 1:
// 1,000,000 gives 25,000 groups and 1,000,000 lines, 1,000,010 gives the same, and 10 gives one
// group of 40.
void Generate(const std::string& file, std::int64_t statements) {
    std::ofstream out(file, std::ios::binary);
    const char* type = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
    const std::int64_t groups = std::max<std::int64_t>(1, statements / 40);
    std::int64_t written = 0;
    for (std::int64_t g = 0; g < groups; ++g) {
        const std::string ds = "<http://example.org/dataset/" + std::to_string(g) + ">";
        auto dist = [&](int i) {
            return "<http://example.org/dist/" + std::to_string(g) + "-" + std::to_string(i) + ">";
        };
        // Groups with equal g % 1000 share one agent, and only groups 0 to 999 describe it (166),
        // so later groups point back at agents written long before.
        const std::string agent = "<http://example.org/agent/" + std::to_string(g % 1000) + ">";
        out << ds << ' ' << type << " <http://www.w3.org/ns/dcat#Dataset> .\n"
            << ds << " <http://purl.org/dc/terms/title> \"Dataset number " << g << "\"@en .\n"
            << ds << " <http://purl.org/dc/terms/title> \"Datensatz Nummer " << g << "\"@de .\n";
        // One to four keywords, so subjects differ in how often a predicate repeats.
        for (int k = 0; k < 1 + g % 4; ++k)
            out << ds << " <http://www.w3.org/ns/dcat#keyword> \"keyword " << k << "\"@en .\n";
        out << ds << " <http://purl.org/dc/terms/issued> \"2024-01-" << 10 + g % 19
            << "\"^^<http://www.w3.org/2001/XMLSchema#date> .\n"
            << ds << " <http://purl.org/dc/terms/publisher> " << agent << " .\n";
        // Must equal the lines just written: type, two titles, 1 + g % 4 keywords, issued and
        // publisher make 6 + g % 4.
        written += 6 + g % 4;
        for (int i = 0; i < 3; ++i)
            out << ds << " <http://www.w3.org/ns/dcat#distribution> " << dist(i) << " .\n";
        written += 3;
        for (int i = 0; i < 3; ++i) {
            out << dist(i) << ' ' << type << " <http://www.w3.org/ns/dcat#Distribution> .\n"
                << dist(i) << " <http://www.w3.org/ns/dcat#downloadURL> <http://example.org/files/" << g
                << "-" << i << ".csv> .\n"
                << dist(i) << " <http://www.w3.org/ns/dcat#byteSize> \"" << g * 7 + i
                << "\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
                << dist(i) << " <http://purl.org/dc/terms/format> \"CSV\" .\n"
                << dist(i) << " <http://www.w3.org/ns/dcat#accessService> _:svc" << g << "x" << i << " .\n"
                << "_:svc" << g << "x" << i << ' ' << type << " <http://www.w3.org/ns/dcat#DataService> .\n"
                << "_:svc" << g << "x" << i << " <http://purl.org/dc/terms/title> \"Service " << i
                << "\" .\n";
            // Seven lines per distribution, two of them about its blank-node service.
            written += 7;
        }
        if (g < 1000) {
            out << agent << ' ' << type << " <http://xmlns.com/foaf/0.1/Agent> .\n"
                << agent << " <http://xmlns.com/foaf/0.1/name> \"Agent " << g << "\" .\n";
            written += 2;
        }
        const std::string note = "<http://example.org/note/" + std::to_string(g) + ">";
        // The seeAlso notes fill the group up to its 40; the fixed lines above reach 30 to 35, so
        // each group gets 5 to 10 notes.
        while (written < (g + 1) * 40) {
            out << note << " <http://www.w3.org/2000/01/rdf-schema#seeAlso> " << ds << " .\n";
            ++written;
        }
    }
}

struct TResult {
    double Seconds = 0;
    long PeakKiB = 0;
    bool Ok = false;
};

// InChild forks, runs body in the child and exits 0 when it returns true; the parent times the
// whole child and takes ru_maxrss (KiB on Linux) from wait4, which reports that child alone.
// stdout is flushed first so buffered text is not written twice, and because _exit skips stdio
// flushing, children that print flush themselves (257, 284).
template <class F> TResult InChild(F body) {
    std::fflush(stdout);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    TResult r;
    r.Seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.PeakKiB = ru.ru_maxrss;
    // A child killed by a signal or exiting non-zero counts as failed.
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Counts statements and diagnostics and keeps nothing, so the parse run measures the reader
// without any consumer work.
class TNullSink : public TRdfSink {
public:
    void Statement(const TRdfStatement&) override { ++Statements; }
    void Diagnostic(const TRdfDiagnostic&) override { ++Diagnostics; }
    std::int64_t Statements = 0, Diagnostics = 0;
};

// Median picks the run at index size / 2 by time, the upper middle for an even count (4 runs give
// index 2), but reports the largest peak of all runs and Ok only if every run succeeded.
TResult Median(std::vector<TResult> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const TResult& a, const TResult& b) { return a.Seconds < b.Seconds; });
    TResult m = runs[runs.size() / 2];
    for (const TResult& r : runs) {
        m.PeakKiB = std::max(m.PeakKiB, r.PeakKiB);
        m.Ok = m.Ok && r.Ok;
    }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t statements = 1000000;
    std::string file;
    int runs = 3;
    // Arguments are taken in pairs, so an unknown flag also skips its value and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--statements"))
            statements = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--file"))
            file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    }
    if (file.empty()) file = "/tmp/quandrel-profile-bench-" + std::to_string(statements) + ".nt";
    // The file is written even when --file names an existing one, replacing its contents; it is
    // removed at 298.
    Generate(file, statements);

    const std::string tool = std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel-rdf/quandrel-rdf";
    std::vector<TResult> parse, profile, rows, tables;
    // The four measures run interleaved, one of each per round, so a slow spell of the machine
    // hits them alike.
    for (int r = 0; r < runs; ++r) {
        parse.push_back(InChild([&] {
            TNullSink sink;
            TBlockTextReader reader(file);
            reader.SetEncodingName("UTF-8");
            TNTriplesReader(sink, false, file).ParseAll(reader);
            return sink.Diagnostics == 0;
        }));
        rows.push_back(InChild([&] {
            // The child's output goes to /dev/null and execl replaces the child with the tool, so
            // the time and peak are the tool's; the return below is reached only if execl fails.
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return false;
            ::execl(tool.c_str(), tool.c_str(), file.c_str(), "count", static_cast<char*>(nullptr));
            return false;
        }));
        profile.push_back(InChild([&] {
            TSourceProfile p;
            p.ReadFile(file);
            // Only the first round prints the counts; r is captured by reference, so each child
            // sees its round number.
            if (r == 0) {
                std::printf("statements %lld, subjects %lld, classes %zu, overflowed %d\n",
                            static_cast<long long>(p.StatementCount), static_cast<long long>(p.SubjectCount),
                            p.Classes().size(), p.Overflowed() ? 1 : 0);
                std::fflush(stdout);
            }
            // A profile that overflowed counts as a failed run.
            return p.DiagnosticCount == 0 && !p.Overflowed();
        }));
        tables.push_back(InChild([&] {
            // the profile is let go before the rows pass, as a load does
            auto p = std::make_unique<TSourceProfile>();
            p->ReadFile(file);
            const TTablesPlan plan = TTablesPlan::FromProfile(*p, TTablesOptions{});
            p.reset();
            TTablesRows t(plan);
            std::int64_t bytes = 0;
            // Each non-null cell counts its size plus one separator; a null counts 3, the two
            // characters of \N plus its separator.
            t.OnRow = [&](std::size_t, const TTablesRows::TRow& row, bool) {
                for (const auto& cell : row)
                    bytes += cell ? static_cast<std::int64_t>(cell->size()) + 1 : 3;
            };
            t.ReadFile(file);
            if (r == 0) {
                std::int64_t rowCount = 0, merged = 0;
                // RowsPerTable and MergedPerTable are indexed like plan.Tables.
                for (std::size_t i = 0; i < plan.Tables.size(); ++i) {
                    rowCount += t.RowsPerTable[i];
                    merged += t.MergedPerTable[i];
                }
                std::printf("tables %zu, rows %lld (merged %lld), rejected %lld, COPY text %lld bytes\n",
                            plan.Tables.size(), static_cast<long long>(rowCount),
                            static_cast<long long>(merged), static_cast<long long>(t.RejectedCount),
                            static_cast<long long>(bytes));
                std::fflush(stdout);
            }
            return t.RejectedCount == 0 && t.DiagnosticCount == 0;
        }));
    }
    const TResult a = Median(parse), b = Median(profile), c = Median(rows), d = Median(tables);
    std::printf("file %s (%lld statements)\n", file.c_str(), static_cast<long long>(statements));
    std::printf("reader alone: %.3f s, peak %ld KiB%s\n", a.Seconds, a.PeakKiB, a.Ok ? "" : " (FAILED)");
    std::printf("profile:      %.3f s, peak %ld KiB%s\n", b.Seconds, b.PeakKiB, b.Ok ? "" : " (FAILED)");
    std::printf("S-P-O rows:   %.3f s, peak %ld KiB%s\n", c.Seconds, c.PeakKiB, c.Ok ? "" : " (FAILED)");
    std::printf("Tables engine (profile + plan + rows, no server): %.3f s, peak %ld KiB%s\n", d.Seconds,
                d.PeakKiB, d.Ok ? "" : " (FAILED)");
    // A zero divisor prints 0 instead of a ratio.
    std::printf("ratio profile / reader: %.2f, profile / S-P-O rows: %.2f\n",
                a.Seconds > 0 ? b.Seconds / a.Seconds : 0.0, c.Seconds > 0 ? b.Seconds / c.Seconds : 0.0);
    std::remove(file.c_str());
    std::printf("ratio Tables engine / S-P-O rows: %.2f\n", c.Seconds > 0 ? d.Seconds / c.Seconds : 0.0);
    // The exit status is 1 if any run of any measure failed.
    return a.Ok && b.Ok && c.Ok && d.Ok ? 0 : 1;
}
