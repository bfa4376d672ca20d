// Turtle into t_spo: the table shapes, the cases line rules used to get wrong, batches, and the
// reader's diagnostics and recovery.
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/loaders/TurtleLoader.h"
#include "turtle_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

TTempDir& Temp() {
    static TTempDir t("quandrel-turtle");
    return t;
}

using V = std::vector<std::string>;

// subject|predicate|object|object_datatype (graph_name is always empty for Turtle)
V Rows(const TTripleTable& t) {
    V out;
    for (std::int64_t r = 0; r < t.RowCount(); ++r) {
        // The graph column is checked on every row instead of being joined into the key; the key
        // takes columns 0, 1, 2 and 4, which is why the wanted strings in these tests have four
        // fields.
        EXPECT_EQ(t.Value(r, TTripleTable::colGraphName), "");
        out.push_back(std::string(t.Value(r, 0)) + "|" + std::string(t.Value(r, 1)) + "|" +
                      std::string(t.Value(r, 2)) + "|" + std::string(t.Value(r, 4)));
    }
    return out;
}

// Directives give no rows, so the rows of a case come from its body alone, and the body's ex:,
// foaf:, rdfs: and xsd: names expand to these namespaces, e.g. xsd:int to Xsd + "int".
const std::string kPrefixes = "@prefix ex: <http://ex.org/> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
const std::string A = "http://ex.org/alice";
const std::string Xsd = "http://www.w3.org/2001/XMLSchema#";

// The factory sees the name's extension, so a test can pass "rules.n3" to load text as an N3 file;
// LoadAll is set before LoadFirst so the whole file arrives in the one table the tests then read.
std::unique_ptr<TRdfLoader> LoadAll(const std::string& text, const std::string& name = "t.ttl") {
    auto loader = CreateRdfLoader(Temp().Write(name, text));
    loader->LoadAll = true;
    loader->LoadFirst();
    return loader;
}

// With s = "[ <p> " and n = 5000 this gives "<s> <p> " and then 5000 brackets that are opened and
// never closed, which must end in the "nesting is too deep" diagnostic.
std::string Repeat(const std::string& s, int n) {
    std::string out = "<s> <p> ";
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

// The table of shapes, and the shapes that line rules lost or split: several pairs on a line, a
// pair before "]", commas and "@" inside literals, tagged object lists, multi-line literals,
// escapes, collections, nesting at any depth.
TEST(TurtleLoader, ProjectsStatementsIntoRows) {
    struct Case {
        const char* Name;
        std::string Body;
        V Want;
    } cases[] = {
        {"shapes one pair per line",
         "ex:alice a foaf:Person ;\n  foaf:name \"Alice\" ;\n  foaf:age \"42\"^^xsd:int ;\n"
         "  rdfs:label \"Alice\"@en ;\n  ex:address [\n    ex:city \"Paris\" ;\n  ] .\n",
         {A + "|a|http://xmlns.com/foaf/0.1/Person|", A + "|foaf_name|Alice|",
          A + "|foaf_age|42|" + Xsd + "int", A + "|rdfs_label_en|Alice|en",
          A + "|ex_address_ex_city|Paris|"}},
        {"several pairs on one line",
         "ex:alice ex:p 1 ; ex:q 2 .\n",
         {A + "|ex_p|1|" + Xsd + "integer", A + "|ex_q|2|" + Xsd + "integer"}},
        {"pair on the line of the closing bracket",
         "ex:alice ex:address [ ex:city \"Paris\" ] .\n",
         {A + "|ex_address_ex_city|Paris|"}},
        {"comma inside a tagged literal",
         "ex:alice ex:greeting \"Hello, world\"@en .\n",
         {A + "|ex_greeting_en|Hello, world|en"}},
        {"at-sign inside a literal", "ex:alice ex:note \"follow @bob\" .\n", {A + "|ex_note|follow @bob|"}},
        {"tagged object list: each item its own tag",
         "ex:alice rdfs:label \"Alice\"@en, \"Alicia\"@es .\n",
         {A + "|rdfs_label_en|Alice|en", A + "|rdfs_label_es|Alicia|es"}},
        {"untagged object list on one line",
         "ex:alice ex:p \"a\", \"b\" .\n",
         {A + "|ex_p|a|", A + "|ex_p|b|"}},
        {"hash and brackets inside literals",
         "ex:alice ex:color \"#FF0000\" ; ex:n \"see [1] .\" .\n",
         {A + "|ex_color|#FF0000|", A + "|ex_n|see [1] .|"}},
        {"multi-line literal with a line ending in a dot",
         "ex:alice ex:bio \"\"\"line one.\nline two.\"\"\" .\n",
         {A + "|ex_bio|line one.\nline two.|"}},
        {"escapes decoded",
         "ex:alice ex:q \"say \\\"hi\\\"\\t\\u00e9\" .\n",
         {A + "|ex_q|say \"hi\"\t\xC3\xA9|"}},
        {"markup literal keeps its angle brackets",
         "ex:alice ex:html \"<p>Hi</p>\" .\n",
         {A + "|ex_html|<p>Hi</p>|"}},
        {"IRI objects lose brackets, prefixed objects are expanded",
         "ex:alice ex:knows <http://ex.org/bob>, ex:carol .\n",
         {A + "|ex_knows|http://ex.org/bob|", A + "|ex_knows|http://ex.org/carol|"}},
        {"full IRI predicate gives its local name",
         "ex:alice <http://h/ns#name> \"A\" .\n",
         {A + "|name|A|"}},
        {"datatype IRI in brackets loses them",
         "ex:alice ex:d \"1\"^^<http://www.w3.org/2001/XMLSchema#int> .\n",
         {A + "|ex_d|1|http://www.w3.org/2001/XMLSchema#int"}},
        {"nesting composes at every depth, once per pair",
         "ex:alice ex:address [ ex:geo [ ex:lat 1 ; ex:long 2 ] ; ex:city \"P\", \"Q\" ] .\n",
         {A + "|ex_address_ex_geo_ex_lat|1|" + Xsd + "integer",
          A + "|ex_address_ex_geo_ex_long|2|" + Xsd + "integer", A + "|ex_address_ex_city|P|",
          A + "|ex_address_ex_city|Q|"}},
        {"collection items are values of the predicate in order",
         "ex:alice ex:list (1 \"two\" ex:three) .\n",
         {A + "|ex_list|1|" + Xsd + "integer", A + "|ex_list|two|", A + "|ex_list|http://ex.org/three|"}},
        {"empty collection adds no value",
         "ex:alice ex:list () ; ex:p 1 .\n",
         {A + "|ex_p|1|" + Xsd + "integer"}},
        {"blank node subjects keep their label",
         "_:b1 ex:p 1 .\nex:alice ex:knows _:b1 .\n",
         {"_:b1|ex_p|1|" + Xsd + "integer", A + "|ex_knows|_:b1|"}},
        {"lower-case SPARQL prefix and base",
         "prefix ex2: <http://two.org/>\nbase <http://base.org/>\n<s> ex2:p <o> .\n",
         {"http://base.org/s|ex2_p|http://base.org/o|"}},
    };
    // Each body follows kPrefixes, and both the rows and a zero diagnostic count must hold, so a
    // case that gets its rows but also reports something still fails. The wanted predicates show
    // how names are composed: rdfs:label with "Alice"@en gives rdfs_label_en and datatype "en",
    // and ex:city inside the bracket under ex:address gives ex_address_ex_city.
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto loader = LoadAll(kPrefixes + c.Body);
        EXPECT_EQ(Rows(*loader->Table), c.Want);
        EXPECT_EQ(loader->DiagnosticCount, 0);
    }
}

TEST(TurtleLoader, ClassesAndPrefixes) {
    // The statements give four classes in order of first appearance: foaf:Person comes twice but
    // is listed once, ex:NotAClass is only the object of ex:kind, and the rdf: prefix declared
    // midway still serves ex:d's statement.
    auto loader = LoadAll(kPrefixes + "@prefix : <http://default.org/> .\n"
                                      "ex:a a foaf:Person .\nex:b a foaf:Person, ex:Robot .\n"
                                      "ex:c <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ex:Thing .\n"
                                      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                      "ex:d rdf:type ex:Machine .\n"
                                      "ex:e ex:kind ex:NotAClass .\n");
    // rdf:type however written ("a", the full IRI, rdf:type) names classes, by their full IRI
    EXPECT_EQ(loader->Classes->Items(), (V{"http://xmlns.com/foaf/0.1/Person", "http://ex.org/Robot",
                                           "http://ex.org/Thing", "http://ex.org/Machine"}));
    // Find returns a pointer, null for an unknown name, so each lookup is asserted before it is
    // dereferenced; the empty name is the ":" prefix declared above.
    ASSERT_NE(loader->Prefixes->Find("ex"), nullptr);
    EXPECT_EQ(*loader->Prefixes->Find("ex"), "http://ex.org/");
    ASSERT_NE(loader->Prefixes->Find(""), nullptr); // the default prefix too
    EXPECT_EQ(*loader->Prefixes->Find(""), "http://default.org/");
}

// 450 statements in batches of 200, each batch's last subject held for the next (199, 200, 51); a
// prefix declared in a later batch still applies, and Restart gives the first batch again.
TEST(TurtleLoader, BatchesOf200Statements) {
    // Statements 300 to 449 use the late: prefix, declared just before statement 300, so they fall
    // in the second and third batches.
    std::string text = "@prefix ex: <http://ex.org/> .\n";
    for (int i = 0; i < 450; ++i) {
        if (i == 300) text += "@prefix late: <http://late.org/> .\n";
        text += (i >= 300 ? "late:s" : "ex:s") + std::to_string(i) + " ex:p " + std::to_string(i) + " .\n";
    }
    auto loader = CreateRdfLoader(Temp().Write("batch.ttl", text));
    loader->LoadFirst();
    // The held-back subject makes the count 199: subjects s0 to s198 here, with s199 carried into
    // the next batch.
    EXPECT_EQ(loader->Table->RowCount(), 199);
    EXPECT_NEAR(loader->RowEstimate, 450, 3); // estimated from the lines of the first batch
    V first = Rows(*loader->Table);
    ASSERT_TRUE(loader->HasMore());
    loader->LoadNextBatch();
    EXPECT_EQ(loader->Table->RowCount(), 200);
    // The second batch runs from the held-back s199 to s398, 200 rows, and its rows from s300 on
    // were expanded with late:; the third batch is s399 to s449, 51 rows.
    EXPECT_EQ(std::string(loader->Table->Value(0, 0)), "http://ex.org/s199");
    EXPECT_EQ(std::string(loader->Table->Value(199, 0)), "http://late.org/s398");
    ASSERT_TRUE(loader->HasMore());
    loader->LoadNextBatch();
    EXPECT_EQ(loader->Table->RowCount(), 51);
    EXPECT_FALSE(loader->HasMore());
    // Restart loads the first batch again, which must equal the copy taken before the later
    // batches replaced the table's rows.
    loader->Restart();
    EXPECT_EQ(Rows(*loader->Table), first);
}

TEST(TurtleLoader, FileOfPrefixesAndCommentsOnly) {
    // Only directives and a comment: the result is no rows, an estimate of 0 and no second batch.
    auto loader = CreateRdfLoader(Temp().Write("empty.ttl", kPrefixes + "# nothing else\n"));
    loader->LoadFirst();
    EXPECT_EQ(loader->Table->RowCount(), 0);
    EXPECT_EQ(loader->RowEstimate, 0);
    EXPECT_FALSE(loader->HasMore());
}

// Bad statements give "file:line:col: message" and are skipped up to their final "."; the
// statements around them load. N3-only constructs are named in the message.
TEST(TurtleReader, DiagnosesAndRecovers) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Message; // part of the first diagnostic
        int Line;
        size_t Triples; // triples of the good statements
    } cases[] = {
        {"undefined prefix", "<s> <p> 1 .\n<s> nope:p 2 .\n<s> <p> 3 .\n", "undefined prefix \"nope:\"", 2,
         2},
        {"unterminated IRI", "<s> <p> <o .\n<s> <p> 3 .\n", "invalid character in IRI", 1, 1},
        {"line break in a string", "<s> <p> \"a\nb\" .\n<s> <p> 3 .\n", "line break", 1, 1},
        {"missing final dot", "<s> <p> 1\n<s> <p> 3 .\n", "expected \".\"", 2, 0},
        {"literal subject", "\"x\" <p> 1 .\n<s> <p> 3 .\n", "a literal cannot be a subject", 1, 1},
        {"N3 formula", "{ <a> <b> <c> } => { <a> <d> <e> } .\n<s> <p> 3 .\n", "N3 formula", 1, 1},
        {"N3 rule on a statement", "<a> => <b> .\n<s> <p> 3 .\n", "N3 rule", 1, 1},
        {"N3 variable", "?x <p> <o> .\n<s> <p> 3 .\n", "N3 variable", 1, 1},
        {"N3 path", "<a>!<b> <p> <o> .\n<s> <p> 3 .\n", "N3 path", 1, 1},
        {"N3 keywords directive", "@keywords a .\n<s> <p> 3 .\n", "N3 directive", 1, 1},
        {"unclosed bracket at the end", "<s> <p> [ <q> 1 ;", "", 1, 1},
        {"deep nesting", Repeat("[ <p> ", 5000) + " .\n<s> <p> 3 .\n", "nesting is too deep", 1, 1},
    };
    // Each text is named "bad.ttl", so the first diagnostic's position must begin
    // "bad.ttl:<Line>:"; an empty Message, as in the unclosed bracket case, matches any diagnostic
    // because find("") returns 0.
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CollectSink sink;
        auto r = TTurtleReader::FromString(c.Text, "bad.ttl");
        EXPECT_FALSE(r->ReadStatements(sink));
        ASSERT_FALSE(sink.Diagnostics.empty());
        EXPECT_NE(sink.Diagnostics[0].find("bad.ttl:" + std::to_string(c.Line) + ":"), std::string::npos)
            << sink.Diagnostics[0];
        EXPECT_NE(sink.Diagnostics[0].find(c.Message), std::string::npos) << sink.Diagnostics[0];
        size_t good = 0;
        for (auto& t : sink.Triples)
            if (t.O == "\"3\"^^<http://www.w3.org/2001/XMLSchema#integer>" ||
                t.O == "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>")
                ++good;
        EXPECT_GE(good, c.Triples);
    }
}

// IRIs, strings and prefixed names are taken from the buffer in runs: a diagnostic's column still
// counts characters, not bytes, after non-ASCII text, escapes and multi-line strings.
TEST(TurtleReader, ColumnsCountCharactersAfterRuns) {
    struct Case {
        const char* Name;
        std::string Text;
        std::string Where;
    } cases[] = {
        {"IRI and string", "<http://ex/\xc3\xa9> ex:p \"\xc3\xbc\xc3\xbc\" , ?x .\n", "bad.ttl:2:27:"},
        {"escape and CJK", "ex:s ex:q \"a\\\"b\xe6\x97\xa5\" ; ex:r ?y .\n", "bad.ttl:2:26:"},
        {"long string over two lines",
         "<http://ex/s> ex:long \"\"\"x\xc3\xa9\ny\xc3\xa9\"\"\" , ex:o\xc3\xa9 ; ex:t ?z .\n",
         "bad.ttl:3:22:"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CollectSink sink;
        TTurtleReader::FromString("@prefix ex: <http://ex/> .\n" + c.Text, "bad.ttl")->ReadStatements(sink);
        ASSERT_EQ(sink.Diagnostics.size(), 1u);
        // rfind from position 0 matches only at the start, so Where must be the diagnostic's
        // prefix, not just found somewhere in it.
        EXPECT_EQ(sink.Diagnostics[0].rfind(c.Where, 0), 0u) << sink.Diagnostics[0];
    }
}

TEST(TurtleLoader, N3FileReadWithTheTurtleReader) {
    // The ".n3" name gives the file to this loader; the rule between the two statements is the one
    // diagnostic, and the statements on either side still give their rows.
    auto loader =
        LoadAll(kPrefixes + "ex:alice foaf:name \"Alice\" .\n{ ?x a foaf:Person } => { ?x a ex:Agent } .\n"
                            "ex:bob foaf:name \"Bob\" .\n",
                "rules.n3");
    EXPECT_EQ(Rows(*loader->Table), (V{A + "|foaf_name|Alice|", "http://ex.org/bob|foaf_name|Bob|"}));
    EXPECT_EQ(loader->DiagnosticCount, 1);
}

// Reading a file goes through a 1 MiB buffer: tokens that straddle its refills (long literals,
// names, escapes, a final dot) read exactly as they do from one string.
TEST(TurtleReader, FileBufferRefillsAreInvisible) {
    std::string text = "@prefix ex: <http://ex.org/> .\n";
    // The text grows past 3 MiB and 777 bytes, so the buffer refills at least three times, and the
    // run of i % 997 'x's shifts where each statement ends, so refills land inside many kinds of
    // token; each statement gives four triples.
    for (int i = 0; text.size() < 3u * 1024 * 1024 + 777; ++i) {
        text += "ex:s" + std::to_string(i) + " ex:p\"" + std::string(i % 997, 'x') +
                "\\u00e9\" ;\n ex:q ex:o" + std::to_string(i) + ", \"\"\"a\nb\"\"\"@en-GB, 1.5e3 .\n";
    }
    const std::string path = Temp().Write("refill.ttl", text);
    CollectSink fromFile, fromString;
    TTurtleReader::FromFile(path)->ReadStatements(fromFile);
    TTurtleReader::FromString(text)->ReadStatements(fromString);
    EXPECT_TRUE(fromFile.Diagnostics.empty());
    EXPECT_GT(fromFile.Triples.size(), 10000u);
    // == compares both triple lists in order, so a refill that split, dropped or repeated anything
    // shows up here.
    EXPECT_TRUE(fromFile.Triples == fromString.Triples);
}
