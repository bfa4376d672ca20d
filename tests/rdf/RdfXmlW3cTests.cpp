// The W3C RDF/XML suite, driven by its manifest: eval tests must give exactly the expected
// triples (blank nodes up to renaming), negative syntax tests a diagnostic. Each file is read
// twice: streamed, and walked from a parsed document, the two sources the loader uses.
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/XmlDocCache.h"
#include "turtle_support.h"

#include <gtest/gtest.h>
#include <map>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

// QUANDREL_CORPORA is supplied by the build. Each test is read with kBase plus its action path as
// base, so relative IRIs in the input resolve against the place the suite publishes that file.
const std::string kDir = std::string(QUANDREL_CORPORA) + "/w3c-rdf-tests/rdf-xml";
const std::string kBase = "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-xml/";

// Tests we knowingly do not pass, with the reason.
const std::map<std::string, std::string> kSkip = {};

// FromFile streams the file and FromDocument walks a parsed document. A document that fails to
// parse becomes a diagnostic and ends the read, so a negative syntax test can pass on either path.
CollectSink ReadXml(const std::string& file, const std::string& base, bool streamed) {
    CollectSink sink;
    std::unique_ptr<TRdfXmlReader> r;
    if (streamed) {
        r = TRdfXmlReader::FromFile(file, base);
    } else {
        std::shared_ptr<const TXmlDocument> doc;
        try {
            doc = TXmlDocument::ParseFile(file);
        } catch (const std::exception& e) {
            sink.Diagnostics.push_back(e.what());
            return sink;
        }
        r = TRdfXmlReader::FromDocument(doc, base);
    }
    r->ReadDescriptions(sink);
    return sink;
}

TEST(RdfXmlW3c, ManifestRunsEveryTest) {
    auto entries = ReadManifest(kDir, kBase);
    ASSERT_GT(entries.size(), 150u);
    int eval = 0, neg = 0;
    std::vector<std::string> failures;
    for (auto& e : entries) {
        // Names in kSkip are left out of both passes.
        if (kSkip.count(e.Name)) continue;
        // eval and neg grow only on the streamed pass, so they count tests rather than passes,
        // while each pass still records its own failures tagged by how.
        for (bool streamed : {true, false}) {
            std::string how = streamed ? " (streamed)" : " (document)";
            CollectSink got = ReadXml(kDir + "/" + e.Action, kBase + e.Action, streamed);
            if (e.Type == "TestXMLEval") {
                eval += streamed;
                CollectSink want = ReadTurtleFile(kDir + "/" + e.Result);
                // An unreadable expected file is reported before anything about the result; when
                // the triples differ, both sets are listed in full.
                if (!want.Diagnostics.empty()) {
                    failures.push_back(e.Name + ": expected result unreadable: " + want.Diagnostics[0]);
                } else if (!got.Diagnostics.empty()) {
                    failures.push_back(e.Name + how + ": unexpected diagnostic " + got.Diagnostics[0]);
                } else if (!Isomorphic(got.Triples, want.Triples)) {
                    std::string detail;
                    for (auto& t : got.Triples)
                        detail += "\n  got  " + t.S + " " + t.P + " " + t.O;
                    for (auto& t : want.Triples)
                        detail += "\n  want " + t.S + " " + t.P + " " + t.O;
                    failures.push_back(e.Name + how + ": triples differ" + detail);
                }
            } else if (e.Type == "TestXMLNegativeSyntax") {
                neg += streamed;
                if (got.Diagnostics.empty())
                    failures.push_back(e.Name + how + ": no diagnostic for a bad file");
            }
        }
    }
    // The lower bounds catch a manifest that yields too few tests; failures are collected and
    // reported at the end so one does not hide the rest.
    EXPECT_GT(eval, 100);
    EXPECT_GT(neg, 30);
    for (auto& f : failures)
        ADD_FAILURE() << f;
}

} // namespace
