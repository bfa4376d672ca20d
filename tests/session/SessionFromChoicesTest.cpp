// The session from a user's choices without a database: the checks on the choices, the session
// they give for a file and a folder, and the table proposed from the source.
#include "session/SessionFromChoices.h"

#include "engine/TableStruct.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quandrel;
namespace fs = std::filesystem;

namespace {

const std::string Example = std::string(QUANDREL_SOURCE_DIR) + "/examples/library.ttl";

// Builds choices with only the source and the table set; every other field keeps its default, so
// each test starts from choices that pass the checks and changes just what it exercises.
TLoadChoices Choices(std::string source, std::string table) {
    TLoadChoices c;
    c.Source = std::move(source);
    c.Table = std::move(table);
    return c;
}

TEST(LoadChoices, ChecksBeforeAnythingIsRead) {
    struct Case {
        TLoadChoices C;
        std::string Message; // empty: accepted
    };
    // Copies the accepted base choices and applies one change, so each case fails on that one
    // field alone and its message can only come from that check.
    auto with = [](auto change) {
        TLoadChoices c = Choices(Example, "t");
        change(c);
        return c;
    };
    // A case with an empty message must be accepted outright; any other case passes when the
    // returned error starts with the message, so a longer error may add detail after it. A table
    // of only spaces counts as no table, and a class type is refused while the data mode is still
    // the default.
    const std::vector<Case> cases = {
        {Choices(Example, "t"), ""},
        {Choices("", "t"), "No source given"},
        {Choices("/no/such/file.ttl", "t"), "source file: /no/such/file.ttl not exists."},
        {Choices("https://example.org/x.ttl", "t"), ""}, // an address is not looked for on disk
        {Choices(Example, "  "), "No table given"},
        {with([](TLoadChoices& c) { c.DataMode = "relational"; }), "Unknown data mode \"relational\""},
        {with([](TLoadChoices& c) { c.ClassType = "ex:A"; }),
         "A class chooses the subjects of the Relational"},
        {with([](TLoadChoices& c) { c.LoadType = "Merge"; }), "Unknown load type \"Merge\""},
        {with([](TLoadChoices& c) { c.LoadType = "Update"; }), "Load type Update needs the key column"},
        {with([](TLoadChoices& c) {
             c.LoadType = "Upsert";
             c.Keys = {"a", "b"};
         }),
         "Load type Upsert finds rows by one key column"},
        {with([](TLoadChoices& c) {
             // With the default load type two key columns are accepted and form a composite
             // primary key, unlike Upsert just above, which must find rows by a single key.
             c.Keys = {"a", "b"};
         }),
         ""}, // a two-column primary key
        {with([](TLoadChoices& c) { c.ErrorsToAllow = -1; }), "The error limit cannot be negative."},
    };
    // The checks run on the choices alone: a missing file is reported by name, while an address is
    // taken without touching the network or the disk.
    for (const auto& c : cases) {
        std::string e = CheckLoadChoices(c.C);
        if (c.Message.empty())
            EXPECT_EQ(e, "") << c.C.Source;
        else
            EXPECT_EQ(e.rfind(c.Message, 0), 0u) << e;
    }
}

// Upsert with the single key "subject" is accepted; the same choices with two keys would fail the
// checks in the test above.
TEST(LoadChoices, SessionOfAFileReadsTheClassRowsAndTypesThem) {
    TBrisktalSessionObjectFactory factory;
    TLoadChoices c = Choices(Example, "books");
    c.DataMode = "Relational";
    c.ClassType = "schema:Book";
    c.LoadType = "Upsert";
    c.Keys = {"subject"};
    auto session = NewSessionFromChoices(factory, c);
    EXPECT_EQ(session->ConvertType->ConvertType, "RdfToTable");
    auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->SourceFile, Example);
    EXPECT_EQ(src->ClassType, "schema:Book");
    // Predicate names become column names with the prefix colon turned into an underscore, and "a"
    // is the column of the class; the subject column comes first.
    EXPECT_EQ(src->ColumnNames, (std::vector<std::string>{"subject", "a", "schema_name", "schema_author",
                                                          "schema_numberOfPages", "schema_datePublished"}));
    EXPECT_EQ(src->SampleRows.size(), 4u);
    // Column types come from the sampled rows: page counts are typed as integers and publication
    // dates as date-times.
    EXPECT_EQ(src->TableStruct->FieldTypes.at("schema_numberOfPages"), ftInteger);
    EXPECT_TRUE(src->TableStruct->IsDateTimeField("schema_datePublished"));
    auto& dest = TableDestOf(*session);
    EXPECT_EQ(dest.Table.TableName, "books");
    EXPECT_EQ(dest.Table.LoadType, "Upsert");
    EXPECT_EQ(dest.Table.UpdateKey, "subject");

    // A class that no subject carries is rejected while the session is built, and the message
    // lists the classes the file does have, in full form, to help correct the choice.
    c.ClassType = "ex:Nobody";
    try {
        NewSessionFromChoices(factory, c);
        FAIL() << "a class no subject has was accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "No subject of class ex:Nobody in " + Example +
                                             " (its classes: http://schema.org/Book, "
                                             "http://schema.org/Person, http://example.org/library#Loan)");
    }
}

TEST(LoadChoices, SessionOfAFolderTakesTheFilesOfTheFilter) {
    // The process id keeps parallel test runs from sharing the folder, and removing it first
    // clears anything an earlier aborted run left behind.
    fs::path dir = fs::temp_directory_path() / ("quandrel-choices-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "b.nt") << "<http://e/b> <http://e/p> \"1\" .\n";
    std::ofstream(dir / "a.nt") << "<http://e/a> <http://e/p> \"2\" .\n";
    // The text file and the file in the subfolder should stay out until the filter and Recursive
    // let them in.
    std::ofstream(dir / "c.txt") << "no\n";
    std::ofstream(dir / "sub" / "d.nt") << "<http://e/d> <http://e/p> \"3\" .\n";
    TBrisktalSessionObjectFactory factory;
    // The trailing slash marks the source as a folder; the data folder read back below no longer
    // carries it.
    TLoadChoices c = Choices(dir.string() + "/", "t");
    c.Filter = "*.nt";
    auto session = NewSessionFromChoices(factory, c);
    EXPECT_EQ(session->ConvertType->ConvertType, "RdfSetToTable");
    auto* set = dynamic_cast<TNItemSourceSetOptions*>(session->SourceSet.get());
    ASSERT_NE(set, nullptr);
    // Only the two top-level files match the filter, listed in name order although b.nt was
    // written first.
    EXPECT_EQ(set->GetItemNames(), (std::vector<std::string>{"a.nt", "b.nt"}));
    EXPECT_EQ(set->Choice->GetDataFolder(), dir.string());
    c.Recursive = true;
    session = NewSessionFromChoices(factory, c);
    // With Recursive the file in the subfolder joins the two at the top, giving three.
    EXPECT_EQ(session->ItemCount(), 3);
    c.Filter = "*.ttl";
    // A filter that matches no file in the folder makes building the session throw.
    EXPECT_THROW(NewSessionFromChoices(factory, c), std::exception);
    fs::remove_all(dir);
}

// A source whose columns and types are set directly, so table proposals can be tested without
// reading any file; it relies on the base class already holding a TableStruct.
struct TSource : TRdfSourceOptions {
    TSource(std::vector<std::pair<std::string, TFieldType>> columns) {
        for (auto& [name, type] : columns) {
            ColumnNames.push_back(name);
            TableStruct->FieldTypes[name] = type;
        }
    }
};

TEST(LoadChoices, ProposedTableCleansNamesTypesColumnsAndKeysThem) {
    TPostgresTableCreator creator;
    TSource source({{"subject", ftString},
                    {"schema:name", ftString},
                    {"Name", ftString},
                    {"price ($)", ftFloat},
                    {"when", ftDateTime},
                    {"pages", ftInteger},
                    {"note", ftMemo},
                    {"scan", ftBlob}});
    // The key is given in capitals and still matches the "subject" column, which is then made the
    // primary key.
    auto p = ProposeNewTable(source, "public", "My Books", {"SUBJECT"}, creator);
    ASSERT_EQ(p.Error, "");
    EXPECT_EQ(p.TableName, "my_books");
    std::vector<std::string> names, types;
    for (const auto& c : p.Columns) {
        names.push_back(c.Name);
        types.push_back(c.DataType);
    }
    // Names are lower-cased and characters other than letters and digits become underscores, so
    // "schema:name" gives "schema_name" and "price ($)" gives "price_".
    EXPECT_EQ(names, (std::vector<std::string>{"subject", "schema_name", "name", "price_", "when", "pages",
                                               "note", "scan"}));
    // Strings and memos map to text, floats to numeric, date-times to timestamp, integers to
    // integer and blobs to bytea.
    EXPECT_EQ(types, (std::vector<std::string>{"text", "text", "text", "numeric", "timestamp", "integer",
                                               "text", "bytea"}));
    // Every type is the program's choice: a load may widen each column.
    EXPECT_EQ(p.WidenableColumns, names);
    EXPECT_EQ(p.KeyColumns, std::vector<std::string>{"subject"});
    EXPECT_TRUE(p.Info.IsPrimaryKey("subject"));
    EXPECT_EQ(p.Info.TableName, "my_books");
    // One note per name the rules changed, the table first.
    EXPECT_EQ(p.CleanedNotes.front(), "Table name \"My Books\" cleaned to \"my_books\"");
    // Four notes: the table name plus the three column names the rules changed ("schema:name",
    // "Name" and "price ($)"); the other five names were already clean.
    EXPECT_EQ(p.CleanedNotes.size(), 4u);

    // "Name" and "name" clean to the same name, so the second one gets a numbered suffix.
    TSource twins({{"Name", ftString}, {"name", ftString}});
    p = ProposeNewTable(twins, "public", "t", {}, creator);
    ASSERT_EQ(p.Error, "");
    EXPECT_EQ(p.Columns[0].Name, "name");
    EXPECT_EQ(p.Columns[1].Name, "name_001");

    // A large-object column cannot carry the primary key (text can); an unknown key names the columns.
    EXPECT_EQ(ProposeNewTable(source, "public", "t", {"note"}, creator).Error, "");
    EXPECT_EQ(ProposeNewTable(source, "public", "t", {"scan"}, creator).Error,
              "can not set primary key to data type bytea");
    EXPECT_EQ(ProposeNewTable(source, "public", "t", {"nope"}, creator)
                  .Error.rfind("The key column nope is not a column of the source", 0),
              0u);
    // A table name with no letters or digits cleans to nothing and is refused.
    EXPECT_EQ(ProposeNewTable(source, "public", "((", {}, creator).Error, "Please input Table Name");
}

} // namespace

namespace {

// The exact name wins, then the cleaned name; failing both, a table whose name differs only in
// letter case is taken, so "books" finds "Books". With none of these the result is empty.
TEST(LoadChoices, ExistingTablePrefersTheExactNameThenTheCleanedOne) {
    TPostgresTableCreator creator;
    const std::vector<std::string> tables = {"Orders", "orders", "my_books"};
    EXPECT_EQ(FindExistingTable(tables, "Orders", creator), "Orders");
    EXPECT_EQ(FindExistingTable(tables, "orders", creator), "orders");
    EXPECT_EQ(FindExistingTable(tables, "ORDERS", creator), "orders"); // what the rules would create
    EXPECT_EQ(FindExistingTable(tables, "My Books", creator), "my_books");
    EXPECT_EQ(FindExistingTable({"Books"}, "books", creator), "Books");
    EXPECT_EQ(FindExistingTable(tables, "books", creator), "");
}

} // namespace
