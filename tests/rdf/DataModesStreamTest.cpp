// A file over the whole-load limit streams batch by batch: every row once, in file order, also
// through column and row selections, and again on a second open of the cached structure.
#include "DataModesFixture.h"
#include "engine/PartColumnDataReader.h"
#include "engine/PartRowDataReader.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/table/RdfReader.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

using namespace quandrel;
using namespace dmtest;

namespace {

// The rows the same loader gives when it reads the file whole, in one pass.
std::vector<std::string> WholeLoad(const std::string& file) {
    auto loader = CreateRdfLoader(file);
    loader->Table = std::make_shared<TTripleTable>();
    loader->LoadAll = true;
    loader->LoadFirst();
    std::vector<std::string> rows;
    const auto& t = *loader->Table;
    for (std::int64_t i = 0; i < t.RowCount(); ++i)
        rows.push_back(std::string(t.Value(i, 0)) + '\t' + std::string(t.Value(i, 1)) + '\t' +
                       std::string(t.Value(i, 2)));
    return rows;
}

std::string Joined(const std::vector<std::string>& row) {
    return row.at(0) + '\t' + row.at(1) + '\t' + row.at(2);
}

} // namespace

class StreamedFile : public ::testing::Test {
protected:
    static inline std::string File;
    static inline std::vector<std::string> Expected;

    static void SetUpTestSuite() {
        // Generated once per build folder and shared by the test processes ctest starts; written
        // under a private name first so a parallel process never reads half a file.
        const fs::path dir = fs::path(QUANDREL_BINARY_DIR) / "tmp-datamodes";
        fs::create_directories(dir);
        File = (dir / "stream-25mib.nt").string();
        if (!fs::exists(File)) {
            const std::string part = File + "." + std::to_string(::getpid());
            const std::string cmd =
                QUANDREL_GEN_RDF " --triples 205000 --format nt -o " + part + " 2>/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            fs::rename(part, File);
        }
        Expected = WholeLoad(File);
    }
    static void TearDownTestSuite() { TRdfFileStructCache::Instance().Clear(); }
};

TEST_F(StreamedFile, EveryRowOnceInOrderAcrossBatchesAndAgainOnReopen) {
    ASSERT_GT(fs::file_size(File), static_cast<std::uintmax_t>(TRdfFileStruct::LoadAllLimit));
    ASSERT_GT(Expected.size(), 150000u);
    TRdfReader r;
    r.SetFileName(File);
    EXPECT_TRUE(r.IsStreamed()); // known before the file is opened
    for (int pass = 0; pass < 2; ++pass) {
        std::int64_t total = 0;
        const auto rows = ConvertLoop(r, &total);
        EXPECT_TRUE(r.IsStreamed());
        EXPECT_FALSE(r.FileStruct->DataModeSelectable);
        EXPECT_FALSE(r.FileStruct->LoadAll);
        EXPECT_EQ(total, r.LineCount); // the estimate of a streamed N-Triples file
        EXPECT_GT(r.FileStruct->BatchIndex(), 100);
        ASSERT_EQ(rows.size(), Expected.size()) << "pass " << pass;
        for (size_t i = 0; i < rows.size(); ++i)
            ASSERT_EQ(Joined(rows[i]), Expected[i]) << "pass " << pass << " row " << i + 1;
        EXPECT_EQ(r.RecNo(), static_cast<std::int64_t>(Expected.size()) + 1);
    }
    r.FileStruct->LoadPreview(3);
    ASSERT_EQ(r.FileStruct->PreviewRows.size(), 3u);
    EXPECT_EQ(Joined(r.FileStruct->PreviewRows[0]), Expected[0]);
}

TEST_F(StreamedFile, ColumnSelectionKeepsStreaming) {
    TRdfReader r;
    r.SetFileName(File);
    TPartColumnDataReader cols(&r, {"2", "0"});
    const auto rows = ConvertLoop(cols);
    EXPECT_TRUE(cols.IsStreamed());
    ASSERT_EQ(rows.size(), Expected.size());
    const auto& last = Expected.back();
    EXPECT_EQ(rows.back()[1] + '\t', last.substr(0, last.find('\t') + 1));
    EXPECT_EQ(rows.back()[0], last.substr(last.rfind('\t') + 1));
}

TEST_F(StreamedFile, RowRangeDeepInTheFileAndPastItsEnd) {
    TRdfReader r;
    r.SetFileName(File);
    // Starts in a late batch and crosses batch boundaries.
    TPartRowDataReader range(&r, 150001, 2500);
    auto rows = ConvertLoop(range);
    ASSERT_EQ(rows.size(), 2500u);
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(Joined(rows[i]), Expected[150000 + i]) << i;

    const auto n = static_cast<std::int64_t>(Expected.size());
    TPartColumnDataReader cols(&r, {"0", "1", "2"});
    TPartRowDataReader tail(&cols, n - 9, 1000000); // more than the file holds
    rows = ConvertLoop(tail);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(Joined(rows.back()), Expected.back());
}

// The relational mode over a file read in parts pivots batch by batch and goes on to the end of
// the file instead of stopping at the first batch's count.
TEST_F(StreamedFile, RelationalModeReachesEveryBatch) {
    const std::string product = "http://example.org/shop/Product";
    std::set<std::string> products;
    for (const auto& row : Expected)
        if (row.size() > product.size() &&
            row.compare(row.size() - product.size(), product.size(), product) == 0)
            products.insert(row.substr(0, row.find('\t')));
    ASSERT_GT(products.size(), 1000u);

    TRdfReader r;
    r.SetFileName(File);
    r.DataMode = "Relational";
    r.ClassType = product;
    const auto rows = ConvertLoop(r);
    EXPECT_TRUE(r.IsStreamed());
    std::set<std::string> seen;
    for (const auto& row : rows)
        seen.insert(row.at(0));
    EXPECT_EQ(seen, products);
}
