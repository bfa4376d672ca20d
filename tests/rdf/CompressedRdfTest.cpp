// Compressed RDF files (x.nt.gz, x.ttl.bz2, x.rdf.xz, x.nt.zst, ...) and line-delimited JSON-LD
// (.ndjson, .jsonl) give the rows of the plain file, in both data modes, whole or streamed.
#include "Compress.h"
#include "DataModesFixture.h"
#include "GenRdf.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/table/RdfFileStruct.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"
#include "textio/FileUtil.h"
#include "textio/TxtFileLineCounter.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace quandrel;
using namespace dmtest;
using quandrel::testdata::CompressFile;
using quandrel::testdata::GenerateRdf;

namespace {

Rows ReadRows(const std::string& file, const std::string& mode, const std::string& cls = {},
              std::int64_t* total = nullptr) {
    TRdfReader r;
    r.SetFileName(file);
    r.DataMode = mode;
    r.ClassType = cls;
    Rows rows = ConvertLoop(r, total);
    TRdfFileStructCache::Instance().Clear();
    return rows;
}

TEST(CompressedRdf, FormatComesFromTheExtensionBeforeTheCompressionOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"x.nt.gz", "ntriples"}, {"x.ttl.bz2", "turtle"}, {"x.rdf.xz", "xml"},   {"x.nq.zst", "nquads"},
        {"X.NT.GZ", "ntriples"}, {"x.ndjson", "jsonld"},  {"x.jsonl", "jsonld"}, {"x.jsonl.gz", "jsonld"},
        {"x.gz", "xml"},         {"x.json.xz", "jsonld"}};
    for (auto& [name, format] : cases)
        EXPECT_EQ(FormatFromExtension(name), format) << name;
}

class CompressedFiles : public ::testing::Test {
protected:
    static inline std::unique_ptr<TempDir> Dir;
    static void SetUpTestSuite() {
        Dir = std::make_unique<TempDir>("compressed");
        for (const char* fmt : {"nt", "ttl", "rdf", "ndjson", "nq"})
            GenerateRdf(fmt, 2500, 7, (Dir->Path / (std::string("g.") + fmt)).string());
    }
    static void TearDownTestSuite() { Dir.reset(); }
    static std::string Plain(const std::string& ext) { return (Dir->Path / ("g." + ext)).string(); }
    static std::string Packed(const std::string& ext, const std::string& how) {
        const std::string out = Plain(ext) + "." + how;
        if (!fs::exists(out)) CompressFile(Plain(ext), out);
        return out;
    }
};

TEST_F(CompressedFiles, SameRowsAsThePlainFileInBothModes) {
    const std::pair<const char*, const char*> cases[] = {{"nt", "gz"},  {"ttl", "bz2"},   {"rdf", "xz"},
                                                         {"nt", "zst"}, {"ndjson", "gz"}, {"nq", "xz"}};
    for (auto& [ext, how] : cases) {
        SCOPED_TRACE(std::string(ext) + "." + how);
        const std::string plain = Plain(ext), packed = Packed(ext, how);
        std::int64_t plainTotal = 0, packedTotal = 0;
        const Rows spo = ReadRows(plain, "S-P-O", {}, &plainTotal);
        ASSERT_GT(spo.size(), 2000u);
        EXPECT_EQ(ReadRows(packed, "S-P-O", {}, &packedTotal), spo);
        EXPECT_EQ(packedTotal, plainTotal);
        const Rows rel = ReadRows(plain, "Relational");
        ASSERT_GT(rel.size(), 200u);
        EXPECT_EQ(ReadRows(packed, "Relational"), rel);
        const std::string product = "http://example.org/shop/Product";
        EXPECT_EQ(ReadRows(packed, "Relational", product), ReadRows(plain, "Relational", product));
    }
}

TEST_F(CompressedFiles, LineCountsPreviewAndLoaderEstimateUseTheDecompressedText) {
    const std::string plain = Plain("nt"), packed = Packed("nt", "gz");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(packed), TFileLineCountCache::GetLineCount(plain));
    EXPECT_EQ(TextSizeOf(packed), TextSizeOf(plain));
    EXPECT_LT(FileSizeOf(packed), FileSizeOf(plain));
    EXPECT_EQ(FilePreviewText(packed), FilePreviewText(plain));
    for (const std::string& file : {plain, packed, Packed("rdf", "xz")}) {
        SCOPED_TRACE(file);
        auto loader = CreateRdfLoader(file);
        loader->LoadFirst(); // the first batch only: the estimate is made before the end
        EXPECT_TRUE(loader->HasMore());
        EXPECT_GT(loader->RowEstimate, 1500);
        EXPECT_LT(loader->RowEstimate, 4000);
    }
}

TEST_F(CompressedFiles, JsonLinesNamesReadOneObjectPerLine) {
    // .jsonl and .ndjson take the line layout from the name, even for a file whose first lines
    // alone would not tell (one object only)
    const std::string one =
        Dir->Write("one.jsonl", "{\"@id\": \"http://example.org/a\", \"http://example.org/p\": \"x\"}\n");
    EXPECT_EQ(ReadRows(one, "S-P-O").size(), 1u);
    fs::copy_file(Plain("ndjson"), Dir->Path / "g.jsonl");
    EXPECT_EQ(ReadRows((Dir->Path / "g.jsonl").string(), "S-P-O"), ReadRows(Plain("ndjson"), "S-P-O"));
}

TEST_F(CompressedFiles, DamagedCompressedFileFailsWithTheFileName) {
    const std::string packed = Packed("nt", "gz");
    std::ifstream in(packed, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = Dir->Write("cut.nt.gz", bytes.substr(0, bytes.size() / 2));
    try {
        ReadRows(cut, "S-P-O");
        ADD_FAILURE() << "a cut file read without an error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("cut.nt.gz"), std::string::npos) << e.what();
    }
    TRdfFileStructCache::Instance().Clear();
}

// A large compressed file is streamed by the size of its text, not of the file on disk.
TEST(CompressedRdfLarge, StreamedByTheDecompressedSize) {
    TempDir dir("compressed_large");
    const std::string plain = (dir.Path / "big.nt").string();
    GenerateRdf("nt", 200000, 3, plain);
    ASSERT_GT(FileSizeOf(plain), TRdfFileStruct::LoadAllLimit);
    const std::string packed = plain + ".zst";
    CompressFile(plain, packed);
    ASSERT_LT(FileSizeOf(packed), TRdfFileStruct::LoadAllLimit);
    TRdfReader r;
    r.SetFileName(packed);
    EXPECT_TRUE(r.IsStreamed());
    std::int64_t total = 0;
    const Rows rows = ReadRows(packed, "S-P-O", {}, &total);
    ASSERT_GT(rows.size(), 150000u);
    EXPECT_EQ(rows, ReadRows(plain, "S-P-O"));
    // the streamed file's estimate is its line count, from the decompressed text (its head:
    // the text runs past the sample)
    const auto lines = static_cast<double>(TFileLineCountCache::GetLineCount(plain));
    EXPECT_NEAR(static_cast<double>(total), lines, lines * 0.02);

    // RDF/XML read in parts (libxml2's stream reader over the decompressing stream)
    const std::string xml = (dir.Path / "big.rdf").string();
    GenerateRdf("rdf", 260000, 3, xml);
    ASSERT_GT(FileSizeOf(xml), TRdfFileStruct::LoadAllLimit);
    CompressFile(xml, xml + ".gz");
    std::int64_t xmlTotal = 0;
    const Rows xmlRows = ReadRows(xml + ".gz", "S-P-O", {}, &xmlTotal);
    ASSERT_GT(xmlRows.size(), 250000u);
    EXPECT_EQ(xmlRows, ReadRows(xml, "S-P-O"));
}

// A compressed file whose head already shows a text far past the whole-load limit is not
// counted any further before its load: it is streamed, with lines estimated from the head.
TEST(CompressedRdfLarge, FarPastTheLimitSizedFromAFewMiB) {
    TempDir dir("compressed_far");
    const std::string plain = (dir.Path / "far.nt").string();
    {
        std::ofstream out(plain, std::ios::binary);
        const std::string line = "<http://example.org/s> <http://example.org/p> \"a repeated value\" .\n";
        while (static_cast<std::int64_t>(out.tellp()) < 5 * TFileLineCountCache::ExtentSampleBytes)
            out << line;
    }
    const std::string packed = plain + ".gz";
    CompressFile(plain, packed);
    TFileLineCountCache::Clear();
    const TTextExtent guess = TFileLineCountCache::GetExtent(packed);
    EXPECT_FALSE(guess.Exact);
    const auto lines = static_cast<double>(TTxtFileLineCounter::CountLines(plain));
    EXPECT_NEAR(static_cast<double>(guess.Lines), lines, lines * 0.03);
    EXPECT_GT(guess.TextSize, 4 * TFileLineCountCache::ExtentSampleBytes);
    TRdfReader r;
    r.SetFileName(packed);
    EXPECT_TRUE(r.IsStreamed());
}

// A compressed file whose text runs past the sample is sized from its head, so loading it
// decompresses it once; an exact count still comes when asked for, and is preferred from then on.
TEST(CompressedRdfLarge, SizedFromItsHeadBeyondTheSample) {
    TempDir dir("compressed_extent");
    const std::string plain = (dir.Path / "big.nt").string();
    GenerateRdf("nt", 320000, 5, plain);
    ASSERT_GT(FileSizeOf(plain), TFileLineCountCache::ExtentSampleBytes); // beyond both samples
    const std::string packed = plain + ".gz";
    CompressFile(plain, packed);
    TFileLineCountCache::Clear();
    const std::int64_t lines = TTxtFileLineCounter::CountLines(plain);
    const TTextExtent guess = TFileLineCountCache::GetExtent(packed);
    EXPECT_FALSE(guess.Exact);
    EXPECT_NEAR(static_cast<double>(guess.Lines), static_cast<double>(lines), lines * 0.03);
    EXPECT_NEAR(static_cast<double>(guess.TextSize), static_cast<double>(FileSizeOf(plain)),
                FileSizeOf(plain) * 0.03);
    EXPECT_GT(guess.TextSize, TFileLineCountCache::ExtentSampleBytes);

    std::int64_t total = 0;
    const Rows rows = ReadRows(packed, "S-P-O", {}, &total);
    EXPECT_EQ(total, guess.Lines); // the estimate is what the reader reports up front
    EXPECT_EQ(rows, ReadRows(plain, "S-P-O"));

    EXPECT_EQ(TFileLineCountCache::GetLineCount(packed), lines);
    const TTextExtent counted = TFileLineCountCache::GetExtent(packed);
    EXPECT_TRUE(counted.Exact);
    EXPECT_EQ(counted.Lines, lines);
    EXPECT_EQ(counted.TextSize, FileSizeOf(plain));

    // the plain file likewise: its size is known, its lines are estimated until counted
    const TTextExtent plainGuess = TFileLineCountCache::GetExtent(plain);
    EXPECT_FALSE(plainGuess.Exact);
    EXPECT_EQ(plainGuess.TextSize, FileSizeOf(plain));
    EXPECT_NEAR(static_cast<double>(plainGuess.Lines), static_cast<double>(lines), lines * 0.03);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(plain), lines);
    EXPECT_TRUE(TFileLineCountCache::GetExtent(plain).Exact);
}

} // namespace
