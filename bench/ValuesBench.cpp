// Values per second for the work done per source value during a run: detecting a date's format
// (best case: the first table entries; worst case: no entry matches), preparing a value for the
// database, reading it client-side, and converting numbers. The reference is libc strptime reading
// the same ISO timestamps with a fixed format, printed with the ratio.
//   bench_values [--values N]
#include "values/NumberFormatParser.h"
#include "values/PostgresDateFormatParser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace quandrel;
using Clock = std::chrono::steady_clock;

namespace {

// f is called once over all n values, and n is divided by the elapsed seconds. For example, 200000
// values in 0.5 s give 400000. The result is 0 if the clock shows no elapsed time.
template <class F> double PerSecond(std::size_t n, F&& f) {
    auto t0 = Clock::now();
    f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return s > 0 ? static_cast<double>(n) / s : 0;
}

// Every loop adds its result here. Because Sink is volatile, the calls cannot be dropped as having
// unused results.
volatile std::size_t Sink = 0;

} // namespace

int main(int argc, char** argv) {
    std::size_t n = 200000;
    // The loop steps by one, so a value is also checked as a flag; only --values is recognised.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--values") == 0) n = std::strtoull(argv[i + 1], nullptr, 10);

    std::vector<std::string> iso, early, unknown, numbers;
    // All inputs are built before timing starts. For i = 5 they are "2005-06-06 05:05:00",
    // "06/06/2005", "not a date 5" and "6,005.05". The day never exceeds 28, so each date exists
    // in every month.
    for (std::size_t i = 0; i < n; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "20%02zu-%02zu-%02zu %02zu:%02zu:%02zu", i % 100, i % 12 + 1,
                      i % 28 + 1, i % 24, i % 60, (i / 60) % 60);
        iso.push_back(buf);
        std::snprintf(buf, sizeof buf, "%02zu/%02zu/20%02zu", i % 12 + 1, i % 28 + 1, i % 100);
        early.push_back(buf);
        unknown.push_back("not a date " + std::to_string(i));
        std::snprintf(buf, sizeof buf, "%zu,%03zu.%02zu", i % 1000 + 1, i % 1000, i % 100);
        numbers.push_back(buf);
    }

    TPostgresDateFormatParser parser("C");
    TNumberFormatParser numberParser('.');
    const std::string isoFormat = "YYYY-MM-DD HH24:MI:SS";

    // This reference uses a fixed format and counts successful parses, so the timing includes only
    // strptime itself.
    double refRate = PerSecond(n, [&] {
        for (const auto& v : iso) {
            std::tm tm{};
            Sink = Sink + (strptime(v.c_str(), "%Y-%m-%d %H:%M:%S", &tm) != nullptr);
        }
    });
    // The format is given, so no detection happens; adding the parsed Second keeps the call in
    // use.
    double parseRate = PerSecond(n, [&] {
        for (const auto& v : iso)
            Sink = Sink + (parser.ParseDateTime(v, isoFormat).Second);
    });
    double prepareRate = PerSecond(n, [&] {
        for (const auto& v : iso)
            Sink = Sink + (parser.PrepareValue(v, isoFormat).size());
    });
    // These three Detect cases differ only in their input, so any gap in their rates reflects how
    // far Detect must go before it matches or gives up.
    double detectEarly = PerSecond(n, [&] {
        for (const auto& v : early)
            Sink = Sink + (parser.Detect(v).size());
    });
    double detectIso = PerSecond(n, [&] {
        for (const auto& v : iso)
            Sink = Sink + (parser.Detect(v).size());
    });
    double detectNone = PerSecond(n, [&] {
        for (const auto& v : unknown)
            Sink = Sink + (parser.Detect(v).size());
    });
    // The format argument here is the literal text "detect per record" rather than a pattern.
    double perRecord = PerSecond(n, [&] {
        for (const auto& v : iso)
            Sink = Sink + (parser.PrepareValue(v, "detect per record").size());
    });
    // Inputs carry thousands separators, such as "1,234.56".
    double numberRate = PerSecond(n, [&] {
        for (const auto& v : numbers)
            Sink = Sink + (numberParser.ConvertNumber(v, nfNormal, "DB").size());
    });

    std::printf("values: %zu per case\n", n);
    std::printf("strptime reference (ISO timestamp):   %12.0f values/s\n", refRate);
    // A ratio above 1 means the parser read more values per second than strptime.
    std::printf("ParseDateTime (ISO timestamp):        %12.0f values/s  ratio to strptime %.2f\n", parseRate,
                parseRate / refRate);
    std::printf("PrepareValue (ISO timestamp):         %12.0f values/s  ratio to strptime %.2f\n",
                prepareRate, prepareRate / refRate);
    std::printf("Detect, entry 3 (mm/dd/yyyy):         %12.0f values/s\n", detectEarly);
    std::printf("Detect, entry 19 (ISO timestamp):     %12.0f values/s\n", detectIso);
    std::printf("Detect, no entry matches (all 88):    %12.0f values/s\n", detectNone);
    std::printf("PrepareValue, detect per record:      %12.0f values/s\n", perRecord);
    std::printf("ConvertNumber (1,234.56 to the DB):   %12.0f values/s\n", numberRate);
    return 0;
}
