/*
 * Tests the N-Triples and N-Quads loaders, which project statements into five-column table rows,
 * read back here as the five cells joined by "|". Files are written into a temporary directory,
 * then loaded either through the factory, which chooses the loader by extension, or through
 * TNtLoader directly. The N-Triples loader shortens predicates to local names, folds blank nodes
 * into their referrer's rows and collects classes; the N-Quads loader keeps predicates whole and
 * fills a graph column. Batch loading, restart, line-count estimates, diagnostics and file
 * encodings are checked against exact row lists.
 */
#include "rdf/loaders/NtLoader.h"

#include "base/Exception.h"
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/RdfLoaderFactory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quandrel;

namespace {

class TTemp {
public:
    // mkdtemp replaces the XXXXXX in the buffer to create a fresh directory; the destructor
    // removes it with everything written into it.
    TTemp() {
        char tmpl[] = "/tmp/quandrel-nt-XXXXXX";
        Dir = ::mkdtemp(tmpl);
    }
    ~TTemp() { std::filesystem::remove_all(Dir); }
    // Writing to a name that already exists replaces that file, so the test cases can reuse one
    // name in turn.
    std::string Write(const std::string& name, const std::string& text) {
        std::string p = Dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string Dir;
};

using V = std::vector<std::string>;

// Every row is rendered with all five columns, so an empty cell appears as two adjacent bars, as
// in "s|p|v||".
V TableRows(const TTripleTable& t) {
    V out;
    for (std::int64_t r = 0; r < t.RowCount(); ++r) {
        std::string row;
        for (int c = 0; c < 5; ++c) {
            if (c) row += "|";
            row += t.Value(r, c);
        }
        out.push_back(row);
    }
    return out;
}

// LoadAll makes LoadFirst read the whole file rather than only its first batch; the static
// directory lives until the program exits.
V LoadWhole(const std::string& name, const std::string& text, TRdfLoader** keep = nullptr) {
    static TTemp temp;
    auto loader = CreateRdfLoader(temp.Write(name, text));
    loader->LoadAll = true;
    loader->LoadFirst();
    return TableRows(*loader->Table);
}

const std::string X = "http://ex.org/";

} // namespace

// Statements that substring rules cut apart wrongly come out as the grammar reads them, with the
// table shape kept: local-name predicates, "_lang" suffix, tag or datatype in object_datatype.
TEST(NtLoader, ProjectsStatementsIntoRows) {
    struct Case {
        const char* Name;
        std::string Line;
        std::string Row;
    };
    const std::string s = "<" + X + "s> ";
    // The predicate keeps only the part after the last '#' or '/', as in ns#label giving label,
    // plus "_" and the tag for a tagged literal; the tag or datatype goes in the fifth column and
    // the fourth stays empty.
    const Case cases[] = {
        {"language tag", s + "<" + X + "ns#label> \"Hello\"@en .", X + "s|label_en|Hello||en"},
        {"typed", s + "<" + X + "age> \"42\"^^<http://www.w3.org/2001/XMLSchema#integer> .",
         X + "s|age|42||http://www.w3.org/2001/XMLSchema#integer"},
        {"IRI object", s + "<" + X + "knows> <" + X + "o> .", X + "s|knows|" + X + "o||"},
        {"escaped quotes", s + "<" + X + "p> \"say \\\"hi\\\"\" .", X + "s|p|say \"hi\"||"},
        {"# inside a literal", s + "<" + X + "color> \"#FF0000\" .", X + "s|color|#FF0000||"},
        {"trailing comment", s + "<" + X + "p> \"v\" . # note", X + "s|p|v||"},
        {"markup literal keeps brackets", s + "<" + X + "p> \"<p>Hi</p>\" .", X + "s|p|<p>Hi</p>||"},
        {"^^ inside a literal", s + "<" + X + "p> \"a^^b\" .", X + "s|p|a^^b||"},
        {"@ inside a literal", s + "<" + X + "p> \"follow @bob\" .", X + "s|p|follow @bob||"},
        {"e-mail text with a tag", s + "<" + X + "p> \"mail a@b.com\"@en .", X + "s|p_en|mail a@b.com||en"},
        {"mailto object", s + "<" + X + "p> <mailto:a@b.com> .", X + "s|p|mailto:a@b.com||"},
        {"escapes decoded", s + "<" + X + "p> \"t\\tn\\nu\\u00E9\" .", X + "s|p|t\tn\nu\xC3\xA9||"},
        {"tabs as separators", "<" + X + "s>\t<" + X + "p>\t\"v\"\t.", X + "s|p|v||"},
        {"# in the predicate IRI", s + "<" + X + "a#b> \"v\" .", X + "s|b|v||"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadWhole("one.nt", c.Line + "\n"), V{c.Row}) << c.Name;
}

TEST(NtLoader, FoldsBlankNodesAndCollectsClasses) {
    const std::string file = "<" + X + "s> <" + X +
                             "address> _:a .\n"
                             "_:a <" +
                             X +
                             "street> \"Main St\" .\n"
                             "_:a <" +
                             X +
                             "geo> _:g .\n"
                             "_:g <" +
                             X +
                             "lat> \"1.5\" .\n" // nested: folds all the way
                             "_:early <" +
                             X +
                             "name> \"E\" .\n" // own statements first
                             "<" +
                             X + "t> <" + X +
                             "ref> _:early .\n" // ... so the link is kept
                             "<" +
                             X + "u> <" + X +
                             "ref> _:a .\n" // second pointer is kept
                             "<" +
                             X + "s> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <" + X +
                             "Person> .\n"
                             "<" +
                             X + "t> <" + X +
                             "type> \"Person\"@en .\n" // tagged: not a class
                             "<" +
                             X + "u> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <" + X + "Person> .\n";
    static TTemp temp;
    TNtLoader l(temp.Write("fold.nt", file));
    l.LoadAll = true;
    l.LoadFirst();
    // _:a is pointed at by s first, so its statements are written under s with joined predicates
    // (address_street), and _:g nests one more level (address_geo_lat); _:a's own rows do not
    // appear.
    EXPECT_EQ(TableRows(*l.Table), (V{
                                       X + "s|address_street|Main St||",
                                       X + "s|address_geo_lat|1.5||",
                                       "_:early|name|E||",
                                       X + "t|ref|_:early||",
                                       X + "u|ref|_:a||",
                                       X + "s|type|" + X + "Person||",
                                       X + "t|type_en|Person||en",
                                       X + "u|type|" + X + "Person||",
                                   }));
    // Only rdf:type objects that are IRIs count as classes, and Person appears once although two
    // subjects declare it.
    EXPECT_EQ(l.Classes->Items(), V{X + "Person"});
}

TEST(NqLoader, ProjectsQuads) {
    const std::string s = "<" + X + "s> ";
    struct Case {
        const char* Name;
        std::string Line;
        std::string Row;
    };
    // Unlike N-Triples, the predicate IRI is kept whole, the graph fills the fourth column, and a
    // language tag leaves the predicate unchanged.
    const Case cases[] = {
        {"typed with graph", s + "<" + X + "p> \"1\"^^<" + X + "int> <" + X + "g> .",
         X + "s|" + X + "p|1|" + X + "g|" + X + "int"},
        {"IRI object with graph", s + "<" + X + "p> <" + X + "o> <" + X + "g> .",
         X + "s|" + X + "p|" + X + "o|" + X + "g|"},
        {"default graph keeps its object", s + "<" + X + "p> \"o\" .", X + "s|" + X + "p|o||"},
        {"blank subject and graph", "_:b <" + X + "p> \"a < b\" _:g .", "_:b|" + X + "p|a < b|_:g|"},
        {"tag, predicate unchanged", s + "<" + X + "p> \"hi\"@en-GB <" + X + "g> .",
         X + "s|" + X + "p|hi|" + X + "g|en-GB"},
        {"mailto object", s + "<" + X + "p> <mailto:a@b.com> <" + X + "g> .",
         X + "s|" + X + "p|mailto:a@b.com|" + X + "g|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadWhole("one.nq", c.Line + "\n"), V{c.Row}) << c.Name;
}

TEST(NtLoader, BatchesRestartAndEstimate) {
    std::string text = "# header comment\n\n";
    for (int i = 0; i < 2500; ++i) {
        text += "<" + X + "s" + std::to_string(i) + "> <" + X + "p> \"" + std::to_string(i) + "\" .\n";
        // Comments follow i = 0, 700, 1400 and 2100, each adding two lines, which gives the 2 * 4
        // in the estimate below.
        if (i % 700 == 0) text += "# comment\n   \n";
    }
    static TTemp temp;
    const std::string file = temp.Write("batches.nt", text);
    TNtLoader l(file);
    l.LoadFirst();
    EXPECT_EQ(l.RowEstimate, 2500 + 2 + 2 * 4); // the file's line count, comments and blanks included
    std::vector<std::int64_t> sizes{l.Table->RowCount()};
    while (l.HasMore()) {
        l.LoadNextBatch();
        sizes.push_back(l.Table->RowCount());
    }
    // a batch ends where a subject does: each batch's last subject waits for the next one
    EXPECT_EQ(sizes, (std::vector<std::int64_t>{999, 1000, 501}));
    // The last batch has 501 rows, so row 500 is the file's final statement, s2499.
    EXPECT_EQ(l.Table->Value(500, 2), "2499");
    l.Restart();
    // Restart reloads the first batch, so its row count and first value match the start of the
    // first pass.
    EXPECT_EQ(l.Table->RowCount(), 999);
    EXPECT_EQ(l.Table->Value(0, 2), "0");
    EXPECT_TRUE(l.HasMore());

    // A folded blank node introduced in one batch still folds in the next.
    std::string fold = "<" + X + "s> <" + X + "addr> _:a .\n";
    for (int i = 0; i < 999; ++i)
        fold += "<" + X + "x" + std::to_string(i) + "> <" + X + "p> \"" + std::to_string(i) + "\" .\n";
    fold += "_:a <" + X + "street> \"Main\" .\n";
    TNtLoader f(temp.Write("fold2.nt", fold));
    f.LoadFirst();
    f.LoadNextBatch();
    // The link from s to _:a is held back until _:a's statement arrives in the second batch, where
    // it comes out folded after x998, the first batch's waiting subject.
    const V second = {X + "x998|p|998||", X + "s|addr_street|Main||"};
    EXPECT_EQ(TableRows(*f.Table), second);
    // A second pass folds exactly as the first did (nothing remembered from the earlier pass).
    f.Restart();
    // After Restart the table holds the first batch again, so this call loads the second batch.
    f.LoadNextBatch();
    EXPECT_EQ(TableRows(*f.Table), second);
}

TEST(NtLoader, BadLinesGiveDiagnosticsAndLoadingGoesOn) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "<" + X + "s> <" + X + "p> oops .\n";
    text += "<" + X + "s> <" + X + "p> \"good\" .\n";
    text += "<" + X + "s> <rel> \"x\" .\n";
    static TTemp temp;
    const std::string file = temp.Write("bad.nt", text);
    TNtLoader l(file);
    V printed;
    l.OnDiagnostic = [&](const TRdfDiagnostic& d) { printed.push_back(d.ToString()); };
    l.LoadFirst();
    EXPECT_EQ(TableRows(*l.Table), V{X + "s|p|good||"});
    EXPECT_EQ(l.DiagnosticCount, 31);
    EXPECT_EQ(l.Diagnostics.size(), 20u); // the log gets the first 20, then a count
    ASSERT_EQ(printed.size(), 31u);
    // The object "oops" starts after "<", X, "s> <", X and "p> ", which is 2 * 14 + 8 characters
    // with X 14 long, so the column is 37 and ":1:37:" fills the six characters after the file
    // name.
    EXPECT_EQ(printed[0].substr(0, file.size() + 6), file + ":1:" + std::to_string(X.size() * 2 + 9) + ":");
    EXPECT_NE(printed[30].find(":32:"), std::string::npos);
    EXPECT_NE(printed[30].find("relative IRI"), std::string::npos);
    // Reading the file again does not report its lines a second time.
    l.Restart();
    EXPECT_EQ(l.DiagnosticCount, 31);
    EXPECT_EQ(printed.size(), 31u);

    EXPECT_THROW(CreateRdfLoader(temp.Dir + "/missing.nt"), Exception);
    try {
        CreateRdfLoader(temp.Write("x.trig", ""));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Not supported RDF format");
    }
}

TEST(NtLoader, FileEncodings) {
    // Builds little-endian UTF-16 with its byte-order mark by putting a zero byte after each
    // character, which is correct only for ASCII input.
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    };
    const std::string line = "<" + X + "s> <" + X + "p> \"v\" .\n";
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Row;
    };
    const Case cases[] = {
        {"utf-8 mark", "\xEF\xBB\xBF" + line, X + "s|p|v||"},
        {"utf-16 mark honoured", utf16(line), X + "s|p|v||"},
        {"invalid byte read as single-byte", "<" + X + "s> <" + X + "p> \"caf\xE9\" .\n",
         X + "s|p|caf\xC3\xA9||"},
        {"CR line ends", line.substr(0, line.size() - 1) + "\r" + line, X + "s|p|v||"},
    };
    // Only the first row is compared; in the CR case the file holds two statements, and the first
    // must still end at the bare CR.
    for (const auto& c : cases) {
        V rows = LoadWhole("enc.nt", c.Bytes);
        ASSERT_FALSE(rows.empty()) << c.Name;
        EXPECT_EQ(rows[0], c.Row) << c.Name;
    }
}
