// IRIs and strings are scanned in runs, sixteen bytes at a time where the line allows: every
// character that ends or interrupts a run must still be seen at every offset, with the value and
// the error column it had.
#include "rdf/syntax/NTriplesReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quandrel;

namespace {

struct TOne : TRdfSink {
    std::vector<std::string> Subjects, Objects;
    std::vector<TRdfDiagnostic> Diags;
    void Statement(const TRdfStatement& st) override {
        Subjects.emplace_back(st.Subject.Value);
        Objects.emplace_back(st.Object.Value);
    }
    void Diagnostic(const TRdfDiagnostic& d) override { Diags.push_back(d); }
};

TEST(NTriplesScan, IriStopsAtEveryOffset) {
    const std::string tail = "> <http://p.org/p> \"o\" .";
    struct TCase {
        std::string Inserted; // put into the IRI after the padding
        std::string Value;    // the IRI read, after the padding; empty for an error
        std::string Message;  // part of the error message
    } cases[] = {
        {"", "", ""},
        {"\\u0041", "A", ""},
        {"\\U0001F600x", "\xf0\x9f\x98\x80x", ""},
        {"\xc3\xa9", "\xc3\xa9", ""},
        {"!#=?[]_~z", "!#=?[]_~z", ""}, // the neighbours of the characters that stop a run
        {" ", "", "U+0020"},
        {"\t", "", "U+0009"},
        {"\x01", "", "U+0001"},
        {"<", "", "'<'"},
        {"\"", "", "'\"'"},
        {"{", "", "'{'"},
        {"}", "", "'}'"},
        {"|", "", "'|'"},
        {"^", "", "'^'"},
        {"`", "", "'`'"},
        {"\\n", "", "invalid escape"},
    };
    for (const auto& c : cases)
        for (int pad = 0; pad <= 40; ++pad) {
            const std::string prefix = "http://e.org/" + std::string(static_cast<std::size_t>(pad), 'a');
            const std::string line = "<" + prefix + c.Inserted + "bc" + tail;
            TOne sink;
            TNTriplesReader reader(sink, false, "f.nt");
            reader.ParseLine(line, 1);
            SCOPED_TRACE("inserted '" + c.Inserted + "' after " + std::to_string(pad));
            if (c.Message.empty()) {
                ASSERT_EQ(sink.Subjects.size(), 1u);
                EXPECT_EQ(sink.Subjects[0], prefix + c.Value + "bc");
                EXPECT_TRUE(sink.Diags.empty());
            } else {
                ASSERT_EQ(sink.Diags.size(), 1u);
                EXPECT_NE(sink.Diags[0].Message.find(c.Message), std::string::npos) << sink.Diags[0].Message;
                // 1-based column of the offending character.
                EXPECT_EQ(sink.Diags[0].Column, static_cast<std::int64_t>(2 + prefix.size()));
            }
        }
    // An IRI that runs to the end of the line without '>'.
    for (int pad = 0; pad <= 40; ++pad) {
        TOne sink;
        TNTriplesReader reader(sink, false, "f.nt");
        reader.ParseLine("<http://e.org/" + std::string(static_cast<std::size_t>(pad), 'a'), 1);
        ASSERT_EQ(sink.Diags.size(), 1u);
        EXPECT_NE(sink.Diags[0].Message.find("not closed"), std::string::npos);
        EXPECT_EQ(sink.Diags[0].Column, 1);
    }
}

TEST(NTriplesScan, StringEscapesAtEveryOffset) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"\\\"", "\""},          {"\\\\", "\\"},
        {"\\t\\n", "\t\n"}, {"\\u00e9", "\xc3\xa9"}, {"\xc3\xa9", "\xc3\xa9"},
        {">", ">"},
    };
    for (const auto& [written, value] : cases)
        for (int pad = 0; pad <= 40; ++pad) {
            const std::string a(static_cast<std::size_t>(pad), 'a');
            TOne sink;
            TNTriplesReader reader(sink, false, "f.nt");
            reader.ParseLine("<http://s.org/s> <http://p.org/p> \"" + a + written + "z\"@en .", 1);
            SCOPED_TRACE("written '" + written + "' after " + std::to_string(pad));
            ASSERT_EQ(sink.Objects.size(), 1u);
            EXPECT_EQ(sink.Objects[0], a + value + "z");
        }
    TOne sink;
    TNTriplesReader reader(sink, false, "f.nt");
    reader.ParseLine("<http://s.org/s> <http://p.org/p> \"" + std::string(30, 'a'), 1);
    ASSERT_EQ(sink.Diags.size(), 1u);
    EXPECT_NE(sink.Diags[0].Message.find("not closed"), std::string::npos);
}

} // namespace
