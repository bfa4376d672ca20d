// Data modes over small files: columns, rows, aliases, grouping; the structure cache; the reader.
#include "DataModesFixture.h"
#include "base/Exception.h"
#include "engine/PartColumnDataReader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"
#include "rdf/table/RelationalStrategy.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace quandrel;
using namespace dmtest;

namespace {

// Kept in angle brackets so it can be pasted straight into quad and triple lines as a full IRI.
const char* const TypeIri = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

// Ten quads in one graph: two Persons and one Dog. p1 has two predicates whose local name is
// "name" and two nick values; p2 has a language-tagged and an untagged label. These exercise
// column naming, value grouping and class filtering.
std::string PeopleNq() {
    std::string t = TypeIri;
    return "<http://h/p1> " + t +
           " <http://h/ns#Person> <http://h/g> .\n"
           "<http://h/p1> <http://xmlns.com/foaf/0.1/name> \"Ann\" <http://h/g> .\n"
           "<http://h/p1> <http://schema.org/name> \"Ann B.\" <http://h/g> .\n"
           "<http://h/p1> <http://h/ns#nick> \"a\" <http://h/g> .\n"
           "<http://h/p1> <http://h/ns#nick> \"b\" <http://h/g> .\n"
           "<http://h/p2> " +
           t +
           " <http://h/ns#Person> <http://h/g> .\n"
           "<http://h/p2> <http://h/ns#label> \"Hello\"@en <http://h/g> .\n"
           "<http://h/p2> <http://h/ns#label> \"Hallo\" <http://h/g> .\n"
           "<http://h/d1> " +
           t +
           " <http://h/ns#Dog> <http://h/g> .\n"
           "<http://h/d1> <http://xmlns.com/foaf/0.1/name> \"Rex\" <http://h/g> .\n";
}

// Seven triples whose predicate local names are SQL keywords or contain a quote, with s1 holding
// two tag values.
const char* const KeywordsNt = "<http://h/s1> <http://h/ns#from> \"x\" .\n"
                               "<http://h/s1> <http://h/ns#group> \"y\" .\n"
                               "<http://h/s1> <http://h/ns#SELECT> \"z\" .\n"
                               "<http://h/s1> <http://h/ns#tag> \"a\" .\n"
                               "<http://h/s1> <http://h/ns#tag> \"b\" .\n"
                               "<http://h/s2> <http://h/ns#it's> \"q\" .\n"
                               "<http://h/s2> <http://h/ns#tag> \"c\" .\n";

} // namespace

// Every test writes into the same folder and reuses names such as k.nt, so the cache is cleared on
// both sides of each test to keep an earlier test's structure from answering for a rewritten file.
class DataModes : public ::testing::Test {
protected:
    TempDir Dir{"modes"};
    void SetUp() override { TRdfFileStructCache::Instance().Clear(); }
    void TearDown() override { TRdfFileStructCache::Instance().Clear(); }

    // A fresh reader on each call; names are read after ConvertLoop has closed it, from the
    // structure it opened.
    Rows Read(const std::string& file, const std::string& mode, const std::string& cls,
              std::vector<std::string>* names = nullptr, std::int64_t* total = nullptr) {
        TRdfReader r;
        r.SetFileName(file);
        r.DataMode = mode;
        r.ClassType = cls;
        auto rows = ConvertLoop(r, total);
        if (names) *names = FieldNames(r);
        return rows;
    }
};

// The cases show the alias rules: separators become underscores, the lowercase keywords group,
// index and from get an "as_" prefix, SELECT and names that are not identifiers are double-quoted,
// an embedded quote is doubled, and a prefixed name's colon becomes an underscore.
TEST(ColumnAliasTest, LocalNamesSafeForSql) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<http://h/foaf/0.1/name>", "name"},
        {"http://h/ns#first-name", "first_name"},
        {"http://h/ns#v1.2", "v1_2"},
        {"http://h/ns#group", "as_group"},
        {"http://h/ns#Index", "as_index"},
        {"FROM", "as_from"},
        {"http://h/ns#SELECT", "\"SELECT\""}, // keeps its name, usable as a column
        {"http://h/ns#has space", "\"has space\""},
        {"http://h/ns#1st", "\"1st\""},
        {"http://h/ns#it\"s", "\"it\"\"s\""},
        {"foaf:name", "foaf_name"},
        {"subject", "subject"},
    };
    for (const auto& [name, alias] : cases)
        EXPECT_EQ(ColumnAlias(name), alias) << name;
}

TEST_F(DataModes, SpoColumnsFollowTheFormat) {
    struct Case {
        std::string Name, Text;
        std::vector<std::string> Columns;
        size_t Rows;
    };
    // N-Triples gives three columns and N-Quads a fourth, graph_name; the up-front total matches
    // the rows read.
    const Case cases[] = {
        {"k.nt", KeywordsNt, {"subject", "predicate", "object"}, 7},
        {"p.nq", PeopleNq(), {"subject", "predicate", "object", "graph_name"}, 10},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        std::int64_t total = 0;
        const auto rows = Read(Dir.Write(c.Name, c.Text), "S-P-O", "", &names, &total);
        EXPECT_EQ(names, c.Columns) << c.Name;
        EXPECT_EQ(rows.size(), c.Rows) << c.Name;
        EXPECT_EQ(total, static_cast<std::int64_t>(c.Rows)) << c.Name;
    }
    const auto rows = Read(Dir.Write("p2.nq", PeopleNq()), "S-P-O", "");
    // The second quad, with its IRIs and literal given without angle brackets or quotes.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"http://h/p1", "http://xmlns.com/foaf/0.1/name", "Ann",
                                                 "http://h/g"}));
}

TEST_F(DataModes, RelationalRowsOfOneClass) {
    std::vector<std::string> names;
    std::int64_t total = 0;
    const auto rows =
        Read(Dir.Write("people.nq", PeopleNq()), "Relational", "http://h/ns#Person", &names, &total);
    // Two predicates whose local name is "name" give name and name_1; Dog's subjects stay out.
    // A tagged and an untagged label are two columns of one row, each with its own value, the
    // tagged one named by its tag as in every syntax; a value a subject lacks is NULL.
    EXPECT_EQ(names,
              (std::vector<std::string>{"subject", "type", "name", "name_1", "nick", "label_en", "label"}));
    // The reader's null marker, expected wherever a subject has no value for a column.
    const std::string N(TRdfReader::NullText);
    const Rows expected = {
        {"http://h/p1", "http://h/ns#Person", "Ann", "Ann B.", "a,b", N, N},
        {"http://h/p2", "http://h/ns#Person", N, N, N, "Hello", "Hallo"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(total, 2); // the count the converter stops at is exactly the rows read
}

TEST_F(DataModes, RelationalRowsOfAllSubjectsAndKeywordPredicates) {
    std::vector<std::string> names;
    // Without a class every subject is a row, and predicate columns appear in order of first use.
    // Field names keep the local name as it stands ("SELECT", "it's"), unlike ColumnAlias.
    auto rows = Read(Dir.Write("k.nt", KeywordsNt), "Relational", "", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"subject", "from", "group", "SELECT", "tag", "it's"}));
    const std::string N(TRdfReader::NullText);
    const Rows expected = {
        {"http://h/s1", "x", "y", "z", "a,b", N},
        {"http://h/s2", N, N, N, "c", "q"},
    };
    EXPECT_EQ(rows, expected);

    // Columns follow the first appearance of each predicate: subject, type, name, name_1, nick,
    // label_en, label. Index 2 is therefore "name", and the Dog's row holds "Rex".
    rows = Read(Dir.Write("p.nq", PeopleNq()), "Relational", "");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], "http://h/d1");
    EXPECT_EQ(rows[2][2], "Rex");
}

TEST_F(DataModes, NothingToPivot) {
    struct Case {
        std::string Name, Text, Class;
    };
    const Case cases[] = {
        {"empty.nt", "# nothing but a comment\n", ""},
        {"unknown-class.nq", PeopleNq(), "http://h/ns#Cat"},
        {"quote-class.nq", PeopleNq(), "x' or '1'='1"}, // a class text is a value, never SQL
    };
    for (const auto& c : cases) {
        for (const std::string mode : {"S-P-O", "Relational"}) {
            // Only the empty file is checked in S-P-O mode, since the other two files have triples
            // to list.
            if (mode == "S-P-O" && c.Name != "empty.nt") continue;
            std::vector<std::string> names;
            std::int64_t total = -1;
            const auto rows = Read(Dir.Write(c.Name, c.Text), mode, c.Class, &names, &total);
            EXPECT_TRUE(rows.empty()) << c.Name << " " << mode;
            EXPECT_EQ(total, 0) << c.Name << " " << mode;
            if (mode == "Relational") {
                EXPECT_EQ(names, std::vector<std::string>{"subject"}) << c.Name;
            }
        }
    }
}

TEST_F(DataModes, AnyModeOtherThanRelationalIsSpo) {
    // Mode names match exactly: lowercase "relational" and any other text fall back to S-P-O.
    for (const std::string mode : {"", "relational", "Pivot"}) {
        std::vector<std::string> names;
        const auto rows = Read(Dir.Write("k.nt", KeywordsNt), mode, "", &names);
        EXPECT_EQ(names, (std::vector<std::string>{"subject", "predicate", "object"})) << mode;
        ASSERT_EQ(rows.size(), 7u) << mode;
        EXPECT_EQ(rows[0].size(), 3u);
    }
}

// 30 subjects times 100 predicates gives 3000 triples, which pivot to 30 rows of 101 columns, the
// subject and then p0 to p99.
TEST_F(DataModes, HundredPredicateColumns) {
    std::string text;
    for (int s = 0; s < 30; ++s)
        for (int p = 0; p < 100; ++p)
            text += "<http://h/s" + std::to_string(s) + "> <http://h/ns#p" + std::to_string(p) + "> \"v" +
                    std::to_string(s) + "_" + std::to_string(p) + "\" .\n";
    std::vector<std::string> names;
    std::int64_t total = 0;
    const auto rows = Read(Dir.Write("wide.nt", text), "Relational", "", &names, &total);
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[100], "p99");
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(total, 30);
    for (const auto& row : rows) {
        const std::string s = row[0].substr(std::string("http://h/s").size());
        for (int p = 0; p < 100; ++p)
            ASSERT_EQ(row[static_cast<size_t>(p) + 1], "v" + s + "_" + std::to_string(p));
    }
}

// Subjects whose triples are scattered through the file: still one row each, in order of first
// appearance, every column's values in file order (an empty first value keeps its comma). Readers
// of one cached file in turn, with a class, without, and in S-P-O between, each get their own
// columns.
TEST_F(DataModes, RelationalRowsOfScatteredSubjects) {
    const std::string file = Dir.Write("scattered.nt", R"(<http://h/a> <http://h/ns#name> "A1" .
<http://h/b> <http://h/ns#name> "B" .
<http://h/a> <http://h/ns#tag> "" .
<http://h/b> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://h/ns#K> .
<http://h/a> <http://h/ns#tag> "t" .
<http://h/c> <http://h/ns#size> "1"^^<http://www.w3.org/2001/XMLSchema#int> .
<http://h/a> <http://h/ns#name> "A2"@en .
<http://h/b> <http://h/ns#size> "2" .
<http://h/c> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://h/ns#K> .
<http://h/b> <http://h/ns#size> "3"^^<http://www.w3.org/2001/XMLSchema#int> .
<http://h/a> <http://h/ns#name> "A3" .
)");
    struct Case {
        std::string Mode, Class;
        std::vector<std::string> Names;
        Rows Values;
    };
    const std::string k = "http://h/ns#K";
    const std::string N(TRdfReader::NullText); // no value: NULL; an empty literal stays empty text
    // Typed and untyped values of one predicate get separate columns, named in order of first
    // appearance. c's typed "1" comes first, so typed values take "size" and b's untyped "2" takes
    // "size_1". a's tags "" then "t" join to ",t". The fourth case repeats the first after an
    // S-P-O read to show the cached file still pivots the same way.
    const Case cases[] = {
        {"Relational",
         "",
         {"subject", "name", "tag", "type", "size", "name_en", "size_1"},
         {{"http://h/a", "A1,A3", ",t", N, N, "A2", N},
          {"http://h/b", "B", N, k, "3", N, "2"},
          {"http://h/c", N, N, k, "1", N, N}}},
        {"Relational",
         k,
         {"subject", "name", "type", "size", "size_1"},
         {{"http://h/b", "B", k, "3", "2"}, {"http://h/c", N, k, "1", N}}},
        {"S-P-O", "", {"subject", "predicate", "object"}, {}},
        {"Relational",
         "",
         {"subject", "name", "tag", "type", "size", "name_en", "size_1"},
         {{"http://h/a", "A1,A3", ",t", N, N, "A2", N},
          {"http://h/b", "B", N, k, "3", N, "2"},
          {"http://h/c", N, N, k, "1", N, N}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        std::int64_t total = 0;
        const auto rows = Read(file, c.Mode, c.Class, &names, &total);
        EXPECT_EQ(names, c.Names) << c.Mode << " " << c.Class;
        EXPECT_EQ(total, static_cast<std::int64_t>(rows.size())) << c.Mode << " " << c.Class;
        if (c.Mode == "Relational")
            EXPECT_EQ(rows, c.Values) << c.Class;
        else
            EXPECT_EQ(rows.size(), 11u);
    }
}

TEST_F(DataModes, ReaderContractOverAFile) {
    TRdfReader r;
    r.SetFileName(Dir.Write("people.nq", PeopleNq()));
    // LineCount is known from SetFileName, before Open.
    EXPECT_TRUE(r.HasHeader());
    EXPECT_EQ(r.LineCount, 10);
    r.DataMode = "Relational";
    r.ClassType = "http://h/ns#Person";
    r.Open();
    EXPECT_FALSE(r.IsStreamed());
    EXPECT_TRUE(r.FileStruct->DataModeSelectable);
    EXPECT_EQ(r.RecordCount(), 2);
    // GotoIndex is 1-based. Row 2 is p2, whose untagged label sits at index 6; row 1 is p1, whose
    // nick values are at index 4.
    r.GotoIndex(2);
    EXPECT_EQ(r.Value(6), "Hallo");
    r.GotoIndex(1);
    EXPECT_EQ(r.Value(4), "a,b");
    try {
        r.GotoIndex(5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Index out range. Index: 5, Total: 2");
    }
    r.Close();

    // A column selection over the relational reader.
    TPartColumnDataReader cols(&r, BuildColumnIndexes({"NICK", "subject", "age"}, FieldNames(r)));
    const auto rows = ConvertLoop(cols);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a,b", "http://h/p1", ""}));

    r.FileStruct->LoadPreview(2);
    EXPECT_EQ(r.FileStruct->PreviewRows.size(), 2u);
}

TEST_F(DataModes, ReadersOfOneFileShareItsStructureSafely) {
    const auto file = Dir.Write("k.nt", KeywordsNt);
    auto first = std::make_unique<TRdfReader>();
    first->SetFileName(file);
    first->Open(); // left open, as a preview may be
    TRdfReader second;
    second.SetFileName(file);
    second.Open();
    EXPECT_EQ(first->FileStruct, second.FileStruct);
    // The row skipped by this Next is why the count below starts at 1, making the expected total
    // the file's 7 triples.
    second.Next();
    // Destroying a reader that is still open must leave the shared structure's other pass
    // readable.
    first.reset(); // must not close the pass of the second reader
    std::int64_t rows = 1;
    while (second.HasNext()) {
        EXPECT_FALSE(second.Value(0).empty());
        second.Next();
        ++rows;
    }
    EXPECT_EQ(rows, 7);
}

TEST_F(DataModes, UnsupportedAndUnknownExtensions) {
    const auto trig = Dir.Write("g.trig", "@prefix ex: <http://h/> .\n");
    try {
        // A TriG file is refused, and the failed load is not left in the cache.
        TRdfFileStructCache::Instance().GetFileStruct(trig);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not supported RDF format");
    }
    EXPECT_FALSE(TRdfFileStructCache::Instance().Contains(trig));

    const auto xml =
        Dir.Write("data.unknownext",
                  "<?xml version=\"1.0\"?>\n"
                  "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                  "xmlns:ex=\"http://h/ns#\">\n"
                  "  <rdf:Description rdf:about=\"http://h/s1\"><ex:name>Ann</ex:name></rdf:Description>\n"
                  "</rdf:RDF>\n");
    try {
        // Any other extension is read as RDF/XML, so the test needs that loader and skips without
        // it.
        CreateRdfLoaderForFormat("xml", xml);
    } catch (const Exception&) {
        GTEST_SKIP() << "no RDF/XML loader registered in this build";
    }
    auto fs = TRdfFileStructCache::Instance().GetFileStruct(xml);
    EXPECT_EQ(fs->FormatName, "xml");
    fs->SetDataMode("S-P-O");
    EXPECT_EQ(fs->GetRowCount(), 1);
}

TEST_F(DataModes, CacheKeepsTwentyOneAndReloadsChangedFiles) {
    auto& cache = TRdfFileStructCache::Instance();
    std::vector<std::string> files;
    for (int i = 0; i < 22; ++i)
        files.push_back(Dir.Write("f" + std::to_string(i) + ".nt",
                                  "<http://h/s> <http://h/ns#n> \"" + std::to_string(i) + "\" .\n"));
    auto first = cache.GetFileStruct(files[0]);
    // Files 0 to 20 fill the cache's 21 places.
    for (int i = 1; i < 21; ++i)
        cache.GetFileStruct(files[static_cast<size_t>(i)]);
    EXPECT_EQ(cache.Count(), 21u);
    EXPECT_EQ(cache.GetFileStruct(files[0]), first); // unchanged file: the same load

    // Adding a 22nd drops file 0 even though it was fetched again just before, so eviction follows
    // load order rather than last use.
    cache.GetFileStruct(files[21]);
    EXPECT_EQ(cache.Count(), 21u);
    EXPECT_FALSE(cache.Contains(files[0]));
    EXPECT_TRUE(cache.Contains(files[1]));
    // The evicted structure still serves whoever holds it.
    first->SetDataMode("S-P-O");
    first->OpenRows();
    std::vector<std::string> row;
    first->ReadRow(row);
    EXPECT_EQ(row[2], "0");
    first->CloseRows();

    // A touched file (new modification time, same size) is loaded again.
    auto before = cache.GetFileStruct(files[5]);
    // Moves the modification time forward while keeping the size, so only the time can reveal the
    // change. The reload replaces the entry, so the count stays at 21.
    fs::last_write_time(files[5], fs::last_write_time(files[5]) + std::chrono::seconds(2));
    EXPECT_NE(cache.GetFileStruct(files[5]), before);
    EXPECT_EQ(cache.Count(), 21u);

    // Paths are compared exactly: two files that differ in case are two entries.
    const auto upper = Dir.Write("F1.nt", "<http://h/s> <http://h/ns#n> \"upper\" .\n");
    // F1.nt and f1.nt are separate paths, each with its own entry.
    auto u = cache.GetFileStruct(upper);
    EXPECT_NE(u, cache.GetFileStruct(files[1]));
}
