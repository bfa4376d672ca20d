// A Relational one-command load of 1,000,000 subjects into a new table, with two of its columns
// widened midway (v: integer -> numeric at subject 500,000; w: integer -> text at 600,000), next
// to the same load where every value fits the first rows' types. Prints the median times and the
// ratio. Target: at most 1.1x. Needs the server named by PGHOST/PGPORT/PGUSER/PGPASSWORD.
//   bench_widening [--rows N] [--runs N]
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

// Each subject has v and w (plain literals, short integers) and a name. With widen, one v is a
// decimal at the middle and one w a long text a little later.
void WriteFile(const std::string& path, std::int64_t rows, bool widen) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (std::int64_t i = 1; i <= rows; ++i) {
        const std::string s = "<http://example.org/item/" + std::to_string(i) + "> ";
        std::string v = std::to_string(i % 1000), w = std::to_string(i % 77);
        if (widen && i == rows / 2) v = "12.75";
        if (widen && i == rows * 6 / 10) w = std::string(300, 'x');
        line = s + "<http://example.org/v> \"" + v + "\" .\n" + s + "<http://example.org/w> \"" + w +
               "\" .\n" + s + "<http://example.org/name> \"item " + std::to_string(i) + "\" .\n";
        out << line;
    }
}

TRun Load(const std::string& db, const std::string& file, const std::string& table, const fs::path& dir) {
    // The password stays in the environment (PGPASSWORD), out of the process list.
    return Spawn({Bin("quandrel"), "postgres_server=" + Env("PGHOST", "127.0.0.1"),
                  "postgres_port=" + Env("PGPORT", "5432"), "postgres_database=" + db,
                  "postgres_username=" + Env("PGUSER", "postgres"), "source=" + file, "table=" + table,
                  "datamode=Relational", "logfile=" + (dir / (table + ".log")).string()},
                 "/dev/null");
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 1000000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[++i]);
        if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[++i]);
    }
    try {
        TBenchDatabase db("qt_widen_bench_" + std::to_string(::getpid()));
        const fs::path dir = fs::temp_directory_path() / db.Name;
        fs::create_directories(dir);
        const std::string plain = (dir / "plain.nt").string(), widened = (dir / "widened.nt").string();
        WriteFile(plain, rows, false);
        WriteFile(widened, rows, true);

        std::vector<TRun> plainRuns, widenedRuns;
        bool ok = true;
        auto check = [&](const std::string& table, const std::string& v, const std::string& w) {
            const std::string got =
                Query(db.Name,
                      "select count(distinct subject) || ' ' || format_type(a.atttypid, null) || ' ' || "
                      "format_type(b.atttypid, null) from " +
                          table +
                          ", pg_attribute a, pg_attribute b "
                          "where a.attrelid = '" +
                          table +
                          "'::regclass and a.attname = 'v' and b.attrelid = a.attrelid "
                          "and b.attname = 'w' group by a.atttypid, b.atttypid",
                      dir);
            const std::string want = std::to_string(rows) + " " + v + " " + w;
            if (got != want) {
                std::fprintf(stderr, "%s: %s, expected %s\n", table.c_str(), got.c_str(), want.c_str());
                ok = false;
            }
        };
        // Subjects, not rows, are counted: a subject split across the reader's batches comes out as
        // two rows, a fault of its own.
        // Alternated, so that a busy spell of the shared machine falls on both alike.
        for (int r = 0; r < runs; ++r) {
            const std::string a = "plain_" + std::to_string(r), b = "widened_" + std::to_string(r);
            plainRuns.push_back(Load(db.Name, plain, a, dir));
            check(a, "integer", "integer");
            widenedRuns.push_back(Load(db.Name, widened, b, dir));
            check(b, "numeric", "text");
            Psql(db.Name, "drop table " + a + "; drop table " + b);
        }
        const TRun p = Median(plainRuns), w = Median(widenedRuns);
        std::printf("Relational load of %lld subjects into a new table (median of %d runs)\n",
                    static_cast<long long>(rows), runs);
        std::printf("  every value fits the first rows' types : %7.2f s  (program CPU %6.2f s, %ld MiB)\n",
                    p.Seconds, p.Cpu, p.PeakKiB / 1024);
        std::printf("  two columns widened midway             : %7.2f s  (program CPU %6.2f s, %ld MiB)\n",
                    w.Seconds, w.Cpu, w.PeakKiB / 1024);
        std::printf("  ratio: %.3fx wall, %.3fx program CPU (target <= 1.1x)\n", w.Seconds / p.Seconds,
                    w.Cpu / p.Cpu);
        fs::remove_all(dir);
        return ok && p.Status == 0 && w.Status == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_widening: %s\n", e.what());
        return 1;
    }
}
