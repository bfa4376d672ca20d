// The same generated data in five syntaxes reads as the same triples: Turtle and RDF/XML at term
// level against the N-Triples output (blank nodes up to renaming); JSON-LD and NDJSON through the
// walker, comparing subjects, keys (prefixes expanded for the comparison) and values.
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "turtle_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Seeds, CrossSyntax, ::testing::Values(1, 42));

} // namespace
