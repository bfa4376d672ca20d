// The Quads data mode: every statement of every syntax as it is, in subject, predicate, object,
// object_datatype, object_lang, graph_name. A table of small fixtures for the faults the other
// modes' naming rules would show; the W3C suites' expected statements; one generated graph in
// every syntax giving one table; files read in batches; blank-node labels kept apart.
#include "DataModesFixture.h"
#include "GenRdf.h"
#include "rdf/loaders/QuadsLoader.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/table/RdfFileStructCache.h"
#include "rdf/table/RdfReader.h"
#include "textio/BlockTextReader.h"
#include "turtle_support.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

const std::string Xsd = "http://www.w3.org/2001/XMLSchema#";
const std::string LangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
const std::string Null = "\\N";

using TQuad = std::array<std::string, 6>; // NULL as \N
using TQuads = std::vector<TQuad>;

TTempDir& Temp() {
    static TTempDir t("quandrel-quads");
    return t;
}

struct TQuadsRead {
    std::vector<std::string> Names;
    TQuads Rows;
    std::int64_t Skipped = 0;
    bool Streamed = false;
    std::int64_t Batches = 0;
};

// The rows the converter reads in the Quads mode, NULLs marked.
TQuadsRead ReadQuads(const std::string& path, const std::string& base = {}) {
    TRdfFileStructCache::Instance().Clear();
    TRdfReader r;
    r.SetFileName(path);
    r.DataMode = "Quads";
    r.QuadsOptions.Base = base;
    TQuadsRead out;
    r.Open();
    out.Names = dmtest::FieldNames(r);
    out.Streamed = r.IsStreamed();
    const std::int64_t count = r.RecordCount();
    if (!r.IsStreamed() && count > 0) r.GotoIndex(1);
    while (r.HasNext()) {
        if (!r.IsStreamed() && r.RecNo() > count) break;
        TQuad q;
        for (int i = 0; i < 6; ++i)
            q[static_cast<std::size_t>(i)] = r.ValueIsNull(i) ? Null : r.FilteredValue(i);
        out.Rows.push_back(std::move(q));
        r.Next();
    }
    out.Batches = r.FileStruct->BatchIndex() + 1;
    out.Skipped = r.SkippedStatements();
    r.Close();
    return out;
}

bool IsBlankText(const std::string& s) {
    return s.rfind("_:", 0) == 0;
}

// A node column as TermKey writes it.
std::string NodeKey(const std::string& v) {
    return IsBlankText(v) ? v : "<" + v + ">";
}

// A row as a triple of TermKey texts (the graph left out).
Triple Key(const TQuad& q) {
    std::string o;
    if (q[3] == Null) {
        o = NodeKey(q[2]);
    } else {
        o = "\"" + q[2] + "\"";
        if (q[4] != Null) {
            std::string lang = q[4];
            for (auto& c : lang)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            o += "@" + lang;
        } else if (q[3] != Xsd + "string") {
            o += "^^<" + q[3] + ">";
        }
    }
    return {NodeKey(q[0]), "<" + q[1] + ">", o};
}

std::vector<Triple> Keys(const TQuads& rows) {
    std::vector<Triple> out;
    for (auto& q : rows)
        out.push_back(Key(q));
    return out;
}

// Blank nodes named by what points at them (sorted "subject predicate" of every statement whose
// object they are), or by their own statements when nothing does: labels drop out, structure stays.
TQuads Relabel(TQuads rows) {
    std::map<std::string, std::set<std::string>> in, out;
    for (auto& q : rows) {
        if (q[3] == Null && IsBlankText(q[2])) in[q[2]].insert(q[0] + " " + q[1]);
        if (IsBlankText(q[0])) out[q[0]].insert(q[1] + " " + q[2]);
    }
    auto name = [&](const std::string& label) {
        std::string n = "_:[";
        for (auto& s : in.count(label) ? in[label] : out[label])
            n += s + ";";
        return n + "]";
    };
    for (auto& q : rows) {
        if (IsBlankText(q[0])) q[0] = name(q[0]);
        if (q[3] == Null && IsBlankText(q[2])) q[2] = name(q[2]);
        if (IsBlankText(q[5])) q[5] = name(q[5]);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::string Show(const TQuads& rows) {
    std::string s;
    for (auto& q : rows)
        s += "\n  " + q[0] + " | " + q[1] + " | " + q[2] + " | " + q[3] + " | " + q[4] + " | " + q[5];
    return s;
}

} // namespace

TEST(QuadsMode, ColumnsAreTheStatementsParts) {
    auto read = ReadQuads(Temp().Write("cols.nt", "<http://e/s> <http://e/p> <http://e/o> .\n"));
    EXPECT_EQ(read.Names, (std::vector<std::string>{"subject", "predicate", "object", "object_datatype",
                                                    "object_lang", "graph_name"}));
}

// One fixture per fault: the file, and every row it must give (in order, labels as the reader
// gives them only where the case says so).
TEST(QuadsMode, FixturesKeepEveryStatementAsItIs) {
    struct TCase {
        const char* Name;
        const char* File;
        std::string Text;
        TQuads Want;
    };
    const std::string dc = "http://purl.org/dc/elements/1.1/title", dct = "http://purl.org/dc/terms/title";
    const std::vector<TCase> cases = {
        {"dc:title and dcterms:title stay two predicates",
         "titles.ttl",
         "@prefix dc: <http://purl.org/dc/elements/1.1/> .\n@prefix dcterms: <http://purl.org/dc/terms/> .\n"
         "<http://e/b> dc:title \"Faust\" ; dcterms:title \"Faust\" .\n",
         {{"http://e/b", dc, "Faust", Xsd + "string", Null, Null},
          {"http://e/b", dct, "Faust", Xsd + "string", Null, Null}}},
        {"a language tag stays in object_lang, the predicate untouched",
         "lang.nt",
         "<http://e/b> <http://e/title> \"Der Titel\"@de-AT .\n<http://e/b> <http://e/title> \"The "
         "title\"@en .\n",
         {{"http://e/b", "http://e/title", "Der Titel", LangString, "de-AT", Null},
          {"http://e/b", "http://e/title", "The title", LangString, "en", Null}}},
        {"typed, plain and IRI objects; rdf:type by its full IRI",
         "types.ttl",
         "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n@prefix s: <https://schema.org/> .\n"
         "<http://e/x> a s:Person ; s:age 42 ; s:born \"1990-01-02\"^^xsd:date ; s:ok true ; s:n \"\" .\n",
         {{"http://e/x", "http://www.w3.org/1999/02/22-rdf-syntax-ns#type", "https://schema.org/Person", Null,
           Null, Null},
          {"http://e/x", "https://schema.org/age", "42", Xsd + "integer", Null, Null},
          {"http://e/x", "https://schema.org/born", "1990-01-02", Xsd + "date", Null, Null},
          {"http://e/x", "https://schema.org/ok", "true", Xsd + "boolean", Null, Null},
          {"http://e/x", "https://schema.org/n", "", Xsd + "string", Null, Null}}},
        {"literal text kept exactly: spaces, markup, a line break, a text that looks like a label",
         "text.nt",
         "<http://e/s> <http://e/p> \"  <p>Hi</p>\\n \" .\n<http://e/s> <http://e/p> \"_:b0\" .\n",
         {{"http://e/s", "http://e/p", "  <p>Hi</p>\n ", Xsd + "string", Null, Null},
          {"http://e/s", "http://e/p", "_:b0", Xsd + "string", Null, Null}}},
        {"graphs: an IRI, a blank node, the default graph as NULL",
         "graphs.nq",
         "<http://e/s> <http://e/p> \"a\" <http://e/g> .\n<http://e/s> <http://e/p> \"b\" _:g1 .\n"
         "<http://e/s> <http://e/p> \"c\" .\n",
         {{"http://e/s", "http://e/p", "a", Xsd + "string", Null, "http://e/g"},
          {"http://e/s", "http://e/p", "b", Xsd + "string", Null, "_:g1"},
          {"http://e/s", "http://e/p", "c", Xsd + "string", Null, Null}}},
        {"RDF/XML: full predicate IRIs, typed node element, xml:lang",
         "doc.rdf",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:dc=\"http://purl.org/dc/"
         "elements/1.1/\">\n <dc:Doc rdf:about=\"http://e/d\"><dc:title xml:lang=\"fr\">Titre</dc:title>"
         "</dc:Doc>\n</rdf:RDF>\n",
         {{"http://e/d", "http://www.w3.org/1999/02/22-rdf-syntax-ns#type",
           "http://purl.org/dc/elements/1.1/Doc", Null, Null, Null},
          {"http://e/d", dc, "Titre", LangString, "fr", Null}}},
    };
    for (const auto& c : cases) {
        auto read = ReadQuads(Temp().Write(c.File, c.Text));
        EXPECT_EQ(read.Rows, c.Want) << c.Name << Show(read.Rows);
        EXPECT_EQ(read.Skipped, 0) << c.Name;
    }
}

// A language tag is kept as written whatever the syntax, so one graph gives one table: "EN" from
// a JSON-LD value, a default @language, a language map and a term's own @language alike.
TEST(QuadsMode, LanguageTagsAreKeptAsWrittenInEverySyntax) {
    const TQuads want = {{"http://e/b", "http://e/t", "traffic", LangString, "EN", Null},
                         {"http://e/b", "http://e/t", "Verkehr", LangString, "de-AT", Null}};
    struct TCase {
        const char* File;
        std::string Text;
    };
    std::vector<TCase> cases = {
        {"tags.nt",
         "<http://e/b> <http://e/t> \"traffic\"@EN .\n<http://e/b> <http://e/t> \"Verkehr\"@de-AT .\n"},
        {"tags.ttl", "<http://e/b> <http://e/t> \"traffic\"@EN , \"Verkehr\"@de-AT .\n"},
        {"tags.rdf",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:e=\"http://e/\">"
         "<rdf:Description rdf:about=\"http://e/b\"><e:t xml:lang=\"EN\">traffic</e:t>"
         "<e:t xml:lang=\"de-AT\">Verkehr</e:t></rdf:Description></rdf:RDF>\n"},
    };
#if QUANDREL_JSONLD_PROCESSOR
    cases.push_back(
        {"values.jsonld", R"({"@id": "http://e/b", "http://e/t": [{"@value": "traffic", "@language": "EN"},
                                        {"@value": "Verkehr", "@language": "de-AT"}]})"});
    cases.push_back({"default.jsonld", R"({"@context": {"@language": "EN", "t": "http://e/t",
                                          "de": {"@id": "http://e/t", "@language": "de-AT"}},
                                          "@id": "http://e/b", "t": "traffic", "de": "Verkehr"})"});
    cases.push_back({"map.jsonld", R"({"@context": {"t": {"@id": "http://e/t", "@container": "@language"}},
                                      "@id": "http://e/b", "t": {"EN": "traffic", "de-AT": "Verkehr"}})"});
#endif
    for (const auto& c : cases) {
        auto read = ReadQuads(Temp().Write(c.File, c.Text));
        EXPECT_EQ(read.Skipped, 0) << c.File;
        std::sort(read.Rows.begin(), read.Rows.end(),
                  [](const auto& a, const auto& b) { return a[4] < b[4]; }); // "EN" < "de-AT"
        EXPECT_EQ(read.Rows, want) << c.File << Show(read.Rows);
    }
}

// A blank node keeps all its properties and its link, under one label; the document's own labels
// and the ones the reader makes for [] never meet.
TEST(QuadsMode, BlankNodesKeepTheirStatementsAndStayApart) {
    auto read = ReadQuads(Temp().Write(
        "blank.ttl",
        "<http://e/p> <http://e/address> [ <http://e/street> \"Main St\" ; <http://e/city> \"Oslo\" ] .\n"
        "_:g0 <http://e/n> \"doc label g0\" .\n_:_g0 <http://e/n> \"doc label _g0\" .\n"
        "[ <http://e/n> \"made by the reader\" ] .\n"));
    ASSERT_EQ(read.Rows.size(), 6u) << Show(read.Rows);
    const std::string node = read.Rows[0][2];
    EXPECT_TRUE(IsBlankText(node)) << node;
    EXPECT_EQ(read.Rows[0][3], Null);
    EXPECT_EQ(read.Rows[1][0], node);
    EXPECT_EQ(read.Rows[2][0], node);
    EXPECT_EQ(read.Rows[1][1], "http://e/street");
    EXPECT_EQ(read.Rows[2][1], "http://e/city");
    std::set<std::string> subjects;
    for (std::size_t i = 2; i < 6; ++i)
        subjects.insert(read.Rows[i][0]);
    EXPECT_EQ(subjects.size(), 4u) << Show(read.Rows); // four nodes, none merged
}

#if QUANDREL_JSONLD_PROCESSOR
// JSON lines: each line is a document of its own, so one label on two lines names two nodes.
TEST(QuadsMode, JsonLinesKeepEachDocumentsBlankNodesApart) {
    auto read = ReadQuads(Temp().Write(
        "people.ndjson",
        "{\"@id\": \"http://e/a\", \"http://e/knows\": {\"@id\": \"_:x\", \"http://e/n\": \"1\"}}\n"
        "{\"@id\": \"http://e/b\", \"http://e/knows\": {\"@id\": \"_:x\", \"http://e/n\": \"2\"}}\n"));
    ASSERT_EQ(read.Rows.size(), 4u) << Show(read.Rows);
    std::map<std::string, std::string> valueOf; // blank node -> its n
    std::map<std::string, std::string> knownBy; // blank node -> who knows it
    for (auto& q : read.Rows) {
        if (q[1] == "http://e/n") valueOf[q[0]] = q[2];
        if (q[1] == "http://e/knows") knownBy[q[2]] = q[0];
    }
    ASSERT_EQ(valueOf.size(), 2u) << Show(read.Rows);
    for (auto& [node, who] : knownBy)
        EXPECT_EQ(valueOf[node], who == "http://e/a" ? "1" : "2") << Show(read.Rows);
}

TEST(QuadsMode, ADocumentWithANodeALineIsOneDocument) {
    // Each line starts with { and ends with } or },, yet only the whole text is JSON: read line
    // by line, the context would be lost and the nodes read without it.
    auto read = ReadQuads(Temp().Write(
        "graph-lines.jsonld", "{\"@context\": {\"s\": \"http://schema.org/\", \"name\": \"s:name\"}, "
                              "\"@graph\": [{\"@id\": \"http://e/a\", \"name\": \"A\"},\n"
                              "{\"@id\": \"http://e/b\", \"@type\": \"s:Person\", \"name\": \"B\"}]}\n"));
    EXPECT_EQ(read.Skipped, 0) << Show(read.Rows);
    std::vector<std::string> got;
    for (auto& q : read.Rows)
        got.push_back(q[0] + " " + q[1] + " " + q[2]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"http://e/a http://schema.org/name A",
                                             "http://e/b http://schema.org/name B",
                                             "http://e/b http://www.w3.org/1999/02/22-rdf-syntax-ns#type "
                                             "http://schema.org/Person"}))
        << Show(read.Rows);
}
#endif

// The W3C suites: Turtle and RDF/XML evaluation tests give exactly the expected statements in the
// Quads rows (blank nodes up to renaming, no graph); every positive N-Triples and N-Quads test
// gives the reader's statements, every negative one is reported.
TEST(QuadsMode, W3cEvaluationTestsGiveTheExpectedStatements) {
    struct TSuite {
        const char* Dir;
        const char* EvalType;
        const char* Ext;
    };
    const std::string root = std::string(QUANDREL_CORPORA) + "/w3c-rdf-tests/";
    int evals = 0, positives = 0, negatives = 0;
    for (const TSuite s :
         {TSuite{"rdf-turtle", "TestTurtleEval", ".ttl"}, TSuite{"rdf-xml", "TestXMLEval", ".rdf"}}) {
        const std::string dir = root + s.Dir;
        const std::string base = std::string("https://w3c.github.io/rdf-tests/rdf/rdf11/") + s.Dir + "/";
        auto entries = ReadManifest(dir, base);
        ASSERT_GT(entries.size(), 100u) << s.Dir;
        for (auto& e : entries) {
            if (e.Type != s.EvalType) continue;
            ++evals;
            // the loader picks the syntax by the extension: RDF/XML tests are .rdf already
            auto read = ReadQuads(dir + "/" + e.Action, base + e.Action);
            CollectSink want = ReadTurtleFile(dir + "/" + e.Result);
            ASSERT_TRUE(want.Diagnostics.empty()) << e.Name;
            EXPECT_EQ(read.Skipped, 0) << s.Dir << " " << e.Name;
            for (auto& q : read.Rows)
                EXPECT_EQ(q[5], Null) << e.Name;
            EXPECT_TRUE(Isomorphic(Keys(read.Rows), want.Triples))
                << s.Dir << " " << e.Name << Show(read.Rows);
        }
    }
    EXPECT_EQ(evals, 145 + 126); // every evaluation test of both suites
    for (const bool quads : {false, true}) {
        const std::string dir = root + (quads ? "rdf-n-quads" : "rdf-n-triples");
        auto entries = ReadManifest(dir, "https://w3c.github.io/rdf-tests/rdf/rdf11/" +
                                             std::string(quads ? "rdf-n-quads/" : "rdf-n-triples/"));
        for (auto& e : entries) {
            const bool positive = e.Type.find("PositiveSyntax") != std::string::npos;
            auto read = ReadQuads(dir + "/" + e.Action);
            if (!positive) {
                ++negatives;
                EXPECT_GT(read.Skipped, 0) << e.Name;
                continue;
            }
            ++positives;
            // what the reader itself hands out, one row per statement
            struct TQuadsOf : TRdfSink {
                TQuads Rows;
                void Statement(const TRdfStatement& st) override {
                    auto node = [](const TRdfTerm& t) {
                        return t.Kind == TTermKind::BlankNode ? "_:" + std::string(t.Value)
                                                              : std::string(t.Value);
                    };
                    const TRdfTerm& o = st.Object;
                    const bool lit = o.Kind == TTermKind::Literal;
                    Rows.push_back({node(st.Subject), std::string(st.Predicate.Value), node(o),
                                    !lit                  ? Null
                                    : !o.Language.empty() ? LangString
                                    : o.Datatype.empty()  ? Xsd + "string"
                                                          : std::string(o.Datatype),
                                    lit && !o.Language.empty() ? std::string(o.Language) : Null,
                                    st.Graph.IsNone() ? Null : node(st.Graph)});
                }
                void Diagnostic(const TRdfDiagnostic&) override {}
            } want;
            TBlockTextReader reader(dir + "/" + e.Action);
            reader.SetEncodingName("UTF-8");
            TNTriplesReader parser(want, quads, e.Action);
            parser.ParseAll(reader);
            EXPECT_EQ(read.Skipped, 0) << e.Name;
            EXPECT_EQ(read.Rows, want.Rows) << e.Name << Show(read.Rows);
        }
    }
    EXPECT_GT(positives, 60);
    EXPECT_GT(negatives, 40);
}

// One generated graph (blank-node addresses, tags, typed values, awkward text) in every syntax
// the Quads mode reads: the same rows once blank nodes are named by their place. N-Quads put
// each class in a graph of its own; the rows are otherwise the same.
TEST(QuadsMode, OneGraphInEverySyntaxGivesOneTable) {
    std::vector<std::string> formats = {"nt", "nq", "ttl", "rdf"};
#if QUANDREL_JSONLD_PROCESSOR
    formats.push_back("jsonld");
    formats.push_back("ndjson");
#endif
    TQuads reference;
    std::int64_t triples = 0;
    for (const auto& f : formats) {
        const std::string path = Temp().Dir + "/graph." + (f == "ndjson" ? "ndjson" : f);
        const auto stats = testdata::GenerateRdf(f, 3000, 7, path);
        auto read = ReadQuads(path);
        EXPECT_EQ(read.Skipped, 0) << f;
        ASSERT_EQ(static_cast<std::int64_t>(read.Rows.size()), stats.Triples) << f;
        if (f == "nq") {
            for (auto& q : read.Rows) {
                EXPECT_EQ(q[5].rfind("http://example.org/shop/graph/", 0), 0u) << q[5];
                q[5] = Null;
            }
        }
        TQuads rows = Relabel(read.Rows);
        if (reference.empty()) {
            reference = rows;
            triples = stats.Triples;
            continue;
        }
        EXPECT_EQ(stats.Triples, triples) << f;
        ASSERT_EQ(rows.size(), reference.size()) << f;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] != reference[i]) {
                ADD_FAILURE() << f << " row " << i << Show({rows[i]}) << "\n nt:" << Show({reference[i]});
                break;
            }
    }
}

// A file past the whole-load limit is read batch by batch, every statement once, in order;
// compressed files too.
TEST(QuadsMode, LargeFilesStreamEveryStatement) {
    for (const std::string f : {"nt", "ttl"}) {
        // Turtle says the same in fewer bytes: more statements to pass the limit
        const std::string path = Temp().Dir + "/large." + f + (f == "ttl" ? ".gz" : "");
        const auto stats = testdata::GenerateRdf(f, f == "ttl" ? 420000 : 260000, 3, path);
        auto read = ReadQuads(path);
        EXPECT_TRUE(read.Streamed) << f;
        EXPECT_GT(read.Batches, 10) << f;
        EXPECT_EQ(read.Skipped, 0) << f;
        EXPECT_EQ(static_cast<std::int64_t>(read.Rows.size()), stats.Triples) << f;
        // every row whole: a subject, a full predicate IRI, a datatype exactly for literals
        for (auto& q : read.Rows) {
            ASSERT_FALSE(q[0].empty());
            ASSERT_EQ(q[1].rfind("http", 0), 0u) << q[1];
            ASSERT_TRUE(q[4] == Null || q[3] == LangString) << q[3];
        }
        std::remove(path.c_str());
    }
}

// Switching one file between the modes loads it again for the mode: the Quads rows after S-P-O
// rows, and the S-P-O rows after Quads rows, are those of a fresh load.
TEST(QuadsMode, SwitchingModesOnOneFileReloadsIt) {
    const std::string path =
        Temp().Write("switch.nt", "<http://e/s> <http://e/ns#title> \"T\"@en .\n"
                                  "<http://e/s> <http://e/link> _:b .\n_:b <http://e/v> \"1\" .\n");
    TRdfFileStructCache::Instance().Clear();
    auto fs = TRdfFileStructCache::Instance().GetFileStruct(path);
    fs->SetDataMode("S-P-O");
    fs->LoadPreview(10);
    const auto spo = fs->PreviewRows;
    fs->SetDataMode("Quads");
    fs->LoadPreview(10);
    ASSERT_EQ(fs->PreviewRows.size(), 3u);
    EXPECT_EQ(fs->PreviewRows[0],
              (std::vector<std::string>{"http://e/s", "http://e/ns#title", "T", LangString, "en", ""}));
    EXPECT_EQ(fs->Columns.size(), 6u);
    fs->SetDataMode("S-P-O");
    fs->LoadPreview(10);
    EXPECT_EQ(fs->PreviewRows, spo);
    EXPECT_EQ(fs->Columns, (std::vector<std::string>{"subject", "predicate", "object"}));
}
