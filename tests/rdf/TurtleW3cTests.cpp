// The W3C Turtle suite, driven by its manifest: eval tests must give exactly the expected triples
// (blank nodes up to renaming), positive syntax tests no diagnostic, negative tests a diagnostic.
#include "turtle_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

// Action files are read with kBase plus their name as base, so their relative IRIs resolve as the
// suite expects; result files are read without one.
const std::string kDir = std::string(QUANDREL_CORPORA) + "/w3c-rdf-tests/rdf-turtle";
const std::string kBase = "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-turtle/";

// Tests we knowingly do not pass, with the reason.
const std::map<std::string, std::string> kSkip = {};

TEST(TurtleW3c, ManifestRunsEveryTest) {
    auto entries = ReadManifest(kDir, kBase);
    ASSERT_GT(entries.size(), 300u);
    int eval = 0, pos = 0, neg = 0, skipped = 0;
    std::vector<std::string> failures;
    // Failures are gathered and reported together at the end, so one run lists every failing test
    // instead of stopping at the first.
    for (auto& e : entries) {
        if (kSkip.count(e.Name)) {
            ++skipped;
            continue;
        }
        CollectSink got = ReadTurtleFile(kDir + "/" + e.Action, kBase + e.Action);
        if (e.Type == "TestTurtleEval") {
            ++eval;
            CollectSink want = ReadTurtleFile(kDir + "/" + e.Result);
            // The expected file is checked first, so a fault in it is not blamed on the reader
            // under test.
            if (!want.Diagnostics.empty()) {
                failures.push_back(e.Name + ": expected result unreadable: " + want.Diagnostics[0]);
            } else if (!got.Diagnostics.empty()) {
                failures.push_back(e.Name + ": unexpected diagnostic " + got.Diagnostics[0]);
            } else if (!Isomorphic(got.Triples, want.Triples)) {
                std::string detail;
                for (auto& t : got.Triples)
                    detail += "\n  got  " + t.S + " " + t.P + " " + t.O;
                for (auto& t : want.Triples)
                    detail += "\n  want " + t.S + " " + t.P + " " + t.O;
                failures.push_back(e.Name + ": triples differ" + detail);
            }
        } else if (e.Type == "TestTurtlePositiveSyntax") {
            ++pos;
            if (!got.Diagnostics.empty()) failures.push_back(e.Name + ": " + got.Diagnostics[0]);
        } else if (e.Type == "TestTurtleNegativeSyntax" || e.Type == "TestTurtleNegativeEval") {
            ++neg;
            if (got.Diagnostics.empty()) failures.push_back(e.Name + ": no diagnostic for a bad file");
        }
    }
    // The exact eval count and the lower bounds catch a manifest that was read only in part.
    EXPECT_EQ(eval, 145);
    EXPECT_GT(pos, 70);
    EXPECT_GT(neg, 90);
    for (auto& f : failures)
        ADD_FAILURE() << f;
    // Recorded as a test property, so the number of skipped tests appears in the test output.
    RecordProperty("skipped", skipped);
}

} // namespace
