// The whole load path as users run it: `quandrel session=FILE.rif logfile=RUN.log`, S-P-O, Append
// into a new table, timed next to `psql \copy` of the same rows from a TSV in the same run, with
// the peak memory of the run. Then the same file in Turtle, RDF/XML and NDJSON, and the
// Relational mode on a 20 MiB file. The N-Triples figures are medians of three interleaved runs.
//
// usage: bench_end_to_end [triples=1000000] [keep]     (needs PGHOST etc., as ./test.sh sets them)
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <algorithm>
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
namespace fs = std::filesystem;

namespace {

std::string Env(const char* n, const char* def) {
    const char* v = std::getenv(n);
    return v && *v ? v : def;
}

struct TRun {
    double Seconds = 0;
    long PeakKiB = 0;
    int Status = -1;
};

// Runs argv, waits, and measures wall time and the child's peak resident size.
TRun Spawn(const std::vector<std::string>& argv, const std::string& stdoutFile = "") {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (!stdoutFile.empty()) {
            FILE* f = std::fopen(stdoutFile.c_str(), "wb");
            dup2(fileno(f), 1);
        }
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    TRun r;
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.PeakKiB = ru.ru_maxrss;
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Bin(const std::string& name) {
    return std::string(QUANDREL_BINARY_DIR) + "/apps/" + name + "/" + name;
}

int Psql(const std::string& db, const std::string& sql) {
    return Spawn({"psql", "-X", "-q", "-d", db, "-c", sql}).Status;
}

std::string Generate(const fs::path& dir, std::int64_t triples, const std::string& fmt) {
    fs::path out = dir / ("bench_" + std::to_string(triples) + "." + fmt);
    if (!fs::exists(out)) {
        std::fprintf(stderr, "generating %s ...\n", out.c_str());
        Spawn({QUANDREL_GEN_RDF, "--triples", std::to_string(triples), "--format", fmt, "-o", out.string()});
    }
    return out.string();
}

std::string WriteSession(const fs::path& dir, const std::string& file, const std::string& mode,
                         const std::string& table) {
    TBrisktalSessionObjectFactory factory;
    auto session = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    src->SetItemFile(file);
    src->DataMode = mode;
    auto* dst = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get());
    dst->Schema.SchemaName = "public";
    dst->Table.SchemaName = "public";
    dst->Table.TableName = table;
    dst->Table.LoadType = "Append";
    session->Misc.ErrorsToAllow = 0;
    std::string path = (dir / (table + ".rif")).string();
    fs::remove(path);
    session->SaveModels(path);
    return path;
}

// The table a new-table session names is made beforehand (as the wizard's destination page does):
// one text column per field of the reader's first line.
void CreateTable(const fs::path& dir, const std::string& db, const std::string& file, const std::string& mode,
                 const std::string& table) {
    std::string head = (dir / "head.tsv").string();
    Spawn({Bin("quandrel-rdf"), file, "datamode=" + mode, "limit=1"}, head);
    std::ifstream in(head);
    std::string header;
    std::getline(in, header);
    std::string cols;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= header.size(); ++i)
        if (i == header.size() || header[i] == '\t') {
            cols += (cols.empty() ? "\"" : ", \"") + header.substr(start, i - start) + "\" text";
            start = i + 1;
        }
    Psql(db, "drop table if exists " + table);
    Psql(db, "create table " + table + " (" + cols + ")");
}

TRun RunSession(const fs::path& dir, const std::string& db, const std::string& session) {
    return Spawn({Bin("quandrel"), "postgres_server=" + Env("PGHOST", "127.0.0.1"),
                  "postgres_port=" + Env("PGPORT", "5432"), "postgres_database=" + db,
                  "postgres_username=" + Env("PGUSER", "postgres"),
                  "postgres_password=" + Env("PGPASSWORD", ""), "session=" + session,
                  "logfile=" + (dir / "bench.log").string()});
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t triples = 1000000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("triples=", 0) == 0)
            triples = std::stoll(a.substr(8));
        else if (a == "keep")
            keep = true;
    }
    fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    std::string db = "h_convert_bench_" + std::to_string(getpid());
    if (Psql("postgres", "create database " + db) != 0) {
        std::fprintf(stderr, "cannot create the bench database (is PGHOST set?)\n");
        return 1;
    }

    // Reference: the same rows as a TSV, loaded by psql \copy into a table of text columns.
    std::string nt = Generate(dir, triples, "nt");
    std::string tsv = (dir / "bench_rows.tsv").string();
    Spawn({Bin("quandrel-rdf"), nt, "datamode=S-P-O"}, tsv + ".full");
    Spawn({"sh", "-c",
           "tail -n +2 '" + tsv + ".full' > '" + tsv + "' && head -n 1 '" + tsv + ".full' > '" + tsv +
               ".head'"});
    std::ifstream head(tsv + ".head");
    std::string header;
    std::getline(head, header);
    int cols = 1;
    for (char c : header)
        cols += c == '\t';
    std::string create = "create table ref_copy (";
    for (int i = 0; i < cols; ++i)
        create += (i ? ", c" : "c") + std::to_string(i) + " text";
    Psql(db, create + ")");

    // The machine is shared and its speed swings between runs: \copy and the session run in turn,
    // three times each into emptied tables, and the medians are compared.
    CreateTable(dir, db, nt, "S-P-O", "bench_nt");
    const std::string ntSession = WriteSession(dir, nt, "S-P-O", "bench_nt");
    std::vector<TRun> copies, runs;
    for (int k = 0; k < 3; ++k) {
        Psql(db, "truncate ref_copy");
        copies.push_back(Spawn({"psql", "-X", "-q", "-d", db, "-c", "\\copy ref_copy from '" + tsv + "'"}));
        Psql(db, "truncate bench_nt");
        runs.push_back(RunSession(dir, db, ntSession));
    }
    auto median = [](std::vector<TRun> v) {
        std::sort(v.begin(), v.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
        return v[v.size() / 2];
    };
    TRun copy = median(copies);
    TRun run = median(runs);
    for (const auto& r : runs)
        if (r.Status != 0) run.Status = r.Status;
    for (const auto& r : runs)
        run.PeakKiB = std::max(run.PeakKiB, r.PeakKiB);
    std::printf(
        "end-to-end, %lld triples N-Triples, S-P-O, Append into a new table (median of 3, interleaved)\n",
        static_cast<long long>(triples));
    for (int k = 0; k < 3; ++k)
        std::printf("  run %d: \\copy %.2f s, session %.2f s (%.2fx)\n", k + 1, copies[k].Seconds,
                    runs[k].Seconds, runs[k].Seconds / copies[k].Seconds);
    std::printf("  psql \\copy of the same rows (TSV): %8.2f s\n", copy.Seconds);
    std::printf("  quandrel session=...:              %8.2f s  (exit %d)  ratio %.2fx  (target <= 1.5x)\n",
                run.Seconds, run.Status, run.Seconds / copy.Seconds);
    std::printf("  peak memory of the run:            %8.1f MiB (target < 300 MiB)\n", run.PeakKiB / 1024.0);

    for (std::string fmt : {"ttl", "rdf", "ndjson"}) {
        const std::string file = Generate(dir, triples, fmt); // .ndjson is read as JSON-LD lines
        CreateTable(dir, db, file, "S-P-O", "bench_" + fmt);
        TRun r = RunSession(dir, db, WriteSession(dir, file, "S-P-O", "bench_" + fmt));
        std::printf("  same file as %-6s:                %8.2f s  (exit %d)  ratio %.2fx  peak %.1f MiB\n",
                    fmt.c_str(), r.Seconds, r.Status, r.Seconds / copy.Seconds, r.PeakKiB / 1024.0);
    }

    // Relational: a file just under the 20 MiB whole-load limit (~160,000 triples).
    std::string rel = Generate(dir, 150000, "nt");
    std::printf("  relational source: %.1f MiB\n", fs::file_size(rel) / 1048576.0);
    CreateTable(dir, db, rel, "S-P-O", "bench_rel_spo");
    CreateTable(dir, db, rel, "Relational", "bench_rel");
    TRun spo = RunSession(dir, db, WriteSession(dir, rel, "S-P-O", "bench_rel_spo"));
    TRun r = RunSession(dir, db, WriteSession(dir, rel, "Relational", "bench_rel"));
    std::printf(
        "  Relational, 20 MiB file:           %8.2f s  (exit %d)  peak %.1f MiB; S-P-O of it %.2f s\n",
        r.Seconds, r.Status, r.PeakKiB / 1024.0, spo.Seconds);

    if (!keep)
        Psql("postgres", "drop database " + db + " with (force)");
    else
        std::printf("  kept database %s\n", db.c_str());
    return 0;
}
