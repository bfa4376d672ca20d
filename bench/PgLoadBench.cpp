// Bulk loading through our libpq layer: COPY in (TPgCopyIn) and a prepared INSERT per row in one
// transaction, next to psql's \copy of the same rows as the reference. Prints rows per second and
// the ratios. Needs the server named by PGHOST/PGPORT/PGUSER/PGPASSWORD.
//   bench_pgload [--rows N]
#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::bench;

namespace {

// Row builds the four text fields of row i in column order (id, s, v, t); for i = 7 that is "7",
// "subject 7\twith tab", "7.25" and a fixed timestamp. Field s holds a tab, the column separator
// of COPY text, so every path must keep it inside the field.
TPgParams Row(std::int64_t i) {
    return {std::to_string(i), "subject " + std::to_string(i) + "\twith tab", std::to_string(i) + ".25",
            "2021-02-17 10:20:30"};
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 200000;
    // Flags are read only while a value follows, so a trailing "--rows" is ignored; a non-numeric
    // value gives 0 rows.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[++i]);

    try {
        // The process id in the name keeps concurrent runs on one server from sharing a database.
        TBenchDatabase db("qt_pg_bench_" + std::to_string(::getpid()));
        TPgConnection c;
        c.Open(db.Params());
        // Each method loads its own table of the same shape; unlogged tables skip the write-ahead
        // log, so the timings leave that cost out for all three alike.
        for (const char* t : {"t_copy", "t_insert", "t_psql"})
            c.Exec("create unlogged table " + std::string(t) +
                   " (id bigint, s text, v numeric, t timestamp)");

        auto t0 = Clock::now();
        {
            // The block ends before the clock is read at 47, so the destruction of copy after
            // Finish is timed too.
            TPgCopyIn copy(c, "COPY t_copy (id, s, v, t) FROM STDIN");
            for (std::int64_t i = 0; i < rows; ++i)
                copy.AddRow(Row(i));
            copy.Finish();
        }
        double copySeconds = Seconds(t0, Clock::now());

        t0 = Clock::now();
        {
            // All inserts share one transaction, so a commit per row is not part of the measure.
            c.Exec("begin");
            auto st = c.Prepare("insert into t_insert values ($1, $2, $3, $4)", 4);
            for (std::int64_t i = 0; i < rows; ++i)
                st.Exec(Row(i));
            c.Exec("commit");
        }
        double insertSeconds = Seconds(t0, Clock::now());

        // The reference: psql \copy of the same rows from a file.
        std::string file = "/tmp/" + db.Name + ".tsv";
        {
            // The file holds the same Row values joined by tabs through AppendField, and it is
            // closed at the end of this block, before psql reads it at 74.
            std::ofstream out(file);
            std::string line;
            for (std::int64_t i = 0; i < rows; ++i) {
                line.clear();
                auto r = Row(i);
                for (size_t k = 0; k < r.size(); ++k) {
                    if (k) line += '\t';
                    TPgCopyIn::AppendField(line, r[k]);
                }
                out << line << '\n';
            }
        }
        const TRun psql = PsqlCopy(db.Name, "t_psql", file);
        const int rc = psql.Status;
        const double psqlSeconds = psql.Seconds;
        std::remove(file.c_str());

        auto count = [&](const char* t) {
            return c.Exec(std::string("select count(1) from ") + t).Value(0, 0);
        };
        // The psql table is only counted when psql succeeded.
        std::printf("rows: %lld (copy %s, insert %s, psql %s)\n", static_cast<long long>(rows),
                    count("t_copy").c_str(), count("t_insert").c_str(),
                    rc == 0 ? count("t_psql").c_str() : "failed");
        std::printf("TPgCopyIn:               %8.3f s  %10.0f rows/s\n", copySeconds, rows / copySeconds);
        std::printf("prepared INSERT per row: %8.3f s  %10.0f rows/s\n", insertSeconds, rows / insertSeconds);
        if (rc == 0) {
            std::printf("psql \\copy (reference):  %8.3f s  %10.0f rows/s\n", psqlSeconds,
                        rows / psqlSeconds);
            // A ratio above 1 means TPgCopyIn took longer than psql's \copy.
            std::printf("ratio TPgCopyIn / psql \\copy time: %.2f\n", copySeconds / psqlSeconds);
        }
        std::printf("ratio INSERT / COPY time: %.1f\n", insertSeconds / copySeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pgload: %s\n", e.what());
        return 1;
    }
    return 0;
}
