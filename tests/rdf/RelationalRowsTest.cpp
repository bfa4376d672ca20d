// The relational mode gives the rows the data holds, whatever the syntax and however the file is
// read: one row per subject at any batch size, classes by rdf:type only, folded blank nodes named
// by both predicates, NULL where a subject has no value, language tags in every column name.
#include "DataModesFixture.h"
#include "rdf/loaders/RdfLoader.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"

#include <gtest/gtest.h>
#include <set>

using namespace quandrel;
using namespace dmtest;

namespace {

const std::string RdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string N(TRdfReader::NullText);

struct TResult {
    std::vector<std::string> Names;
    Rows Values;
    std::vector<std::vector<bool>> Nulls;
};

// The rows as the converter reads them; batch > 0 reads the file in parts of that many
// statements (lines, descriptions, objects), whatever its size.
TResult Read(const std::string& file, const std::string& cls, std::int64_t batch = 0) {
    TRdfFileStructCache::Instance().Clear();
    TRdfLoader::BatchSizeOverride = batch;
    TResult out;
    try {
        TRdfReader r;
        r.SetFileName(file);
        r.DataMode = "Relational";
        r.ClassType = cls;
        r.Open();
        for (int i = 0; i < r.FieldCount(); ++i)
            out.Names.push_back(r.FieldName(i));
        const std::int64_t count = r.RecordCount();
        if (!r.IsStreamed() && count > 0) r.GotoIndex(1);
        while (r.HasNext() && (r.IsStreamed() || r.RecNo() <= count)) {
            std::vector<std::string> row;
            std::vector<bool> nulls;
            for (int i = 0; i < r.FieldCount(); ++i) {
                row.push_back(r.FilteredValue(i));
                nulls.push_back(r.IsNullValue(i));
            }
            out.Values.push_back(std::move(row));
            out.Nulls.push_back(std::move(nulls));
            r.Next();
        }
        EXPECT_EQ(r.IsStreamed(), batch > 0) << file;
        r.Close();
    } catch (...) {
        TRdfLoader::BatchSizeOverride = 0;
        throw;
    }
    TRdfLoader::BatchSizeOverride = 0;
    TRdfFileStructCache::Instance().Clear();
    return out;
}

std::string Ntriples(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    return text;
}

} // namespace

class RelationalRows : public ::testing::Test {
protected:
    TempDir Dir{"relational"};
    void TearDown() override {
        TRdfLoader::BatchSizeOverride = 0;
        TRdfFileStructCache::Instance().Clear();
    }
};

// One graph in each syntax, with subjects whose statements run over several batches at every
// batch size tried: the rows are those of the whole file, one per subject, for all subjects and
// for a class.
TEST_F(RelationalRows, OneRowPerSubjectWhateverTheBatchSize) {
    const std::string type = "<" + RdfNs + "type>";
    struct Case {
        std::string Name, Text, Class;
    };
    const Case cases[] = {
        {"g.nt",
         Ntriples({"<http://e/s1> " + type + " <http://e/T> .", "<http://e/s1> <http://e/name> \"one\" .",
                   "<http://e/s1> <http://e/tag> \"a\" .", "<http://e/s1> <http://e/tag> \"b\" .",
                   "<http://e/s1> <http://e/addr> _:a1 .", "_:a1 <http://e/city> \"Oslo\" .",
                   "<http://e/s2> " + type + " <http://e/T> .", "<http://e/s2> <http://e/name> \"two\" .",
                   "<http://e/s2> <http://e/tag> \"c\" .", "<http://e/s3> <http://e/name> \"three\" .",
                   "<http://e/s3> <http://e/tag> \"d\" .", "<http://e/s3> <http://e/tag> \"e\" .",
                   "<http://e/s3> <http://e/tag> \"f\" ."}),
         "http://e/T"},
        {"g.ttl",
         "@prefix e: <http://e/> .\n"
         "e:s1 a e:T .\ne:s1 e:name \"one\" .\ne:s1 e:tag \"a\", \"b\" .\ne:s1 e:addr [ e:city \"Oslo\" ] .\n"
         "e:s2 a e:T ; e:name \"two\" ; e:tag \"c\" .\n"
         "e:s3 e:name \"three\" .\ne:s3 e:tag \"d\" .\ne:s3 e:tag \"e\" .\ne:s3 e:tag \"f\" .\n",
         "http://e/T"},
        {"g.rdf",
         "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"" + RdfNs +
             "\" xmlns:e=\"http://e/\">\n"
             "<e:T rdf:about=\"http://e/s1\"><e:name>one</e:name></e:T>\n"
             "<rdf:Description rdf:about=\"http://e/s1\"><e:tag>a</e:tag></rdf:Description>\n"
             "<rdf:Description rdf:about=\"http://e/s1\"><e:tag>b</e:tag></rdf:Description>\n"
             "<e:T rdf:about=\"http://e/s2\"><e:name>two</e:name><e:tag>c</e:tag></e:T>\n"
             "<rdf:Description rdf:about=\"http://e/s3\"><e:name>three</e:name></rdf:Description>\n"
             "<rdf:Description rdf:about=\"http://e/s3\"><e:tag>d</e:tag></rdf:Description>\n"
             "<rdf:Description rdf:about=\"http://e/s3\"><e:tag>e</e:tag><e:tag>f</e:tag></rdf:Description>\n"
             "</rdf:RDF>\n",
         "http://e/T"},
        // the types are short names the context's @vocab expands: the class as an IRI rides along
        {"g.ndjson",
         "{\"@context\": {\"@vocab\": \"http://e/\"}, \"@id\": \"s1\", \"@type\": \"T\", \"name\": \"one\"}\n"
         "{\"@id\": \"s1\", \"tag\": [\"a\", \"b\"]}\n"
         "{\"@context\": {\"@vocab\": \"http://e/\"}, \"@id\": \"s2\", \"@type\": \"T\", \"name\": \"two\", "
         "\"tag\": \"c\"}\n"
         "{\"@id\": \"s3\", \"name\": \"three\"}\n{\"@id\": \"s3\", \"tag\": \"d\"}\n"
         "{\"@id\": \"s3\", \"tag\": [\"e\", \"f\"]}\n",
         "http://e/T"},
    };
    for (const auto& c : cases) {
        const std::string file = Dir.Write(c.Name, c.Text);
        for (const std::string& cls : {std::string(), c.Class}) {
            const TResult whole = Read(file, cls);
            ASSERT_EQ(whole.Values.size(), cls.empty() ? 3u : 2u) << c.Name;
            std::set<std::string> subjects;
            for (const auto& row : whole.Values)
                subjects.insert(row.at(0));
            EXPECT_EQ(subjects.size(), whole.Values.size()) << c.Name;
            for (std::int64_t batch : {1, 2, 3, 4, 5, 7, 1000}) {
                SCOPED_TRACE(c.Name + " class=" + cls + " batch=" + std::to_string(batch));
                const TResult parts = Read(file, cls, batch);
                EXPECT_EQ(parts.Names, whole.Names);
                EXPECT_EQ(parts.Values, whole.Values);
            }
        }
    }
}

// class= selects the subjects whose own rdf:type is the class: not those that merely mention it,
// nor the holder of a nested node of that class. A full IRI selects in every syntax, JSON-LD
// included (its short type names expanded by the context); a JSON-LD short name works as before.
TEST_F(RelationalRows, ClassMeansRdfTypeInEverySyntax) {
    const std::string type = "<" + RdfNs + "type>";
    const std::string person = "http://e/Person";
    struct Case {
        std::string Name, Text, Class;
        std::vector<std::string> Subjects;
    };
    const Case cases[] = {
        {"mention.nt",
         Ntriples({"<http://e/prop> <http://e/range> <http://e/Person> .",
                   "<http://e/ann> " + type + " <http://e/Person> .",
                   "<http://e/ann> <http://e/name> \"Ann\" .",
                   "<http://e/doc> <http://e/kind> <http://e/Person> .",
                   "<http://e/doc> <http://e/editor> _:ed .", "_:ed " + type + " <http://e/Person> ."}),
         person,
         {"http://e/ann"}},
        {"nested.ttl",
         "@prefix ex: <http://e/> .\n"
         "ex:doc a ex:Document ; ex:editor [ a ex:Person ; ex:name \"Ed\" ] ; ex:about ex:Person .\n"
         "ex:ann a ex:Person .\n",
         person,
         {"http://e/ann"}},
        {"nested-prefixed.ttl",
         "@prefix ex: <http://e/> .\nex:doc a ex:Document ; ex:editor [ a ex:Person ] .\n",
         "ex:Person",
         {}},
        {"nested.rdf",
         "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"" + RdfNs +
             "\" xmlns:ex=\"http://e/\">\n"
             "<ex:Document rdf:about=\"http://e/doc\"><ex:editor><ex:Person rdf:about=\"http://e/ed\"/>"
             "</ex:editor><ex:about rdf:resource=\"http://e/Person\"/></ex:Document>\n"
             "</rdf:RDF>\n",
         person,
         {"http://e/ed"}},
        {"types.jsonld",
         R"({"@context": {"schema": "https://schema.org/", "Human": "schema:Person"}, "@graph": [
              {"@id": "a", "@type": "schema:Person"},
              {"@id": "b", "@type": "https://schema.org/Person"},
              {"@id": "c", "@type": "http://xmlns.com/foaf/0.1/Person"},
              {"@id": "d", "@type": "Human"},
              {"@id": "e", "range": "https://schema.org/Person"}]})",
         "https://schema.org/Person",
         {"a", "b", "d"}},
        {"types-short.jsonld",
         R"({"@context": {"schema": "https://schema.org/"}, "@graph": [
              {"@id": "a", "@type": "schema:Person"}, {"@id": "c", "@type": "http://xmlns.com/foaf/0.1/Person"},
              {"@id": "e", "range": "Person"}]})",
         "Person",
         {"a", "c"}},
        {"vocab.jsonld",
         R"([{"@context": {"@vocab": "https://schema.org/"}, "@id": "a", "@type": "Person"},
             {"@context": "https://schema.org", "@id": "b", "@type": "Person"}])",
         "https://schema.org/Person",
         {"a"}},
        {"schema-context.jsonld",
         R"({"@context": "https://schema.org", "@id": "b", "type": "Person"})",
         "http://schema.org/Person",
         {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult r = Read(Dir.Write(c.Name, c.Text), c.Class);
        std::vector<std::string> subjects;
        for (const auto& row : r.Values)
            subjects.push_back(row.at(0));
        EXPECT_EQ(subjects, c.Subjects);
    }

    // The class list and the subjects counted per class (the wizard shows them) follow the same
    // rule: a nested node's type is no class of a row, a mention counts for nothing.
    TRdfFileStructCache::Instance().Clear();
    auto fs = TRdfFileStructCache::Instance().GetFileStruct(Dir.Write("list.ttl", cases[2].Text));
    EXPECT_EQ(fs->Classes->Items(), std::vector<std::string>{"http://e/Document"});
    fs = TRdfFileStructCache::Instance().GetFileStruct(Dir.Write("count.nt", cases[0].Text));
    EXPECT_EQ(fs->Classes->Items(), std::vector<std::string>{person});
    EXPECT_EQ(CountClassSubjects(*fs->Table, fs->Classes->Items()), std::vector<std::int64_t>{1});
    fs = TRdfFileStructCache::Instance().GetFileStruct(Dir.Write("count.jsonld", cases[4].Text));
    EXPECT_EQ(fs->Classes->Items(), (std::vector<std::string>{"Person", "Human"}));
    EXPECT_EQ(CountClassSubjects(*fs->Table, fs->Classes->Items()), (std::vector<std::int64_t>{3, 1}));
}

// N-Triples folding keeps what it folds: the inner predicate is part of the name, as a Turtle
// nesting names it; a pointing statement that cannot fold is kept as it is.
TEST_F(RelationalRows, FoldedBlankNodesKeepTheirPredicates) {
    struct Case {
        std::string Name, Text;
        std::vector<std::string> Names;
        Rows Values;
    };
    const Case cases[] = {
        {"folds.nt",
         Ntriples({"<http://e/s> <http://e/address> _:a .", "_:a <http://e/street> \"Main St\" .",
                   "_:a <http://e/city> \"Springfield\" .", "_:a <http://e/geo> _:g .",
                   "_:g <http://e/lat> \"1.5\" ."}),
         {"subject", "address_street", "address_city", "address_geo_lat"},
         {{"http://e/s", "Main St", "Springfield", "1.5"}}},
        {"first.nt",
         Ntriples({"_:a <http://e/street> \"Main St\" .", "<http://e/s> <http://e/address> _:a ."}),
         {"subject", "street", "address"},
         {{"_:a", "Main St", N}, {"http://e/s", N, "_:a"}}},
        {"twice.nt",
         Ntriples({"<http://e/s> <http://e/address> _:a .", "<http://e/t> <http://e/address> _:a .",
                   "_:a <http://e/street> \"Main St\" ."}),
         {"subject", "address", "address_street"},
         {{"http://e/t", "_:a", N}, {"http://e/s", N, "Main St"}}},
        {"nested.ttl",
         "<http://e/s> <http://e/address> [ <http://e/street> \"Main St\" ; <http://e/city> \"Springfield\" "
         "] .\n",
         {"subject", "address_street", "address_city"},
         {{"http://e/s", "Main St", "Springfield"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult r = Read(Dir.Write(c.Name, c.Text), "");
        EXPECT_EQ(r.Names, c.Names);
        EXPECT_EQ(r.Values, c.Values);
    }
}

// A value a subject does not have is NULL (the writer's null marker), never empty text; an empty
// literal stays empty text.
TEST_F(RelationalRows, MissingValuesAreNull) {
    const TResult r = Read(Dir.Write("gaps.nt", Ntriples({"<http://e/a> <http://e/name> \"\" .",
                                                          "<http://e/a> <http://e/size> \"3\" .",
                                                          "<http://e/b> <http://e/note> \"n\" ."})),
                           "");
    EXPECT_EQ(r.Names, (std::vector<std::string>{"subject", "name", "size", "note"}));
    EXPECT_EQ(r.Values, (Rows{{"http://e/a", "", "3", N}, {"http://e/b", N, N, "n"}}));
    EXPECT_EQ(r.Nulls,
              (std::vector<std::vector<bool>>{{false, false, false, true}, {false, true, true, false}}));
}

// Tagged values give a column per tag, named by the tag, the same in every syntax.
TEST_F(RelationalRows, LanguageTagsNameTheColumnsInEverySyntax) {
    const std::vector<std::string> names = {"subject", "label_en", "label_es", "label"};
    const Rows values = {{"http://e/s", "Hello", "Hola", "plain"}};
    struct Case {
        std::string Name, Text;
    };
    const Case cases[] = {
        {"l.nt", Ntriples({"<http://e/s> <http://e/label> \"Hello\"@en .",
                           "<http://e/s> <http://e/label> \"Hola\"@es .",
                           "<http://e/s> <http://e/label> \"plain\" ."})},
        {"l.nq", Ntriples({"<http://e/s> <http://e/label> \"Hello\"@en <http://e/g> .",
                           "<http://e/s> <http://e/label> \"Hola\"@es <http://e/g> .",
                           "<http://e/s> <http://e/label> \"plain\" <http://e/g> ."})},
        {"l.ttl", "<http://e/s> <http://e/label> \"Hello\"@en, \"Hola\"@es, \"plain\" .\n"},
        {"l.rdf", "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"" + RdfNs +
                      "\" xmlns:ex=\"http://e/\">\n<rdf:Description rdf:about=\"http://e/s\">"
                      "<ex:label xml:lang=\"en\">Hello</ex:label><ex:label xml:lang=\"es\">Hola</ex:label>"
                      "<ex:label>plain</ex:label></rdf:Description>\n</rdf:RDF>\n"},
        {"l.jsonld", R"({"@id": "http://e/s", "label": [{"@value": "Hello", "@language": "en"}, )"
                     R"({"@value": "Hola", "@language": "es"}, "plain"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResult r = Read(Dir.Write(c.Name, c.Text), "");
        EXPECT_EQ(r.Names, names);
        EXPECT_EQ(r.Values, values);
    }
}
