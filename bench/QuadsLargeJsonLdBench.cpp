// One large JSON-LD document ({"@context": ..., "@graph": [nodes]}, four statements a node) loaded
// end to end in the Quads mode by the quandrel program into a new table. Prints the size, rows,
// time and the program's peak memory next to the target (< 200 MB for a 2 GB document).
// Needs the server named by PGHOST/PGPORT/PGUSER/PGPASSWORD.
//   bench_quads_large [mb=2048] [dir=/tmp]
#include "BenchSupport.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::bench;

namespace {

// WriteDocument appends whole nodes until at least targetBytes of node text are written, so the
// file exceeds the target by under one node plus the opening and closing text; it returns the node
// count. Each node gives four statements (type, name, knows, age), and knows points at the next
// node, so the last one links to a node never described.
std::int64_t WriteDocument(const std::string& path, std::int64_t targetBytes) {
    std::ofstream out(path, std::ios::binary);
    out << R"({"@context": {"schema": "http://schema.org/", "name": "schema:name"}, "@graph": [)";
    std::int64_t written = 0, nodes = 0;
    std::string node;
    for (; written < targetBytes; ++nodes) {
        const std::string n = std::to_string(nodes);
        // Every node but the first is preceded by a comma and newline.
        node.assign(nodes ? ",\n" : "");
        node += R"({"@id": "http://example.org/p)" + n + R"(", "@type": "schema:Person", )" +
                R"("name": {"@value": "Person )" + n + R"(", "@language": "en"}, )" +
                R"("schema:knows": {"@id": "http://example.org/p)" + std::to_string(nodes + 1) + R"("}, )" +
                R"("schema:age": )" + std::to_string(nodes % 90) + "}";
        out << node;
        written += static_cast<std::int64_t>(node.size());
    }
    out << "]}\n";
    return nodes;
}

} // namespace

int main(int argc, char** argv) {
    std::int64_t mb = 2048;
    std::string dirName = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("mb=", 0) == 0) mb = std::stoll(a.substr(3));
        if (a.rfind("dir=", 0) == 0) dirName = a.substr(4);
    }
    try {
        TBenchDatabase db("q_large_jsonld_" + std::to_string(::getpid()));
        const fs::path dir = fs::path(dirName) / db.Name;
        fs::create_directories(dir);
        const std::string file = (dir / "large.jsonld").string();
        // The target is in MiB: the default 2048 asks for 2,147,483,648 bytes.
        const std::int64_t nodes = WriteDocument(file, mb * 1024 * 1024);
        // The printed size is in decimal MB, while peakMb at 503 is KiB divided by 1024.
        const double size = static_cast<double>(fs::file_size(file)) / 1e6;
        // Server, port and user come from the environment with these defaults; the password is not
        // passed on the command line.
        TRun run = Spawn({Bin("quandrel"), "postgres_server=" + Env("PGHOST", "127.0.0.1"),
                          "postgres_port=" + Env("PGPORT", "5432"), "postgres_database=" + db.Name,
                          "postgres_username=" + Env("PGUSER", "postgres"), "source=" + file, "table=large",
                          "datamode=Quads", "logfile=" + (dir / "large.log").string()},
                         "/dev/null");
        // Rows are counted before the directory with the document and the log is removed.
        const std::string rows = Query(db.Name, "select count(*) from large", dir);
        fs::remove_all(dir);
        const double peakMb = run.PeakKiB / 1024.0;
        std::printf("JSON-LD document of %.0f MB (%lld nodes, %lld statements), Quads load end to end\n", size,
                    static_cast<long long>(nodes), static_cast<long long>(nodes * 4));
        std::printf("  status %d, %s rows, %.1f s wall, %.1f s CPU\n", run.Status, rows.c_str(), run.Seconds,
                    run.Cpu);
        std::printf("  peak memory %.1f MB   target < 200 MB: %s\n", peakMb,
                    peakMb < 200 ? "met" : "NOT MET");
        // Success needs exit status 0 and exactly four rows per node; the memory target only
        // affects the printed verdict, not the exit code.
        return run.Status == 0 && rows == std::to_string(nodes * 4) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_quads_large: %s\n", e.what());
        return 1;
    }
}
