// The example commands of README.md's "Load a file in one command" section, taken from the README
// itself so they cannot drift from what the programs do, run in order against the private server.
// They run in a scratch folder holding the project's examples/, the built quandrel-rdf where
// ./run.sh puts it, and a run.sh that does what ./run.sh does once the build is there: run
// quandrel with the server's logon parameters added.
#include "PgTestDb.h"
#include "ProcessTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

using namespace quandrel::testing;
namespace fs = std::filesystem;

using namespace quandrel::test;

namespace {

// The indented command lines of one "## " section, continuation lines joined.
std::vector<std::string> SectionCommands(const std::string& readme, const std::string& heading) {
    std::vector<std::string> commands;
    std::istringstream in(readme);
    std::string line, pending;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inside = line == "## " + heading;
            continue;
        }
        if (!inside || line.rfind("    ", 0) != 0) continue;
        std::string text = line.substr(4);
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

TEST(Readme, OneCommandLoadExamplesRunAsWritten) {
    if (!std::getenv("PGHOST")) GTEST_SKIP() << "PGHOST not set: run through ./test.sh";
    const std::string readme = ReadAll(fs::path(QUANDREL_SOURCE_DIR) / "README.md");
    const auto commands = SectionCommands(readme, "Load a file in one command");
    ASSERT_GE(commands.size(), 4u) << "the README section lost its examples";

    TScratchDatabase db("h_readme");
    const fs::path dir = fs::temp_directory_path() / ("quandrel-readme-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "build/release/apps/quandrel-rdf");
    fs::copy(fs::path(QUANDREL_SOURCE_DIR) / "examples", dir / "examples", fs::copy_options::recursive);
    fs::create_symlink(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel-rdf/quandrel-rdf",
                       dir / "build/release/apps/quandrel-rdf/quandrel-rdf");
    {
        std::ofstream stub(dir / "run.sh");
        stub << "#!/bin/sh\n"
             << "exec " << ShellQuote(std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel")
             << " \"$@\""
             << " postgres_server=" << ShellQuote(EnvOr("PGHOST", "127.0.0.1"))
             << " postgres_port=" << ShellQuote(EnvOr("PGPORT", "5432"))
             << " postgres_username=" << ShellQuote(EnvOr("PGUSER", "postgres"))
             << " postgres_database=" << ShellQuote(db.Name) << "\n";
    }
    fs::permissions(dir / "run.sh", fs::perms::owner_all);

    bool sawLoad = false, sawRdf = false;
    for (const auto& command : commands) {
        sawLoad = sawLoad || command.find("source=") != std::string::npos;
        sawRdf = sawRdf || command.find("quandrel-rdf") != std::string::npos;
        int status = -1;
        std::string out =
            Capture("cd " + ShellQuote(dir.string()) +
                        " && env QUANDREL_CONFIG_HOME=" + ShellQuote((dir / "config").string()) +
                        " QUANDREL_DATA_HOME=" + ShellQuote((dir / "data").string()) + " bash -c " +
                        ShellQuote(command) + " 2>&1",
                    &status);
        EXPECT_EQ(status, 0) << command << "\n" << out;
    }
    EXPECT_TRUE(sawLoad && sawRdf);

    // What the section says happened: books created, typed, four rows after running twice.
    auto conn = db.Connect();
    EXPECT_EQ(conn->Exec("select count(*) from books").Value(0, 0), "4");
    EXPECT_EQ(conn->Exec("select data_type from information_schema.columns where table_name = 'books' and "
                         "column_name = 'schema_datepublished'")
                  .Value(0, 0),
              "timestamp without time zone");
    EXPECT_EQ(conn->Exec("select data_type from information_schema.columns where table_name = 'books' and "
                         "column_name = 'schema_numberofpages'")
                  .Value(0, 0),
              "integer");
    // the folder's statements in the Quads columns, all text
    const auto cols = conn->Exec("select string_agg(column_name || ' ' || data_type, ', ' order by "
                                 "ordinal_position) from information_schema.columns where table_name = "
                                 "'library_triples'");
    EXPECT_EQ(cols.Value(0, 0), "subject text, predicate text, object text, object_datatype text, "
                                "object_lang text, graph_name text");
    EXPECT_TRUE(fs::exists(dir / "books.rif"));
    EXPECT_NE(ReadAll(dir / "books.log").find("create table"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace
