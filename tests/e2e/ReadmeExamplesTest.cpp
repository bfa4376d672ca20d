// The example commands of README.md and of the EXAMPLES sections of both manual pages, taken from
// the files themselves so they cannot drift from what the programs do, run as written against the
// private server. The README's run in a scratch folder holding the project's examples/, the built
// quandrel-rdf where ./run.sh puts it, and a run.sh that does what ./run.sh does once the build is
// there: run quandrel on the private server. The manual pages' run with quandrel and quandrel-rdf
// on the PATH, in a folder holding the files they name. Either way the logon goes first on the
// command line, so it wins over the example's own (the first of a repeated name counts).
#include "PgTestDb.h"
#include "ProcessTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>

using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

struct TDocCommand {
    std::string Section; // the "## " heading it stands under
    std::string Text;
};

// The indented command lines of the README, continuation lines joined.
std::vector<TDocCommand> ReadmeCommands(const std::string& readme) {
    std::vector<TDocCommand> commands;
    std::istringstream in(readme);
    std::string line, pending, section;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            section = line.substr(3);
            continue;
        }
        if (line.rfind("    ", 0) != 0) continue;
        std::string text = line.substr(4);
        while (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        pending += text;
        if (!pending.empty() && pending.back() == '\\') {
            pending.pop_back();
            continue;
        }
        commands.push_back({section, pending});
        pending.clear();
    }
    return commands;
}

// The lines between .nf and .fi of a manual page's EXAMPLES section, roff escapes read, continuation
// lines joined.
std::vector<std::string> ManExampleCommands(const std::string& page) {
    std::vector<std::string> commands;
    std::istringstream in(page);
    std::string line, pending;
    bool examples = false, fill = true;
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0) {
            examples = line == ".SH EXAMPLES";
            continue;
        }
        if (!examples) continue;
        if (line == ".nf") fill = false;
        if (line == ".fi") fill = true;
        if (fill || line.empty() || line[0] == '.') continue;
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                if (next == 'e')
                    text += '\\';
                else if (next == '-')
                    text += '-';
                else if (next == '&')
                    continue;
                else
                    text += std::string("\\") + next;
            } else {
                text += line[i];
            }
        }
        while (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        pending += text;
        if (!pending.empty() && pending.back() == '\\') {
            pending.pop_back();
            continue;
        }
        commands.push_back(pending);
        pending.clear();
    }
    return commands;
}

// The private server's logon as command-line parameters.
std::string PrivateLogon(const std::string& database) {
    return " postgres_server=" + ShellQuote(EnvOr("PGHOST", "127.0.0.1")) +
           " postgres_port=" + ShellQuote(EnvOr("PGPORT", "5432")) +
           " postgres_username=" + ShellQuote(EnvOr("PGUSER", "postgres")) +
           " postgres_database=" + ShellQuote(database);
}

// A shell script at path that runs program with the private server's logon first.
void WriteLauncher(const fs::path& path, const std::string& program, const std::string& database) {
    std::ofstream(path) << "#!/bin/sh\nexec " << ShellQuote(program) << PrivateLogon(database) << " \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
}

// Runs one documented command in dir with its own settings and data folders; its exit status.
int RunAsWritten(const fs::path& dir, const std::string& command, const std::string& path, std::string& out) {
    int status = -1;
    out = Capture("cd " + ShellQuote(dir.string()) + " && env PATH=" + ShellQuote(path) +
                      " QUANDREL_CONFIG_HOME=" + ShellQuote((dir / "config").string()) +
                      " QUANDREL_DATA_HOME=" + ShellQuote((dir / "data").string()) + " bash -c " +
                      ShellQuote(command) + " 2>&1",
                  &status);
    return status;
}

std::string Scalar(const TScratchDatabase& db, const std::string& sql) {
    return db.Connect()->Exec(sql).Value(0, 0);
}

} // namespace

// Commands of the README this test does not run, each with the reason; an entry that matches no
// command any more fails the test, so the list follows the README.
struct TNotRun {
    const char* Start;
    const char* Reason;
};
const TNotRun kNotRun[] = {
    {"./run.sh [args]", "the synopsis of ./run.sh, not a command"},
    {"./test.sh", "runs the whole test suite, this test included"},
    {"cmake ", "builds and installs the release tree; the test suite is such a build"},
    {"sudo ", "installs into the system"},
    {"(cd build/release && cpack", "the package test (package_deb) builds and checks the package"},
};

TEST(Readme, EveryExampleRunsAsWritten) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    const std::string readme = ReadAll(fs::path(QUANDREL_SOURCE_DIR) / "README.md");
    std::vector<TDocCommand> commands = ReadmeCommands(readme);
    ASSERT_GE(commands.size(), 10u) << "the README lost its examples";

    std::vector<TDocCommand> run;
    std::vector<int> matched(std::size(kNotRun), 0);
    for (const auto& c : commands) {
        bool skip = false;
        for (std::size_t i = 0; i < std::size(kNotRun); ++i)
            if (c.Text.rfind(kNotRun[i].Start, 0) == 0) {
                ++matched[i];
                skip = true;
            }
        if (!skip) run.push_back(c);
    }
    for (std::size_t i = 0; i < std::size(kNotRun); ++i)
        EXPECT_GT(matched[i], 0) << "no README command starts with \"" << kNotRun[i].Start << "\" any more";
    // The one-command load makes books.rif, which the other sections' examples run: it goes first.
    std::stable_partition(run.begin(), run.end(),
                          [](const TDocCommand& c) { return c.Section == "Load a file in one command"; });
    ASSERT_GE(run.size(), 8u);

    TScratchDatabase db("h_readme");
    const fs::path dir = fs::temp_directory_path() / ("quandrel-readme-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "build/release/apps/quandrel-rdf");
    fs::copy(fs::path(QUANDREL_SOURCE_DIR) / "examples", dir / "examples", fs::copy_options::recursive);
    fs::create_symlink(Bin("quandrel-rdf"), dir / "build/release/apps/quandrel-rdf/quandrel-rdf");
    WriteLauncher(dir / "run.sh", Bin("quandrel"), db.Name);
    // What the examples of saved work name: a workspace of the saved session, and a script.
    std::ofstream(dir / "nightly.xtw") << "books.rif\n";
    std::ofstream(dir / "script.sql") << "create table script_ran (x int);\n";

    const std::string path = EnvOr("PATH", "/usr/bin:/bin");
    for (const auto& c : run) {
        std::string out;
        EXPECT_EQ(RunAsWritten(dir, c.Text, path, out), 0) << c.Section << ": " << c.Text << "\n" << out;
    }

    // What the README says happened: books created, typed, four rows however often it ran; the
    // folder's triples in their table; the script run.
    EXPECT_EQ(Scalar(db, "select count(*) from books"), "4");
    EXPECT_EQ(Scalar(db, "select data_type from information_schema.columns where table_name = 'books' and "
                         "column_name = 'schema_datepublished'"),
              "timestamp without time zone");
    EXPECT_EQ(Scalar(db, "select data_type from information_schema.columns where table_name = 'books' and "
                         "column_name = 'schema_numberofpages'"),
              "integer");
    EXPECT_NE(Scalar(db, "select count(*) from library_triples"), "0");
    EXPECT_EQ(Scalar(db, "select count(*) from information_schema.tables where table_name = 'script_ran'"),
              "1");
    // the README names datamode=S-P-O for the folder: its three text columns
    EXPECT_EQ(Scalar(db, "select string_agg(column_name || ' ' || data_type, ', ' order by ordinal_position) "
                         "from information_schema.columns where table_name = 'library_triples'"),
              "subject text, predicate text, object text");
    // the graph as a schema: a table per class, its rows, a foreign key from the loans
    EXPECT_EQ(Scalar(db, "select count(*) from book"), "4");
    EXPECT_EQ(Scalar(db, "select obj_description('book'::regclass, 'pg_class')"), "http://schema.org/Book");
    EXPECT_TRUE(fs::exists(dir / "books.rif"));
    const std::string log = ReadAll(dir / "books.log");
    EXPECT_NE(log.find("create table"), std::string::npos);
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    fs::remove_all(dir);
}

TEST(ManPages, EveryExampleRunsAsWritten) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    const fs::path man = fs::path(QUANDREL_SOURCE_DIR) / "dist/man";
    const auto quandrel = ManExampleCommands(ReadAll(man / "quandrel.1"));
    const auto rdf = ManExampleCommands(ReadAll(man / "quandrel-rdf.1"));
    ASSERT_GE(quandrel.size(), 3u) << "quandrel(1) lost its examples";
    ASSERT_GE(rdf.size(), 3u) << "quandrel-rdf(1) lost its examples";

    TScratchDatabase db("h_manpage");
    const fs::path dir = fs::temp_directory_path() / ("quandrel-manpage-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "dumps");
    WriteLauncher(dir / "bin/quandrel", Bin("quandrel"), db.Name);
    fs::create_symlink(Bin("quandrel-rdf"), dir / "bin/quandrel-rdf");
    // The files the examples name: the project's example, and an N-Triples dump made from it.
    fs::copy_file(fs::path(QUANDREL_SOURCE_DIR) / "examples/library.ttl", dir / "library.ttl");
    int status = -1;
    Capture("cd " + ShellQuote(dir.string()) + " && " + ShellQuote(Bin("quandrel-rdf")) +
                " library.ttl terms > dump.nt 2>/dev/null",
            &status);
    ASSERT_EQ(status, 0);
    fs::copy_file(dir / "dump.nt", dir / "dumps/library.nt");
    // A compressed catalogue, as the profile example reads one.
    Capture("cd " + ShellQuote(dir.string()) + " && gzip -c library.ttl > catalogue.ttl.gz", &status);
    ASSERT_EQ(status, 0);

    const std::string path = (dir / "bin").string() + ":" + EnvOr("PATH", "/usr/bin:/bin");
    std::vector<std::string> all = quandrel;
    all.insert(all.end(), rdf.begin(), rdf.end());
    for (const auto& command : all) {
        std::string out;
        EXPECT_EQ(RunAsWritten(dir, command, path, out), 0) << command << "\n" << out;
    }

    // Loaded, run again by its session without a rejected row, and the folder's statements loaded.
    EXPECT_EQ(Scalar(db, "select count(*) from books"), "4");
    const std::string log = ReadAll(dir / "books.log");
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex("rejected: [1-9]"))) << log;
    const std::string dump = ReadAll(dir / "dump.nt");
    EXPECT_EQ(Scalar(db, "select count(*) from triples"),
              std::to_string(std::count(dump.begin(), dump.end(), '\n')));
    fs::remove_all(dir);
}
