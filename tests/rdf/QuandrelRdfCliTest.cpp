// quandrel-rdf as a user runs it: rows as COPY text with a header, statements as N-Quads, the
// summary and diagnostics on standard error.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TRun {
    std::string Out, Err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class QuandrelRdf : public ::testing::Test {
protected:
    void SetUp() override {
        Tool = std::string(QUANDREL_BINARY_DIR) + "/apps/quandrel-rdf/quandrel-rdf";
        if (!std::filesystem::exists(Tool)) GTEST_SKIP() << "quandrel-rdf not built";
        char tmpl[] = "/tmp/quandrel-cli-XXXXXX";
        Dir = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        if (!Dir.empty()) std::filesystem::remove_all(Dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string p = Dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    TRun Run(const std::string& args, int wantExit = 0) {
        const std::string out = Dir + "/out", err = Dir + "/err";
        std::string cmd = "'" + Tool + "' " + args + " >'" + out + "' 2>'" + err + "'";
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << cmd; // a crash is never an answer
        EXPECT_EQ(WEXITSTATUS(status), wantExit) << cmd;
        return {Slurp(out), Slurp(err)};
    }
    std::string Tool, Dir;
};

} // namespace

TEST_F(QuandrelRdf, RowsAsCopyText) {
    const std::string f = Write("a.nt", "<http://ex/s> <http://ex/ns#note> \"a\\tb\\\\c\\nd\"@en .\n"
                                        "<http://ex/s> <http://ex/p> <http://ex/o> .\n"
                                        "<http://ex/s> <http://ex/p> broken .\n");
    TRun r = Run("'" + f + "'");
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
    TRun noBase = Run("'" + f + "' terms");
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

TEST_F(QuandrelRdf, EmptyFilesReadAsNoRowsAndDeepNestingFailsCleanly) {
    for (const std::string ext : {"nt", "nq", "ttl", "n3"}) {
        const std::string f = Write("empty." + ext, "");
        for (const std::string mode : {"", "datamode=Relational", "datamode=Relational count", "classes"}) {
            const TRun r = Run("'" + f + "' " + mode);
            if (mode == "datamode=Relational count") EXPECT_EQ(r.Out, "0\n") << ext;
            if (mode == "classes") EXPECT_EQ(r.Out, "") << ext;
        }
    }
    const std::string deep = Write("deep.jsonld", std::string(40000, '[') + std::string(40000, ']'));
    const TRun r = Run("'" + deep + "'", 1);
    EXPECT_NE(r.Err.find("JSON nesting is too deep"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(deep), std::string::npos) << r.Err;
}
