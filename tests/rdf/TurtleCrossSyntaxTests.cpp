// The same generated data in five syntaxes reads as the same triples: Turtle and RDF/XML at term
// level against the N-Triples output (blank nodes up to renaming); JSON-LD and NDJSON through the
// walker, comparing subjects, keys (prefixes expanded for the comparison) and values. Then the
// t_spo rows of nt, nq, ttl, rdf and jsonld: the same subject, object and datatype values, apart
// from the differences each syntax defines (named where they are normalised below).
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "turtle_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

const std::string kRdfType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

std::string Generate(const std::string& format, int triples, int seed) {
    const std::string dir = std::string(QUANDREL_BINARY_DIR) + "/turtle-gen";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/g" + std::to_string(triples) + "-" + std::to_string(seed) + "." + format;
    if (!std::filesystem::exists(out)) {
        const std::string cmd = std::string(QUANDREL_GEN_RDF) + " --triples " + std::to_string(triples) +
                                " --seed " + std::to_string(seed) + " --format " + format + " -o " + out +
                                ".tmp 2>/dev/null && mv " + out + ".tmp " + out;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    return out;
}

// N-Triples keys as the JSON walker names things: rdf:type as "type" with the class's short
// name, IRIs without brackets, literals as their text with the language tag.
std::vector<Triple> AsWalkerSees(const std::vector<Triple>& nt) {
    std::vector<Triple> out;
    for (auto& t : nt) {
        Triple w;
        w.S = t.S[0] == '<' ? t.S.substr(1, t.S.size() - 2) : t.S;
        if (t.P == kRdfType) {
            w.P = "type";
            w.O = "\"" + TypeLocalName(t.O.substr(1, t.O.size() - 2)) + "\"";
        } else {
            w.P = t.P.substr(1, t.P.size() - 2);
            if (t.O[0] == '<') {
                w.O = t.O.substr(1, t.O.size() - 2);
            } else if (t.O[0] == '"') {
                size_t end = t.O.rfind('"');
                w.O = t.O.substr(0, end + 1);
                if (t.O.compare(end + 1, 1, "@") == 0) w.O += t.O.substr(end + 1);
            } else {
                w.O = t.O;
            }
        }
        out.push_back(w);
    }
    return out;
}

std::vector<Triple> WalkJson(const std::string& path) {
    std::vector<Triple> out;
    std::vector<std::pair<std::string, std::string>> prefixes;
    auto expand = [&](std::string_view key) {
        for (auto& [name, iri] : prefixes)
            if (key.size() > name.size() && key.substr(0, name.size()) == name && key[name.size()] == ':')
                return iri + std::string(key.substr(name.size() + 1));
        return std::string(key);
    };
    TJsonLdWalker walker;
    walker.OnPrefix = [&](std::string_view n, std::string_view i) { prefixes.emplace_back(n, i); };
    walker.OnTriple = [&](std::string_view s, std::string_view k, std::string_view v, std::string_view dt,
                          bool literal) {
        Triple t{std::string(s), k == "type" ? "type" : expand(k), ""};
        if (k == "type" || literal) {
            t.O = "\"" + std::string(v) + "\"";
            if (!dt.empty() && dt.find(':') == std::string_view::npos) t.O += "@" + std::string(dt);
        } else {
            t.O = std::string(v);
        }
        out.push_back(t);
    };
    auto reader = CreateJsonObjectReader(path);
    while (reader->ReadNextObject())
        walker.WalkRoot(*reader->Value);
    return out;
}

class CrossSyntax : public ::testing::TestWithParam<int> {};

TEST_P(CrossSyntax, AllSyntaxesGiveTheNTriplesGraph) {
    const int seed = GetParam();
    const int n = 3000;
    CollectSink nt = ReadTurtleFile(Generate("nt", n, seed));
    ASSERT_TRUE(nt.Diagnostics.empty());
    ASSERT_GT(nt.Triples.size(), 2500u);

    CollectSink ttl = ReadTurtleFile(Generate("ttl", n, seed));
    EXPECT_TRUE(ttl.Diagnostics.empty());
    EXPECT_TRUE(Isomorphic(ttl.Triples, nt.Triples)) << "ttl";

    CollectSink xml;
    TRdfXmlReader::FromFile(Generate("rdf", n, seed))->ReadDescriptions(xml);
    EXPECT_TRUE(xml.Diagnostics.empty());
    EXPECT_TRUE(Isomorphic(xml.Triples, nt.Triples)) << "rdf";

    const auto want = AsWalkerSees(nt.Triples);
    EXPECT_TRUE(Isomorphic(WalkJson(Generate("jsonld", n, seed)), want)) << "jsonld";
    EXPECT_TRUE(Isomorphic(WalkJson(Generate("ndjson", n, seed)), want)) << "ndjson";
}

// One t_spo row without its predicate (named per syntax) and graph (N-Quads only).
struct TRow {
    std::string Predicate, S, O, Datatype;
};

std::vector<TRow> LoaderRows(const std::string& path, std::shared_ptr<TRdfPrefixes>* prefixes = nullptr) {
    auto loader = CreateRdfLoader(path);
    loader->LoadAll = true;
    loader->LoadFirst();
    EXPECT_EQ(loader->DiagnosticCount, 0) << path;
    std::vector<TRow> out;
    const auto& t = *loader->Table;
    for (std::int64_t r = 0; r < t.RowCount(); ++r)
        out.push_back({std::string(t.Value(r, 1)), std::string(t.Value(r, 0)), std::string(t.Value(r, 2)),
                       std::string(t.Value(r, 4))});
    if (prefixes) *prefixes = loader->Prefixes;
    return out;
}

bool IsBlankText(const std::string& s) {
    return s.size() > 2 && s[0] == '_' && s[1] == ':';
}

// Difference 1, blank-node folding: N-Triples and Turtle store a blank node's values under the
// statement that points at it; N-Quads, RDF/XML and JSON-LD keep the link row and the blank
// node's own rows. Folded here the same way, so only the labels (which differ) go.
std::vector<TRow> Fold(std::vector<TRow> rows) {
    std::map<std::string, std::string> owner;
    for (const auto& r : rows)
        if (IsBlankText(r.O) && r.Datatype.empty()) owner[r.O] = r.S;
    std::vector<TRow> out;
    for (auto r : rows) {
        if (owner.count(r.O)) continue;
        while (owner.count(r.S))
            r.S = owner[r.S];
        out.push_back(r);
    }
    return out;
}

std::multiset<std::string> Keys(const std::vector<TRow>& rows) {
    std::multiset<std::string> out;
    for (const auto& r : rows)
        out.insert(r.S + "|" + r.O + "|" + r.Datatype);
    return out;
}

TEST_P(CrossSyntax, SpoRowsAgreeAcrossSyntaxes) {
    const int seed = GetParam();
    const int n = 3000;
    // Predicates are not compared: their naming is defined per syntax (N-Triples: local name with
    // the language tag; N-Quads and RDF/XML: the full IRI; Turtle: local name of what was written;
    // JSON-LD: the key as written).
    const auto nt = LoaderRows(Generate("nt", n, seed));
    ASSERT_GT(nt.size(), 2500u);
    const auto want = Keys(nt);
    EXPECT_EQ(Keys(LoaderRows(Generate("ttl", n, seed))), want) << "ttl";
    EXPECT_EQ(Keys(Fold(LoaderRows(Generate("nq", n, seed)))), want) << "nq";
    EXPECT_EQ(Keys(Fold(LoaderRows(Generate("rdf", n, seed)))), want) << "rdf";

    // JSON-LD is walked, not processed. Difference 2: a type is stored by its short name
    // (TypeLocalName). Difference 3: datatypes stay as written (xsd:date), expanded here with the
    // document's prefixes. Difference 4: JSON numbers and booleans carry no datatype, where the
    // other syntaxes have xsd:integer and xsd:boolean.
    std::shared_ptr<TRdfPrefixes> prefixes;
    auto json = Fold(LoaderRows(Generate("jsonld", n, seed), &prefixes));
    for (auto& r : json) {
        const auto colon = r.Datatype.find(':');
        if (colon != std::string::npos)
            if (const std::string* ns = prefixes->Find(std::string_view(r.Datatype).substr(0, colon)))
                r.Datatype = *ns + r.Datatype.substr(colon + 1);
    }
    std::vector<TRow> ntForJson = nt;
    for (auto& r : ntForJson) {
        if (r.Predicate == "type") r.O = TypeLocalName(r.O);
        if (r.Datatype == "http://www.w3.org/2001/XMLSchema#integer" ||
            r.Datatype == "http://www.w3.org/2001/XMLSchema#boolean")
            r.Datatype.clear();
    }
    EXPECT_EQ(Keys(json), Keys(ntForJson)) << "jsonld";
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrossSyntax, ::testing::Values(1, 42));

} // namespace
