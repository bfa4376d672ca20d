// The converter, its status and outputs, the bad-record file and the text writers, driven by an
// in-memory reader and a scripted writer.
#include "base/Log.h"
#include "engine/BadFileCreator.h"
#include "engine/ConvertOutputer.h"
#include "engine/DataReader.h"
#include "engine/DataWriter.h"
#include "engine/FileWriter.h"
#include "engine/GridDataConverter.h"
#include "engine/PartRowDataReader.h"
#include "engine/TableStruct.h"
#include "engine/TxtWriter.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as written, so expected texts can compare "\r\n" line ends
// and leading byte-order marks byte for byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each instance gets its own folder named from the process id and a running count. Any leftover
// folder of that name is removed first, and the destructor removes the folder and all its
// contents.
struct TempDir {
    fs::path Path;
    TempDir() {
        Path = fs::temp_directory_path() /
               ("quandrel-convert-" + std::to_string(::getpid()) + "-" + std::to_string(Counter()++));
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TempDir() { fs::remove_all(Path); }
    // A function-local static shared by every TempDir in the process. It starts at 0 and is bumped
    // once per construction, so two live TempDirs never share a path.
    static int& Counter() {
        static int n = 0;
        return n;
    }
};

// Rows in memory; Announced lets a test claim more (or fewer) rows than there are.
class TMemReader : public TDataReader {
public:
    std::vector<std::string> Names{"id", "name"};
    std::vector<std::vector<std::string>> Rows;
    // -2 is the only value that means "report Rows.size()". Any other value, including -1, is
    // returned by RecordCount as it stands.
    std::int64_t Announced = -2; // -2: the real count
    bool Streamed = false;
    // The check runs before FRecNo advances, so the row numbered FailNextAt is the last row read.
    // With FailNextAt = 6, rows 1 to 6 are read and the step off row 6 throws.
    std::int64_t FailNextAt = -1; // Next raises when leaving this row
    // A 1-based row number. Every Value call on that row throws, whichever column is asked for.
    std::int64_t FailValueAt = -1;
    std::string BadPath;
    bool Opened = false;
    // A header makes the bad-record file start with a line of field names; the BadFile test turns
    // it off to check the headerless form.
    TMemReader() { FHasHeader = true; }
    void Open() override {
        Opened = true;
        FRecNo = 0;
    }
    void Close() override { Opened = false; }
    void GotoIndex(std::int64_t i) override { FRecNo = i; }
    bool HasNext() override {
        // Open leaves FRecNo at 0. The first HasNext moves it to row 1, so rows are numbered
        // 1..Rows.size(). With no rows, HasNext is false from the start.
        if (FRecNo == 0) FRecNo = 1; // streamed readers stand on their first row after Open
        return FRecNo >= 1 && FRecNo <= static_cast<std::int64_t>(Rows.size());
    }
    void Next() override {
        if (FRecNo == FailNextAt) throw std::runtime_error("I/O error reading the file");
        ++FRecNo;
    }
    std::string FieldName(int i) override { return Names.at(i); }
    std::string Value(int i) override {
        if (FRecNo == FailValueAt) throw std::runtime_error("bad value");
        // Rows are 1-based in FRecNo and 0-based in the vector. at() throws std::out_of_range for
        // a row or column outside the data.
        return Rows.at(FRecNo - 1).at(i);
    }
    std::int64_t RecordCount() override {
        return Announced == -2 ? static_cast<std::int64_t>(Rows.size()) : Announced;
    }
    int FieldCount() override { return static_cast<int>(Names.size()); }
    bool IsStreamed() override { return Streamed; }
    std::string SourceDesc() override { return "From File: mem"; }
    std::string BadFileName() override { return BadPath; }
};

// Records what it is given; rows whose first value is in Reject fail. In batch mode they fail
// when their batch is written, as a database writer reports them.
class TScriptWriter : public TDataWriter {
public:
    bool Batch = false;
    // In batch mode, rows are held until this many have been given, then Execute decides them all
    // at once. The rest are decided by FlushBatch.
    std::int64_t BatchSize = 4;
    std::set<std::string> Reject;
    // Written holds the rows that were accepted. Held holds rows given in batch mode that have not
    // yet been decided.
    std::vector<std::vector<std::string>> Written, Held;
    std::vector<std::string> Current;
    // LastErrors, LastBad and LastText describe only the most recent Execute. Each Execute resets
    // them first.
    std::int64_t LastErrors = 0;
    std::string LastBad, LastText;
    int BeforeWorkCalls = 0, AfterWorkCalls = 0;

    std::vector<std::string> GetFieldNames() override { return {"id", "name"}; }
    void BeforeWork() override { ++BeforeWorkCalls; }
    void AfterWork() override { ++AfterWorkCalls; }
    void BeginRecord() override { Current.clear(); }
    // The field index is ignored and values are appended in call order. "unsettable" makes the
    // converter take its set-value error path.
    void SetValue(std::int64_t, const std::string& t) override {
        if (t == "unsettable") throw std::runtime_error("cannot convert");
        Current.push_back(t);
    }
    void Write() override {
        if (!Batch) {
            // Row-by-row mode refuses a row the moment it is written, so the converter sees the
            // failure on that same row.
            if (Reject.count(Current[0])) throw std::runtime_error("server refused " + Current[0]);
            Written.push_back(Current);
            return;
        }
        Held.push_back(Current);
        // With BatchSize 4, the fourth, eighth, and so on Write decides the held rows. Rows 9 and
        // 10 of ten wait for FlushBatch.
        if (static_cast<std::int64_t>(Held.size()) == BatchSize) Execute();
    }
    void Execute() {
        LastErrors = 0;
        LastBad.clear();
        LastText.clear();
        for (auto& r : Held) {
            if (Reject.count(r[0])) {
                ++LastErrors;
                if (!LastBad.empty()) LastBad += "\r\n";
                // BadDataLine is given the writer's own copy of the values. Several refused rows
                // are joined by "\r\n" into one block for the bad-record file.
                LastBad += BadDataLine(r);
                LastText += "At: " + r[0] + ", refused\r\n";
            } else {
                Written.push_back(r);
            }
        }
        // Held is emptied before the throw, so refused rows are not decided again by a later
        // Execute or FlushBatch.
        Held.clear();
        // One exception is thrown for the whole batch, however many rows it refused. GetErrorCount
        // tells the converter how many there were.
        if (LastErrors) throw std::runtime_error("Write error at index: x");
    }
    bool IsBatch() override { return Batch; }
    std::string GetBadData() override { return LastBad; }
    std::string GetErrorText() override { return LastText; }
    std::int64_t GetErrorCount() override { return LastErrors; }
    void FlushBatch() override {
        // Does nothing when no rows are held, so a flush after an exact multiple of BatchSize does
        // not throw again.
        if (!Held.empty()) Execute();
    }
    std::string GetDescription() override { return "To Table: public.t"; }
};

class TTestItem : public TConvertItemBase {
public:
    TDataReader* Reader;
    TDataWriter* Writer;
    TBadFileCreator Creator;
    // Passed to the converter as the error limit. 0 means no limit in the error-limit test: all 80
    // refused rows are counted and no message is set.
    std::int64_t Errors = 0;
    // Shared, First and Last let one item stand for several runs that feed a single destination.
    bool Shared = false, First = true, Last = true;
    TTestItem(TDataReader* r, TDataWriter* w) : Reader(r), Writer(w) {}
    void Prepare() override {}
    void AfterReaderOpen() override {}
    TDataReader* GetReader() override { return Reader; }
    TDataWriter* GetWriter() override { return Writer; }
    TBadFileCreator* GetBadFileCreator() override { return &Creator; }
    std::int64_t GetErrorsToAllow() override { return Errors; }
    bool DestShared() override { return Shared; }
    bool IsFirstItem() override { return First; }
    bool IsLastItem() override { return Last; }
};

// Ids are 1..n as strings, so Reject can name rows by number. MakeRows(2) gives {"1","name
// 1"},{"2","name 2"}.
std::vector<std::vector<std::string>> MakeRows(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({std::to_string(i), "name " + std::to_string(i)});
    return rows;
}

struct Fixture : ::testing::Test {
    TempDir Dir;
    TMemReader Reader;
    TScriptWriter Writer;
    // Declared after Reader and Writer, so the pointers it holds are to members that are already
    // built.
    TTestItem Item{&Reader, &Writer};
    TGridDataConverter Conv;
    void SetUp() override {
        Reader.BadPath = (Dir.Path / "src_bad.txt").string();
        Conv.SetConvertItem(&Item);
        // The setting is reached through the class rather than this converter, so each test resets
        // it. A test that turns it on cannot then leak into the next one.
        TGridDataConverter::SetNotCreateEmptyExportFile(false);
    }
    void ExpectExactAccounting() {
        auto& s = Conv.Status();
        // Every row read must end up either converted or rejected. The second check ties the
        // converted count to the rows the writer actually kept.
        EXPECT_EQ(s.ReadRows, s.ConvertedRows + s.ErrorRows);
        EXPECT_EQ(s.ConvertedRows, static_cast<std::int64_t>(Writer.Written.size()));
    }
};

} // namespace

TEST_F(Fixture, CleanRunWritesEveryRowAndCorrectsAnOverEstimate) {
    Reader.Rows = MakeRows(10);
    // Twelve rows are announced but only ten exist; the test expects TotalRows to be corrected to
    // 10 once the reader runs out.
    Reader.Announced = 12;
    // A stale bad-record file from an earlier run. A run with no rejected rows is expected to
    // delete it.
    std::ofstream(Reader.BadPath) << "left by an earlier run";
    ASSERT_TRUE(Conv.Execute());
    auto& s = Conv.Status();
    EXPECT_EQ(s.ConvertedRows, 10);
    EXPECT_EQ(s.ErrorRows, 0);
    EXPECT_EQ(s.TotalRows, 10);
    EXPECT_EQ(Writer.BeforeWorkCalls, 1);
    EXPECT_EQ(Writer.AfterWorkCalls, 1);
    EXPECT_FALSE(Reader.Opened);
    EXPECT_FALSE(fs::exists(Reader.BadPath)) << "a clean run removes an old bad-record file";
    ExpectExactAccounting();
}

TEST_F(Fixture, ErrorLimitStopsAfterTheFirstRowPastIt) {
    struct Case {
        std::int64_t Allow;
        std::int64_t ExpectErrors;
    } cases[] = {{50, 51}, {0, 80}, {3, 4}};
    for (auto c : cases) {
        SCOPED_TRACE(c.Allow);
        // The converter is reused across cases. Only the writer's kept rows are cleared, so the
        // exact counts show that each Execute starts its status afresh.
        Writer.Written.clear();
        Reader.Rows = MakeRows(80);
        Writer.Reject.clear();
        for (auto& r : Reader.Rows)
            Writer.Reject.insert(r[0]);
        Item.Errors = c.Allow;
        Conv.Execute();
        EXPECT_EQ(Conv.Status().ErrorRows, c.ExpectErrors);
        EXPECT_EQ(Conv.Status().ReadRows, c.ExpectErrors);
        if (c.Allow)
            EXPECT_EQ(Conv.Status().Message,
                      "Maxinum error count (" + std::to_string(c.Allow) + ") exceeded. ");
        else
            EXPECT_EQ(Conv.Status().Message, "");
        ExpectExactAccounting();
    }
}

// Under an error limit the rows a batching writer holds are decided before a row the converter
// itself rejects, so the rejected rows count in their order: with errors=1, row 2 (refused by the
// writer) and row 3 (a value that does not convert) end the run at row 3, as row by row.
TEST_F(Fixture, ErrorLimitCountsHeldRowsBeforeARowRejectedHere) {
    Reader.Rows = MakeRows(10);
    // Index 2 is the row with id "3". Its name cannot be set, so the converter rejects it before
    // the writer ever sees it.
    Reader.Rows[2][1] = "unsettable";
    Writer.Batch = true;
    Writer.Reject = {"2"};
    Item.Errors = 1;
    Conv.Execute();
    auto& s = Conv.Status();
    EXPECT_EQ(s.ErrorRows, 2);
    EXPECT_EQ(s.ReadRows, 3);
    // Row 1 was held and then accepted, row 2 was refused by the writer, and row 3 never reached
    // the writer. That gives ReadRows 3 = 1 converted + 2 rejected.
    EXPECT_EQ(Writer.Written, (std::vector<std::vector<std::string>>{{"1", "name 1"}}));
    EXPECT_EQ(s.Message, "Maxinum error count (1) exceeded. ");
    ExpectExactAccounting();
}

TEST_F(Fixture, ErrorTextsNameThePlaceAndTheValue) {
    Reader.Rows = {{"1", "a"}, {"2", "unsettable"}, {"3", "c"}, {"4", "d"}};
    // Row 2 fails when its value is set, row 3 fails when its value is read, and row 4 is refused
    // by the row-by-row writer. Only row 1 is converted.
    Reader.FailValueAt = 3;
    Writer.Reject = {"4"};
    std::vector<std::string> errors;
    // Every error text is collected in the order it was raised. The strings below are matched
    // exactly, including their double spaces and "\r\n" separators.
    Conv.Status().OnError = [&](TConvertStatus& s) { errors.push_back(s.LastError); };
    Conv.Execute();
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Set Value Error, at  Row 2, Col: 1 [name], Value: unsettable\r\ncannot convert");
    EXPECT_EQ(errors[1], "Read Data Error, at:  Row 3\r\nbad value");
    EXPECT_EQ(errors[2],
              "Write Data Error, at:  Row 4\r\nCol: 0  Value: 4  Length: 1\r\nCol: 1  Value: d  Length: 1\r\n"
              "\r\nserver refused 4");
    // The last message points to the bad-record file. It names record index 5, one past the four
    // rows read.
    EXPECT_EQ(errors.back(), "On record index 5, Please see the Bad File: " + Reader.BadPath + ".");
    EXPECT_EQ(Conv.Status().ErrorRows, 3);
    EXPECT_EQ(Conv.Status().ConvertedRows, 1);
}

TEST_F(Fixture, BatchFailuresGoToTheBadFileAsSourceValues) {
    Reader.Rows = MakeRows(10);
    // Index 5 is the row with id "6". Its value holds quotes and a CR LF, to show how the bad file
    // stores them.
    Reader.Rows[5][1] = "say \"hi\"\r\nagain";
    Writer.Batch = true;
    // Rows 2 and 6 are refused in the batches of rows 1 to 4 and 5 to 8, and row 10 in the final
    // flush of rows 9 and 10. So the bad file gathers rows from three separate Execute calls.
    Writer.Reject = {"2", "6", "10"};
    Conv.Execute();
    auto& s = Conv.Status();
    EXPECT_EQ(s.ErrorRows, 3);
    EXPECT_EQ(s.ConvertedRows, 7);
    ExpectExactAccounting();
    std::string bad = ReadAll(Reader.BadPath);
    // In the expected bad file, inner quotes are doubled and the CR LF in row 6 has become a
    // single space. The header line comes from the reader's field names.
    EXPECT_EQ(bad, "\"id\",\"name\"\r\n"
                   "\"2\",\"name 2\"\r\n"
                   "\"6\",\"say \"\"hi\"\" again\"\r\n"
                   "\"10\",\"name 10\"\r\n");
}

TEST_F(Fixture, AReadFailureMidFileStillWritesTheRowsHeldBack) {
    Reader.Rows = MakeRows(10);
    // Rows 1 to 4 are written by the first full batch. Rows 5 and 6 are held when leaving row 6
    // throws.
    Reader.FailNextAt = 6;
    Writer.Batch = true;
    EXPECT_THROW(Conv.Execute(), std::runtime_error);
    // After the exception escapes Execute, the converter still reports the step that failed.
    EXPECT_EQ(Conv.CurrentStep(), "Next");
    EXPECT_EQ(Writer.Written.size(), 6u) << "rows 5 and 6 were held in the batch";
    EXPECT_EQ(Conv.Status().ReadRows, 6);
    // The held rows are flushed despite the failure, so all six rows read are accounted for.
    EXPECT_EQ(Conv.Status().UnaccountedRows(), 0);
}

TEST_F(Fixture, StopEndsBeforeTheNextRow) {
    Reader.Rows = MakeRows(100);
    Conv.Status().OnProgress = [&](TConvertStatus& s) {
        // The stop is asked for from inside the progress callback after row 3 has been read. No
        // fourth row is converted.
        if (s.ReadRows == 3) Conv.RequestStop();
    };
    Conv.Execute();
    EXPECT_EQ(Writer.Written.size(), 3u);
    EXPECT_TRUE(Conv.Status().StopRequested);
    EXPECT_EQ(Conv.Status().TotalRows, 100) << "a stopped run keeps the announced total";
}

// A writer that loads all or nothing (a Replace) is undone, not closed, when the run does not end
// cleanly: a stop or a rejected row. The run then counts no row as converted and says why.
TEST(AllOrNothing, StopOrRejectedRowUndoesTheLoad) {
    struct TReplaceWriter : TScriptWriter {
        std::string Why;
        int Aborts = 0;
        // Records the reason the converter gives for an unfinished load. The returned text is
        // expected among the reported errors.
        std::string MarkIncomplete(const std::string& why) override {
            Why = why;
            return "The Replace was rolled back (" + why + ").";
        }
        void AbortWork() override {
            ++Aborts;
            // Undoing the load discards every row kept so far. GetKeptRows then reports 0,
            // matching the ConvertedRows of 0 the test expects.
            Written.clear();
        }
        std::int64_t GetKeptRows() override { return static_cast<std::int64_t>(Written.size()); }
    };
    struct TCase {
        bool Stop;
        std::string Reject, Why;
    };
    // A stop after row 3, a row-by-row refusal of row 4, and a clean run. Only the clean run has
    // an empty reason, and only it should end with AfterWork instead of AbortWork.
    for (const TCase& c : {TCase{true, "", "the run was stopped"}, TCase{false, "4", "1 rows rejected"},
                           TCase{false, "", ""}}) {
        SCOPED_TRACE(c.Why);
        TempDir dir;
        TMemReader reader;
        reader.Rows = MakeRows(10);
        reader.BadPath = (dir.Path / "bad.txt").string();
        TReplaceWriter writer;
        if (!c.Reject.empty()) writer.Reject = {c.Reject};
        TTestItem item{&reader, &writer};
        TGridDataConverter conv;
        conv.SetConvertItem(&item);
        std::vector<std::string> errors;
        conv.Status().OnError = [&](TConvertStatus& s) { errors.push_back(s.LastError); };
        if (c.Stop)
            conv.Status().OnProgress = [&](TConvertStatus& s) {
                if (s.ReadRows == 3) conv.RequestStop();
            };
        conv.Execute();
        EXPECT_EQ(writer.Why, c.Why);
        EXPECT_EQ(writer.Aborts, c.Why.empty() ? 0 : 1);
        EXPECT_EQ(writer.AfterWorkCalls, c.Why.empty() ? 1 : 0);
        EXPECT_EQ(conv.Status().ConvertedRows, c.Why.empty() ? 10 : 0);
        // For the clean run, the search is for "rolled back ()". It must not occur, so any
        // roll-back message at all would fail that case.
        const bool said = std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
            return e.find("rolled back (" + c.Why + ")") != std::string::npos;
        });
        EXPECT_EQ(said, !c.Why.empty());
    }
}

TEST_F(Fixture, RowRangeAndStreamedSources) {
    // A range over a counted source stops by the count; a streamed source runs to its end
    // whatever it estimated.
    Reader.Rows = MakeRows(100);
    // The test expects ten rows starting at id 11, so the range ends by its own count and not at
    // the end of the 100 source rows.
    TPartRowDataReader part(&Reader, 11, 10);
    Item.Reader = &part;
    Conv.Execute();
    ASSERT_EQ(Writer.Written.size(), 10u);
    EXPECT_EQ(Writer.Written.front()[0], "11");
    EXPECT_EQ(Writer.Written.back()[0], "20");

    Writer.Written.clear();
    Item.Reader = &Reader;
    Reader.Streamed = true;
    // A streamed source's announced 40 is only an estimate. All 100 rows are read and TotalRows is
    // corrected to match.
    Reader.Announced = 40;
    Conv.Execute();
    EXPECT_EQ(Writer.Written.size(), 100u);
    EXPECT_EQ(Conv.Status().TotalRows, 100);
}

TEST_F(Fixture, SharedDestinationOpensOnceAcrossItems) {
    Reader.Rows = MakeRows(2);
    Item.Shared = true;
    for (int i = 0; i < 3; ++i) {
        // Three runs to one destination: only the first may call BeforeWork and only the last
        // AfterWork. The rows of all three, 3 × 2 = 6, reach the same writer.
        Item.First = i == 0;
        Item.Last = i == 2;
        Conv.Execute();
    }
    EXPECT_EQ(Writer.BeforeWorkCalls, 1);
    EXPECT_EQ(Writer.AfterWorkCalls, 1);
    EXPECT_EQ(Writer.Written.size(), 6u);
}

TEST_F(Fixture, EmptySourceWithNotCreateEmptyExportFileTouchesNothing) {
    TGridDataConverter::SetNotCreateEmptyExportFile(true);
    // Rows is empty here. With the setting on, the test expects the writer never to be opened and
    // no bad-record file to be made.
    Conv.Execute();
    EXPECT_EQ(Writer.BeforeWorkCalls, 0);
    EXPECT_EQ(Writer.AfterWorkCalls, 0);
    EXPECT_FALSE(fs::exists(Reader.BadPath));
    TGridDataConverter::SetNotCreateEmptyExportFile(false);
}

TEST_F(Fixture, MessagesAreProcessedThrottledNotPerRow) {
    int calls = 0;
    // The hook counts how often pending messages are processed. With 200,000 rows, fewer than
    // 1,000 calls shows the work is throttled, and at least one shows it happens.
    TProcessMessages::SetHook([&] { ++calls; });
    Reader.Rows = MakeRows(200000);
    Conv.Execute();
    // The hook captures the local calls by reference, so it is removed before calls goes out of
    // scope.
    TProcessMessages::SetHook(nullptr);
    EXPECT_EQ(Writer.Written.size(), 200000u);
    EXPECT_LT(calls, 1000) << "the hook must not run after every row";
    EXPECT_GE(calls, 1);
}

// ---- bad-record file ----

TEST(BadFile, KeepsThePreviousFileAsBakAndFallsBackToDocuments) {
    TempDir dir;
    TMemReader reader;
    reader.Rows = MakeRows(2);
    reader.BadPath = (dir.Path / "src_bad.txt").string();
    std::ofstream(reader.BadPath) << "previous run";
    reader.Open();
    // Places the reader on row 1, so WriteRow copies that row's values into the bad file.
    reader.GotoIndex(1);
    {
        TBadFileCreator c;
        c.StartCreate(&reader);
        c.WriteRow();
        c.EndCreate();
    }
    // The file left by the previous run is kept beside the new one with ".bak" appended.
    EXPECT_EQ(ReadAll(reader.BadPath + ".bak"), "previous run");
    EXPECT_EQ(ReadAll(reader.BadPath), "\"id\",\"name\"\r\n\"1\",\"name 1\"\r\n");

    // No header for a source without field names; an unwritable place moves to the documents folder.
    reader.SetHasHeader(false);
    fs::path docs = dir.Path / "docs";
    fs::create_directories(docs);
    // The third argument of setenv overwrites any existing value. The folder is taken from this
    // variable when the bad file's own folder cannot be written.
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    reader.BadPath = (dir.Path / "no-such-folder" / "x_bad.txt").string();
    TBadFileCreator c;
    c.StartCreate(&reader);
    c.WriteRow();
    c.EndCreate();
    unsetenv("XDG_DOCUMENTS_DIR");
    // Only the file name is kept from the unwritable path, and it is placed in a "Quandrel" folder
    // under the documents folder.
    EXPECT_EQ(c.GetPath(), (docs / "Quandrel" / "x_bad.txt").string());
    EXPECT_EQ(ReadAll(c.GetPath()), "\"1\",\"name 1\"\r\n");
}

// ---- writers ----

TEST(FileWriters, PlaceholdersEncodingsAndQuoting) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so these fields give 2021-02-17 09:05:03.
    // The placeholders then become "2021-02-17_090503".
    t.tm_year = 121;
    t.tm_mon = 1;
    t.tm_mday = 17;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(ReplaceTimePlaceholders("out_#yyyy#-#MM#-#dd#_#hh##mi##SS#.csv", t),
              "out_2021-02-17_090503.csv");
    // A name with no placeholders is returned unchanged.
    EXPECT_EQ(ReplaceTimePlaceholders("plain.csv", t), "plain.csv");

    TempDir dir;
    struct Case {
        std::string Encoding;
        std::string Expect;
    } cases[] = {
        {"UTF-8 + BOM", "\xEF\xBB\xBF\"h\xC3\xA9\"\r\n\"a\"\"b\";7\r\n"},
        {"UTF-8", "\"h\xC3\xA9\"\r\n\"a\"\"b\";7\r\n"},
        {"Unicode", std::string("\xFF\xFE\"\0h\0\xE9\0\"\0\r\0\n\0\"\0a\0\"\0\"\0b\0\"\0;\0"
                                "7\0\r\0\n\0",
                                34)},
        {"Unicode Big Endian", std::string("\xFE\xFF\0\"\0h\0\xE9\0\"\0\r\0\n\0\"\0a\0\"\0\"\0b\0\"\0;\0"
                                           "7\0\r\0\n",
                                           34)},
    };
    // Each case writes the same path. From the second case on, the previous file is kept as
    // out.txt.bak, which the check after the loop relies on.
    for (auto& c : cases) {
        SCOPED_TRACE(c.Encoding);
        TTxtWriter w;
        w.SetEncoding(c.Encoding);
        // The "sub" folder does not exist before the first case, so the writer must create it.
        w.SetFileName((dir.Path / "sub" / "out.txt").string());
        w.SetOutputFieldNames({"h\xC3\xA9"});
        // Only the second field is a number. "7" is written bare, while the first value is quoted
        // with its inner quote doubled.
        w.SetNumberFields({false, true});
        w.SetOutputFieldNames({"h\xC3\xA9"});
        w.SetWriteHeader(true);
        w.SetSeparator(";");
        w.SetQuoteEveryValue(false);
        w.BeforeWork();
        // The header in every expected output still has the single earlier name. So names set
        // after BeforeWork do not change the header already written.
        w.SetOutputFieldNames({"a", "n"});
        w.BeginRecord();
        w.SetValue(0, "a\"b");
        w.SetValue(1, "7");
        w.Write();
        w.AfterWork();
        EXPECT_EQ(ReadAll(dir.Path / "sub" / "out.txt"), c.Expect);
    }
    EXPECT_TRUE(fs::exists(dir.Path / "sub" / "out.txt.bak"));
}

TEST(FileWriters, TableStructureGivesNamesAndUnquotedNumbers) {
    TempDir dir;
    TTableStruct st;
    st.TableName = "people";
    st.FieldNames = {"id", "name", "score"};
    st.FieldTypes["id"] = ftInteger;
    st.FieldTypes["name"] = ftString;
    st.FieldTypes["score"] = ftFloat;
    TTxtWriter w;
    w.SetEncoding("UTF-8");
    // The expected text shows the field names coming from the table structure. Integer and float
    // values are written bare and string values are quoted, with the default comma separator.
    ASSERT_TRUE(w.NeedsSourceTableStruct());
    w.InitBySourceTableStruct(st);
    EXPECT_EQ(w.TargetName, "people");
    EXPECT_EQ(w.GetFieldNames(), st.FieldNames);
    w.SetQuoteEveryValue(false);
    w.SetWriteHeader(true);
    w.SetFileName((dir.Path / "p.csv").string());
    w.BeforeWork();
    w.BeginRecord();
    w.SetValue(0, "7");
    w.SetValue(1, "Ann \"A\"");
    w.SetValue(2, "1.5");
    w.Write();
    w.AfterWork();
    // Header names are always quoted. Only "Ann \"A\"", a string field, is quoted in the row, with
    // its inner quotes doubled.
    EXPECT_EQ(ReadAll(dir.Path / "p.csv"), "\"id\",\"name\",\"score\"\r\n7,\"Ann \"\"A\"\"\",1.5\r\n");
    EXPECT_EQ(w.GetDescription(), "To File: " + (dir.Path / "p.csv").string());
}

// ---- outputs ----

namespace {
struct TFakeView : TProgressView {
    std::int64_t Max = 0, Pos = 0;
    std::string Status, Percent, Message;
    // Counts every status-text change, not only the last value, for tests that need to know how
    // often the text was set.
    int StatusUpdates = 0;
    void SetBarMax(std::int64_t m) override { Max = m; }
    std::int64_t BarMax() const override { return Max; }
    void SetBarPosition(std::int64_t p) override { Pos = p; }
    void SetStatusText(const std::string& t) override {
        Status = t;
        ++StatusUpdates;
    }
    std::string StatusText() const override { return Status; }
    void SetPercentText(const std::string& t) override { Percent = t; }
    void SetMessageText(const std::string& t) override { Message = t; }
};
struct TFakeList : TMessageListView {
    std::vector<std::string> Lines;
    void AddLine(const std::string& t) override { Lines.push_back(t); }
    // Lets the outputer drop the oldest line to keep the list bounded.
    void RemoveFirstLine() override { Lines.erase(Lines.begin()); }
    void Clear() override { Lines.clear(); }
};
} // namespace

TEST(Outputs, ProgressStepsAndUnknownTotals) {
    struct Case {
        std::int64_t Total, Step;
    } cases[] = {{50, 1}, {250, 10}, {5000, 100}, {50000, 500}, {1000000, 1000}, {-1, 1}};
    for (auto c : cases)
        EXPECT_EQ(ProgressStep(c.Total), c.Step) << c.Total;

    TFakeView view;
    TGUIProgressMonitor m;
    m.Setup(&view);
    m.SetTotal(-1);
    m.Progress(7);
    // With an unknown total, the bar maximum is set one past the position, 7 + 1 = 8, and no
    // percentage is shown.
    EXPECT_EQ(view.Max, 8) << "the bar keeps growing";
    EXPECT_EQ(view.Pos, 7);
    EXPECT_EQ(view.Status.rfind("7 records / > 7 records    Elapsed: 00:00:00    Remaining: 00:00:00", 0), 0u)
        << view.Status;
    EXPECT_EQ(view.Percent, "");
    m.SetTotal(200);
    m.Progress(50);
    // Once the total is known, 50 of 200 shows as "25 %".
    EXPECT_EQ(view.Percent, "25 %");
}

TEST(Outputs, EndOfRunTextsOnScreenAndInTheLog) {
    TempDir dir;
    std::string log = (dir.Path / "run.log").string();
    TConvertStatus s;
    s.SourceDesc = "From File: a.nt";
    s.TargetDesc = "To Table: public.t";

    TLogConvertOutputer out;
    out.SetStatus(&s);
    out.SetLogFile(log);
    out.Attach();
    s.TotalRows = 10;
    // Start, FireError and Finish are called in that order. The log is expected to hold the error
    // first, then the source, the target, the timing line and the row account.
    s.Start();
    s.ReadRows = 10;
    s.ConvertedRows = 7;
    s.ErrorRows = 3;
    s.LastError = "Write Data Error";
    s.FireError();
    s.Finish();
    out.SetLogFile("");
    std::string text = ReadAll(log);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l.substr(l.find("] ") + 2));
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "Write Data Error");
    EXPECT_EQ(lines[1], "From File: a.nt");
    EXPECT_EQ(lines[2], "To Table: public.t");
    EXPECT_EQ(lines[3].rfind("7 records    Elapsed: 00:00:00.", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(".  3 rows can not convert."), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "Rows read: 10, converted: 7, rejected: 3");

    TFakeView view;
    TFakeList list;
    TProgressConvertOutputer gui;
    gui.Setup(&view, &list);
    gui.SetStatus(&s);
    gui.Attach();
    // The same status object is started again with a window outputer attached. Its end-of-run text
    // must name the target and the three rejected rows.
    s.Start();
    s.ReadRows = 10;
    s.ConvertedRows = 7;
    s.ErrorRows = 3;
    s.LastError = "x";
    s.Finish();
    EXPECT_NE(view.Status.find("public.t.    3 rows can not convert."), std::string::npos) << view.Status;
    EXPECT_EQ(view.Message, "Error, please see log.    ");
    // The window's output ends as the log does: the status, then the account of the rows.
    ASSERT_GE(list.Lines.size(), 2u);
    // The status line is copied into the message list just before the row account, in the same
    // order as in the log.
    EXPECT_EQ(list.Lines[list.Lines.size() - 2], view.Status);
    EXPECT_EQ(list.Lines.back(), "Rows read: 10, converted: 7, rejected: 3");
}

TEST(Outputs, MessageListStaysBounded) {
    TFakeList list;
    TFakeView view;
    TProgressConvertOutputer gui;
    gui.Setup(&view, &list);
    // Fifty more lines than the limit are sent. The oldest fifty are removed, so the newest line,
    // number MaxListLines + 49, is last.
    for (int i = 0; i < TProgressConvertOutputer::MaxListLines + 50; ++i)
        gui.Output("line " + std::to_string(i));
    EXPECT_EQ(static_cast<std::int64_t>(list.Lines.size()), TProgressConvertOutputer::MaxListLines);
    EXPECT_EQ(list.Lines.back(), "line " + std::to_string(TProgressConvertOutputer::MaxListLines + 49));
}

TEST(Outputs, BatchOutputersFollowTheItems) {
    struct TGrid : TGridView {
        std::vector<std::vector<std::string>> C{{"/d/A.nt", "", "", ""}, {"/d/b.nt", "", "", ""}};
        std::int64_t RowCount() const override { return 2; }
        std::string Cell(std::int64_t c, std::int64_t r) const override { return C[r][c]; }
        void SetCell(std::int64_t c, std::int64_t r, const std::string& t) override { C[r][c] = t; }
    } grid;
    TGridBatchOutputer g;
    g.Setup(&grid);
    g.DestCol = 3;
    g.RunStarted();
    // The source is matched against column 0 without regard to case, so "/d/a.nt" finds the row
    // holding "/d/A.nt".
    g.ItemSource("/d/a.nt"); // differs in case only
    g.ItemOutcome("Partly");
    g.ItemRows(12);
    g.ItemDestination("public.t");
    // Outcome goes to column 1, the row count to column 2, and the destination to the column set
    // in DestCol.
    EXPECT_EQ(grid.C[0], (std::vector<std::string>{"/d/A.nt", "Partly", "12", "public.t"}));
    EXPECT_EQ(OutcomeColour("Failed"), TOutcomeColour::Red);
    EXPECT_EQ(OutcomeColour("Partly"), TOutcomeColour::Purple);
    EXPECT_EQ(OutcomeColour("Success"), TOutcomeColour::Green);
    // Any outcome other than the three known ones gets the fallback colour.
    EXPECT_EQ(OutcomeColour("?"), TOutcomeColour::Olive);

    TFakeView view;
    TProgressBatchOutputer p;
    p.Setup(&view, "files");
    p.RunStarted();
    p.ItemTotal(3);
    for (std::string outcome : {"Success", "Failed", "Partly"}) {
        p.ItemSource("f");
        p.ItemOutcome(outcome);
        p.ItemDestination("t");
    }
    // Of the three items, only "Success" and "Partly" move the bar, so it ends at 2.
    EXPECT_EQ(view.Pos, 2) << "failed items do not advance the bar";
    p.RunFinished(99);
    EXPECT_NE(view.Status.find("    Total Records: 99"), std::string::npos);
}

TEST(Outputs, ConsoleLineFormats) {
    struct Case {
        TProgressLineState State;
        const char* Text;
    } cases[] = {
        // an estimate (streamed file): marked "~", share and time left
        {{248963, 1000000, true, 250.0, ""},
         "248,963 of ~1,000,000 rows (25%)  995,852 rows/s  about 1 s left"},
        // an exact count
        {{500, 1000, false, 1000.0, ""}, "500 of 1,000 rows (50%)  500 rows/s  about 1 s left"},
        {{1200, 100000, false, 60000.0, ""}, "1,200 of 100,000 rows (1%)  20 rows/s  about 1 h 22 min left"},
        {{10, 1000000, false, 10000.0, ""}, "10 of 1,000,000 rows (0%)  1 rows/s  about 277 h 47 min left"},
        // unknown total: no share, no time left
        {{500, -1, true, 2000.0, ""}, "500 rows  250 rows/s"},
        {{0, 0, false, 0.0, ""}, "0 rows"},
        // an item of a folder run
        {{3000, 12000, false, 1500.0, "b.nt.gz (2/3)"},
         "b.nt.gz (2/3): 3,000 of 12,000 rows (25%)  2,000 rows/s  about 5 s left"},
        // the final line of a finished item; an estimate passed is never over 100% nor "left"
        {{100, 1000, false, 4000.0, ""}, "100 of 1,000 rows (10%)  25 rows/s  about 36 s left"},
        {{100, 2000, false, 4000.0, ""}, "100 of 2,000 rows (5%)  25 rows/s  about 1 min left"},
        {{12000, 12000, false, 3000.0, ""}, "12,000 of 12,000 rows (100%)  4,000 rows/s"},
        {{1299, 1300, true, 1000.0, ""}, "1,299 of ~1,300 rows (99%)  1,299 rows/s  about 1 s left"},
        {{2000, 1500, true, 1000.0, ""}, "2,000 of ~1,500 rows (100%)  2,000 rows/s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TConsoleProgressLine::Format(c.State), c.Text);
    EXPECT_EQ(TConsoleProgressLine::Grouped(1234567), "1,234,567");
    EXPECT_EQ(TConsoleProgressLine::Grouped(999), "999");
    char* buf = nullptr;
    std::size_t len = 0;
    // An in-memory FILE, so the exact bytes written can be checked. buf and len hold the output
    // once the stream is closed.
    std::FILE* mem = open_memstream(&buf, &len);
    {
        // The true argument lets the line be drawn to a stream that is not a terminal. The test
        // expects output here, while a pipe with no such argument gets none.
        TConsoleProgressLine line(mem, true);
        line.Start(10);
        line.Update(5);
        line.Update(6); // throttled away
        line.Finish(10);
    }
    std::fclose(mem);
    std::string out(buf, len);
    free(buf);
    // Start and finish draw the line, and the update 6 coming right after 5 is throttled away. The
    // output ends with a newline so the next output starts on its own line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 2) << out;
    EXPECT_EQ(out.back(), '\n');
}

// On a real terminal the line is drawn and always ended, even when the item's end never came (a
// failed run): the shell's prompt starts on a line of its own. On a pipe nothing is written.
TEST(Outputs, ConsoleLineOnATerminalEndsWithANewlineAndStaysOffPipes) {
    int master = -1, slave = -1;
    // A pseudo-terminal makes the line see a real terminal on the slave side. What it draws is
    // read back from the master side.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* tty = fdopen(slave, "w");
    ASSERT_NE(tty, nullptr);
    {
        // The line is destroyed without Finish, standing for a failed item. Its destructor is
        // expected to end the line with a newline.
        TConsoleProgressLine line(tty);
        EXPECT_TRUE(line.Enabled());
        line.Start(100, true);
        line.Update(40);
    }
    std::fclose(tty);
    std::string out;
    char buf[512];
    while (true) {
        pollfd p{master, POLLIN, 0};
        // Reads until a second passes with nothing new, or until read reports an end.
        if (poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break; // EIO once the terminal's other side is closed
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(master);
    EXPECT_NE(out.find("40 of ~100 rows (40%)"), std::string::npos) << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n') << out;

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE* piped = fdopen(fds[1], "w");
    {
        TConsoleProgressLine line(piped);
        EXPECT_FALSE(line.Enabled());
        line.Start(100);
        line.Update(40);
        line.Finish(100);
    }
    std::fclose(piped);
    // The write end is closed, so read returns 0 at once if nothing was written. A line that drew
    // anything would make this read return a positive count.
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 0);
    close(fds[0]);
}
