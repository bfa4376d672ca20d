// The W3C JSON-LD 1.1 toRdf suite, driven by its manifest: every test of the processing mode
// this processor claims (json-ld-1.1) runs; remote documents of the suite are served from the
// corpus through the loader, never from the network; results compare with the expected N-Quads
// after blank-node canonicalisation; negative tests must fail with the expected error code.
#include "JsonLdTestSupport.h"
#include "rdf/syntax/JsonLdContext.h"
#include "rdf/syntax/JsonLdProcessor.h"
#include "rdf/syntax/JsonValue.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

using namespace quandrel;
using namespace quandrel::jsonldtest;

namespace {

const std::string kCorpus = std::string(QUANDREL_SOURCE_DIR) + "/tests/corpora/w3c-jsonld-toRdf/";
const std::string kBaseIri = "https://w3c.github.io/json-ld-api/tests/";

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Text(const TJsonValue& obj, const char* key) {
    const TJsonValue* v = obj.Member(key);
    return v && v->Kind == TJsonKind::String ? v->Text : "";
}

// Why a test is not run, or empty when it is.
std::string SkipReason(const TJsonValue& test) {
    const TJsonValue* opt = test.Member("option");
    if (!opt) return {};
    if (Text(*opt, "specVersion") == "json-ld-1.0") return "specVersion json-ld-1.0 only";
    if (Text(*opt, "processingMode") == "json-ld-1.0") return "processingMode json-ld-1.0";
    if (const TJsonValue* g = opt->Member("produceGeneralizedRdf"); g && g->Text == "true")
        return "produceGeneralizedRdf is not supported (statements are RDF, never generalized)";
    if (!Text(*opt, "rdfDirection").empty())
        return "rdfDirection " + Text(*opt, "rdfDirection") + " is not supported (direction is dropped)";
    if (!Text(*opt, "expandContext").empty()) return "the expandContext option is not supported";
    return {};
}

// A test's input read at its address in the suite, with the suite's documents served from the
// corpus (never the network).
TJsonLdOptions SuiteOptions(const TJsonValue& test, const std::string& input) {
    TJsonLdOptions opt;
    opt.Base = kBaseIri + input;
    if (const TJsonValue* o = test.Member("option"); o && !Text(*o, "base").empty())
        opt.Base = Text(*o, "base");
    opt.Loader = [](const std::string& url) -> std::optional<std::string> {
        if (url.rfind(kBaseIri, 0) != 0) return std::nullopt;
        return ReadText(kCorpus + url.substr(kBaseIri.size()));
    };
    return opt;
}

} // namespace

TEST(JsonLdW3cToRdf, ManifestPassRate) {
    auto manifestText = ReadText(kCorpus + "toRdf-manifest.jsonld");
    ASSERT_TRUE(manifestText) << "missing " << kCorpus << "toRdf-manifest.jsonld";
    TJsonValue manifest = ParseJson(*manifestText, "toRdf-manifest.jsonld");
    const TJsonValue* seq = manifest.Member("sequence");
    ASSERT_TRUE(seq && seq->IsArray());

    int run = 0, passed = 0;
    std::vector<std::string> skipped, failed;
    for (const TJsonValue& test : seq->Items) {
        const std::string id = Text(test, "@id");
        const std::string label = id + " " + Text(test, "name");
        if (std::string why = SkipReason(test); !why.empty()) {
            skipped.push_back(label + ": " + why);
            continue;
        }
        std::string type;
        for (auto& t : test.Member("@type")->Items)
            if (t.Text != "jld:ToRDFTest") type = t.Text;
        const std::string input = Text(test, "input");
        auto inputText = ReadText(kCorpus + input);
        ++run;
        if (!inputText) {
            // counted as a failure: the corpus as published lacks this file
            failed.push_back(label + ": input " + input + " is not in the corpus");
            continue;
        }
        TJsonLdOptions opt = SuiteOptions(test, input);
        TJsonLdProcessor processor(opt);
        TQuadCollector sink;
        std::string error, code;
        try {
            processor.ToRdf(*inputText, input, sink);
        } catch (const TJsonLdError& e) {
            error = e.what();
            code = e.Code;
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (type == "jld:NegativeEvaluationTest") {
            const std::string expected = Text(test, "expectErrorCode");
            if (code == expected)
                ++passed;
            else
                failed.push_back(label + ": expected error \"" + expected + "\", got " +
                                 (error.empty() ? "no error" : "\"" + error + "\""));
            continue;
        }
        if (!error.empty()) {
            failed.push_back(label + ": unexpected error " + error);
            continue;
        }
        if (type == "jld:PositiveSyntaxTest") {
            ++passed;
            continue;
        }
        auto expectText = ReadText(kCorpus + Text(test, "expect"));
        ASSERT_TRUE(expectText) << "missing expected output " << Text(test, "expect");
        auto want = Canonical(ParseNQuads(*expectText));
        auto got = Canonical(sink.Quads);
        if (want == got) {
            ++passed;
            continue;
        }
        std::string diff;
        for (auto& l : want)
            if (!std::binary_search(got.begin(), got.end(), l)) diff += "\n      missing: " + l;
        for (auto& l : got)
            if (!std::binary_search(want.begin(), want.end(), l)) diff += "\n      extra:   " + l;
        failed.push_back(label + ": statements differ" + diff);
    }
    for (auto& s : skipped)
        std::cout << "  skipped " << s << "\n";
    for (auto& f : failed)
        std::cout << "  FAILED  " << f << "\n";
    const double rate = run ? 100.0 * passed / run : 0;
    std::cout << "JSON-LD toRdf: " << passed << " of " << run << " claimed tests passed (" << rate << "%), "
              << skipped.size() << " skipped, " << failed.size() << " failed\n";
    EXPECT_GT(run, 400);
    EXPECT_GE(rate, 98.0) << "pass rate of the claimed tests below 98%";
}

// Nodes of the plain shape go straight to statements: over every input of the suite, that way
// and the general algorithms give the same statements in the same order, blank-node labels
// included, and the same errors; and a good part of the suite does go that way.
TEST(JsonLdW3cToRdf, PlainNodesGiveTheGeneralStatementsInOrder) {
    auto manifestText = ReadText(kCorpus + "toRdf-manifest.jsonld");
    ASSERT_TRUE(manifestText);
    TJsonValue manifest = ParseJson(*manifestText, "toRdf-manifest.jsonld");
    int compared = 0;
    std::int64_t plain = 0;
    for (const TJsonValue& test : manifest.Member("sequence")->Items) {
        if (!SkipReason(test).empty()) continue;
        const std::string input = Text(test, "input");
        auto inputText = ReadText(kCorpus + input);
        if (!inputText) continue;
        SCOPED_TRACE(input);
        std::vector<TQuad> quads[2];
        std::string errors[2];
        for (int way = 0; way < 2; ++way) {
            TJsonLdOptions opt = SuiteOptions(test, input);
            opt.PlainNodes = way == 0;
            TJsonLdProcessor processor(opt);
            TQuadCollector sink;
            try {
                processor.ToRdf(*inputText, input, sink);
            } catch (const std::exception& e) {
                errors[way] = e.what();
            }
            quads[way] = sink.Quads;
            if (way == 0) plain += processor.PlainNodesRead();
        }
        EXPECT_EQ(quads[0], quads[1]);
        EXPECT_EQ(errors[0], errors[1]);
        ++compared;
    }
    std::cout << "plain nodes: " << plain << " of " << compared << " inputs read the plain way\n";
    EXPECT_GT(compared, 400);
    EXPECT_GE(plain, 80);
}
