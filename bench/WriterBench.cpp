// The database writer on the private server, each figure next to its reference from the same run:
//  1. Append of N rows (subject, predicate, object of generated RDF) through TPostgresWriter
//     against psql's \copy of the same rows from a TSV file (target: at most 1.3x its time);
//  2. the same rows with a date column (own format, converted on the server) and a numeric one;
//  3. Upsert of M rows into a table with a unique key: the writer against a plain loop of the
//     prepared upsert statement, one autocommitted statement per row.
//   bench_writer [--rows N] [--upsert-rows M]
// Generated data stays in the build folder. Needs PGHOST/PGPORT/PGUSER/PGPASSWORD.
#include "BenchSupport.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/PostgresWriter.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quandrel;
using namespace quandrel::bench;

namespace {

using TTriple = std::array<std::string, 3>;

// Subject, predicate and the rest of each N-Triples line, as texts (no RDF reading needed here).
std::vector<TTriple> LoadTriples(const fs::path& file, std::int64_t limit) {
    // Lines with fewer than two spaces are skipped, so the result can hold fewer than limit rows.
    std::vector<TTriple> rows;
    rows.reserve(static_cast<std::size_t>(limit));
    std::ifstream in(file);
    std::string line;
    // Reading stops at limit rows or at the end of the file, whichever comes first.
    while (static_cast<std::int64_t>(rows.size()) < limit && std::getline(in, line)) {
        auto a = line.find(' ');
        if (a == std::string::npos) continue;
        auto b = line.find(' ', a + 1);
        if (b == std::string::npos) continue;
        // Only the first two spaces split the line, so spaces inside a literal stay in the object.
        // For example, <s> <p> "a b" . gives <s>, <p> and "a b" once the trailing " ." is removed.
        std::string o = line.substr(b + 1);
        if (o.size() >= 2 && o.compare(o.size() - 2, 2, " .") == 0) o.resize(o.size() - 2);
        rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), o});
    }
    return rows;
}

struct TWriteResult {
    double Seconds = 0;
    std::int64_t Errors = 0;
};

// The table structure is read from the live catalog, then given the load type and key. adjust runs
// after FillStruct, so its changes land on the filled structure. The timing covers BeforeWork
// through AfterWork, including the last flush.
template <class RowFn>
TWriteResult WriteRows(TPgConnection& c, const std::string& table, const std::string& loadType,
                       const std::string& key, std::int64_t n, RowFn row,
                       void (*adjust)(TTableStruct&) = nullptr) {
    TDBTableStruct st;
    st.SetConnection(&c, "PostgreSQL");
    st.SchemaName = "public";
    st.TableName = table;
    st.FillStruct();
    st.LoadType = loadType;
    st.UpdateKey = key;
    if (adjust) adjust(st);
    TPostgresWriter w;
    w.SetConnection(&c);
    w.SetTableStruct(&st);
    TWriteResult r;
    std::vector<std::string> values;
    auto t0 = Clock::now();
    w.BeforeWork();
    // IsBatch is asked after BeforeWork, and it decides how errors are counted and whether a final
    // flush is needed.
    const bool batch = w.IsBatch();
    for (std::int64_t i = 0; i < n; ++i) {
        // row fills the values in table column order, because each value is set by its index.
        row(i, values);
        w.BeginRecord();
        for (std::size_t k = 0; k < values.size(); ++k)
            w.SetValue(static_cast<std::int64_t>(k), values[k]);
        // A failing write is counted and the loop goes on. In batch mode the writer's error count
        // is added; otherwise each failing row adds 1.
        try {
            w.Write();
        } catch (const std::exception&) {
            r.Errors += batch ? w.GetErrorCount() : 1;
        }
    }
    // Rows still waiting in the batch are written before AfterWork, inside the timed span.
    if (batch) w.FlushBatch();
    w.AfterWork();
    r.Seconds = Seconds(t0, Clock::now());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 1000000, upsertRows = 100000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[++i]);
        if (!std::strcmp(argv[i], "--upsert-rows")) upsertRows = std::atoll(argv[++i]);
    }
    const fs::path dataDir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dataDir);
    const fs::path nt = dataDir / ("writer_" + std::to_string(rows) + ".nt");
    // rows/50 extra lines are generated (1,000,000 gives 1,020,000), which leaves room for lines
    // that LoadTriples skips.
    if (!GenerateRdf(nt.string(), rows + rows / 50, "nt")) return 1;
    std::vector<TTriple> triples = LoadTriples(nt, rows);
    // From here on rows is the number of triples actually loaded, and every figure below uses it.
    rows = static_cast<std::int64_t>(triples.size());

    try {
        TBenchDatabase db("q_writer_bench_" + std::to_string(::getpid()));
        TPgConnection c;
        c.Open(db.Params());
        // t_writer and t_psql share one schema, so the writer and psql append the same work.
        for (const char* t : {"t_writer", "t_psql"})
            c.Exec("create table " + std::string(t) + " (s text, p text, o text)");
        c.Exec("create table t_typed (s text, p text, o text, d timestamp, n numeric(18,2))");

        // 1. Reference: psql \copy of the same rows from a TSV file.
        const fs::path tsv = dataDir / ("writer_" + std::to_string(rows) + ".tsv");
        {
            // Fields are encoded with TPgCopyIn::AppendField, so psql copies the same values the
            // writer sends.
            std::ofstream out(tsv, std::ios::binary);
            std::string line;
            for (const auto& t : triples) {
                line.clear();
                for (std::size_t k = 0; k < 3; ++k) {
                    if (k) line += '\t';
                    TPgCopyIn::AppendField(line, t[k]);
                }
                line += '\n';
                out << line;
            }
        }
        // A checkpoint before each timed step keeps the previous step's dirty pages from being
        // written during the next measurement.
        c.Exec("checkpoint");
        // psql runs as a separate process, and its exit status decides whether the reference lines
        // are printed.
        const TRun psql = PsqlCopy(db.Name, "t_psql (s, p, o)", tsv.string());
        const int rc = psql.Status;
        const double psqlSeconds = psql.Seconds;
        // Only the TSV is removed; the .nt file stays in the build folder for later runs.
        fs::remove(tsv);

        c.Exec("checkpoint");
        auto plain =
            WriteRows(c, "t_writer", "Append", "", rows, [&](std::int64_t i, std::vector<std::string>& v) {
                const auto& t = triples[static_cast<std::size_t>(i)];
                v.assign(t.begin(), t.end());
            });

        // 2. A date in its own format and a number with thousands separators.
        c.Exec("checkpoint");
        // For i = 5 the date is "06/06/1995 05:05:35" and the number is "1,005.05". The date
        // format set on column d below matches this layout.
        auto typed = WriteRows(
            c, "t_typed", "Append", "", rows,
            [&](std::int64_t i, std::vector<std::string>& v) {
                const auto& t = triples[static_cast<std::size_t>(i)];
                char date[32], num[32];
                std::snprintf(date, sizeof date, "%02d/%02d/%04d %02d:%02d:%02d",
                              static_cast<int>(1 + i % 28), static_cast<int>(1 + i % 12),
                              static_cast<int>(1990 + i % 30), static_cast<int>(i % 24),
                              static_cast<int>(i % 60), static_cast<int>((i * 7) % 60));
                std::snprintf(num, sizeof num, "%lld,%03d.%02d", static_cast<long long>(i / 1000 + 1),
                              static_cast<int>(i % 1000), static_cast<int>(i % 100));
                v = {t[0], t[1], t[2], date, num};
            },
            [](TTableStruct& st) { st.DateFormats.Set("d", "dd/mm/yyyy hh24:mi:ss"); });

        // 3. Upsert into a keyed table holding half of the keys already.
        auto upsertRow = [](std::int64_t i, std::vector<std::string>& v) {
            v = {std::to_string(i * 2), "name " + std::to_string(i), std::to_string(i) + ".5"};
        };
        for (const char* t : {"t_up_writer", "t_up_loop"}) {
            c.Exec("create table " + std::string(t) + " (id integer primary key, name text, v numeric)");
            c.Exec("insert into " + std::string(t) + " select g, 'old', 0 from generate_series(0, " +
                   std::to_string(upsertRows) + " - 1) g");
        }
        c.Exec("checkpoint");
        auto up = WriteRows(c, "t_up_writer", "Upsert", "id", upsertRows, upsertRow);
        double loopSeconds = 0;
        {
            // This reference is an update-then-insert statement prepared once with 3 parameters
            // and run once per row, with no transaction around the loop.
            auto st = c.Prepare("WITH upsert AS (UPDATE t_up_loop SET name=$2, v=$3 WHERE id=$1 RETURNING *) "
                                "INSERT INTO t_up_loop (id, name, v) SELECT $1, $2, $3 WHERE NOT EXISTS "
                                "(SELECT * FROM upsert)",
                                3);
            std::vector<std::string> v;
            c.Exec("checkpoint");
            const auto t0 = Clock::now();
            for (std::int64_t i = 0; i < upsertRows; ++i) {
                upsertRow(i, v);
                st.Exec({v[0], v[1], v[2]});
            }
            loopSeconds = Seconds(t0, Clock::now());
        }

        // The count comes back as the text of the first cell.
        auto count = [&](const std::string& t) { return c.Exec("select count(1) from " + t).Value(0, 0); };
        // These counts let a run be checked: writer and typed should equal rows, and both upsert
        // tables should match. t_psql is queried only if the copy succeeded.
        std::printf("rows: %lld (writer %s, psql %s, typed %s); upsert rows: %lld (tables now %s / %s)\n",
                    static_cast<long long>(rows), count("t_writer").c_str(),
                    rc == 0 ? count("t_psql").c_str() : "failed", count("t_typed").c_str(),
                    static_cast<long long>(upsertRows), count("t_up_writer").c_str(),
                    count("t_up_loop").c_str());
        std::printf("TPostgresWriter Append, 3 text columns: %8.3f s  %10.0f rows/s  (errors %lld)\n",
                    plain.Seconds, rows / plain.Seconds, static_cast<long long>(plain.Errors));
        // The psql figures are printed only when \copy succeeded.
        if (rc == 0) {
            std::printf("psql \\copy (reference):                 %8.3f s  %10.0f rows/s\n", psqlSeconds,
                        rows / psqlSeconds);
            std::printf("ratio writer / psql \\copy time: %.2f (target <= 1.30)\n",
                        plain.Seconds / psqlSeconds);
        }
        // The last figure shows what the date and numeric conversions add relative to the
        // text-only append.
        std::printf("TPostgresWriter Append, + date + numeric: %8.3f s  %10.0f rows/s  (errors %lld; %.2fx "
                    "the text-only time)\n",
                    typed.Seconds, rows / typed.Seconds, static_cast<long long>(typed.Errors),
                    typed.Seconds / plain.Seconds);
        std::printf("TPostgresWriter Upsert, unique key:     %8.3f s  %10.0f rows/s  (errors %lld)\n",
                    up.Seconds, upsertRows / up.Seconds, static_cast<long long>(up.Errors));
        std::printf("prepared upsert loop (reference):       %8.3f s  %10.0f rows/s\n", loopSeconds,
                    upsertRows / loopSeconds);
        std::printf("ratio writer / loop time: %.2f\n", up.Seconds / loopSeconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
