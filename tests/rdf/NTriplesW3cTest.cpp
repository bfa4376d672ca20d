// The W3C N-Triples and N-Quads syntax suites, driven by their manifests: every positive test
// parses without a diagnostic and gives the statements serdi reads from the same file (blank nodes
// up to renaming); every negative test gives at least one diagnostic.
#include "rdf/syntax/NTriplesReader.h"
#include "textio/BlockTextReader.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

using namespace quandrel;

namespace {

// Collects each statement as an N-Quads line, with blank nodes renamed through Canon, and each
// diagnostic as text, so that two readers of the same data compare line for line.
struct TCollect : TRdfSink {
    std::vector<std::string> Lines;
    std::vector<std::string> Diags;
    std::map<std::string, std::string> Blank;
    // Blank labels renamed in order of first appearance.
    std::string Canon(const TRdfTerm& t) {
        if (t.Kind != TTermKind::BlankNode) return "";
        // emplace leaves an existing entry alone, so a repeated label keeps its first name, and
        // the new name is built from the size before insertion: _:x, _:y, _:x gives b0, b1, b0.
        auto [it, fresh] = Blank.emplace(std::string(t.Value), "b" + std::to_string(Blank.size()));
        return it->second;
    }
    void Statement(const TRdfStatement& st) override {
        TRdfStatement c = st;
        // Names are handed out in subject, object, graph order within each statement, which fixes
        // the numbering; a term that is not a blank node gets "" and keeps its value.
        std::string names[4] = {Canon(st.Subject), Canon(st.Object), Canon(st.Graph), ""};
        if (!names[0].empty()) c.Subject.Value = names[0];
        if (!names[1].empty()) c.Object.Value = names[1];
        if (!names[2].empty()) c.Graph.Value = names[2];
        Lines.push_back(ToNQuads(c));
    }
    void Diagnostic(const TRdfDiagnostic& d) override { Diags.push_back(d.ToString()); }
};

// The whole file goes through the block reader as UTF-8; quads selects the N-Quads grammar instead
// of N-Triples.
TCollect ParseFile(const std::string& file, bool quads) {
    TCollect sink;
    TBlockTextReader reader(file);
    reader.SetEncodingName("UTF-8");
    TNTriplesReader parser(sink, quads, file);
    parser.ParseAll(reader);
    return sink;
}

// Reads serdi's output line by line, numbering lines from 1; "serdi" is the file name its
// diagnostics carry.
TCollect ParseText(const std::string& text, bool quads) {
    TCollect sink;
    TNTriplesReader parser(sink, quads, "serdi");
    std::istringstream in(text);
    std::string line;
    std::int64_t n = 0;
    while (std::getline(in, line))
        parser.ParseLine(line, ++n);
    return sink;
}

// Re-serialises the file in its own syntax with serdi, stderr dropped; if popen fails the text is
// empty, so no statements come back and any non-empty positive test then differs.
std::string Serdi(const std::string& file, bool quads) {
    const std::string syntax = quads ? "nquads" : "ntriples";
    std::string cmd = "serdi -i " + syntax + " -o " + syntax + " '" + file + "' 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

struct TEntry {
    std::string Name, Type, Action;
};

std::vector<TEntry> ReadManifest(const std::string& dir) {
    std::ifstream in(dir + "/manifest.ttl");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<TEntry> out;
    // [^] matches any character, newlines included, and the lazy *? stops at the nearest mf:action
    // after the type, pairing each entry with its own action; an unreadable manifest gives no
    // entries, which the caller's size check catches.
    std::regex entry(R"(<#([^>]+)>\s+(?:rdf:type|a)\s+rdft:(\w+)\s*;[^]*?mf:action\s+<([^>]+)>)");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        out.push_back({(*it)[1], (*it)[2], (*it)[3]});
    return out;
}

void RunSuite(const std::string& sub, bool quads) {
    const std::string dir = std::string(QUANDREL_CORPORA) + "/w3c-rdf-tests/" + sub;
    auto entries = ReadManifest(dir);
    ASSERT_GT(entries.size(), 60u) << "manifest of " << sub << " not read";
    // serdi is the reference reader (scripts/install-deps.sh installs it): without it the test fails
    ASSERT_EQ(std::system("serdi -v >/dev/null 2>&1"), 0) << "serdi is missing: run scripts/install-deps.sh";
    int positive = 0, negative = 0;
    for (const auto& e : entries) {
        const std::string file = dir + "/" + e.Action;
        TCollect ours = ParseFile(file, quads);
        // Entry types containing neither "Negative" nor "Positive" are passed over without being
        // counted.
        if (e.Type.find("Negative") != std::string::npos) {
            ++negative;
            EXPECT_FALSE(ours.Diags.empty()) << e.Name << " should give a diagnostic";
        } else if (e.Type.find("Positive") != std::string::npos) {
            ++positive;
            EXPECT_TRUE(ours.Diags.empty()) << e.Name << ": " << (ours.Diags.empty() ? "" : ours.Diags[0]);
            // serdi's output goes through the same parser and renaming as ours, so the lines
            // differ only where the statements do.
            TCollect ref = ParseText(Serdi(file, quads), quads);
            EXPECT_TRUE(ref.Diags.empty())
                << e.Name << " (serdi output): " << (ref.Diags.empty() ? "" : ref.Diags[0]);
            EXPECT_EQ(ours.Lines, ref.Lines) << e.Name;
        }
    }
    // These minimums catch a manifest regex that silently matches only a few entries.
    EXPECT_GT(positive, 30);
    EXPECT_GT(negative, 20);
}

} // namespace

TEST(W3cSyntax, NTriples) {
    RunSuite("rdf-n-triples", false);
}
TEST(W3cSyntax, NQuads) {
    RunSuite("rdf-n-quads", true);
}
