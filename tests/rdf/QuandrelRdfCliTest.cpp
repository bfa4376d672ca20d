// quandrel-rdf as a user runs it: rows as COPY text with a header, statements as N-Quads, the
// summary and diagnostics on standard error, the usage and the exit statuses.
#include "../textio/RemoteTestServer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Status stays -1 when the process did not end with a normal exit (for example, killed by a
// signal), so it never matches an expected status.
struct TRun {
    std::string Out, Err;
    int Status = -1;
};

// Binary mode keeps the bytes as the tool wrote them, so tabs, backslashes and newlines compare
// exactly against the expected text.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class QuandrelRdf : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array; each test
    // gets its own directory for inputs and captures.
    void SetUp() override {
        Tool = std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel-rdf/quandrel-rdf";
        ASSERT_TRUE(std::filesystem::exists(Tool)) << Tool << " missing: it is built with the tests";
        char tmpl[] = "/tmp/quandrel-cli-XXXXXX";
        Dir = ::mkdtemp(tmpl);
    }
    // Removes the whole per-test directory, including every file written by Write and the out/err
    // captures.
    void TearDown() override {
        if (!Dir.empty()) std::filesystem::remove_all(Dir);
    }
    // Returns the full path, which callers wrap in single quotes before putting it on the command
    // line.
    std::string Write(const std::string& name, const std::string& text) {
        std::string p = Dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Runs the tool and checks its exit status.
    TRun Run(const std::string& args, int status = 0) {
        // The captures go to fixed names in Dir, so each Run overwrites the previous one; args go
        // to the shell unquoted, so callers quote file paths themselves.
        const std::string out = Dir + "/out", err = Dir + "/err";
        std::string cmd = "'" + Tool + "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        // WEXITSTATUS is only meaningful after WIFEXITED; otherwise -1 is recorded.
        TRun r{Slurp(out), Slurp(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
        // EXPECT rather than ASSERT, so the captured output is still returned and checked when the
        // status is wrong.
        EXPECT_EQ(r.Status, status) << cmd << "\n" << r.Err;
        return r;
    }
    std::string Tool, Dir;
};

} // namespace

TEST_F(QuandrelRdf, RowsAsCopyText) {
    const std::string f = Write("a.nt", "<http://ex/s> <http://ex/ns#note> \"a\\tb\\\\c\\nd\"@en .\n"
                                        "<http://ex/s> <http://ex/p> <http://ex/o> .\n"
                                        "<http://ex/s> <http://ex/p> broken .\n");
    // the bad line is reported: what was read is printed, and the status says it was not clean
    TRun r = Run("'" + f + "'", 1);
    EXPECT_EQ(r.Out, "subject\tpredicate\tobject\tgraph_name\tobject_datatype\n"
                     "http://ex/s\tnote_en\ta\\tb\\\\c\\nd\t\ten\n"
                     "http://ex/s\tp\thttp://ex/o\t\t\n");
    EXPECT_NE(r.Err.find(f + ":3:29: "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("statements: 3, rows: 2, diagnostics: 1"), std::string::npos) << r.Err;
}

TEST_F(QuandrelRdf, TermsWithBase) {
    const std::string f =
        Write("b.nq", "<rel> <http://ex/p> \"x\\u0009y\" <../g> .\n_:b1 <http://ex/p> \"z\"@en-GB .\n");
    TRun r = Run("'" + f + "' terms base=http://ex/dir/");
    EXPECT_EQ(r.Out, "<http://ex/dir/rel> <http://ex/p> \"x\\ty\" <http://ex/g> .\n"
                     "_:b1 <http://ex/p> \"z\"@en-GB .\n");
    // With no base, the N-Quads line with relative IRIs is dropped and reported, and the
    // blank-node line is still printed.
    TRun noBase = Run("'" + f + "' terms", 1);
    EXPECT_EQ(noBase.Out, "_:b1 <http://ex/p> \"z\"@en-GB .\n");
    EXPECT_NE(noBase.Err.find("relative IRI"), std::string::npos);
}

TEST_F(QuandrelRdf, RelativeIrisResolveAgainstTheFileUnlessBaseIsGiven) {
    const std::string f = Write("rel.ttl", "<s> <http://ex/p> <o> .\n");
    EXPECT_EQ(Run("'" + f + "' terms base=http://ex/dir/").Out,
              "<http://ex/dir/s> <http://ex/p> <http://ex/dir/o> .\n");
    EXPECT_EQ(Run("'" + f + "' terms").Out,
              "<file://" + Dir + "/s> <http://ex/p> <file://" + Dir + "/o> .\n");
}

// Four extensions times four modes gives 16 runs, each expected to exit 0. Only count ("0") and
// classes (nothing) have fixed output.
TEST_F(QuandrelRdf, EmptyFilesReadAsNoRowsAndDeepNestingFailsCleanly) {
    for (const std::string ext : {"nt", "nq", "ttl", "n3"}) {
        const std::string f = Write("empty." + ext, "");
        for (const std::string mode : {"", "datamode=Relational", "datamode=Relational count", "classes"}) {
            const TRun r = Run("'" + f + "' " + mode);
            if (mode == "datamode=Relational count") {
                EXPECT_EQ(r.Out, "0\n") << ext;
            }
            if (mode == "classes") {
                EXPECT_EQ(r.Out, "") << ext;
            }
        }
    }
    // 40000 '[' followed by 40000 ']' must give a reported error with status 1, and the message
    // must name the file.
    const std::string deep = Write("deep.jsonld", std::string(40000, '[') + std::string(40000, ']'));
    const TRun r = Run("'" + deep + "'", 1);
    EXPECT_NE(r.Err.find("JSON nesting is too deep"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(deep), std::string::npos) << r.Err;
}

TEST_F(QuandrelRdf, HelpPrintsTheUsageWithEveryArgument) {
    // --help wins even after a FILE argument: usage goes to standard output and the status is 0.
    for (const char* args : {"--help", "-h", "x.nt --help"}) {
        TRun r = Run(args, 0);
        // rfind with position 0 tests that the output starts with the usage line.
        EXPECT_EQ(r.Out.rfind("usage: quandrel-rdf FILE", 0), 0u) << args;
        for (const char* arg : {"terms", "base=", "datamode=S-P-O|Relational", "datamode=Tables", "fk=1",
                                "class=", "limit=", "count", "classes", "--help"})
            EXPECT_NE(r.Out.find(arg), std::string::npos) << args << ": " << arg;
        EXPECT_EQ(r.Err, "") << args;
    }
}

// Each case must exit 2, name the offending word or rule on standard error, and print nothing on
// standard output.
TEST_F(QuandrelRdf, WrongArgumentsAreRefusedByName) {
    const std::string f = Write("ok.nt", "<http://ex/s> <http://ex/p> <http://ex/o> .\n");
    const struct {
        std::string Args, Named;
    } cases[] = {
        {"'" + f + "' bogus=1", "bogus=1"},
        {"'" + f + "' datamod=Relational", "datamod=Relational"},
        {"'" + f + "' datamode=Columns", "datamode=Columns"},
        {"'" + f + "' count sideways", "sideways"},
        {"'" + f + "' terms count", "count"},
        {"'" + f + "' limit=ten", "limit=ten"},
        {"'" + f + "' datamode=Tables count", "count does not go with datamode=Tables"},
        {"'" + f + "' datamode=Tables fk=yes", "fk= takes 1 or 0"},
        {"--verbose", "--verbose"},
        {"", "no FILE"},
    };
    for (const auto& c : cases) {
        TRun r = Run(c.Args, 2);
        EXPECT_NE(r.Err.find(c.Named), std::string::npos) << c.Args << ": " << r.Err;
        EXPECT_EQ(r.Out, "") << c.Args;
    }
    // nothing was read on a wrong command line: a clean file with the right words gives 0
    EXPECT_EQ(Run("'" + f + "' datamode=Relational count", 0).Out, "1\n");
}

// Rows read before the bad Turtle line ("ex:c ex:p ." has no object) are still printed, yet the
// status is 1.
TEST_F(QuandrelRdf, DiagnosticsGiveStatusOneAfterTheRows) {
    const std::string f =
        Write("bad.ttl", "@prefix ex: <http://ex/> .\nex:a ex:p ex:b .\nex:c ex:p .\nex:d ex:p ex:e .\n");
    TRun rows = Run("'" + f + "'", 1);
    EXPECT_NE(rows.Out.find("http://ex/a"), std::string::npos) << rows.Out;
    EXPECT_NE(rows.Err.find("bad.ttl:3"), std::string::npos) << rows.Err;
    TRun reader = Run("'" + f + "' datamode=S-P-O", 1);
    EXPECT_NE(reader.Out.find("http://ex/a"), std::string::npos) << reader.Out;
    EXPECT_NE(reader.Err.find("diagnostics: "), std::string::npos) << reader.Err;
    Run("'" + f + "' terms", 1);
    // A missing input file also gives status 1, not the 2 used for a wrong command line.
    Run("'" + Dir + "/missing.nt'", 1);
}

// The Quads rows written back as N-Quads: the statements the reader handed out, term for term and
// in order; base= is the document's address, for relative IRIs and for a relative JSON-LD context,
// which is then fetched from that address.
TEST_F(QuandrelRdf, QuadsRowsAsNQuads) {
    // Five statements covering a blank subject, an escaped language literal with a region, a typed
    // literal in a blank graph, a plain literal and an empty literal.
    const std::string nq =
        Write("all.nq", "<http://ex/s> <http://ex/p> <http://ex/o> .\n"
                        "_:a <http://ex/p> \"tab\\there \\\"q\\\" \\\\ \\u00E9\"@de-AT <http://ex/g> .\n"
                        "<http://ex/s> <http://ex/n> \"42\"^^<http://www.w3.org/2001/XMLSchema#integer> _:g .\n"
                        "<http://ex/s> <http://ex/t> \"plain\" .\n"
                        "<http://ex/s> <http://ex/e> \"\" <http://ex/g> .\n");
    const TRun terms = Run("'" + nq + "' terms", 0);
    const TRun quads = Run("'" + nq + "' datamode=Quads format=nquads", 0);
    EXPECT_EQ(quads.Out, terms.Out);
    // One line per statement: the five inputs must give exactly five lines.
    EXPECT_EQ(std::count(quads.Out.begin(), quads.Out.end(), '\n'), 5);

    const std::string ttl = Write("rel.ttl", "<a> <http://ex/p> <../b#x> .\n");
    // The last segment r.ttl is dropped: "a" becomes /dir/sub/a, and "../b#x" climbs to /dir/b#x.
    EXPECT_EQ(Run("'" + ttl + "' datamode=Quads format=nquads base=http://doc.example/dir/sub/r.ttl", 0).Out,
              "<http://doc.example/dir/sub/a> <http://ex/p> <http://doc.example/dir/b#x> .\n");

    // a relative context resolves against base= and is fetched from there
    const std::filesystem::path www = std::filesystem::path(Dir) / "www" / "t";
    std::filesystem::create_directories(www);
    std::ofstream(www / "ctx.jsonld") << "{\"@context\": {\"name\": \"http://schema.org/name\"}}";
    const std::string doc = Write("a.jsonld", "{\"@context\": \"ctx.jsonld\", \"@id\": \"p1\", \"name\": \"Ana\"}");
    quandrel::testing::TTestServer http(std::filesystem::path(Dir) / "www", Dir);
    const std::string base = http.Url("t/a.jsonld");
    const std::string out = Dir + "/ld.out", err = Dir + "/ld.err";
    // Run is not used here because the environment variable has to prefix the command; it points
    // the tool's data home into the temporary directory.
    const int raw = std::system(("env QUANDREL_DATA_HOME='" + Dir + "/data' '" + Tool + "' '" + doc +
                                 "' datamode=Quads format=nquads base=" + base + " >'" + out + "' 2>'" + err + "'")
                                    .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Slurp(err);
    EXPECT_EQ(Slurp(out), "<" + http.Url("t/p1") + "> <http://schema.org/name> \"Ana\" .\n") << Slurp(err);

    // Each exits 2 with no output: format= without datamode=Quads, Quads with a format other than
    // nquads, and base= in the default row mode.
    for (const char* wrong : {"format=nquads", "datamode=Quads format=turtle", "base=http://x/"}) {
        const TRun r = Run("'" + nq + "' " + wrong, 2);
        EXPECT_EQ(r.Out, "") << wrong;
    }
}
