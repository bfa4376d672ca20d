// The data reader contract as the converter drives it, the file reader base and the wrappers.
#include "base/Exception.h"
#include "base/Log.h"
#include "engine/FileReader.h"
#include "engine/PartColumnDataReader.h"
#include "engine/PartRowDataReader.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

// A scratch directory named by the process id, so concurrent test processes do not collide. The
// destructor removes it with its contents, so each fixture starts empty.
struct TempDir {
    fs::path Path;
    TempDir() {
        Path = fs::temp_directory_path() / ("quandrel_datareader_" + std::to_string(::getpid()));
        fs::create_directories(Path);
    }
    ~TempDir() { fs::remove_all(Path); }
    // Binary mode writes the text byte for byte. The temporary stream is closed at the end of the
    // statement, so the file is complete before its path is returned.
    std::string Write(const std::string& name, const std::string& text) const {
        const auto p = (Path / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

// Rows in memory over a real file; `Streamed` makes RecordCount an estimate that may be short.
class TVectorReader : public TFileReader {
public:
    // One inner vector per record, holding the raw values by field index.
    std::vector<std::vector<std::string>> Rows;
    bool Streamed = false;
    // A negative value makes RecordCount report the real row count; any other value is reported as
    // is.
    std::int64_t Estimate = -1;
    int Opens = 0;
    // Zero-based index into Rows, kept one below the one-based FRecNo.
    size_t Pos = 0;

    void Open() override {
        ++Opens;
        Pos = 0;
        // FRecNo is 0 for an empty reader, so RecNo never names a row that does not exist.
        FRecNo = Rows.empty() ? 0 : 1;
        LogFileInfo();
    }
    void Close() override {}
    void GotoIndex(std::int64_t index) override {
        // Turns the one-based index into a zero-based position, so it expects an index of at least
        // 1.
        Pos = static_cast<size_t>(index - 1);
        FRecNo = index;
    }
    // Ends only with the data, not with RecordCount. This is what lets a streamed reader yield
    // more rows than its estimate.
    bool HasNext() override { return Pos < Rows.size(); }
    void Next() override {
        ++Pos;
        ++FRecNo;
    }
    std::int64_t RecordCount() override {
        return Estimate >= 0 ? Estimate : static_cast<std::int64_t>(Rows.size());
    }
    bool IsStreamed() override { return Streamed; }
    bool NeedLineCount() override { return true; }
    // at() makes a bad row or field index throw std::out_of_range.
    std::string RawValue(int index) override { return Rows.at(Pos).at(static_cast<size_t>(index)); }
    std::string ClassName() const override { return "TVectorReader"; }
};

// Row i holds "a<i>", "b<i>" and "c<i>", so each value shows both its row and its column. For
// example, n = 2 gives {a1,b1,c1},{a2,b2,c2}.
std::vector<std::vector<std::string>> NumberedRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({"a" + std::to_string(i), "b" + std::to_string(i), "c" + std::to_string(i)});
    return rows;
}

// What the converter does with a reader: position unless streamed, stop at the record count
// unless streamed, and read FilteredValue of every field.
std::vector<std::vector<std::string>> ConvertLoop(TDataReader& r) {
    std::vector<std::vector<std::string>> out;
    r.Open();
    const int fields = r.FieldCount();
    // Read once after Open. It bounds the loop only for readers that are not streamed.
    const std::int64_t total = r.RecordCount();
    // Positioning is skipped when there are no records, so an empty source is never sent to row 1.
    if (!r.IsStreamed() && total > 0) r.GotoIndex(1);
    while (r.HasNext()) {
        // RecNo is one-based. With total 5, the check fails at RecNo 6, after five rows.
        if (!r.IsStreamed() && r.RecNo() > total) break;
        std::vector<std::string> row;
        for (int i = 0; i < fields; ++i)
            row.push_back(r.FilteredValue(i));
        out.push_back(std::move(row));
        r.Next();
    }
    r.Close();
    return out;
}

// Keeps every appended log text so a test can search what was logged.
struct CaptureAppender : TLogAppender {
    std::vector<std::string> Got;
    void Append(const std::string& text) override { Got.push_back(text); }
};

} // namespace

// Each test gets a fresh directory and a reader over the three-line file "people.nt", with fields
// A, B and C and three numbered rows.
class FileReaderTest : public ::testing::Test {
protected:
    TempDir Dir;
    TVectorReader Reader;
    void SetUp() override {
        Reader.SetFileName(Dir.Write("people.nt", "x\ny\nz"));
        Reader.FieldNames = {"A", "B", "C"};
        Reader.Rows = NumberedRows(3);
    }
};

TEST_F(FileReaderTest, SetFileNameRefusesMissingAndEmptyFilesAndCountsLines) {
    // SetFileName counts the lines while checking the file, so LineCount is already 3 here without
    // any Open call.
    EXPECT_EQ(Reader.LineCount, 3); // a last line without line end counts
    TVectorReader other;
    const auto missing = (Dir.Path / "nope.nt").string();
    const auto empty = Dir.Write("empty.nt", "");
    // Each refusal is an Exception whose message ends with the path as given, so the full path
    // must be rebuilt here to compare.
    try {
        other.SetFileName(missing);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can not find file: " + missing);
    }
    try {
        other.SetFileName(empty);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The file is empty: " + empty);
    }
}

// The extra column is placed after the source fields, so with A, B and C it is index 3.
// WithoutFileExt is read on each Value call and changes the answer without reopening.
TEST_F(FileReaderTest, FileNameColumnFollowsTheSourceFields) {
    Reader.FileNameAsColumn = true;
    Reader.Open();
    ASSERT_EQ(Reader.FieldCount(), 4);
    EXPECT_EQ(Reader.FieldName(3), "FileName");
    EXPECT_EQ(Reader.Value(0), "a1");
    EXPECT_EQ(Reader.Value(3), "people.nt");
    Reader.WithoutFileExt = true;
    EXPECT_EQ(Reader.Value(3), "people");
    EXPECT_EQ(Reader.SourceDesc(), "From File: " + Reader.FilePath);
}

// This reader is never opened and has no FieldNames, so the file-name column is index 0. Only the
// last dot counts: "my.ntfile.nt" gives "my.ntfile", and a name with no dot comes back whole.
TEST_F(FileReaderTest, WithoutFileExtRemovesOnlyTheFinalExtension) {
    TVectorReader r;
    r.SetFileName(Dir.Write("my.ntfile.nt", "x"));
    r.FileNameAsColumn = r.WithoutFileExt = true;
    EXPECT_EQ(r.Value(0), "my.ntfile");
    r.SetFileName(Dir.Write("noext", "x"));
    EXPECT_EQ(r.Value(0), "noext");
}

// "_bad" goes before the extension. The extension becomes ".csv" only for an exactly lower-case
// ".txt", ".xlsx" or ".xls", and ".txt" otherwise, so ".TXT" gives ".txt". A dot in a directory
// name is not taken as an extension.
TEST(FileReaderNames, BadFileNameDependsOnTheExactExtension) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/d/people.nt", "/d/people_bad.txt"},  {"/d/list.txt", "/d/list_bad.csv"},
        {"/d/data.TXT", "/d/data_bad.txt"},     {"/d/data.xlsx", "/d/data_bad.csv"},
        {"/d/data.xls", "/d/data_bad.csv"},     {"/d/noext", "/d/noext_bad.txt"},
        {"/d.v2/a.b.ttl", "/d.v2/a.b_bad.txt"},
    };
    for (const auto& [src, bad] : cases)
        EXPECT_EQ(BadFileNameOf(src), bad) << src;
}

// PositionDesc starts with a space, so the error text has two spaces after the colon. Description
// parts are joined with "\r\n". The filter reads RecNo and PositionDesc from the wrapped reader
// when asked, so later moves of Reader show through it, as a 64-bit row number.
TEST_F(FileReaderTest, ContractDefaultsAndDescriptions) {
    Reader.Open();
    Reader.GotoIndex(5);
    EXPECT_EQ(Reader.PositionDesc(), " Row 5");
    EXPECT_EQ("Read Data Error, at: " + Reader.PositionDesc(), "Read Data Error, at:  Row 5");
    EXPECT_EQ(Reader.Description(), "DataReader class TVectorReader\r\n Desc: From File: " + Reader.FilePath);
    EXPECT_FALSE(Reader.HasHeader());
    TFilterDataReader filter(&Reader);
    EXPECT_EQ(filter.Description(), "FilterDataReader class TFilterDataReader\r\n " + Reader.Description());
    EXPECT_EQ(filter.PositionDesc(), " Row 5");
    Reader.GotoIndex(3000000000LL); // row numbers beyond 32 bits
    EXPECT_EQ(filter.RecNo(), 3000000000LL);
}

// A file name that no other test opens, so only the opens in this test can have described it.
// Three opens by two readers must name the path in exactly one log line, and that logging includes
// the line count.
TEST_F(FileReaderTest, OpeningTwoReadersOverOneFileDescribesItOnce) {
    Reader.SetFileName(Dir.Write("described-once.nt", "x\ny\nz"));
    CaptureAppender log;
    TLog::GetLogger().AddAppender(&log);
    TVectorReader second;
    second.SetFileName(Reader.FilePath);
    Reader.Open();
    second.Open();
    Reader.Open();
    // The logger was given the address of a local appender, so it is removed before the appender
    // goes out of scope.
    TLog::GetLogger().RemoveAppender(&log);
    int pathLines = 0;
    for (const auto& line : log.Got)
        pathLines += line.find(Reader.FilePath) != std::string::npos ? 1 : 0;
    EXPECT_EQ(pathLines, 1);
    EXPECT_NE(std::find_if(log.Got.begin(), log.Got.end(),
                           [](const std::string& s) { return s.find("3 lines") != std::string::npos; }),
              log.Got.end());
}

// Output column i takes the source column named by spec[i]; "-1" yields an empty name and empty
// values. So {"2","-1","0","7"} gives C, blank, A, blank.
TEST_F(FileReaderTest, ColumnWrapperSelectsReordersAndBlanks) {
    // "7" names a column the source no longer has: answered like -1, never out of bounds.
    TPartColumnDataReader cols(&Reader, {"2", "-1", "0", "7"});
    // The wrapper is opened by ConvertLoop, and FieldCount and FieldName are checked after it.
    const auto rows = ConvertLoop(cols);
    ASSERT_EQ(cols.FieldCount(), 4);
    EXPECT_EQ(cols.FieldName(0), "C");
    EXPECT_EQ(cols.FieldName(1), "");
    EXPECT_EQ(cols.FieldName(2), "A");
    EXPECT_EQ(cols.FieldName(3), "");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"c1", "", "a1", ""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"c3", "", "a3", ""}));
}

// Names are matched without regard to case and the first match wins. So "A" maps to 0, not to "a"
// at 3, "b" maps to "B" at 1, and an unknown name gives "-1". Current is the wrapper made by the
// latest Wrap call.
TEST(ColumnIndexes, BuiltFromNamesWithoutRegardToCase) {
    EXPECT_EQ(BuildColumnIndexes({"c", "missing", "A", "b"}, {"A", "B", "C", "a"}),
              (std::vector<std::string>{"2", "-1", "0", "1"}));
    TPartColumnDataReaderAdapter adapter;
    TVectorReader r;
    auto* first = adapter.Wrap(&r, {"0"});
    EXPECT_EQ(first->Reader, &r);
    auto* second = adapter.Wrap(&r, {"1", "0"});
    EXPECT_EQ(adapter.Current(), second);
    EXPECT_EQ(second->FieldCount(), 2);
}

TEST_F(FileReaderTest, RowRangeCountsAndPositions) {
    struct Case {
        std::int64_t FirstRow, RowCount;
        int Rows;
        std::int64_t Expected;
    };
    // Each case is {FirstRow, RowCount, source rows, expected count}. The count is RowCount cut to
    // the rows from FirstRow to the end, never below zero. For example, 11 and 5 over 12 rows
    // leaves rows 11 and 12, so 2. A start at 200 over 100 rows gives 0.
    const Case cases[] = {{11, 5, 12, 2}, {11, 5, 100, 5}, {200, 5, 100, 0}, {1, 1000, 3, 3}};
    for (const auto& c : cases) {
        Reader.Rows = NumberedRows(c.Rows);
        TPartRowDataReader part(&Reader, c.FirstRow, c.RowCount);
        part.Open();
        EXPECT_EQ(part.RecordCount(), c.Expected) << c.FirstRow << "/" << c.RowCount << "/" << c.Rows;
        EXPECT_FALSE(part.IsStreamed());
    }
    Reader.Rows = NumberedRows(100);
    TPartRowDataReader part(&Reader, 11, 5);
    const auto rows = ConvertLoop(part);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows.front()[0], "a11");
    EXPECT_EQ(rows.back()[0], "a15");
    // Positions are relative to the range, so index 1 puts the source at FirstRow, 11, while the
    // range itself reports 1.
    part.GotoIndex(1);
    EXPECT_EQ(Reader.RecNo(), 11);
    EXPECT_EQ(part.RecNo(), 1);
}

// A streamed source whose estimate is short of its real rows: every wrapper must still deliver
// all rows (or exactly the range), never stop at the estimate.
TEST_F(FileReaderTest, WrappersOverAStreamedSourceDoNotStopAtItsEstimate) {
    Reader.Rows = NumberedRows(50);
    Reader.Streamed = true;
    Reader.Estimate = 20;

    TPartColumnDataReader cols(&Reader, {"0"});
    // The column wrapper passes IsStreamed through, so ConvertLoop ignores the estimate of 20 and
    // reads until HasNext fails.
    EXPECT_TRUE(cols.IsStreamed());
    auto rows = ConvertLoop(cols);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows.back()[0], "a50");

    TPartRowDataReader range(&Reader, 11, 30); // past the estimate of 20
    // Over a streamed source the range reports the requested 30 rows rather than capping at the
    // estimate of 20.
    EXPECT_EQ(range.RecordCount(), 30);
    rows = ConvertLoop(range);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.front()[0], "a11");
    EXPECT_EQ(rows.back()[0], "a40");

    TPartRowDataReader tail(&Reader, 41, 1000); // the file has fewer rows than the range
    // Rows 41 to 50 exist, so the range ends when the source runs out: 10 rows, not 1000.
    rows = ConvertLoop(tail);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.back()[0], "a50");

    // Row range over column selection over the streamed source.
    TPartColumnDataReader cols2(&Reader, {"1"});
    // Row positions go through both wrappers: rows 45 to 47 of source column 1.
    TPartRowDataReader both(&cols2, 45, 3);
    rows = ConvertLoop(both);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "b45");
    EXPECT_EQ(rows[2][0], "b47");
}
