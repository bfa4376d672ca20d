// A gzipped N-Triples file against the same file plain, end to end: `quandrel session=...` loading
// it S-P-O into a new table, three interleaved runs of each, medians compared (target: the .gz
// run at most 1.3x the plain one). Also the reader alone (`quandrel-rdf FILE datamode=S-P-O
// count`), which shows the cost of decompressing without the database, and the .bz2, .xz and
// .zst forms of the same file through the reader.
//
// usage: bench_compressed [triples=1000000]     (needs PGHOST etc., as ./test.sh sets them)
#include "Compress.h"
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

TRun Spawn(const std::vector<std::string>& argv, const std::string& stdoutFile = "/dev/null") {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(stdoutFile.c_str(), "wb");
        if (f) dup2(fileno(f), 1);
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

std::string WriteSession(const fs::path& dir, const std::string& file, const std::string& table) {
    TBrisktalSessionObjectFactory factory;
    auto session = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    src->SetItemFile(file);
    src->DataMode = "S-P-O";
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

TRun RunSession(const fs::path& dir, const std::string& db, const std::string& session) {
    return Spawn({Bin("quandrel"), "postgres_server=" + Env("PGHOST", "127.0.0.1"),
                  "postgres_port=" + Env("PGPORT", "5432"), "postgres_database=" + db,
                  "postgres_username=" + Env("PGUSER", "postgres"),
                  "postgres_password=" + Env("PGPASSWORD", ""), "session=" + session,
                  "logfile=" + (dir / "bench-compressed.log").string()});
}

TRun Median(std::vector<TRun> v) {
    std::sort(v.begin(), v.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
    TRun m = v[v.size() / 2];
    for (const auto& r : v)
        if (r.Status != 0) m.Status = r.Status;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t triples = 1000000;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("triples=", 0) == 0) triples = std::stoll(a.substr(8));
    }
    const fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "bench-data";
    fs::create_directories(dir);
    const std::string nt = (dir / ("compressed_" + std::to_string(triples) + ".nt")).string();
    if (!fs::exists(nt)) {
        std::fprintf(stderr, "generating %s ...\n", nt.c_str());
        if (Spawn({QUANDREL_GEN_RDF, "--triples", std::to_string(triples), "--format", "nt", "-o", nt})
                .Status != 0) {
            std::fprintf(stderr, "quandrel-gen-rdf failed\n");
            return 1;
        }
    }
    for (const char* how : {"gz", "bz2", "xz", "zst"})
        if (!fs::exists(nt + "." + how)) quandrel::testdata::CompressFile(nt, nt + "." + how);
    const std::string gz = nt + ".gz";
    std::printf("file: %s, %.1f MiB; gzipped %.1f MiB\n", nt.c_str(), fs::file_size(nt) / 1048576.0,
                fs::file_size(gz) / 1048576.0);

    // The reader alone: every row read and counted.
    std::printf("\nreader only (quandrel-rdf FILE datamode=S-P-O count), median of 3, interleaved\n");
    std::vector<std::vector<TRun>> reads(5);
    const std::vector<std::string> forms = {"", ".gz", ".bz2", ".xz", ".zst"};
    for (int k = 0; k < 3; ++k)
        for (std::size_t f = 0; f < forms.size(); ++f)
            reads[f].push_back(Spawn({Bin("quandrel-rdf"), nt + forms[f], "datamode=S-P-O", "count"}));
    const TRun plainRead = Median(reads[0]);
    for (std::size_t f = 0; f < forms.size(); ++f) {
        const TRun r = Median(reads[f]);
        std::printf("  %-6s %7.2f s  (exit %d)  ratio %.2fx\n", f == 0 ? "plain" : forms[f].c_str() + 1,
                    r.Seconds, r.Status, r.Seconds / plainRead.Seconds);
    }

    const std::string db = "h_convert_bench_gz_" + std::to_string(getpid());
    if (Psql("postgres", "create database " + db) != 0) {
        std::fprintf(stderr, "cannot create the bench database (is PGHOST set?)\n");
        return 1;
    }
    // Both tables made beforehand, as the wizard's destination page does: a text column per field.
    const std::string head = (dir / "bench-compressed.head").string();
    Spawn({Bin("quandrel-rdf"), nt, "datamode=S-P-O", "limit=1"}, head);
    std::ifstream headIn(head);
    std::string header, cols = "(";
    std::getline(headIn, header);
    for (std::size_t i = 0, start = 0; i <= header.size(); ++i)
        if (i == header.size() || header[i] == '\t') {
            cols += (cols.size() > 1 ? ", \"" : "\"") + header.substr(start, i - start) + "\" text";
            start = i + 1;
        }
    cols += ")";
    Psql(db, "create table bench_plain " + cols);
    Psql(db, "create table bench_gz " + cols);
    const std::string plainSession = WriteSession(dir, nt, "bench_plain");
    const std::string gzSession = WriteSession(dir, gz, "bench_gz");
    std::vector<TRun> plainRuns, gzRuns;
    for (int k = 0; k < 3; ++k) {
        Psql(db, "truncate bench_plain");
        plainRuns.push_back(RunSession(dir, db, plainSession));
        Psql(db, "truncate bench_gz");
        gzRuns.push_back(RunSession(dir, db, gzSession));
    }
    const TRun plain = Median(plainRuns), packed = Median(gzRuns);
    std::printf(
        "\nend to end, %lld triples, quandrel session=... S-P-O into a new table, median of 3, interleaved\n",
        static_cast<long long>(triples));
    for (int k = 0; k < 3; ++k)
        std::printf("  run %d: plain %.2f s, .gz %.2f s (%.2fx)\n", k + 1, plainRuns[k].Seconds,
                    gzRuns[k].Seconds, gzRuns[k].Seconds / plainRuns[k].Seconds);
    std::printf("  plain .nt:  %7.2f s  (exit %d)  peak %.1f MiB\n", plain.Seconds, plain.Status,
                plain.PeakKiB / 1024.0);
    std::printf("  .nt.gz:     %7.2f s  (exit %d)  peak %.1f MiB  ratio %.2fx  (target <= 1.3x)\n",
                packed.Seconds, packed.Status, packed.PeakKiB / 1024.0, packed.Seconds / plain.Seconds);
    Spawn({"psql", "-X", "-q", "-d", db, "-At", "-c",
           "select 'rows: plain ' || (select count(*) from bench_plain) || ', gz ' || (select count(*) from "
           "bench_gz)"},
          (dir / "bench-compressed.count").string());
    std::ifstream counted(dir / "bench-compressed.count");
    std::string line;
    std::getline(counted, line);
    std::printf("  %s\n", line.c_str());
    Psql("postgres", "drop database " + db);
    return plain.Status == 0 && packed.Status == 0 ? 0 : 1;
}
