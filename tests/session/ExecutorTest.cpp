// The session executor over real session models, with a small comma-separated file reader as the
// source and an in-memory destination, so items, summaries and outcomes can be checked exactly.
#include "base/Exception.h"
#include "engine/FileReader.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SourceOptions.h"
#include "session/SourceSetOptions.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

// "a,b" lines, the first line naming the fields.
class TCsvReader : public TFileReader {
public:
    // Data rows only, without the header line; Rows[0] is record 1, because FRecNo counts from 1
    // and RawValue reads Rows.at(FRecNo - 1).
    std::vector<std::vector<std::string>> Rows;
    // The first line of the file names the fields, so Open moves it into FieldNames instead of
    // Rows.
    TCsvReader() { FHasHeader = true; }
    // Open reads the whole file again on every call and clears Rows and FieldNames first, so
    // reopening does not add to what an earlier open read. For "a,b\n1,x\n2,y\n" it gives
    // FieldNames {a,b} and Rows {{1,x},{2,y}}.
    void Open() override {
        SetFileName(FilePath);
        std::ifstream in(FilePath);
        std::string line;
        Rows.clear();
        FieldNames.clear();
        // An empty file leaves both FieldNames and Rows empty.
        while (std::getline(in, line)) {
            std::vector<std::string> v;
            std::stringstream ss(line);
            for (std::string f; std::getline(ss, f, ',');)
                v.push_back(f);
            if (FieldNames.empty())
                FieldNames = v;
            else
                Rows.push_back(v);
        }
        // Record 0 sits before the first row, so HasNext stays false until GotoIndex moves the
        // cursor to 1 or later.
        FRecNo = 0;
    }
    void Close() override {}
    // This sets the 1-based record number as given and does no range check; HasNext is what
    // reports whether the number names a row.
    void GotoIndex(std::int64_t i) override { FRecNo = i; }
    // True when the current record exists, not when a further one follows. With 3 rows, FRecNo 1
    // to 3 gives true and 4 gives false.
    bool HasNext() override { return FRecNo >= 1 && FRecNo <= static_cast<std::int64_t>(Rows.size()); }
    void Next() override { ++FRecNo; }
    // The .at calls throw std::out_of_range for a record or column that does not exist, such as a
    // column past the end of a short row.
    std::string RawValue(int i) override { return Rows.at(FRecNo - 1).at(i); }
    // The header line is not counted.
    std::int64_t RecordCount() override { return static_cast<std::int64_t>(Rows.size()); }
};

class TCsvSourceOptions : public TFileSourceOptions {
public:
    // Only builds the reader. Its file path is set later, in PrepareReader.
    void CreateReader() override { Reader = std::make_unique<TCsvReader>(); }
    // The base preparation runs first, then the file path is copied over. The static_cast relies
    // on CreateReader having made a TCsvReader.
    void PrepareReader() override {
        TFileSourceOptions::PrepareReader();
        static_cast<TCsvReader*>(Reader.get())->FilePath = SourceFile;
    }
    std::string ClassName() const override { return "CsvSourceOptions"; }
};

// Keeps every accepted record in memory and counts BeforeWork and AfterWork calls, so tests can
// check how often the shared table is opened and closed.
class TMemWriter : public TDataWriter {
public:
    std::vector<std::vector<std::string>> Rows;
    std::vector<std::string> Current;
    int Opens = 0, Closes = 0;
    // The names are the same whatever the source holds.
    std::vector<std::string> GetFieldNames() override { return {"a", "b"}; }
    void BeforeWork() override { ++Opens; }
    void AfterWork() override { ++Closes; }
    // Current is cleared for each record so one record's values never carry into the next.
    // SetValue ignores the index and appends values in call order.
    void BeginRecord() override { Current.clear(); }
    void SetValue(std::int64_t, const std::string& t) override { Current.push_back(t); }
    void Write() override {
        // A record whose second value is "bad" throws before it is stored, so Rows holds only
        // accepted records.
        if (Current.size() > 1 && Current[1] == "bad") throw Exception("refused");
        Rows.push_back(Current);
    }
    std::string GetDescription() override { return "To Table: mem"; }
};

class TMemDestOptions : public TDestOptions {
public:
    // Writer points at this member, so the writer lives exactly as long as these options.
    TMemWriter Mem;
    void SaveToIni(TSessionIni&, const std::string&) override {}
    void LoadFromIni(const TSessionIni&, const std::string&) override {}
    std::string ClassName() const override { return "MemDestOptions"; }
    // Every item of a run gets the same Mem, so rows and the open and close counts add up across
    // items and across runs on one session.
    void PrepareWriter() override { Writer = &Mem; }
    std::string GetDestDescription() const override { return "mem"; }
    std::string GetItemName() const override { return "mem"; }
    // Does nothing, because Mem has fixed field names and no table to read.
    void InitFieldsFromTable() override {}
};

// Collects every message as a line of text so tests can match the exact output.
struct TLines : TConvertOutputer {
    std::vector<std::string> Lines;
    // Lets a test act in the middle of a run, for example calling Exec.Stop once ReadRows reaches
    // a chosen value.
    std::function<void(TConvertStatus&)> OnProgress;
    void Output(const std::string& t) override { Lines.push_back(t); }
    void ErrorOccurred() override { Output(Status->LastError); }
    void MessageRaised() override { Output(Status->Message); }
    // Adds no line, so the "Start Convert" line checked later is produced elsewhere.
    void ConvertStarted() override {}
    // After each conversion this adds "<n> records", using the status's ConvertedRows.
    void ConvertEnded() override { Output(std::to_string(Status->ConvertedRows) + " records"); }
    void ProgressMade() override {
        if (OnProgress) OnProgress(*Status);
    }
    // Matches whole lines exactly, not substrings.
    bool Has(const std::string& l) const { return std::find(Lines.begin(), Lines.end(), l) != Lines.end(); }
    // Joins all lines, one per line, for failure messages.
    std::string Text() const {
        std::string s;
        for (auto& l : Lines)
            s += l + "\n";
        return s;
    }
};

struct Executor : ::testing::Test {
    fs::path Dir;
    TBrisktalSessionObjectFactory Factory;
    std::unique_ptr<TConvertSession> Session;
    // Raw pointers into options owned by Session. They stay valid only while that Session lives,
    // and each Make replaces them.
    TCsvSourceOptions* Source = nullptr;
    TMemDestOptions* Dest = nullptr;
    TConvertSessionExecutor Exec;
    TLines Out;

    void SetUp() override {
        // The process id and the test name keep concurrent test processes, and different tests,
        // out of each other's folders. remove_all first clears anything left by an earlier run
        // that did not tear down.
        Dir = fs::temp_directory_path() / ("quandrel-exec-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    std::string File(const std::string& name, const std::string& text) {
        auto p = Dir / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(p) << text;
        return p.string();
    }
    // Each call builds a new session, which destroys the previous Source, Dest and their Mem. Exec
    // and Out are fixture members, so they persist across calls.
    void Make(const std::string& convertType) {
        Session = NewSession(Factory, TConvertTypeOptions::CreateForType(convertType));
        auto src = std::make_unique<TCsvSourceOptions>();
        Source = src.get();
        Session->SourceSet->Source = std::move(src);
        auto dst = std::make_unique<TMemDestOptions>();
        Dest = dst.get();
        Session->DestSet->Dest = std::move(dst);
        // No rejected rows are tolerated unless a test raises this value.
        Session->Misc.ErrorsToAllow = 0;
        // Tests run as if from the command line. Only the interactive-run test switches this off,
        // to see the recent copy being written.
        Exec.CommandLine = true;
        Exec.SetSession(Session.get());
        Exec.SetOutputer(&Out);
    }
    void MakeOne(const std::string& path) {
        Make("RdfToTable");
        Source->SetItemFile(path);
    }
    // The trailing "/" is added to the folder. Rescan must come after DataFolder and Filter are
    // set, so that ItemCount reflects the *.csv files in Dir.
    void MakeFolder() {
        Make("RdfSetToTable");
        // The dynamic_casts assume that the "RdfSetToTable" type builds an N-item source set with
        // a folder choice.
        auto* set = dynamic_cast<TNItemSourceSetOptions*>(Session->SourceSet.get());
        auto* choice = dynamic_cast<TFolderChoiceOptions*>(set->Choice.get());
        choice->DataFolder = Dir.string() + "/";
        choice->Filter = "*.csv";
        choice->Rescan();
    }
};

} // namespace

TEST_F(Executor, OneItemRunsWithoutTheMultiItemSummary) {
    // Three data rows, so 3 records reach Mem. One item gets no "Total N files" summary.
    MakeOne(File("a.csv", "a,b\n1,x\n2,y\n3,z\n"));
    ASSERT_TRUE(Exec.Execute());
    EXPECT_EQ(Dest->Mem.Rows.size(), 3u);
    EXPECT_EQ(Out.Lines.front(), "Start Convert");
    EXPECT_TRUE(Out.Has("Total Convert Records: 3")) << Out.Text();
    EXPECT_EQ(Out.Lines.back(), "End Convert");
    EXPECT_FALSE(Out.Has("Total 1 files"));
    EXPECT_EQ(RunResultOf(Exec), rrSuccess);
}

// 1.csv gives 2 rows and 3.csv gives 1, so 3 rows are written. The empty 2.csv fails in
// ConfigOne(1), the second item, which is why the run fails although the other two files succeed.
TEST_F(Executor, FolderWithAnUnreadableSecondFile) {
    File("1.csv", "a,b\n1,x\n2,y\n");
    std::string second = File("2.csv", "");
    File("3.csv", "a,b\n5,x\n");
    MakeFolder();
    ASSERT_EQ(Session->ItemCount(), 3);
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), 3u);
    // Mem is shared by all items, so it is opened and closed once for the whole folder, not once
    // per file.
    EXPECT_EQ(Dest->Mem.Opens, 1) << "one table serves every file";
    EXPECT_EQ(Dest->Mem.Closes, 1);
    // The last eight output lines are the run summary, ending with the list of failed files.
    std::vector<std::string> tail(Out.Lines.end() - 8, Out.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Total Convert Records: 3", "End Convert", "Total 3 files",
                                              "Converted 3 files", "Succeeded 2 files",
                                              "Failed (partly) 1 files", "Failed (partly) files:", second}))
        << Out.Text();
    EXPECT_TRUE(Out.Has("ConvertSessionExecutor.Convert ConvertSession.ConfigOne(1) Exception"));
    EXPECT_TRUE(Out.Has("The file is empty: " + second));
    EXPECT_EQ(RunResultOf(Exec), rrFailed);
}

// With LoadRowsType "Part", SkipRows drops leading rows and LoadRows caps how many follow. Skip 1
// and load 2 over ids 1..3 gives {2,3}. Skip 3 equals the total of 3, so the run fails and writes
// nothing.
TEST_F(Executor, RowSelection) {
    struct Case {
        std::int64_t Skip, Load;
        std::vector<std::string> Ids;
        std::string Error;
    } cases[] = {
        {1, 2, {"2", "3"}, ""},
        {0, 1, {"1"}, ""},
        {3, 5, {}, "Error: Skip rows (3) >= Total rows (3)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Skip);
        // Clearing the output makes Has check only this case's lines. MakeOne also replaces Dest,
        // so Mem starts empty for each case.
        Out.Lines.clear();
        MakeOne(File("a.csv", "a,b\n1,x\n2,y\n3,z\n"));
        Session->RowsSelect.LoadRowsType = "Part";
        Session->RowsSelect.SkipRows = c.Skip;
        Session->RowsSelect.LoadRows = c.Load;
        Exec.Execute();
        std::vector<std::string> ids;
        for (auto& r : Dest->Mem.Rows)
            ids.push_back(r[0]);
        EXPECT_EQ(ids, c.Ids);
        if (!c.Error.empty()) {
            EXPECT_TRUE(Out.Has(c.Error)) << Out.Text();
            EXPECT_EQ(RunResultOf(Exec), rrFailed);
        } else {
            EXPECT_TRUE(Out.Has("Total Convert Records: " + std::to_string(c.Ids.size()))) << Out.Text();
        }
    }
}

// Stopping when ReadRows reaches 2 ends the run inside 1.csv after two rows. That file still
// counts as converted but partly failed, and 2.csv never runs.
TEST_F(Executor, StopDuringTheFirstOfTwoItems) {
    File("1.csv", "a,b\n1,x\n2,y\n3,z\n");
    File("2.csv", "a,b\n5,x\n");
    MakeFolder();
    Out.OnProgress = [&](TConvertStatus& s) {
        if (s.ReadRows == 2) Exec.Stop();
    };
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), 2u);
    EXPECT_TRUE(Out.Has("Stopped"));
    EXPECT_TRUE(Out.Has("Converted 1 files")) << Out.Text();
    EXPECT_TRUE(Out.Has("Failed (partly) 1 files"));
    EXPECT_EQ(RunResultOf(Exec), rrPartly);
    EXPECT_EQ(Dest->Mem.Opens, 1);
    // AfterWork still runs once, although the last item that would normally close the table never
    // started.
    EXPECT_EQ(Dest->Mem.Closes, 1) << "the shared table is closed even though its last item never ran";
}

// A stop that arrives after a run ended (the window's Stop racing the end) must not end the next
// run at once; a stop between ArmRun and Execute (a run started on another thread) is kept.
TEST_F(Executor, EveryRunStartsUnstoppedUnlessStoppedAfterArming) {
    // The first run is preceded by a Stop. It is ignored, so all 3 rows are written and the run
    // succeeds.
    MakeOne(File("a.csv", "a,b\n1,x\n2,y\n3,z\n"));
    Exec.Stop();
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), 3u) << Out.Text();
    EXPECT_EQ(RunResultOf(Exec), rrSuccess);

    // A stop at the first progress report ends this run partly.
    Out.OnProgress = [&](TConvertStatus& s) {
        if (s.ReadRows == 1) Exec.Stop();
    };
    Exec.Execute();
    EXPECT_EQ(RunResultOf(Exec), rrPartly);
    Out.OnProgress = nullptr;
    // This stop comes after the run has ended, so the next Execute must clear it and succeed.
    Exec.Stop(); // late: the run is over
    Exec.Execute();
    EXPECT_EQ(RunResultOf(Exec), rrSuccess) << "a stopped run left the next one stopped";

    // Mem keeps rows across runs because Make is called once, so only the rows added after this
    // point are compared.
    const auto before = Dest->Mem.Rows.size();
    // A stop made after ArmRun must survive into Execute: the run writes nothing and ends partly.
    Exec.ArmRun();
    Exec.Stop();
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), before) << "the stop made before the run began was lost";
    EXPECT_EQ(RunResultOf(Exec), rrPartly);
}

TEST_F(Executor, RejectedRowsMakeTheItemPartlyWithABadFile) {
    // Row by row: 1,x is written; 2,bad is refused as the one allowed error; 3,"q" is written;
    // 4,bad is the second refusal and exceeds the limit, so 5,y is never read.
    std::string src = File("a.csv", "a,b\n1,x\n2,bad\n3,\"q\"\n4,bad\n5,y\n");
    MakeOne(src);
    Session->Misc.ErrorsToAllow = 1;
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), 2u) << "the run stops at the second rejected row";
    EXPECT_TRUE(Out.Has("Maxinum error count (1) exceeded. ")) << Out.Text();
    EXPECT_EQ(RunResultOf(Exec), rrPartly);
    // The file is read in binary mode so the \r\n line ends are compared byte for byte. It holds
    // the quoted header and both refused rows.
    std::ifstream in(Dir / "a_mem_bad.txt", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "\"a\",\"b\"\r\n\"2\",\"bad\"\r\n\"4\",\"bad\"\r\n");
}

TEST_F(Executor, LogFileMustNotBeTheSource) {
    std::string src = File("a.csv", "a,b\n1,x\n");
    MakeOne(src);
    // Pointing the log at the source file is rejected before any row is read, so Mem stays empty.
    Session->Misc.LogFile = src;
    Exec.Execute();
    EXPECT_TRUE(Out.Has("Log File can not set to Source Data File.")) << Out.Text();
    EXPECT_TRUE(Dest->Mem.Rows.empty());
    EXPECT_EQ(RunResultOf(Exec), rrFailed);
}

TEST_F(Executor, InteractiveRunKeepsARecentCopyWithoutTouchingTheSession) {
    fs::path data = Dir / "appdata", config = Dir / "config";
    // The data and config folders point inside Dir, so the recent copy lands there. Both variables
    // are removed right after Execute so later tests see the defaults again.
    setenv("QUANDREL_DATA_HOME", data.c_str(), 1);
    setenv("QUANDREL_CONFIG_HOME", config.c_str(), 1);
    MakeOne(File("a.csv", "a,b\n1,x\n"));
    Session->Misc.ErrorsToAllow = 7;
    Exec.CommandLine = false;
    Exec.Execute();
    unsetenv("QUANDREL_DATA_HOME");
    unsetenv("QUANDREL_CONFIG_HOME");
    fs::path recent = data / "Quandrel" / "recent.rif";
    ASSERT_TRUE(fs::exists(recent));
    std::ifstream in(recent);
    std::stringstream ss;
    ss << in.rdbuf();
    // The copy holds the session's own settings, such as ErrorsToAllow=7, but no [TargetDB]
    // section.
    EXPECT_NE(ss.str().find("ErrorsToAllow=7"), std::string::npos) << ss.str();
    EXPECT_EQ(ss.str().find("[TargetDB]"), std::string::npos);
    EXPECT_EQ(Session->GetFileName(), "") << "the session keeps its own (empty) file name";
    EXPECT_FALSE(fs::exists(config / "Quandrel" / "settings.ini"))
        << "the copy does not enter the recent list";
    EXPECT_EQ(Dest->Mem.Rows.size(), 1u);
}

TEST_F(Executor, FolderWhoseFirstFileFailsStillOpensTheTableOnce) {
    // The empty first file fails, yet the table is still opened and closed once. Because the
    // failed-files list ends the output, the last line is that file's path.
    std::string first = File("1.csv", "");
    File("2.csv", "a,b\n1,x\n");
    File("3.csv", "a,b\n2,y\n");
    MakeFolder();
    Exec.Execute();
    EXPECT_EQ(Dest->Mem.Rows.size(), 2u) << Out.Text();
    EXPECT_EQ(Dest->Mem.Opens, 1);
    EXPECT_EQ(Dest->Mem.Closes, 1);
    EXPECT_EQ(Out.Lines.back(), first);
    EXPECT_EQ(RunResultOf(Exec), rrFailed);
}
