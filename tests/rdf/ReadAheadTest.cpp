// A file read in parts has its next batch parsed on another thread while the rows of the current
// one are used. What the reader sees must not change: the prefixes and classes of late batches,
// a statement skipped late in the file, a pass stopped midway and opened again, and a file that
// turns out to be broken deep inside.
#include "DataModesFixture.h"
#include "GenRdf.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace quandrel;
using namespace dmtest;
using quandrel::testdata::GenerateRdf;

namespace {

class ReadAhead : public ::testing::Test {
protected:
    static inline std::unique_ptr<TempDir> Dir;
    static inline std::string File;
    static inline std::int64_t Statements = 0;

    // Turtle over the whole-load limit whose last lines bring a new prefix, a new class and a
    // statement the reader must skip.
    static void SetUpTestSuite() {
        Dir = std::make_unique<TempDir>("read_ahead");
        File = (Dir->Path / "late.ttl").string();
        std::ofstream out(File, std::ios::binary);
        out << "@prefix ex: <http://example.org/> .\n";
        std::string line;
        for (; static_cast<std::int64_t>(out.tellp()) <= TRdfFileStruct::LoadAllLimit + (1 << 20);
             ++Statements) {
            line = "ex:s" + std::to_string(Statements) + " ex:p \"value " + std::to_string(Statements) +
                   " with some padding to make the line longer\" .\n";
            out << line;
        }
        out << "@prefix late: <http://late.example/> .\n"
            << "late:x a late:LateClass .\n"
            << "<http://a.example/> <http://b.example/> .\n" // no object: skipped with a diagnostic
            << "<http://z.example/> ex:p \"end\" .\n";
        Statements += 2;
    }
    static void TearDownTestSuite() {
        TRdfFileStructCache::Instance().Clear();
        Dir.reset();
    }
};

TEST_F(ReadAhead, LateBatchesBringTheirPrefixesClassesAndSkips) {
    TRdfReader r;
    r.SetFileName(File);
    const Rows rows = ConvertLoop(r);
    ASSERT_TRUE(r.IsStreamed());
    ASSERT_EQ(static_cast<std::int64_t>(rows.size()), Statements);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"http://example.org/s0", "ex_p",
                                                 "value 0 with some padding to make the line longer"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"http://z.example/", "ex_p", "end"}));
    EXPECT_TRUE(r.FileStruct->Classes->Contains("http://late.example/LateClass"));
    const std::string* late = r.FileStruct->Prefixes->Find("late");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(*late, "http://late.example/");
    EXPECT_EQ(r.SkippedStatements(), 1);
    ASSERT_EQ(r.SkipDiagnostics().size(), 1u);
    EXPECT_NE(r.SkipDiagnostics()[0].find("late.ttl:"), std::string::npos) << r.SkipDiagnostics()[0];
}

TEST_F(ReadAhead, APassStoppedMidwayAndOpenedAgainMissesNothing) {
    TRdfReader r;
    r.SetFileName(File);
    const Rows all = ConvertLoop(r);
    // Stopped at several points: inside the first batch, just past it, a few batches in.
    for (int stopAt : {10, 1500, 4321}) {
        SCOPED_TRACE(stopAt);
        TRdfReader part;
        part.SetFileName(File);
        part.Open();
        for (int i = 0; i < stopAt && part.HasNext(); ++i)
            part.Next();
        part.Close();
        EXPECT_EQ(ConvertLoop(part), all);
    }
}

// An error the parser meets in a batch read ahead reaches the reader when it gets there.
// A fatal XML error deep in a file read in parts ends the reading there: the rows before it come
// through, and the diagnostic names the file and says that the rest was not read.
TEST_F(ReadAhead, AFatalErrorDeepInTheFileStopsTheReadAndSaysWhere) {
    const std::string xml = (Dir->Path / "broken.rdf").string();
    GenerateRdf("rdf", 270000, 3, xml);
    ASSERT_GT(fs::file_size(xml), static_cast<std::uintmax_t>(TRdfFileStruct::LoadAllLimit));
    fs::resize_file(xml, fs::file_size(xml) - 200);
    std::ofstream(xml, std::ios::binary | std::ios::app) << "<broken attr=\"\n";
    TRdfReader r;
    r.SetFileName(xml);
    std::size_t rows = 0;
    r.Open();
    while (r.HasNext()) {
        ++rows;
        r.Next();
    }
    EXPECT_GT(rows, 250000u); // the rows before the damage came through
    EXPECT_GT(r.SkippedStatements(), 0);
    const std::vector<std::string> diagnostics = r.SkipDiagnostics();
    ASSERT_FALSE(diagnostics.empty());
    EXPECT_NE(diagnostics.front().find("broken.rdf"), std::string::npos) << diagnostics.front();
    EXPECT_NE(diagnostics.front().find("the rest of the file was not read"), std::string::npos)
        << diagnostics.front();
    TRdfFileStructCache::Instance().Clear();
}

} // namespace
