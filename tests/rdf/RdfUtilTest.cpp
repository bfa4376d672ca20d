/*
 * Table-driven checks pin the exact output of the RDF text helpers: local names of IRIs and
 * prefixed names, angle and comment stripping, literal dequoting, format choice by extension,
 * substring helpers, email detection and relative IRI resolution. Each row streams its input into
 * the failure message, so a failing row names itself. A loader with no input of its own then
 * exercises the base loader's prefix map, class set and the rows that AddTriple stores.
 */
#include "rdf/syntax/RdfUtil.h"

#include "rdf/loaders/RdfLoader.h"

#include <gtest/gtest.h>

using namespace quandrel;

TEST(RdfUtil, LocalNameAndTypeLocalName) {
    // Rows cover full IRIs in and out of angles and prefixed or blank-node names, whose colon
    // becomes '_' (foaf:name gives foaf_name, _:b1 gives __b1). A leading ':' or '@' is dropped, a
    // trailing '/' gives empty text, and in urn:isbn:123 only the first colon is replaced.
    const std::pair<const char*, const char*> local[] = {
        {"<http://h/foaf/0.1/name>", "name"},
        {"http://h/ns#Person", "Person"},
        {"foaf:name", "foaf_name"},
        {"_:b1", "__b1"},
        {":knows", "knows"},
        {"@type", "type"},
        {"", ""},
        {"http://h/", ""},
        {"https://h/a:b", "h/a_b"},
        {"plain", "plain"},
        {"urn:isbn:123", "urn_isbn:123"},
        {"<http://h/a#b#c>", "c"},
    };
    for (auto& [in, out] : local)
        EXPECT_EQ(LocalName(in), out) << in;
    const std::pair<const char*, const char*> type[] = {
        {"schema:Person", "Person"},
        {"http://h/v1.2/Thing.x", "Thing"},
        {"http://h/ns#T", "T"},
        {"", ""},
    };
    for (auto& [in, out] : type)
        EXPECT_EQ(TypeLocalName(in), out) << in;
}

TEST(RdfUtil, AnglesCommentsAndQuotes) {
    // Only text that starts with '<' and has a '>' is unwrapped, and only up to the first '>';
    // one-sided brackets stay as they are.
    const std::pair<const char*, const char*> angles[] = {
        {"<a>", "a"}, {"<a><b>", "a"}, {"<abc", "<abc"}, {"abc>", "abc>"}, {"", ""}, {"<>", ""},
    };
    for (auto& [in, out] : angles)
        EXPECT_EQ(StripAngles(in), out) << in;

    // A '#' starts a comment only after the closing ' .', and the space before it goes too; text
    // without that terminator keeps its '#'.
    const std::pair<const char*, const char*> comments[] = {
        {"<s> <p> <o> . # note", "<s> <p> <o> ."},
        {"<http://h/a#b> <p> <o> .", "<http://h/a#b> <p> <o> ."}, // "#" inside an IRI
        {"no separators # here", "no separators # here"},
        {"", ""},
    };
    for (auto& [in, out] : comments)
        EXPECT_EQ(StripComment(in), out) << in;

    const std::pair<const char*, const char*> dequote[] = {
        {"\"\"", ""},
        {"\"a\"\"b\"", "a\"b"},                    // doubled quote
        {"\"say \\\"hi\\\"\" rest", "say \"hi\""}, // an escaped quote no longer ends the value
        {"\"tab\\there\\u00E9\\U0001F600\"", "tab\there\xC3\xA9\xF0\x9F\x98\x80"},
        {"\"open", "open"},
        {"plain\"", "plain"},
        {"plain", "plain"},
        {"", ""},
    };
    for (auto& [in, out] : dequote)
        EXPECT_EQ(Dequote(in), out) << in;
}

TEST(RdfUtil, FormatsSubstringsAndEmail) {
    // Extensions match without regard to case (data.TTL is turtle), several can map to one format,
    // and no extension, an unknown one or a dot only in a directory name falls back to xml.
    const std::pair<const char*, const char*> formats[] = {
        {"data.TTL", "turtle"}, {"noext", "xml"},   {"a.nt", "ntriples"}, {"a.ntriples", "ntriples"},
        {"a.nq", "nquads"},     {"a.n3", "n3"},     {"x.owl", "xml"},     {"x.jsonld", "jsonld"},
        {"x.json", "jsonld"},   {"x.trig", "trig"}, {"x.html", "rdfa"},   {"dir.v2/file", "xml"},
    };
    for (auto& [in, out] : formats)
        EXPECT_EQ(FormatFromExtension(in), out) << in;

    // Both split at the first separator and give empty text when it is absent, whereas
    // TextAfterLast then returns the whole input.
    EXPECT_EQ(TextBefore("a=b=c", "="), "a");
    EXPECT_EQ(TextBefore("abc", "="), "");
    EXPECT_EQ(TextAfter("a=b=c", "="), "b=c");
    EXPECT_EQ(TextAfter("abc", "="), "");
    EXPECT_EQ(TextAfterLast("a/b/c", '/'), "c");
    EXPECT_EQ(TextAfterLast("abc", '/'), "abc");
    EXPECT_EQ(TextBetween("x<in>y", "<", ">"), "in");
    EXPECT_EQ(DropFinalChar("a.", '.'), "a");
    EXPECT_EQ(DropFinalChar("a", '.'), "a");
    // The stale entry shows that SplitText replaces the output rather than appending; the outer
    // spaces go, and the empty field between '||' is kept.
    std::vector<std::string> parts{"stale"};
    SplitText("  a|b||c ", "|", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "", "c"}));

    const std::pair<const char*, bool> mail[] = {
        {"mail me at john.doe@example.com now", true},
        {"a@b.c", true},
        {"follow @bob", false},
        {"a@b", false},
        {"x@.com", false},
        {"first-last@sub-dom.example.org", true},
    };
    for (auto& [in, out] : mail)
        EXPECT_EQ(IsEmailAddress(in), out) << in;
}

TEST(RdfUtil, ResolveIri) {
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"", "http://a/b/c/d;p?q"},
        {"../g", "http://a/b/g"},
        {"../../../g", "http://a/g"},
        {"g:h", "g:h"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../..", "http://a/"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
        {";x", "http://a/b/c/;x"},
        {"g?y#s", "http://a/b/c/g?y#s"},
    };
    for (auto& [ref, out] : cases)
        EXPECT_EQ(ResolveIri(base, ref), out) << ref;
}

namespace {
// Its reading methods do nothing, so the base loader's helpers and its shared Prefixes, Classes
// and Table can be used without a file.
class TBareLoader : public TRdfLoader {
public:
    TBareLoader() : TRdfLoader("none") {}
    void LoadFirst() override {}
    bool HasMore() override { return false; }
    void LoadNextBatch() override {}
    void Restart() override {}
};
} // namespace

TEST(RdfLoader, ExpandPrefixAndLists) {
    TBareLoader l;
    l.Prefixes->Set("x", "http://x/");
    l.Prefixes->Set("ex", "http://ex/");
    l.Prefixes->Set("EX", "http://upper/");
    // Text in angles is never expanded, even when it holds a colon such as a port.
    const std::pair<const char*, const char*> cases[] = {
        {"ex:a", "http://ex/a"}, // "x:" occurs inside, but only a prefix that starts the text counts
        {"x:a", "http://x/a"},
        {"EX:a", "http://upper/a"},   // prefixes are case-sensitive
        {"rdfs:label", "rdfs:label"}, // unknown prefix
        {"<http://h:8080/x>", "<http://h:8080/x>"},
        {"plain", "plain"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(l.ExpandPrefix(in), out) << in;
    // Setting a prefix again replaces its IRI, and setting it to empty text removes it: of x, ex
    // and EX two remain, and ex:a stays unexpanded.
    l.Prefixes->Set("x", "http://x2/");
    l.Prefixes->Set("ex", "");
    EXPECT_EQ(l.ExpandPrefix("x:a"), "http://x2/a");
    EXPECT_EQ(l.ExpandPrefix("ex:a"), "ex:a");
    EXPECT_EQ(l.Prefixes->Count(), 2u);

    // Add reports whether the name was new, compares with case, and Items keeps first-insertion
    // order.
    EXPECT_TRUE(l.Classes->Add("Person"));
    EXPECT_TRUE(l.Classes->Add("person"));
    EXPECT_FALSE(l.Classes->Add("Person"));
    EXPECT_EQ(l.Classes->Items(), (std::vector<std::string>{"Person", "person"}));

    // AddTriple strips angles from everything but a literal object.
    l.AddTriple("<s>", "<p>", "<p>Hi</p>", "", "", true);
    // Rows are numbered from 0 in call order, and columns 2, 3 and 4 hold object, graph and
    // datatype; this call has no literal flag, so all three lose their angles.
    l.AddTriple("<s>", "<p>", "<o>", "<g>", "<dt>");
    EXPECT_EQ(l.Table->Value(0, 2), "<p>Hi</p>");
    EXPECT_EQ(l.Table->Value(1, 2), "o");
    EXPECT_EQ(l.Table->Value(1, 3), "g");
    EXPECT_EQ(l.Table->Value(1, 4), "dt");
}
