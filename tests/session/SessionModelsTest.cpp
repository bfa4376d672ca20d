// Session models and their session-file keys: value forms, key order, round trips, legacy keys,
// files written on Windows, and the session object factory's recognition and errors.
#include "FileTestSupport.h"
#include "base/Exception.h"
#include "session/ConvertMiscOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SourceSetOptions.h"
#include "session/Workspace.h"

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

// Key names of a section in file order, read from the text itself.
std::vector<std::string> KeysInOrder(const std::string& text, const std::string& section) {
    // Keys are collected only while inside the named section; a header line switches that state
    // and is never counted as a key.
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Drops the carriage return of Windows line ends, so the header comparison and the key
        // names are not spoiled.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        std::size_t eq = line.find('=');
        if (inside && eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

// Returns only the permission bits; the stat result is not checked, so a missing file reads as
// mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// The six models of a session in their fixed order, made by the factory as a session makes them.
struct SessionModels {
    // Builds the models the way a session does: the type picks the source, destination and map
    // classes from the factory, and the map is linked to the source and destination sets it pairs.
    SessionModels(TConvertSessionObjectFactory& f, const std::string& convertType)
        : Type(TConvertTypeOptions::CreateForType(convertType)), Source(f.NewSourceSetOptions(*Type)),
          Dest(f.NewDestSetOptions(*Type)), Map(f.NewItemMapOptions(*Type)) {
        Map->SetSourceSet(Source.get());
        Map->SetDestSet(Dest.get());
    }
    // Save, Load and SameAs all walk this list, so its order fixes the order of keys in the file,
    // and two instances compare model by model at the same positions.
    std::vector<TDataConvertModel*> All() {
        return {Type.get(), Source.get(), Dest.get(), Map.get(), &Rows, &Misc};
    }
    // All models write into one ini object, which goes to disk once at the end.
    void Save(const std::string& file) {
        TSessionIni ini(file);
        for (auto* m : All())
            m->SaveToIni(ini, "Load");
        ini.UpdateFile();
    }
    void Load(const std::string& file) {
        TSessionIni ini(file);
        for (auto* m : All())
            m->LoadFromIni(ini, "Load");
    }
    bool SameAs(SessionModels& other) {
        auto a = All(), b = other.All();
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!a[i]->SameAs(*b[i])) return false;
        return true;
    }
    TRdfSourceOptions& Rdf() { return dynamic_cast<TRdfSourceOptions&>(*Source->Source); }
    TTableDestOptions& Table() { return dynamic_cast<TTableDestOptions&>(*Dest->Dest); }
    std::unique_ptr<TConvertTypeOptions> Type;
    std::unique_ptr<TSourceSetOptions> Source;
    std::unique_ptr<TDestSetOptions> Dest;
    std::unique_ptr<TItemMapOptions> Map;
    TConvertRowsSelectOptions Rows;
    TConvertMiscOptions Misc;
};

// Fills every model with values that differ from their defaults, so a round trip has something to
// lose.
void FillCommon(SessionModels& s) {
    s.Rdf().SelectedIndexes = {"0", "2"};
    s.Rdf().SelectedNames = {"subject", "object"};
    s.Rdf().MapColumns = true;
    s.Rdf().DataMode = "Relational";
    // In relational mode the class also sets the item title from its part after '#', here
    // "Person".
    s.Rdf().SetClassType("http://h/ns#Person");
    s.Table().Schema.SchemaName = "public";
    s.Table().Table.TableName = "person";
    s.Table().Table.LoadType = "Upsert";
    s.Table().Table.UpdateKey = "subject";
    s.Table().Table.SaveToSql = true;
    s.Table().Table.SaveToSqlFile = "/tmp/out.sql";
    s.Table().Table.SqlToSqlEncoding = "UTF-8";
    // Field entries are name, date format, NULL text and a flag; an empty date format and NULL
    // text are saved as empty parts.
    s.Table().AddFieldAsIs({"subject", "", "", false});
    s.Table().AddFieldAsIs({"born", "yyyy-mm-dd", "N/A", false});
    s.Rows.LoadRowsType = "Part";
    s.Rows.LoadRows = 100;
    s.Rows.SkipRows = 10;
    s.Misc.ErrorsToAllow = 7;
    s.Misc.LogFile = "/tmp/run.log";
}

} // namespace

// ---- value forms ----

TEST(SessionIniValues, BooleansAndIntegersFollowTheSessionForms) {
    // Booleans count only as integers: any nonzero number is true, including -3, and "True", "yes"
    // or an empty value fall back to the default. Integers accept 0x or 0X hex (0x1F is 31), while
    // trailing letters, a decimal point or a value too large for 64 bits also give the default.
    TTempDir dir;
    std::string file = dir / "v.ini";
    WriteAll(
        file,
        "[S]\nb1=1\nb2=0\nb3=-3\nb4=True\nb5=yes\nb6=\ni1=42\ni2=0x1F\ni3=0X10\ni4=12abc\ni5=-7\ni6=1.5\n"
        "i7=99999999999999999999\n");
    TSessionIni ini(file);
    struct {
        const char* key;
        bool def;
        bool want;
    } bools[] = {{"b1", false, true}, {"b2", true, false}, {"b3", false, true},    {"b4", false, false},
                 {"b5", true, true},  {"b6", true, true},  {"missing", true, true}};
    for (const auto& c : bools)
        EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.want) << c.key;
    struct {
        const char* key;
        std::int64_t want;
    } ints[] = {{"i1", 42}, {"i2", 31}, {"i3", 16}, {"i4", -1},
                {"i5", -7}, {"i6", -1}, {"i7", -1}, {"missing", -1}};
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("S", c.key, -1), c.want) << c.key;
    // Names compare without letter case.
    EXPECT_EQ(ini.ReadInteger("s", "I1", 0), 42);
}

// Only the ends of the whole value are trimmed, so " a | b " splits into "a " and " b"; a blank
// value gives no parts, but a leading or trailing bar gives an empty part.
TEST(SessionIniValues, ListsSplitAfterTrimmingTheWholeValueOnly) {
    struct {
        const char* value;
        std::vector<std::string> parts;
    } cases[] = {
        {"", {}},          {"   ", {}},      {"a", {"a"}}, {"a|b", {"a", "b"}}, {" a | b ", {"a ", " b"}},
        {"a|", {"a", ""}}, {"|a", {"", "a"}}};
    for (const auto& c : cases)
        EXPECT_EQ(SplitList(c.value), c.parts) << '"' << c.value << '"';
}

// The key after the overlong line still reads correctly, so the cut drops the rest of the line
// rather than carrying it into the next key.
TEST(SessionIniValues, LongValuesAreCutTo307200Characters) {
    TTempDir dir;
    std::string file = dir / "long.rif";
    WriteAll(file, "[Load]\nDestFields=" + std::string(400000, 'x') + "\nAfter=1\n");
    TSessionIni ini(file);
    EXPECT_EQ(ini.ReadString("Load", "DestFields").size(), 307200u);
    EXPECT_EQ(ini.ReadString("Load", "After"), "1");
}

// A value that is not valid UTF-8 is taken as Windows code-page text and converted, so a session
// written on Windows keeps its letters.
TEST(SessionIniValues, TextInTheWindowsCodePageIsReadAsUtf8) {
    TTempDir dir;
    std::string file = dir / "cp.rif";
    WriteAll(file, "[Load]\nDestTable=caf\xE9_\x80\n");
    EXPECT_EQ(TSessionIni(file).ReadString("Load", "DestTable"), "caf\xC3\xA9_\xE2\x82\xAC");
}

// The session section is the first of a fixed list of names found anywhere in the text, in any
// letter case, tried in list order rather than by where the header stands; a text with none of
// them, or a file that cannot be read, gives an empty name.
TEST(SessionSection, FirstSectionNameFoundAnywhereInTheText) {
    struct {
        const char* text;
        const char* section;
    } cases[] = {
        {"[Load]\nA=1\n", "Load"},
        {"[CONVERT]\nA=1\n", "Convert"},
        {"[Export]\nA=1\n[Import]\n", "Import"},
        // "[load]" is searched first, even when another header stands earlier or inside a value.
        {"[Convert]\nNote=see [load] below\n", "Load"},
        {"[Load]\nNote=[convert]\n", "Load"},
        {"  x=[unload]\n", "Unload"},
        {"[TargetDB]\nServer=h\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDataConvertModel::GetSessionSectionOfText(c.text), c.section) << c.text;
    EXPECT_EQ(TDataConvertModel::GetSessionSection("/nonexistent/file.rif"), "");
}

// ---- convert-type options ----

TEST(ConvertTypeOptions, TypesAndClassification) {
    // A type that names no known kind still counts as one to one, with empty source and
    // destination types, while Rdf to TableSet fits none of the three classes.
    struct {
        const char* type;
        const char* src;
        const char* dst;
        bool oneToOne, nTo1, nToN;
    } cases[] = {
        {"RdfToTable", "Rdf", "Table", true, false, false},
        {"RdfSetToTable", "RdfSet", "Table", false, true, false},
        {"RdfSetToTableSet", "RdfSet", "TableSet", false, false, true},
        {"RdfToTableSet", "Rdf", "TableSet", false, false, false},
        {"Nothing", "", "", true, false, false},
    };
    for (const auto& c : cases) {
        auto o = TConvertTypeOptions::CreateForType(c.type);
        EXPECT_EQ(o->SourceType, c.src) << c.type;
        EXPECT_EQ(o->DestType, c.dst) << c.type;
        EXPECT_EQ(o->Is1To1(), c.oneToOne) << c.type;
        EXPECT_EQ(o->IsNTo1(), c.nTo1) << c.type;
        EXPECT_EQ(o->IsNToN(), c.nToN) << c.type;
    }
    EXPECT_EQ(TConvertTypeOptions::StripSet("RdfSet"), "Rdf");
    EXPECT_EQ(TConvertTypeOptions::ItemsNoun("RdfSet"), "files");
    EXPECT_EQ(TConvertTypeOptions::ItemsNoun("TableSet"), "tables");
}

// A file lacking the session section, or with an empty SourceType, gives no options at all.
TEST(ConvertTypeOptions, FromFileNeedsBothItemTypesAndComparesCaseSensitively) {
    TTempDir dir;
    WriteAll(dir / "ok.rif",
             "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\nSourceStoreType=Url\n");
    WriteAll(dir / "nosrc.rif", "[Load]\nConvertType=RdfToTable\nSourceType=\nDestType=Table\n");
    WriteAll(dir / "nosection.rif", "[Other]\nSourceType=Rdf\nDestType=Table\n");
    auto ok = TConvertTypeOptions::CreateFromFile(dir / "ok.rif");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetDescription(),
              "ConvertType: RdfToTable, SourceType: Rdf, DestType: Table, SourceStoreType: Url");
    EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(dir / "nosrc.rif"));
    EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(dir / "nosection.rif"));
    auto other = ok->Clone();
    EXPECT_TRUE(ok->SameAs(*other));
    // The store types differ only in letter case, yet SameAs reports a change.
    other->SourceStoreType = "url";
    EXPECT_FALSE(ok->SameAs(*other));
}

// ---- round trips ----

TEST(SessionRoundTrip, OneToOneWritesEveryKeyInOrderAndReadsItBack) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    std::string file = dir / "s.rif";
    SessionModels a(factory, "RdfToTable");
    a.Type->SourceStoreType = "File";
    FillCommon(a);
    a.Rdf().SetSourceFile("/data/people.nt");
    a.Save(file);

    // The file order follows the model order of SessionModels: type keys, source keys, destination
    // keys, then rows and misc keys.
    const std::vector<std::string> order = {
        "ConvertType", "SourceType",   "DestType",  "SourceStoreType", "Columns",       "SelectedColumnNames",
        "MapColumns",  "SourceFile",   "SourceUrl", "RdfDataMode",     "RdfClassType",  "DestSchema",
        "DestTable",   "LoadType",     "UpdateKey", "SaveToSql",       "SaveToSqlFile", "SqlToSqlEncoding",
        "DestFields",  "LoadRowsType", "LoadRows",  "SkipRows",        "ErrorsToAllow", "LogFile"};
    std::string text = ReadAll(file);
    EXPECT_EQ(KeysInOrder(text, "Load"), order);
    // Selected indexes are kept from zero in memory but written from one, so 0 and 2 become 1|3.
    EXPECT_NE(text.find("Columns=1|3\n"), std::string::npos);
    // Load types are stored as numbers: Append 0, Replace 1, Update 2 and Upsert 3, as the tests
    // here show.
    EXPECT_NE(text.find("LoadType=3\n"), std::string::npos);
    // Each field is written as name;type;date format;NULL text, with an empty type, and fields are
    // joined by bars.
    EXPECT_NE(text.find("DestFields=subject;;;|born;;yyyy-mm-dd;N/A\n"), std::string::npos);

    SessionModels b(factory, "RdfToTable");
    b.Load(file);
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_EQ(b.Rdf().SelectedIndexes, (std::vector<std::string>{"0", "2"}));
    // The title is rebuilt on loading from the class type saved in the file.
    EXPECT_EQ(b.Rdf().ItemTitle, "Person");
    EXPECT_EQ(b.Table().GetDateFormat(1), "yyyy-mm-dd");
    EXPECT_EQ(b.Table().GetNullValue(1), "N/A");

    // Each model notices a change of its own keys.
    b.Rdf().SetSourceFile("/data/other.nt");
    EXPECT_FALSE(a.SameAs(b));
}

TEST(SessionRoundTrip, NToOneWritesTheFolderKeysBeforeTheTemplate) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    // The folder needs a real file, since loading the template source picks the first file found.
    WriteAll(dir / "in/a.nt", "<http://h/a> <http://h/p> \"1\" .\n");
    std::string file = dir / "s.rin";
    SessionModels a(factory, "RdfSetToTable");
    auto& n = dynamic_cast<TNItemSourceSetOptions&>(*a.Source);
    auto& folder = dynamic_cast<TFolderChoiceOptions&>(*n.Choice);
    folder.DataFolder = dir / "in";
    folder.Recursive = true;
    folder.Filter = "*.nt";
    folder.MoveFiles = true;
    folder.MoveToFolder = dir / "done";
    FillCommon(a);
    a.Save(file);

    std::vector<std::string> keys = KeysInOrder(ReadAll(file), "Load");
    // Folder keys come right after the four type keys, ahead of every key of the template source.
    std::vector<std::string> head(keys.begin(), keys.begin() + 9);
    EXPECT_EQ(head,
              (std::vector<std::string>{"ConvertType", "SourceType", "DestType", "SourceStoreType",
                                        "DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder"}));
    EXPECT_EQ(keys.size(), 29u);

    SessionModels b(factory, "RdfSetToTable");
    b.Load(file);
    EXPECT_TRUE(a.SameAs(b));
    auto& nb = dynamic_cast<TNItemSourceSetOptions&>(*b.Source);
    EXPECT_EQ(nb.GetItemCount(), 1);
    EXPECT_EQ(nb.Source->SetType, "SetTypeNTo1");
    // The template points at the first file found.
    EXPECT_EQ(dynamic_cast<TFileSourceOptions&>(*nb.Source).SourceFile, dir / "in/a.nt");
    auto& fb = dynamic_cast<TFolderChoiceOptions&>(*nb.Choice);
    EXPECT_TRUE(fb.MoveFiles);
    EXPECT_EQ(fb.MoveToFolder, dir / "done");
}

// The file starts with a comment line, a database section and an unknown Load key that no model
// writes; saving must keep them all and replace only the keys the models own.
TEST(SessionRoundTrip, SavingUpdatesInPlaceAndKeepsForeignSectionsAndKeys) {
    TBrisktalSessionObjectFactory factory;
    TTempDir dir;
    std::string file = dir / "s.rif";
    WriteAll(file,
             "; made by hand\n[TargetDB]\nServer=db1\nPassword=00ff\n[Load]\nMyNote=keep me\nDestTable=old\n"
             "LoadType=2\nUpdateKey=id\n[Extra]\nX=1\n");
    SessionModels s(factory, "RdfToTable");
    s.Load(file);
    // The stored number 2 reads back as Update.
    EXPECT_EQ(s.Table().GetLoadType(), "Update");
    s.Table().Table.LoadType = "Append";
    s.Table().Table.TableName = "fresh";
    s.Save(file);

    TSessionIni ini(file);
    EXPECT_EQ(ini.ReadString("TargetDB", "Server"), "db1");
    EXPECT_EQ(ini.ReadString("Extra", "X"), "1");
    EXPECT_EQ(ini.ReadString("Load", "MyNote"), "keep me");
    EXPECT_EQ(ini.ReadString("Load", "DestTable"), "fresh");
    EXPECT_EQ(ini.ReadString("Load", "LoadType"), "0");
    // Append writes no UpdateKey; the old one stays in the file and has no effect.
    EXPECT_EQ(ini.ReadString("Load", "UpdateKey"), "id");
    EXPECT_NE(ReadAll(file).find("; made by hand"), std::string::npos);
    // The file holds a password: owner-only.
    EXPECT_EQ(ModeOf(file), 0600u);
}

// The original is set to 0644 so the test can show that the backup's mode comes from the password
// and not from the original file.
TEST(SessionFiles, BackupCopiesTheOldFileAndIsOwnerOnlyWithAPassword) {
    TTempDir dir;
    std::string file = dir / "s.rif";
    WriteAll(file, "[TargetDB]\nPassword=00ff\n[Load]\nDestTable=v1\n");
    ::chmod(file.c_str(), 0644);
    ASSERT_TRUE(BackupSessionFile(file));
    EXPECT_EQ(ReadAll(file + ".bak"), ReadAll(file));
    EXPECT_EQ(ModeOf(file + ".bak"), 0600u);
    // With no file to copy, the backup fails instead of creating an empty one.
    EXPECT_FALSE(BackupSessionFile(dir / "missing.rif"));

    // Without a password the file keeps the mode it had.
    std::string plain = dir / "p.rif";
    WriteAll(plain, "[Load]\nDestTable=v1\n");
    ::chmod(plain.c_str(), 0640);
    TSessionIni ini(plain);
    ini.WriteString("Load", "DestTable", "v2");
    ini.UpdateFile();
    EXPECT_EQ(ModeOf(plain), 0640u);
}

// ---- legacy keys and parsing ----

TEST(TableDestOptions, DestFieldsAndLegacyKeysAreParsed) {
    // Field entries may be split by ';', ',' or '#'. Four parts give name, type, date format and
    // NULL text; three parts give name, type and NULL text; the older key Fields is read when
    // DestFields is absent.
    struct Case {
        const char* keys;
        std::vector<std::string> names;
        std::vector<std::string> formats;
        std::vector<std::string> nulls;
    } cases[] = {
        {"DestFields=a;text;yyyy;N|b;int;;", {"a", "b"}, {"yyyy", ""}, {"N", ""}},
        {"DestFields=a,text,yyyy,N|b,int,,", {"a", "b"}, {"yyyy", ""}, {"N", ""}},
        {"DestFields=a#text#x#y", {"a"}, {"x"}, {"y"}},
        // Three parts: name, type and NULL text; no date format.
        {"DestFields=a;text;NULLTEXT", {"a"}, {""}, {"NULLTEXT"}},
        {"Fields=old;text;;", {"old"}, {""}, {""}},
        {"DestFields=", {}, {}, {}},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        std::string file = dir / "d.rif";
        WriteAll(file, std::string("[Load]\n") + c.keys + "\n");
        TTableDestOptions d;
        d.LoadFromIniFile(file, "Load");
        ASSERT_EQ(d.FieldNames, c.names) << c.keys;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(d.GetDateFormat(static_cast<int>(i)), c.formats[i]) << c.keys;
            EXPECT_EQ(d.GetNullValue(static_cast<int>(i)), c.nulls[i]) << c.keys;
        }
    }
    // An entry of two parts is neither form and makes loading throw with the parse message.
    WriteAll(dir / "bad.rif", "[Load]\nDestFields=a;b|c\n");
    TTableDestOptions bad;
    try {
        bad.LoadFromIniFile(dir / "bad.rif", "Load");
        FAIL() << "a two-part entry must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TTableDestOptions.LoadFromFile, Parse Fields Error.");
    }
}

// The older Schema and Table keys still give the schema and the table name; the database part of
// the description stays empty because the file names no database.
TEST(TableDestOptions, LoadTypeDefaultsAndLegacyTableKeys) {
    TTempDir dir;
    WriteAll(dir / "old.rif", "[Load]\nSchema=s1\nTable=t1\nUpdateKey=k\n");
    TTableDestOptions d;
    d.LoadFromIniFile(dir / "old.rif", "Load");
    EXPECT_EQ(d.GetSchemaName(), "s1");
    EXPECT_EQ(d.GetTableName(), "t1");
    EXPECT_EQ(d.GetLoadType(), "Append"); // no LoadType key
    EXPECT_EQ(d.GetUpdateKey(), "k");
    EXPECT_EQ(d.GetDestDescription(), "DB: , Table: s1.t1");

    // A new destination saved without a choice is stored as Replace.
    TTableDestOptions fresh;
    fresh.SaveToIniFile(dir / "new.rif", "Load");
    EXPECT_EQ(TSessionIni(dir / "new.rif").ReadString("Load", "LoadType"), "1");
    EXPECT_FALSE(TSessionIni(dir / "new.rif").ValueExists("Load", "UpdateKey"));
}

TEST(MiscOptions, DefaultsAndRowSelection) {
    TTempDir dir;
    // The row-selection type compares without letter case, and keys left out keep their defaults:
    // 50 errors allowed and 0 rows to load.
    WriteAll(dir / "m.rif", "[Load]\nLoadRowsType=pArT\n");
    TConvertMiscOptions misc;
    misc.LoadFromIniFile(dir / "m.rif", "Load");
    EXPECT_EQ(misc.ErrorsToAllow, 50);
    TConvertRowsSelectOptions rows;
    rows.LoadFromIniFile(dir / "m.rif", "Load");
    EXPECT_TRUE(rows.IsPart());
    EXPECT_EQ(rows.LoadRows, 0);

    // The large-object options round-trip with both keys written, Blob before Clob.
    TLobConvertOptions lob, copy;
    lob.ExportBlob = true;
    lob.SaveToIniFile(dir / "lob.ini", "Load");
    copy.LoadFromIniFile(dir / "lob.ini", "Load");
    EXPECT_TRUE(copy.SameAs(lob));
    EXPECT_EQ(KeysInOrder(ReadAll(dir / "lob.ini"), "Load"),
              (std::vector<std::string>{"ExportBlob", "ExportClob"}));
}

// The settings are static and shared by the whole test program, so this test restores
// DefaultFieldType at the end for the tests that follow.
TEST(ConfigSettings, OnlyWholeNumbersCountAndAMissingFileCreatesNothing) {
    TTempDir dir;
    std::string cfg = dir / "config.ini";
    // Loading from a missing file keeps the defaults and creates no file.
    LoadConvertSettings(cfg);
    EXPECT_EQ(TDBImportSettings::DefaultFieldType, "");
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
    EXPECT_FALSE(fs::exists(cfg));

    // "True" is not a number and so leaves the flag false, while "1" sets it.
    WriteAll(cfg, "[DBExport]\nNotCreateEmptyExportFile=True\n[DBImport]\nDefaultFieldType=varchar(4000)\n");
    LoadConvertSettings(cfg);
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
    EXPECT_EQ(TDBImportSettings::DefaultFieldType, "varchar(4000)");
    WriteAll(cfg, "[DBExport]\nNotCreateEmptyExportFile=1\n");
    LoadConvertSettings(cfg);
    EXPECT_TRUE(TDBExportSettings::NotCreateEmptyExportFile);

    TDBImportSettings::DefaultFieldType = "text";
    // Saving creates the missing subfolder before writing the file.
    TDBImportSettings::SaveToFile(dir / "sub/config.ini");
    EXPECT_EQ(TSessionIni(dir / "sub/config.ini").ReadString("DBImport", "DefaultFieldType"), "text");
    TDBImportSettings::DefaultFieldType.clear();
}

// ---- RDF source options ----

TEST(RdfSourceOptions, ClassTypeNamesTheTableOnlyInRelationalMode) {
    // In relational mode the class names the table; in S-P-O mode the title comes from the file
    // name without its extension and the class is left out of the description.
    TRdfSourceOptions rel, spo;
    rel.DataMode = "Relational";
    rel.SetItemFile("/d/people.nt");
    rel.SetClassType("http://h/ns#Person");
    EXPECT_EQ(rel.ItemTitle, "Person");
    EXPECT_EQ(rel.GetSourceDescription(), "/d/people.nt DataMode: Relational ClassType: http://h/ns#Person");
    spo.DataMode = "S-P-O";
    spo.SetItemFile("/d/people.nt");
    spo.SetClassType("http://h/ns#Person");
    EXPECT_EQ(spo.ItemTitle, "people");
    EXPECT_EQ(spo.GetSourceDescription(), "/d/people.nt DataMode: S-P-O");
    // Once an address is set, the description is the address alone.
    spo.SourceUrl = "https://h/people.nt";
    EXPECT_EQ(spo.GetSourceDescription(), "https://h/people.nt");
}

TEST(RdfSourceOptions, ClassTypeCountsOnlyInRelationalMode) {
    auto make = [](const char* mode, const char* cls) {
        auto o = std::make_unique<TRdfSourceOptions>();
        o->DataMode = mode;
        o->SetSourceFile("/d/a.nt");
        o->SetClassType(cls);
        return o;
    };
    // The class takes part in the comparison only in relational mode, while a different data mode
    // always counts.
    EXPECT_FALSE(make("Relational", "http://h/A")->SameAs(*make("Relational", "http://h/B")));
    EXPECT_TRUE(make("S-P-O", "http://h/A")->SameAs(*make("S-P-O", "http://h/B")));
    EXPECT_FALSE(make("S-P-O", "")->SameAs(*make("Relational", "")));
    // An address decides for a single source; the local file name then plays no part.
    auto a = make("S-P-O", ""), b = make("S-P-O", "");
    a->SourceUrl = b->SourceUrl = "https://h/x.nt";
    b->SourceFile = "/elsewhere/x.nt";
    EXPECT_TRUE(a->SameAs(*b));
}

// ---- hand-written fixture ----

TEST(SessionFixture, HandWrittenWindowsSessionLoadsAndDescribesItself) {
    TBrisktalSessionObjectFactory factory;
    // A session file kept with the test data and written on Windows, with Windows paths and CRLF
    // line ends.
    const std::string file = std::string(QUANDREL_TEST_DATA) + "/session/people.rif";
    ASSERT_TRUE(factory.IsSessionFile(file));
    auto type = TConvertTypeOptions::CreateFromFile(file);
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->Is1To1());
    SessionModels s(factory, type->ConvertType);
    s.Load(file);

    auto& rdf = s.Rdf();
    EXPECT_EQ(rdf.SelectedIndexes, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(rdf.SelectedNames, (std::vector<std::string>{"subject", "object"}));
    EXPECT_TRUE(rdf.MapColumns);
    EXPECT_EQ(rdf.SourceFile, "C:/Users/ana/Documents/data/people.nt");
    EXPECT_EQ(rdf.ItemTitle, "Person");
    EXPECT_EQ(s.Table().GetLoadType(), "Upsert");
    EXPECT_EQ(s.Table().GetUpdateKey(), "subject");
    EXPECT_EQ(s.Table().FieldNames, (std::vector<std::string>{"subject", "name", "born"}));
    EXPECT_EQ(s.Table().GetNullValue(1), "N/A");
    EXPECT_EQ(s.Table().GetDateFormat(2), "yyyy-mm-dd");
    // The file stores the skipped rows in hex; the 0x form reads as 10.
    EXPECT_EQ(s.Rows.SkipRows, 10); // written as 0x0A
    EXPECT_EQ(s.Misc.ErrorsToAllow, 0);
    EXPECT_EQ(s.Misc.LogFile, "C:/Users/ana/Documents/people.log");

    EXPECT_EQ(s.Source->GetSourceDescription(), "C:/Users/ana/Documents/data/people.nt DataMode: Relational "
                                                "ClassType: http://xmlns.com/foaf/0.1/Person");
    // The description lists the fields with their types, so the stored varchar length of name has
    // to appear.
    std::string desc = s.Table().Describe();
    EXPECT_NE(desc.find("DataConvertModel class TableDestOptions"), std::string::npos);
    EXPECT_NE(desc.find("name varchar(200)"), std::string::npos);

    // Reading the file names the Windows path instead of crashing or reading something else.
    try {
        // The source path is a Windows path that cannot exist on this system; the error quotes it
        // both with forward slashes and in its Windows form.
        rdf.ReadStructure();
        FAIL() << "the Windows path cannot exist here";
    } catch (const std::exception& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("Can not find file: C:/Users/ana/Documents/data/people.nt"), std::string::npos)
            << msg;
        EXPECT_NE(msg.find("C:\\Users\\ana\\Documents\\data\\people.nt"), std::string::npos) << msg;
    }
}

// ---- factory ----

TEST(SessionObjectFactory, RecognisesSessionFilesByExactExtension) {
    TBrisktalSessionObjectFactory f;
    struct {
        const char* path;
        bool session;
        const char* type;
    } cases[] = {{"/a/b.rif", true, "RdfToTable"},
                 {"/a/b.rin", true, "RdfSetToTable"},
                 {"/a/b.RIF", false, ""},
                 {"/a/b.rif.bak", false, ""},
                 {"/a/rif", false, ""},
                 {"/a/b.xtw", false, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(f.IsSessionFile(c.path), c.session) << c.path;
        EXPECT_EQ(f.GetConvertTypeForExt(fs::path(c.path).extension().string()), c.type) << c.path;
    }
    EXPECT_EQ(f.GetFileSetting("RdfToTable").Filter, "1 To 1 Rdf Import Session (*.rif)|*.rif");
    EXPECT_EQ(f.GetFileSetting("RdfSetToTable").ListName, "NTo1SessionList");
    EXPECT_EQ(f.GetFileSetting("RdfSetToTable").Section, "Load");
    // An unknown convert type gives an empty file setting instead of throwing.
    EXPECT_EQ(f.GetFileSetting("Other").Section, "");
}

TEST(SessionObjectFactory, KindsAndRolesItCannotServeFailWithTheirMessages) {
    TBrisktalSessionObjectFactory f;
    // Returns the message of the Exception the call throws, or "no error" when it throws nothing.
    auto message = [](auto&& fn) {
        try {
            fn();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    auto nToN = TConvertTypeOptions::CreateForType("RdfSetToTableSet");
    // A many-to-many type asks for a destination class the factory has no entry for.
    EXPECT_EQ(message([&] { f.NewDestSetOptions(*nToN); }),
              "TConvertSessionObjectFactory.GetDestTypeClass TryGetValue False Error DestType/ClassType: "
              "Table/DestSetContainOptions");
    auto oneToSet = TConvertTypeOptions::CreateForType("RdfToTableSet");
    EXPECT_EQ(message([&] { f.NewSourceSetOptions(*oneToSet); }),
              "TConvertSessionObjectFactory.NewSourceSetOptions Error ConvertTypeOptions: ConvertType: "
              "RdfToTableSet, "
              "SourceType: Rdf, DestType: TableSet, SourceStoreType: ");
    EXPECT_EQ(message([&] { f.GetSourceClassName("Rdf", "NoSuchRole"); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass TryGetValue False Error SourceType/ClassType: "
              "Rdf/NoSuchRole");
    // The Csv source type is reported as Txt: the class lookup finds an entry for it but an empty
    // class name.
    EXPECT_EQ(message([&] { f.GetSourceClassName("Csv", "SourceOptions"); }),
              "TConvertSessionObjectFactory.GetSourceTypeClass Result Empty Error SourceType/ClassType: "
              "Txt/SourceOptions");
    EXPECT_EQ(f.GetDestClassName("Table", "DestController"), "TableDestController");
    EXPECT_NE(dynamic_cast<TRdfSourceOptions*>(f.NewSourceOptions("Rdf").get()), nullptr);
}

// ---- folders ----

TEST(FolderChoice, ScanFollowsTheMaskRulesAndSkipsEmptyFirstFiles) {
    TTempDir dir;
    // The empty file sorts first by name, so the first-item test can show that it is listed but
    // skipped.
    WriteAll(dir / "in/0empty.ttl", "");
    WriteAll(dir / "in/a.ttl", "x");
    WriteAll(dir / "in/B.TTL", "x");
    WriteAll(dir / "in/c.nt", "x");
    WriteAll(dir / "in/x.DS_Store.ttl", "x");
    WriteAll(dir / "in/sub/d.ttl", "x");
    // A link from the subfolder back to its parent folder; the recursive scan must not follow it,
    // or it would never end.
    fs::create_directory_symlink(dir / "in", dir / "in/sub/loop");

    TFolderChoiceOptions f;
    f.DataFolder = dir / "in";
    f.Filter = "*.ttl";
    f.Rescan();
    // Masks are case-sensitive, so B.TTL is left out, and the .DS_Store file is skipped although
    // it matches.
    EXPECT_EQ(f.ItemNames, (std::vector<std::string>{"0empty.ttl", "a.ttl"}));
    EXPECT_EQ(f.GetFirstItem(), "a.ttl");
    f.Recursive = true;
    f.Rescan();
    EXPECT_EQ(f.ItemNames, (std::vector<std::string>{"0empty.ttl", "a.ttl", "sub/d.ttl"}));
    EXPECT_EQ(f.ToFullPath("sub/d.ttl"), dir / "in/sub/d.ttl");
    // The display name is the path under the data folder without its extension.
    EXPECT_EQ(f.GetItemDisplayName(dir / "in/sub/d.ttl"), "sub/d");
    f.Filter = "*.ttl;*.nt";
    f.Recursive = false;
    f.Rescan();
    // Masks joined by ';' add up: the two .ttl files plus c.nt.
    EXPECT_EQ(f.GetItemCount(), 3);
}

TEST(FolderChoice, OlderExtKeyGivesTheFilter) {
    struct {
        const char* keys;
        const char* filter;
    } cases[] = {{"Ext=nt", "*.nt"}, {"Ext=all", "*.*"}, {"", "*.*"}, {"Filter=*.ttl\nExt=nt", "*.ttl"}};
    TTempDir dir;
    for (const auto& c : cases) {
        WriteAll(dir / "f.rin", std::string("[Load]\n") + c.keys + "\n");
        TFolderChoiceOptions f;
        f.LoadFromIniFile(dir / "f.rin", "Load");
        EXPECT_EQ(f.Filter, c.filter) << c.keys;
    }
}

TEST(FolderChoice, MovingConvertedFilesNeverOverwrites) {
    TTempDir dir;
    WriteAll(dir / "in/a.ttl", "new");
    WriteAll(dir / "in/sub/a.ttl", "newer");
    WriteAll(dir / "done/a.ttl", "old");
    TFolderChoiceOptions f;
    f.MoveFiles = true;
    f.MoveToFolder = dir / "done";
    // Both files are named a.ttl and the target already has one, so the moves get numbered names;
    // a file that no longer exists is passed over without an error.
    f.AfterConvertItems({dir / "in/a.ttl", dir / "in/sub/a.ttl", dir / "in/missing.ttl"});
    EXPECT_EQ(ReadAll(dir / "done/a.ttl"), "old");
    EXPECT_EQ(ReadAll(dir / "done/a_1.ttl"), "new");
    EXPECT_EQ(ReadAll(dir / "done/a_2.ttl"), "newer");
    EXPECT_FALSE(fs::exists(dir / "in/a.ttl"));

    // With moving off, converted files stay where they are.
    f.MoveFiles = false;
    WriteAll(dir / "in/b.ttl", "b");
    f.AfterConvertItems({dir / "in/b.ttl"});
    EXPECT_TRUE(fs::exists(dir / "in/b.ttl"));
}

// ---- workspaces ----

TEST(Workspace, RoundTripAndWindowsLines) {
    TTempDir dir;
    TWorkspace::Save(dir / "w.xtw", {"/s/one.rif", "/s/two words.rin"});
    EXPECT_EQ(TWorkspace::Load(dir / "w.xtw"), (std::vector<std::string>{"/s/one.rif", "/s/two words.rin"}));
    // Backslashes become forward slashes, CRLF ends are stripped and blank lines are dropped.
    WriteAll(dir / "win.xtw", "C:\\s\\one.rif\r\n\r\nD:\\two.rin\r\n");
    EXPECT_EQ(TWorkspace::Load(dir / "win.xtw"), (std::vector<std::string>{"C:/s/one.rif", "D:/two.rin"}));
    EXPECT_THROW(TWorkspace::Load(dir / "missing.xtw"), Exception);
}

TEST(FileSourceOptions, AFailedDownloadFailsTheLoadWithItsReason) {
    TTempDir dir;
    // Nothing listens on port 1 of this host: the transfer fails at once.
    WriteAll(dir / "u.rif",
             "[Load]\nSourceFile=" + dir / "got.nt" + "\nSourceUrl=http://127.0.0.1:1/data.nt\n");
    // Loading a source with an address downloads it into the source file at once, so a failed
    // transfer makes the load throw.
    TRdfSourceOptions source;
    try {
        source.LoadFromIniFile(dir / "u.rif", "Load");
        FAIL() << "the download cannot succeed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Download exception: ", 0), 0u) << e.Message();
    }
    // A failed transfer leaves no partial file behind.
    EXPECT_FALSE(fs::exists(dir / "got.nt"));
    // Comparing a session with its file never downloads.
    TFileSourceOptions::TNoDownloadScope noDownload;
    source.LoadFromIniFile(dir / "u.rif", "Load");
    EXPECT_EQ(source.GetSourceDescription(), "http://127.0.0.1:1/data.nt");
}
