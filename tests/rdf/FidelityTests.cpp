// Real files read faithfully: one fixture per fault that showed in real data, compared with the
// rows or terms it must give. Relational rows per subject; Turtle IRIs and datatypes in full;
// relative IRIs against the document's address; JSON-LD contexts, lists and blank labels;
// invalid bytes; empty files; inputs nested 40,000 levels deep.
#include "DataModesFixture.h"
#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"
#include "turtle_support.h"

#include <gtest/gtest.h>

using namespace quandrel;
using namespace quandrel::testing;
using dmtest::Rows;

namespace {

using V = std::vector<std::string>;
const std::string Xsd = "http://www.w3.org/2001/XMLSchema#";

TTempDir& Temp() {
    static TTempDir t("quandrel-fidelity");
    return t;
}

std::unique_ptr<TRdfLoader> LoadWhole(const std::string& path) {
    auto loader = CreateRdfLoader(path);
    loader->LoadAll = true;
    loader->LoadFirst();
    return loader;
}

V LoadRows(const std::string& name, const std::string& text) {
    return SpoRows(*LoadWhole(Temp().Write(name, text))->Table);
}

struct TRead {
    V Names;
    Rows Values;
    std::int64_t Total = -1;
};

TRead ReadFile(const std::string& path, const std::string& mode, const std::string& cls = {}) {
    TRdfFileStructCache::Instance().Clear();
    TRdfReader r;
    r.SetFileName(path);
    r.DataMode = mode;
    r.ClassType = cls;
    TRead out;
    out.Values = dmtest::ConvertLoop(r, &out.Total);
    out.Names = dmtest::FieldNames(r);
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

// Relational mode: exactly one row per subject, whatever tags, datatypes and graphs its values
// have; a (predicate, tag or datatype) is one column, holding only its own values.
TEST(Fidelity, RelationalGivesOneRowPerSubject) {
    const std::string rdfs = "<http://www.w3.org/2000/01/rdf-schema#";
    const std::string skos = "<http://www.w3.org/2004/02/skos/core#";
    std::string nq =
        "<http://h/c> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://h/Class> <http://h/g1> .\n";
    int g = 0;
    for (const char* tag : {"en", "de", "fr", "es", "it"})
        nq += "<http://h/c> " + rdfs + "label> \"L-" + tag + "\"@" + tag + " <http://h/g" +
              std::to_string(++g % 2) + "> .\n";
    for (const char* tag : {"en", "de", "fr", "es"})
        nq += "<http://h/c> " + skos + "definition> \"D-" + tag + "\"@" + tag + " .\n";
    nq += "<http://h/c> <http://h/size> \"1\"^^<" + Xsd +
          "int> <http://h/g1> .\n"
          "<http://h/c> <http://h/size> \"2\" <http://h/g2> .\n"
          "<http://h/c> <http://h/size> \"3\" <http://h/g1> .\n" // same column, another graph
          "<http://h/d> <http://h/size> \"9\" .\n";
    const auto all = ReadFile(Temp().Write("labels.nq", nq), "Relational");
    // tagged values name their columns by the tag, as in every syntax; a value d lacks is NULL
    EXPECT_EQ(all.Names,
              (V{"subject", "type", "label_en", "label_de", "label_fr", "label_es", "label_it",
                 "definition_en", "definition_de", "definition_fr", "definition_es", "size", "size_1"}));
    const std::string N(TRdfReader::NullText);
    const Rows want = {
        {"http://h/c", "http://h/Class", "L-en", "L-de", "L-fr", "L-es", "L-it", "D-en", "D-de", "D-fr",
         "D-es", "1", "2,3"},
        {"http://h/d", N, N, N, N, N, N, N, N, N, N, N, "9"},
    };
    EXPECT_EQ(all.Values, want);
    EXPECT_EQ(all.Total, 2); // the converter stops at this count: it must be the rows read

    const auto one = ReadFile(Temp().Write("labels2.nq", nq), "Relational", "http://h/Class");
    ASSERT_EQ(one.Values.size(), 1u);
    EXPECT_EQ(one.Total, 1);
    EXPECT_EQ(one.Values[0], want[0]);

    // N-Triples and Turtle put the tag on the predicate already: still one row, one column per tag.
    const std::string ttl = "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                            "<http://h/c> rdfs:label \"a\"@en, \"b\"@de, \"c\" ; rdfs:label \"d\"@en .\n";
    const auto t = ReadFile(Temp().Write("labels.ttl", ttl), "Relational");
    EXPECT_EQ(t.Names, (V{"subject", "rdfs_label_en", "rdfs_label_de", "rdfs_label"}));
    EXPECT_EQ(t.Values, (Rows{{"http://h/c", "a,d", "b", "c"}}));
    EXPECT_EQ(t.Total, 1);
}

// Turtle rows carry IRIs and datatypes in full, for every prefix (the empty one included) and for
// BASE; predicates keep their column names; bare numbers and booleans are typed.
TEST(Fidelity, TurtleRowsCarryFullIris) {
    const std::string ttl = "@prefix : <http://d.org/> .\n"
                            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
                            "@base <http://b.org/dir/> .\n"
                            ":s a :Thing ; :p :o, <rel> ; :n 42, -1.5, 1e3, true ; :t \"7\"^^xsd:int .\n"
                            "<other> a <Thing2> .\n";
    const std::string path = Temp().Write("full.ttl", ttl);
    const V want = {
        "http://d.org/s|a|http://d.org/Thing|",
        "http://d.org/s|p|http://d.org/o|",
        "http://d.org/s|p|http://b.org/dir/rel|",
        "http://d.org/s|n|42|" + Xsd + "integer",
        "http://d.org/s|n|-1.5|" + Xsd + "decimal",
        "http://d.org/s|n|1e3|" + Xsd + "double",
        "http://d.org/s|n|true|" + Xsd + "boolean",
        "http://d.org/s|t|7|" + Xsd + "int",
        "http://b.org/dir/other|a|http://b.org/dir/Thing2|",
    };
    auto loader = LoadWhole(path);
    EXPECT_EQ(SpoRows(*loader->Table), want);
    EXPECT_EQ(loader->Classes->Items(), (V{"http://d.org/Thing", "http://b.org/dir/Thing2"}));

    // A session that names the class as the file writes it selects the same subjects.
    for (const std::string cls : {"http://d.org/Thing", ":Thing"}) {
        const auto r = ReadFile(path, "Relational", cls);
        ASSERT_EQ(r.Values.size(), 1u) << cls;
        EXPECT_EQ(r.Values[0][0], "http://d.org/s") << cls;
    }
}

// Without a base in the document, relative IRIs resolve against the document's own address: its
// file: IRI, or the URL it was downloaded from.
TEST(Fidelity, RelativeIrisResolveAgainstTheDocument) {
    const std::string ttl = Temp().Write("rel dir.ttl", "<s> <p> <o> .\n");
    const std::string rdf = Temp().Write(
        "rel.rdf",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e/\">"
        "<rdf:Description rdf:about=\"s\"><e:p rdf:resource=\"../o\"/></rdf:Description></rdf:RDF>");
    const std::string dir = "file://" + Temp().Dir;
    EXPECT_EQ(FileIri(ttl), dir + "/rel%20dir.ttl");
    EXPECT_EQ(SpoRows(*LoadWhole(ttl)->Table), (V{dir + "/s|p|" + dir + "/o|"}));
    const std::string up = dir.substr(0, dir.rfind('/'));
    EXPECT_EQ(SpoRows(*LoadWhole(rdf)->Table), (V{dir + "/s|http://e/p|" + up + "/o|"}));

    SetDocumentAddress(ttl, "http://example.org/data/x.ttl");
    EXPECT_EQ(SpoRows(*LoadWhole(ttl)->Table), (V{"http://example.org/data/s|p|http://example.org/data/o|"}));
    SetDocumentAddress(ttl, "");
}

// JSON-LD: a context is never data, @list items stay in order, generated blank labels never meet
// the document's own, and under a context only @id (and its aliases) name a node.
TEST(Fidelity, JsonLdContextsListsAndLabels) {
    struct Case {
        const char* Name;
        std::string Json;
        V Want;
    } cases[] = {
        {"context with a graph of one object",
         R"({"@context": {"ex": "http://ex.org/"}, "@graph": {"@id": "ex:a", "ex:p": "x"}})",
         {"ex:a|ex:p|x|"}},
        {"context term id for @id",
         R"({"@context": {"id": "@id", "ex": "http://ex.org/"}, "@graph": {"id": "ex:a", "ex:p": "x"}})",
         {"ex:a|ex:p|x|"}},
        {"context of a top-level node with only object members",
         R"({"@context": {"ex": "http://ex.org/"}, "ex:p": {"@id": "ex:o"}})",
         {"_:b0|ex:p|ex:o|"}},
        {"list items in order",
         R"({"@id": "s", "p": {"@list": [1, "two", {"@id": "t"}]}, "q": {"@set": ["a"]}})",
         {"s|p|1|", "s|p|two|", "s|p|t|", "s|q|a|"}},
        {"generated labels never equal the document's",
         R"([{"@id": "_:b0", "p": "x"}, {"q": "y", "r": {"@id": "_:b0"}}, {"@id": "_:b_1", "p": "z"}])",
         {"_:b_0|p|x|", "_:b0|q|y|", "_:b0|r|_:b_0|", "_:b__1|p|z|"}},
        {"schema.org PropertyValue keeps its value member",
         R"({"@context": "https://schema.org", "id": "http://h/pv", "type": "PropertyValue", "name": "n", "value": 42})",
         {"http://h/pv|type|PropertyValue|", "http://h/pv|name|n|", "http://h/pv|value|42|"}},
        {"id and value without an alias are members under a context",
         R"({"@context": {"ex": "http://ex.org/"}, "id": "x", "value": 5, "ex:p": 1})",
         {"_:b0|id|x|", "_:b0|value|5|", "_:b0|ex:p|1|"}},
        {"aliases hold for nested objects",
         R"({"@context": {"ident": "@id"}, "ident": "s", "child": {"ident": "c", "p": 1}})",
         {"c|p|1|", "s|child|c|"}},
        {"plain JSON keeps the id and value rules", R"({"id": "x", "name": "n", "value": 3})", {"x|name|n|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LoadRows("c.jsonld", c.Json), c.Want);
    }
}

// Bytes that are not UTF-8 in a Turtle file are read as single-byte characters (as N-Triples
// does), so every value is valid text for PostgreSQL.
TEST(Fidelity, TurtleInvalidBytesReadAsSingleByteCharacters) {
    const V want = {"http://h/s|p|caf\xC3\xA9 \xE2\x82\xAC|", "http://h/s|p|na\xC3\xAFve|"};
    const std::string text =
        "<http://h/s> <http://h/p> \"caf\xE9 \x80\" .\n<http://h/s> <http://h/p> \"na\xEFve\" .\n";
    {
        auto loader = CreateRdfLoader(Temp().Write("latin1.ttl", text));
        std::vector<std::string> shown;
        loader->OnDiagnostic = [&](const TRdfDiagnostic& d) { shown.push_back(d.ToString()); };
        loader->LoadAll = true;
        loader->LoadFirst();
        EXPECT_EQ(SpoRows(*loader->Table), want);
        // one warning for the file, at the first such byte; no statement was skipped
        EXPECT_EQ(shown,
                  V{loader->FileName +
                    ":1:0: warning: bytes that are not valid UTF-8 were read as single-byte characters"});
        EXPECT_EQ(loader->DiagnosticCount, 0);
    }
    EXPECT_EQ(LoadRows("latin1-2.ttl", "# caf\xC3\xA9\n" + text), want);
    EXPECT_EQ(LoadRows("latin1.nt", text), want);
    // a character cut by the reader's chunk boundary is not taken for an invalid byte
    const std::string filler(1 << 20, ' ');
    const std::string cut =
        "<http://h/s> <http://h/p> \"" + filler.substr(0, (1 << 20) - 28) + "\xC3\xA9\" .\n";
    auto rows = LoadRows("boundary.ttl", cut);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(rows[0].size() - 3), "\xC3\xA9|");
}

// An empty file is a document with no statements for the line-based syntaxes: 0 rows and no
// error in every mode. An empty RDF/XML or JSON file is not a document and stays an error.
TEST(Fidelity, EmptyFiles) {
    for (const std::string ext : {"nt", "nq", "ttl", "n3"}) {
        const std::string path = Temp().Write("empty." + ext, "");
        for (const std::string mode : {"S-P-O", "Relational"}) {
            const auto r = ReadFile(path, mode);
            EXPECT_TRUE(r.Values.empty()) << ext << " " << mode;
            EXPECT_EQ(r.Total, 0) << ext << " " << mode;
        }
    }
    for (const std::string ext : {"rdf", "jsonld"}) {
        const std::string path = Temp().Write("empty." + ext, "");
        TRdfReader r;
        try {
            r.SetFileName(path);
            FAIL() << ext;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "The file is empty: " + path);
        }
    }
}

// 40,000 levels of nesting: a clear error (JSON, RDF/XML) or a diagnostic for the statement
// (Turtle, which skips what it cannot read), never a crash.
TEST(Fidelity, DeepNestingIsRefusedNotACrash) {
    const int n = 40000;
    struct Case {
        std::string Name, Text, Error;
    } errors[] = {
        {"deep-array.jsonld", Repeat("[", n) + Repeat("]", n), "JSON nesting is too deep"},
        {"deep-object.jsonld", Repeat("{\"a\":", n) + "1" + Repeat("}", n), "JSON nesting is too deep"},
        {"deep-lines.jsonld", "{\"a\": 1}\n{\"b\": " + Repeat("[", n) + Repeat("]", n) + "}\n",
         "JSON nesting is too deep"},
        {"deep.rdf",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e/\">"
         "<rdf:Description rdf:about=\"http://e/s\">" +
             Repeat("<e:p><rdf:Description>", n) + Repeat("</rdf:Description></e:p>", n) +
             "</rdf:Description></rdf:RDF>",
         "depth"},
    };
    for (const auto& c : errors) {
        const std::string path = Temp().Write(c.Name, c.Text);
        try {
            auto loader = LoadWhole(path);
            if (c.Name == "deep-lines.jsonld") {
                // one object per line: the bad line is a diagnostic, the good one still loads
                ASSERT_EQ(loader->Diagnostics.size(), 1u);
                EXPECT_NE(loader->Diagnostics[0].Message.find(c.Error), std::string::npos);
                EXPECT_NE(loader->Diagnostics[0].Message.find(path), std::string::npos);
                continue;
            }
            FAIL() << c.Name;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.Error), std::string::npos) << c.Name << ": " << e.Message();
            EXPECT_NE(e.Message().find(path), std::string::npos) << c.Name << ": " << e.Message();
        }
    }
    const std::string ttl[] = {
        "<http://h/s> <http://h/p> " + Repeat("(", n) + Repeat(")", n) +
            " .\n<http://h/s> <http://h/q> 1 .\n",
        "<http://h/s> <http://h/p> " + Repeat("[ <http://h/q> ", n) + "1" + Repeat(" ]", n) +
            " .\n<http://h/s> <http://h/q> 1 .\n",
    };
    for (const auto& text : ttl) {
        auto loader = LoadWhole(Temp().Write("deep.ttl", text));
        ASSERT_EQ(loader->Diagnostics.size(), 1u);
        EXPECT_NE(loader->Diagnostics[0].Message.find("nesting is too deep"), std::string::npos);
        // reading goes on after the statement that was too deep
        const auto rows = SpoRows(*loader->Table);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), "http://h/s|q|1|" + Xsd + "integer");
    }
}
