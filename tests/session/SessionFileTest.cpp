// Whole sessions: loading by kind and extension, saving with a backup, the recent lists, the
// offer to save a changed session, the save dialog's name rules, N-to-1 runs over a folder, and
// the table destination reading its table from the private PostgreSQL server.
#include "FileTestSupport.h"
#include "PgTestDb.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "engine/ConvertOutputer.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/catalog/DBTableStruct.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SessionManager.h"
#include "session/SourceSetOptions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace quandrel;

namespace {

using namespace quandrel::test;

// Three N-Triples statements, two about a and one about b, used as the RDF source in several
// tests.
const char* const People =
    "<http://h/a> <http://h/name> \"Ana\" .\n"
    "<http://h/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://h/ns#Person> .\n"
    "<http://h/b> <http://h/name> \"Bo\" .\n";

// Per-user settings and documents go to a private folder for the whole test program.
class SessionFileEnv : public ::testing::Environment {
public:
    // Runs once before any test, so every session, recent list and document folder in this program
    // lands under Home.
    void SetUp() override {
        ::setenv("QUANDREL_CONFIG_HOME", (Home / "config").c_str(), 1);
        ::setenv("QUANDREL_DATA_HOME", (Home / "data").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (Home / "Documents").c_str(), 1);
    }
    // Home is created when the environment is constructed at static initialization, before SetUp
    // reads it.
    TTempDir Home;
};
// Registered at static initialization. Google Test owns and deletes the environment; Env only
// keeps a pointer to it.
SessionFileEnv* Env = static_cast<SessionFileEnv*>(::testing::AddGlobalTestEnvironment(new SessionFileEnv));

// Returns the text of a std::exception thrown by fn, or "no error" if nothing is thrown. Other
// exception types are not caught here.
std::string Message(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A minimal 1-to-1 session: an RDF file in S-P-O mode loaded into a table with an empty name, with
// LoadType 0 and ErrorsToAllow 5.
std::string OneToOneText(const std::string& source) {
    return "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType="
           "File\nSourceFile=" +
           source + "\nRdfDataMode=S-P-O\nDestSchema=public\nDestTable=\nLoadType=0\nErrorsToAllow=5\n";
}

} // namespace

// The file names no ConvertType, so the .rif extension selects RdfToTable. Loading also reads the
// source's column names and sample rows.
TEST(SessionFile, LoadsByItsKeysOrItsExtensionAndReadsTheSourceStructure) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "people.nt", People);
    // No ConvertType or item types in the file: the extension decides.
    WriteAll(dir / "a.rif", "[Load]\nSourceType=\nSourceFile=" + dir / "people.nt" + "\nRdfDataMode=S-P-O\n");
    auto session = LoadSession(factory, dir / "a.rif");
    EXPECT_EQ(session->ConvertType->ConvertType, "RdfToTable");
    EXPECT_EQ(session->GetFileName(), dir / "a.rif");
    auto& source = *session->SourceSet->Source;
    EXPECT_FALSE(source.ColumnNames.empty());
    EXPECT_FALSE(source.SampleRows.empty());
    EXPECT_EQ(session->ItemCount(), 1);
    EXPECT_EQ(session->Describe(), "From : " + dir / "people.nt" + " DataMode: S-P-O\r\nTo : DB: , Table: ");

    // Loading put the file on the 1-to-1 recent list.
    auto recent = factory.GetRecentSessionFiles("RdfToTable");
    // Loading a session puts it at the front of the recent list for its convert type.
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), dir / "a.rif");

    // The command line goes through the abstract factory.
    TSessionObjectFactory& generic = factory;
    // The abstract factory loads the same session as LoadSession. The log outputer writes each
    // line after a prefix that ends in "] ".
    EXPECT_TRUE(generic.LoadSession(dir / "a.rif")->SameAs(*session));
    EXPECT_TRUE(generic.CreateSessionExecutor(dir / "a.rif"));
    auto outputer = generic.CreateLogOutputer(dir / "a.rif", dir / "run.log");
    ASSERT_TRUE(outputer);
    outputer->Output("Start Convert");
    EXPECT_NE(ReadAll(dir / "run.log").find("] Start Convert"), std::string::npos);
}

// An N-to-N .rin session fails because the factory has no Table class for a destination set. A
// .txt without keys fails on its empty SourceType. The extension check is case-sensitive, so
// CAPS.RIF is not a session file even with valid content.
TEST(SessionFile, KindsThisProductCannotRunFailWithTheFactoryMessages) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "n.rin", "[Load]\nConvertType=RdfSetToTableSet\nSourceType=RdfSet\nDestType=TableSet\n");
    EXPECT_EQ(Message([&] { LoadSession(factory, dir / "n.rin"); }),
              "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
              "Table/DestSetContainOptions");
    WriteAll(dir / "x.txt", "just text\n");
    EXPECT_FALSE(factory.IsSessionFile(dir / "x.txt"));
    EXPECT_EQ(Message([&] { LoadSession(factory, dir / "x.txt"); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
              "/SourceOptions");
    WriteAll(dir / "CAPS.RIF", OneToOneText(dir / "people.nt"));
    EXPECT_FALSE(factory.IsSessionFile(dir / "CAPS.RIF"));
}

TEST(SessionFile, WindowsSessionLoadsAndItsItemFailsWithTheMissingPath) {
    TBrisktalSessionObjectFactory factory;
    // This session file stores a Windows path. Loading keeps the path as written and succeeds;
    // only PrepareConvert fails, naming that path.
    const std::string file = std::string(QUANDREL_TEST_DATA) + "/session/people.rif";
    TTempDir dir;
    fs::copy_file(file, dir / "people.rif");
    auto session = LoadSession(factory, dir / "people.rif");
    auto& rdf = dynamic_cast<TRdfSourceOptions&>(*session->SourceSet->Source);
    EXPECT_EQ(rdf.SourceFile, "C:/Users/ana/Documents/data/people.nt");
    std::string msg = Message([&] { rdf.PrepareConvert(); });
    EXPECT_NE(msg.find("Can not find file: C:/Users/ana/Documents/data/people.nt"), std::string::npos) << msg;
}

TEST(SessionFile, SavingKeepsTheOldVersionAsBakAndProtectsPasswords) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "people.nt", People);
    // The password is written as given, and the later check shows that saving keeps it unchanged.
    WriteAll(dir / "s.rif", "[TargetDB]\nServer=db\nPassword=0a0b\n" + OneToOneText(dir / "people.nt"));
    ::chmod((dir / "s.rif").c_str(), 0644);
    auto session = LoadSession(factory, dir / "s.rif");
    const std::string first = ReadAll(dir / "s.rif");
    session->Misc.ErrorsToAllow = 9;
    session->SaveToFile(dir / "s.rif");
    session->Misc.ErrorsToAllow = 10;
    session->SaveToFile(dir / "s.rif");

    // The second save moves the first save's content (ErrorsToAllow=9) to s.rif.bak, and s.rif
    // holds 10.
    EXPECT_NE(ReadAll(dir / "s.rif.bak").find("ErrorsToAllow=9"), std::string::npos);
    EXPECT_NE(ReadAll(dir / "s.rif").find("ErrorsToAllow=10"), std::string::npos);
    EXPECT_NE(ReadAll(dir / "s.rif").find("Password=0a0b"), std::string::npos);
    struct stat st {};
    ::stat((dir / "s.rif").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat((dir / "s.rif.bak").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // What was saved reads back as the same session.
    auto again = LoadSession(factory, dir / "s.rif");
    // What was saved loads back equal to the session in memory.
    EXPECT_TRUE(session->SameAs(*again));
}

TEST(SessionFile, ChangedSessionsAreOfferedForSavingOnlyWhenTheyDifferFromTheirFile) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "people.nt", People);
    WriteAll(dir / "s.rif", OneToOneText(dir / "people.nt"));
    auto session = LoadSession(factory, dir / "s.rif");

    // AskYesNo records the question and answers yes.
    TSessionManager manager(factory);
    std::string asked;
    manager.AskYesNo = [&](const std::string& q) {
        asked = q;
        return true;
    };
    // A session just loaded matches its file, so AskAndSave returns false without asking anything.
    EXPECT_FALSE(manager.Saver.IsModified(*session));
    EXPECT_FALSE(manager.AskAndSave(*session));
    EXPECT_TRUE(asked.empty());

    session->RowsSelect.LoadRowsType = "Part";
    // After one setting changes, the question names the file after \r\n, and a yes makes
    // AskAndSave return true.
    EXPECT_TRUE(manager.AskAndSave(*session));
    EXPECT_EQ(asked, "Save changed session now?\r\n" + dir / "s.rif");

    // A session that never had a file counts as changed and is described by its source and table.
    auto fresh = NewSession(factory, TConvertTypeOptions::CreateForType("RdfToTable"));
    dynamic_cast<TRdfSourceOptions&>(*fresh->SourceSet->Source).SetSourceFile("/d/x.nt");
    EXPECT_TRUE(manager.Saver.IsModified(*fresh));
    manager.AskYesNo = [&](const std::string& q) {
        asked = q;
        return false;
    };
    EXPECT_FALSE(manager.AskAndSave(*fresh));
    EXPECT_EQ(asked, "Save changed session now?\r\nFrom : /d/x.nt DataMode: \r\nTo : DB: , Table: ");
    EXPECT_EQ(TSessionSaver::SaveDialogDescription(*session), "Save Session (" + dir / "s.rif" + ")");
}

TEST(SessionFile, SaveDialogNameRules) {
    const std::string docs = std::getenv("XDG_DOCUMENTS_DIR");
    // A bare name goes into Documents/Quandrel: the space becomes _, the extension is added, and
    // the folder is created, but no file is.
    EXPECT_EQ(TSessionSaver::CheckSessionFileName("two words", "rif"), docs + "/Quandrel/two_words.rif");
    EXPECT_TRUE(fs::is_directory(docs + "/Quandrel"));
    EXPECT_FALSE(fs::exists(docs + "/Quandrel/two_words.rif")); // checking leaves no file behind
    TTempDir dir;
    // A name with a folder keeps its spaces and gets the extension. A name that already ends in it
    // is left as is.
    EXPECT_EQ(TSessionSaver::CheckSessionFileName(dir / "my session", "rin"), dir / "my session.rin");
    EXPECT_EQ(TSessionSaver::CheckSessionFileName(dir / "a.rif", "rif"), dir / "a.rif");
    EXPECT_EQ(Message([] { TSessionSaver::CheckSessionFileName("  ", "rif"); }),
              "Please choose/enter Sessoin file.");
    std::string msg = Message([&] { TSessionSaver::CheckSessionFileName(dir / "no/such/dir/a.rif", "rif"); });
    // rfind at position 0 checks that the message starts with the quoted path.
    EXPECT_EQ(msg.rfind("Can not create Session file \"" + dir / "no/such/dir/a.rif" + "\": ", 0), 0u) << msg;
    EXPECT_NE(msg.find(", please select another file."), std::string::npos);
}

TEST(SessionFile, NToOneWalksTheFolderAndTellsTheDestinationItsPosition) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    // The *.nt filter leaves out skip.ttl, so the folder gives 3 items, in the order 1, 2, 3.
    WriteAll(dir / "in/1.nt", People);
    WriteAll(dir / "in/2.nt", People);
    WriteAll(dir / "in/3.nt", People);
    WriteAll(dir / "in/skip.ttl", "");
    WriteAll(dir / "s.rin",
             "[Load]\nConvertType=RdfSetToTable\nSourceType=RdfSet\nDestType=Table\nDataFolder=" +
                 dir / "in" + "\nRecursive=0\nFilter=*.nt\nMoveFiles=1\nMoveToFolder=" + dir / "done" +
                 "\nRdfDataMode=S-P-O\nDestTable=\n");
    auto session = LoadSession(factory, dir / "s.rin");
    ASSERT_EQ(session->ItemCount(), 3);
    auto& dest = *session->DestSet->Dest;
    std::vector<std::pair<bool, bool>> seen;
    // Selecting item i points the source at that file and tells the destination whether it is the
    // first or the last item: {true,false}, then {false,false}, then {false,true}.
    for (int i = 0; i < 3; ++i) {
        session->ItemMap->SelectItem(i);
        seen.emplace_back(dest.IsFirstItem, dest.IsLastItem);
        EXPECT_TRUE(dest.IsMultiItem);
        EXPECT_EQ(dynamic_cast<TFileSourceOptions&>(*session->SourceSet->Source).SourceFile,
                  dir / ("in/" + std::to_string(i + 1) + ".nt"));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}}));

    // Succeeded files move out of the folder.
    session->SourceSet->AfterConvertItems({dir / "in/1.nt", dir / "in/3.nt"});
    EXPECT_TRUE(fs::exists(dir / "done/1.nt"));
    EXPECT_TRUE(fs::exists(dir / "done/3.nt"));
    EXPECT_TRUE(fs::exists(dir / "in/2.nt"));
}

TEST(TableDestination, ReadsItsTableFromTheDatabase) {
    quandrel::testing::TScratchDatabase db("qsession_dest");
    auto conn = db.Connect();
    conn->Exec("CREATE SCHEMA s1");
    conn->Exec(
        "CREATE TABLE s1.person (id integer primary key, name varchar(50), born date, seen timestamp)");
    TPostgresDBDictionary dict;
    dict.SetConnection(conn.get());

    TTempDir dir;
    // DestFields lists id, born and name in that order. Each entry holds four parts separated by
    // ;, the third of which is a date format.
    WriteAll(dir / "d.rif", "[Load]\nDestSchema=s1\nDestTable=person\nLoadType=3\nUpdateKey=id\n"
                            "DestFields=id;;;|born;;yyyy-mm-dd;|name;;dd.mm.yyyy;-\n");
    TTableDestOptions dest;
    dest.SetDictionary(&dict);
    dest.LoadFromIniFile(dir / "d.rif", "Load");
    dest.AfterLoad();
    // TableFieldNames follows the table's column order, while FieldNames follows DestFields. The
    // varchar(50) type keeps its length.
    EXPECT_EQ(dest.TableStruct->TableFieldNames, (std::vector<std::string>{"id", "name", "born", "seen"}));
    EXPECT_EQ(dest.TableStruct->FieldNames, (std::vector<std::string>{"id", "born", "name"}));
    EXPECT_EQ(dest.TableStruct->UpdateKey, "id");
    EXPECT_EQ(dest.GetDestDescription(), "DB: " + db.Name + ", Table: s1.person");
    EXPECT_NE(dest.GetFieldDBType("name").find("50"), std::string::npos) << dest.GetFieldDBType("name");
    EXPECT_EQ(dest.GetFieldDBType("born"), "date");

    // Only date fields keep a date format once the table is known.
    dest.ClearFields();
    dest.InitFieldsFromTable();
    EXPECT_EQ(dest.FieldNames, (std::vector<std::string>{"id", "name", "born", "seen"}));
    EXPECT_EQ(dest.GetDateFormat(1), "");
    EXPECT_EQ(dest.GetDateFormat(2), "auto detect");
    EXPECT_EQ(dest.GetDateFormat(3), "auto detect");

    // The saved field list carries the database types.
    dest.SaveToIniFile(dir / "d.rif", "Load");
    EXPECT_NE(ReadAll(dir / "d.rif").find("|born;date;auto detect;|"), std::string::npos)
        << ReadAll(dir / "d.rif");

    TTableDestOptions missing;
    missing.SetDictionary(&dict);
    missing.Table.TableName = "nope";
    missing.Schema.SchemaName = "s1";
    // ApplyToTableStruct throws when the table does not exist in the schema.
    EXPECT_THROW(missing.ApplyToTableStruct(), std::exception);
}

TEST(TableDestination, SessionFileRunsIntoThePostgresTable) {
    quandrel::testing::TScratchDatabase db("qsession_run");
    auto conn = db.Connect();
    conn->Exec("CREATE TABLE public.facts (s text, p text, o text)");
    conn->Exec("INSERT INTO public.facts VALUES ('old', 'old', 'old')");
    TPostgresDBDictionary dict;
    dict.SetConnection(conn.get());

    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "people.nt", People);
    // Replace, with the second source column left out and the first two taken into s and o.
    WriteAll(dir / "run.rif", "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceFile=" +
                                  dir / "people.nt" +
                                  "\nColumns=1|3\nSelectedColumnNames=subject|object\nMapColumns=1\n"
                                  "RdfDataMode=S-P-O\nDestSchema=public\nDestTable=facts\nLoadType=1\n"
                                  "DestFields=s;text;;|o;text;;Bo\nErrorsToAllow=0\n");
    auto session = LoadSession(factory, dir / "run.rif");
    dynamic_cast<TTableDestOptions&>(*session->DestSet->Dest).SetDictionary(&dict);

    TConvertSessionExecutor executor;
    TLogConvertOutputer outputer;
    outputer.SetLogFile(dir / "run.log");
    executor.SetSession(session.get());
    executor.SetOutputer(&outputer);
    ASSERT_TRUE(executor.Execute()) << ReadAll(dir / "run.log");
    EXPECT_EQ(RunResultOf(executor), rrSuccess) << ReadAll(dir / "run.log");

    auto r = conn->Exec("SELECT s, coalesce(o, '<null>') FROM public.facts ORDER BY s, 2");
    // The old row is gone, so three rows remain: a with Ana, a with the Person class, and b, whose
    // object "Bo" was stored as NULL.
    ASSERT_EQ(r.RowCount(), 3) << ReadAll(dir / "run.log");
    EXPECT_EQ(r.Value(0, 0), "http://h/a");
    EXPECT_EQ(r.Value(0, 1), "Ana");
    EXPECT_EQ(r.Value(1, 1), "http://h/ns#Person");
    // "Bo" is the NULL text of o.
    EXPECT_EQ(r.Value(2, 0), "http://h/b");
    EXPECT_EQ(r.Value(2, 1), "<null>");
    EXPECT_NE(ReadAll(dir / "run.log").find("Total Convert Records: 3"), std::string::npos);
}

TEST(SourceOptions, SampleAndColumnSelectionOverTheRdfReader) {
    TTempDir dir;
    std::string text;
    // 15 statements are written so the sample limit of ten can be seen.
    for (int i = 0; i < 15; ++i)
        text += "<http://h/s" + std::to_string(i) + "> <http://h/p> \"v" + std::to_string(i) + "\" .\n";
    WriteAll(dir / "many.nt", text);
    TRdfSourceOptions source;
    source.DataMode = "S-P-O";
    source.SetSourceFile(dir / "many.nt");
    source.ReadStructure();
    ASSERT_GE(source.GetColumnCount(), 3);
    EXPECT_EQ(source.SampleRows.size(), 10u); // at most ten sample rows
    EXPECT_EQ(source.SampleRows[0][0], "http://h/s0");
    EXPECT_EQ(source.SampleRows[9][0], "http://h/s9");

    // Nothing selected: preparing takes every column and hands out the reader itself.
    source.PrepareConvert();
    EXPECT_TRUE(source.IsAllSelected());
    EXPECT_EQ(source.GetDataReader(), source.Reader.get());

    // Names decide the columns and their order; a name the source lacks gives an empty column.
    const std::string first = source.ColumnNames[0], third = source.ColumnNames[2];
    // The indexes are recomputed from the names, ignoring the stale "9"s: third gives 2, first
    // gives 0, and a missing name gives -1, which reads as an empty value.
    source.SelectedNames = {third, first, "missing"};
    source.SelectedIndexes = {"9", "9", "9"};
    TDataReader* reader = source.GetDataReader();
    ASSERT_NE(reader, source.Reader.get());
    EXPECT_EQ(source.SelectedIndexes, (std::vector<std::string>{"2", "0", "-1"}));
    reader->Open();
    ASSERT_EQ(reader->FieldCount(), 3);
    EXPECT_EQ(reader->FieldName(0), third);
    // Record 1 is the first statement: its object "v0" in the third column and its subject in the
    // first.
    reader->GotoIndex(1);
    EXPECT_EQ(reader->Value(0), "v0");
    EXPECT_EQ(reader->Value(1), "http://h/s0");
    EXPECT_EQ(reader->Value(2), "");
    reader->Close();

    // Types come from the sample; the selection is the structure's field list.
    source.SelectedNames = {first, third};
    // GuessTypes takes the structure's field list from the selected names, in their order.
    source.GuessTypes();
    EXPECT_EQ(source.TableStruct->FieldNames, (std::vector<std::string>{first, third}));
}

TEST(SourceSets, NToNTemplateReadsItsKeysOnlyWhenTheFileMapsColumns) {
    TBrisktalSessionObjectFactory factory;
    auto type = TConvertTypeOptions::CreateForType("RdfSetToTableSet");
    TTempDir dir;
    for (const char* text :
         {"[Load]\nRdfDataMode=Relational\n", "[Load]\nRdfDataMode=Relational\nMapColumns=0\n"}) {
        WriteAll(dir / "n.rin", text);
        auto set = factory.NewSourceSetOptions(*type);
        auto& n = dynamic_cast<TNItemSourceSetOptions&>(*set);
        EXPECT_EQ(n.SetType, "SetTypeNToN");
        set->LoadFromIniFile(dir / "n.rin", "Load");
        bool mapped = std::string(text).find("MapColumns=") != std::string::npos;
        EXPECT_EQ(dynamic_cast<TRdfSourceOptions&>(*n.Source).DataMode, mapped ? "Relational" : "") << text;
    }
}

TEST(TableDestination, SaveToSqlWritesAScriptAndLeavesTheTableAlone) {
    quandrel::testing::TScratchDatabase db("qsession_sql");
    auto conn = db.Connect();
    conn->Exec("CREATE TABLE public.facts (s text, o text)");
    conn->Exec("INSERT INTO public.facts VALUES ('old', 'old')");
    TPostgresDBDictionary dict;
    dict.SetConnection(conn.get());

    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    WriteAll(dir / "people.nt", People);
    // SaveToSql=1 sends the quoted values to out.sql, and the table keeps only its one old row.
    WriteAll(dir / "sql.rif", "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceFile=" +
                                  dir / "people.nt" +
                                  "\nColumns=1|3\nSelectedColumnNames=subject|object\nMapColumns=1\n"
                                  "RdfDataMode=S-P-O\nDestSchema=public\nDestTable=facts\nLoadType=0\n"
                                  "SaveToSql=1\nSaveToSqlFile=" +
                                  dir / "out.sql" + "\nSqlToSqlEncoding=UTF-8\nDestFields=s;;;|o;;;\n");
    auto session = LoadSession(factory, dir / "sql.rif");
    dynamic_cast<TTableDestOptions&>(*session->DestSet->Dest).SetDictionary(&dict);
    TConvertSessionExecutor executor;
    TLogConvertOutputer outputer;
    outputer.SetLogFile(dir / "run.log");
    executor.SetSession(session.get());
    executor.SetOutputer(&outputer);
    ASSERT_TRUE(executor.Execute()) << ReadAll(dir / "run.log");
    EXPECT_EQ(RunResultOf(executor), rrSuccess) << ReadAll(dir / "run.log");

    const std::string script = ReadAll(dir / "out.sql");
    EXPECT_NE(script.find("'http://h/b'"), std::string::npos) << script;
    EXPECT_NE(script.find("'Ana'"), std::string::npos) << script;
    EXPECT_EQ(conn->Exec("SELECT count(*) FROM public.facts").Value(0, 0), "1");
}
