// Rows rejected by a user's table among many good ones, against the clean load of the same rows:
// N rows (default 1,000,000) through TPostgresWriter into a table with an integer, a varchar(24),
// a text and an integer column (binary COPY), Append. In the rejected run every `every`-th row
// (default 100, so 1%) is bad: alternately a name too long for varchar(24), which the server
// refuses and names, and a score that is not a number, which the writer cannot put in binary
// form and leaves to the row statement. Target: at most 2x the clean time.
// --kind long or --kind number makes every bad row of one kind.
//   bench_rejects [--rows N] [--every K] [--repeat R] [--kind both|long|number]
// Needs PGHOST/PGPORT/PGUSER/PGPASSWORD.
#include "BenchSupport.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/PostgresWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quandrel;
using namespace quandrel::bench;

namespace {

struct TResult {
    double Seconds = 0;
    std::int64_t Rejected = 0;
    std::size_t Copies = 0;     // COPY statements sent
    std::int64_t RowsAlone = 0; // rows written alone by the row statement
};

std::string Kind = "both";

TResult Load(TPgConnection& c, const std::string& table, std::int64_t rows, std::int64_t every) {
    TDBTableStruct st;
    st.SetConnection(&c, "PostgreSQL");
    st.SchemaName = "public";
    st.TableName = table;
    st.FillStruct();
    st.LoadType = "Append";
    TPostgresWriter w;
    w.SetConnection(&c);
    w.SetTableStruct(&st);
    TResult r;
    std::string id, name, note, score;
    const auto t0 = Clock::now();
    w.BeforeWork();
    for (std::int64_t i = 0; i < rows; ++i) {
        id = std::to_string(i);
        name = "name " + std::to_string(i % 100000);
        note = "a note of some length about row " + id;
        score = std::to_string(i % 1000);
        if (every > 0 && i % every == every - 1) {
            const bool tooLong = Kind == "long" || (Kind == "both" && (i / every) % 2 == 0);
            if (tooLong)
                name = "a name far too long for twenty-four characters " + id;
            else
                score = "n-a";
        }
        w.BeginRecord();
        w.SetValue(0, id);
        w.SetValue(1, name);
        w.SetValue(2, note);
        w.SetValue(3, score);
        try {
            w.Write();
        } catch (const std::exception&) {
            r.Rejected += w.GetErrorCount();
        }
    }
    try {
        w.FlushBatch();
    } catch (const std::exception&) {
        r.Rejected += w.GetErrorCount();
    }
    if (auto* e = dynamic_cast<TBatchOperateExecutor*>(w.GetExecutor())) {
        r.Copies = e->CopyRowCounts.size();
        r.RowsAlone = e->RowsWrittenAlone;
    }
    w.AfterWork();
    r.Seconds = Seconds(t0, Clock::now());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 1000000, every = 100;
    int repeat = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[++i]);
        if (!std::strcmp(argv[i], "--every")) every = std::atoll(argv[++i]);
        if (!std::strcmp(argv[i], "--repeat")) repeat = std::max(1, std::atoi(argv[++i]));
        if (!std::strcmp(argv[i], "--kind")) Kind = argv[++i];
    }
    try {
        TBenchDatabase db("q_rejects_bench_" + std::to_string(::getpid()));
        TPgConnection c;
        c.Open(db.Params());
        std::vector<double> clean, rejected;
        std::int64_t rejectedRows = 0;
        TResult last;
        std::string kept;
        for (int k = 0; k < repeat; ++k) {
            for (const char* t : {"t_clean", "t_rejects"})
                c.ExecScript("drop table if exists " + std::string(t) + "; create table " + t +
                             " (id integer, name varchar(24), note text, score integer)");
            c.Exec("checkpoint");
            clean.push_back(Load(c, "t_clean", rows, 0).Seconds);
            c.Exec("checkpoint");
            const TResult r = Load(c, "t_rejects", rows, every);
            rejected.push_back(r.Seconds);
            rejectedRows = r.Rejected;
            last = r;
            kept = c.Exec("select count(*) from t_rejects").Value(0, 0);
        }
        std::sort(clean.begin(), clean.end());
        std::sort(rejected.begin(), rejected.end());
        const double a = clean[clean.size() / 2], b = rejected[rejected.size() / 2];
        std::printf("bad rows: %s\n", Kind.c_str());
        std::printf("rows: %lld, every %lld-th bad; rejected %lld, kept %s (expected %lld)\n",
                    static_cast<long long>(rows), static_cast<long long>(every),
                    static_cast<long long>(rejectedRows), kept.c_str(),
                    static_cast<long long>(rows - (every > 0 ? rows / every : 0)));
        std::printf("COPY statements: %zu, rows written alone: %lld\n", last.Copies,
                    static_cast<long long>(last.RowsAlone));
        std::printf("clean load (median of %d):         %8.3f s  %10.0f rows/s\n", repeat, a, rows / a);
        std::printf("with rejected rows (median of %d): %8.3f s  %10.0f rows/s\n", repeat, b, rows / b);
        std::printf("ratio rejected / clean time: %.2f (target <= 2.00)\n", b / a);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_rejects: %s\n", e.what());
        return 1;
    }
    return 0;
}
