// INI files, the settings store, places and the class registry.
#include "FileTestSupport.h"
#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/RttiUtil.h"
#include "base/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

using namespace quandrel::test;

struct TempDir : ::testing::Test {
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("quandrel_base_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }
};

} // namespace

// ---------------------------------------------------------------------------------------------- INI

using IniFile = TempDir;

TEST_F(IniFile, WriteKeepsOtherSectionsKeysAndComments) {
    auto path = Dir / "s.rif";
    WriteAll(path, "; saved by hand\r\n[Load]\r\nSourceFile=C:\\data\\a b.nt\r\nMaxRows=10\r\n\r\n"
                   "[TargetDB]\r\nServer=db1\r\nPassword=x=y;z#\r\n");
    {
        TIniFile ini(path.string());
        ini.WriteString("LOAD", "maxrows", "20"); // names compare without case: updated in place
        ini.WriteBool("Load", "Flag", true);
        ini.UpdateFile();
    }
    TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Load", "TargetDB"}));
    EXPECT_EQ(ini.ReadSectionValues("load"),
              (std::vector<std::string>{"SourceFile=C:\\data\\a b.nt", "MaxRows=20", "Flag=1"}));
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", ""), "x=y;z#");
    EXPECT_EQ(ini.ReadString("targetdb", "SERVER", ""), "db1");
    EXPECT_NE(ReadAll(path).find("; saved by hand"), std::string::npos);
}

TEST_F(IniFile, TypedReadsAndDefaults) {
    auto path = Dir / "t.ini";
    WriteAll(path, "[A]\nn= 42 \nneg=-7\nbad=4x\nb0=0\nb1=1\nbt=True\nbx=maybe\nempty=\n");
    TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadInteger("A", "n", -1), 42);
    EXPECT_EQ(ini.ReadInteger("A", "neg", 0), -7);
    EXPECT_EQ(ini.ReadInteger("A", "bad", 5), 5);
    EXPECT_EQ(ini.ReadInteger("A", "missing", 9), 9);
    EXPECT_FALSE(ini.ReadBool("A", "b0", true));
    EXPECT_TRUE(ini.ReadBool("A", "b1", false));
    EXPECT_TRUE(ini.ReadBool("A", "bt", false));
    EXPECT_TRUE(ini.ReadBool("A", "bx", true));
    EXPECT_EQ(ini.ReadString("A", "empty", "d"), "");
    EXPECT_TRUE(ini.ValueExists("A", "empty"));
    EXPECT_EQ(ini.ReadString("A", "nokey", "d"), "d");
    EXPECT_EQ(ini.ReadString("NoSection", "n", "d"), "d");
}

TEST_F(IniFile, MissingFileIsEmptyAndIsCreatedOwnerOnly) {
    auto path = Dir / "sub.ini";
    TIniFile ini(path.string());
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.SectionExists("TargetDB"));
    ini.SetOwnerOnly(true);
    ini.WriteString("TargetDB", "Password", "secret");
    ini.UpdateFile();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(TIniFile(path.string()).SectionExists("targetdb"));
}

TEST_F(IniFile, EraseDeleteAndLineBreaksRefused) {
    auto path = Dir / "e.ini";
    WriteAll(path, "\xEF\xBB\xBF[A]\nk1=1\nk2=2\n[B]\nk=3\n");
    TIniFile ini(path.string());
    EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"k1", "k2"})); // BOM skipped
    ini.DeleteKey("A", "K1");
    ini.EraseSection("b");
    EXPECT_THROW(ini.WriteString("A", "k", "two\nlines"), Exception);
    ini.UpdateFile();
    TIniFile again(path.string());
    EXPECT_EQ(again.ReadSections(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(again.ReadSectionValues("A"), (std::vector<std::string>{"k2=2"}));
}

TEST_F(IniFile, UnwritableFileNamesThePath) {
    TIniFile ini((Dir / "no-such-dir" / "x.ini").string());
    ini.WriteString("A", "k", "v");
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-dir/x.ini"), std::string::npos) << e.what();
    }
}

// --------------------------------------------------------------------------------------- settings

using Settings = TempDir;

TEST_F(Settings, ValuesKeepTheirKindsAcrossReopen) {
    auto file = (Dir / "settings.ini").string();
    const std::string key = "Software\\Zentrilo\\Quandrel";
    {
        TSettings s(file);
        s.WriteString(key, "Text", "-1");
        s.WriteInteger(key, "Count", 12);
        s.WriteBool(key, "On", true);
    }
    TSettings s(file);
    EXPECT_EQ(s.ValueKind(key, "Text"), TSettingKind::String);
    EXPECT_EQ(s.ValueKind(key, "Count"), TSettingKind::Integer);
    EXPECT_EQ(s.ValueKind(key, "On"), TSettingKind::Boolean);
    EXPECT_EQ(s.ReadString(key, "Text"), "-1");
    EXPECT_EQ(s.ReadInteger(key, "Count"), 12);
    EXPECT_TRUE(s.ReadBool(key, "On"));
    EXPECT_EQ(s.ReadString("software\\ZENTRILO\\quandrel", "text"), "-1"); // registry names ignore case
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, ReadingAMissingValueCreatesItEmpty) {
    TSettings s((Dir / "settings.ini").string());
    EXPECT_FALSE(s.ValueExists("Software\\Zentrilo\\Quandrel", "NotShowLaunch"));
    EXPECT_EQ(s.ReadString("Software\\Zentrilo\\Quandrel", "NotShowLaunch"), "");
    EXPECT_EQ(s.ValueKind("Software\\Zentrilo\\Quandrel", "NotShowLaunch"), TSettingKind::String);
    EXPECT_EQ(TSettings((Dir / "settings.ini").string()).GetValueNames("Software\\Zentrilo\\Quandrel"),
              (std::vector<std::string>{"NotShowLaunch"}));
}

TEST_F(Settings, SubkeysListAndDeleteWithTheirChildren) {
    TSettings s((Dir / "settings.ini").string());
    const std::string list = "Software\\Zentrilo\\PostgresList";
    s.WriteString(list, "LastServer", "db1");
    s.WriteString(list + "\\db1", "Server", "db1");
    s.WriteString(list + "\\db2", "Server", "db2");
    s.WriteString(list + "\\db2\\Ssh", "Host", "gw");
    s.CreateKey(list + "\\db3");
    EXPECT_EQ(s.GetKeyNames(list), (std::vector<std::string>{"db1", "db2", "db3"}));
    EXPECT_EQ(s.GetKeyNames("Software\\Zentrilo"), (std::vector<std::string>{"PostgresList"}));
    s.DeleteKey(list + "\\DB2");
    EXPECT_EQ(TSettings(s.FileName()).GetKeyNames(list), (std::vector<std::string>{"db1", "db3"}));
    EXPECT_FALSE(s.KeyExists(list + "\\db2\\Ssh"));
    EXPECT_TRUE(s.KeyExists(list + "\\db3"));
    EXPECT_EQ(s.ReadString(list, "LastServer"), "db1");
}

TEST_F(Settings, MostRecentlyUsedListNewestFirstCappedWithoutDuplicates) {
    TSettings s((Dir / "settings.ini").string());
    const std::string key = "Software\\Zentrilo\\Quandrel";
    for (auto f : {"a.rif", "b.rif", "c.rif", "a.rif", "d.rif"})
        s.AddMruItem(key, "1To1SessionList", f, 3);
    EXPECT_EQ(s.ReadMruList(key, "1To1SessionList"), (std::vector<std::string>{"d.rif", "a.rif", "c.rif"}));
    s.RemoveMruItem(key, "1To1SessionList", "a.rif");
    EXPECT_EQ(TSettings(s.FileName()).ReadMruList(key, "1To1SessionList"),
              (std::vector<std::string>{"d.rif", "c.rif"}));
    EXPECT_TRUE(s.ReadMruList(key, "NTo1SessionList").empty());
}

TEST_F(Settings, CurrentUserStoreFollowsConfigHome) {
    ::setenv("QUANDREL_CONFIG_HOME", Dir.c_str(), 1);
    TSettings::CurrentUser().WriteString("Software\\Zentrilo\\Quandrel", "NotShowLaunch", "-1");
    EXPECT_TRUE(fs::exists(Dir / "Quandrel" / "settings.ini"));
    ::unsetenv("QUANDREL_CONFIG_HOME");
}

// ----------------------------------------------------------------------------------------- places

using Places = TempDir;

TEST_F(Places, DataFoldersAreCreatedOnDemand) {
    ::setenv("QUANDREL_DATA_HOME", (Dir / "data").c_str(), 1);
    EXPECT_EQ(TPlaces::AppDataFolder(), (Dir / "data" / "Quandrel").string());
    EXPECT_TRUE(fs::is_directory(Dir / "data" / "Quandrel"));
    EXPECT_EQ(TPlaces::ConfigIniFile(), (Dir / "data" / "Quandrel" / "config.ini").string());
    EXPECT_EQ(TPlaces::ExceptionLogFile(), (Dir / "data" / "Quandrel" / "exception.log").string());
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "data"), fs::directory_iterator()), 1)
        << "one data folder";

    WriteAll(Dir / "file", "x"); // a file where the folder should be
    ::setenv("QUANDREL_DATA_HOME", (Dir / "file").c_str(), 1);
    try {
        TPlaces::AppDataFolder();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create \"" + (Dir / "file" / "Quandrel").string() + "\"");
    }
    ::unsetenv("QUANDREL_DATA_HOME");
}

TEST_F(Places, DocumentsFolderFromUserDirs) {
    ::setenv("HOME", Dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Dir / "cfg").c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    fs::create_directories(Dir / "cfg");
    EXPECT_EQ(TPlaces::DocumentsFolder(), Dir.string()); // no Documents folder: home
    WriteAll(Dir / "cfg" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(TPlaces::DocumentsFolder(), (Dir / "Dokumente").string());
    ::unsetenv("XDG_CONFIG_HOME");
}

// --------------------------------------------------------------------------------------- registry

namespace quandrel {
class TRegTestDictionary : public TObject {};
class TPostgresRegTestDictionary : public TRegTestDictionary {};
class TRegTestHelper : public TObject {};
class TPostgresRegTestForm : public TComponent {
public:
    using TComponent::TComponent;
};
class TRegTestOtherForm : public TComponent {};
} // namespace quandrel

TEST(Registry, RolesResolveThroughNormalizedKinds) {
    TRttiUtil::RegisterType<TPostgresRegTestDictionary>();
    EXPECT_EQ(TRttiUtil::QualifiedClassName("PostgreSQL", "RegTestDictionary"),
              "UPostgresRegTestDictionary.TPostgresRegTestDictionary");
    auto d = TRttiUtil::CreateObject<TRegTestDictionary>(
        TRttiUtil::QualifiedClassName("Postgres", "RegTestDictionary"));
    ASSERT_TRUE(d);
    EXPECT_EQ(ClassNameOf(*d), "TPostgresRegTestDictionary");
    // qualified names compare without case
    EXPECT_TRUE(TRttiUtil::CreateObject("upostgresregtestdictionary.tpostgresregtestdictionary"));

    TRttiUtil::RegisterComponent<TPostgresRegTestForm>();
    TComponent owner;
    auto f =
        TRttiUtil::CreateComponent<TPostgresRegTestForm>("UPostgresRegTestForm.TPostgresRegTestForm", &owner);
    EXPECT_EQ(f->Owner, &owner);
}

TEST(Registry, LookupErrorsHaveTheirExactTexts) {
    TMemoryLogAppender mem;
    TLog::GetLogger().AddAppender(&mem);
    try {
        TRttiUtil::CreateObject("UMysqlDBDictionary.TMysqlDBDictionary");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: UMysqlDBDictionary.TMysqlDBDictionary");
    }
    TLog::GetLogger().RemoveAppender(&mem);
    ASSERT_EQ(mem.Lines.size(), 1u);
    EXPECT_NE(mem.Lines[0].find("[error]\tCan not find class type: UMysqlDBDictionary.TMysqlDBDictionary"),
              std::string::npos);

    TRttiUtil::RegisterType<TPostgresRegTestDictionary>();
    try {
        TRttiUtil::CreateObject<TRegTestHelper>("UPostgresRegTestDictionary.TPostgresRegTestDictionary");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Cast Error: TObject to TRegTestHelper, Real type: TPostgresRegTestDictionary");
    }
    TRttiUtil::RegisterComponent<TPostgresRegTestForm>();
    try {
        TRttiUtil::CreateComponent<TRegTestOtherForm>("UPostgresRegTestForm.TPostgresRegTestForm");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(),
                     "Cast Error: TComponent to TRegTestOtherForm, Real type: TPostgresRegTestForm");
    }
}

TEST(Registry, KindTables) {
    struct Case {
        const char* In;
        const char* Out;
    };
    for (auto c :
         {Case{"PostgreSQL", "Postgres"}, Case{"Microsoft SQL Server", "MsSql"}, Case{"MySQL", "Mysql"},
          Case{"SQLite", "Sqlite"}, Case{"dBase DBF", "DBF"}, Case{"Rdf", "Rdf"},
          // the table is tested in order: "postgres" wins over "mysql"
          Case{"mysql-postgres", "Postgres"}})
        EXPECT_EQ(TRttiUtil::NormalizeKind(c.In), c.Out) << c.In;
    for (auto c : {Case{"My", "Mysql"}, Case{"Ora", "Oracle"}, Case{"PG", "Postgres"}, Case{"Sql", "MsSql"},
                   Case{"Mdb", "Access"}, Case{"Postgres", "Postgres"}, Case{"pg", "pg"}, Case{"Rdf", "Rdf"}})
        EXPECT_EQ(TRttiUtil::ExpandKindCode(c.In), c.Out) << c.In;
}
