// RDF/XML into t_spo: row shapes, batches of descriptions (from the cached document and streamed),
// well-formedness errors, and the document cache's versioning and shared ownership.
#include "base/Exception.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/syntax/XmlDocCache.h"
#include "rdf/loaders/XmlLoader.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "turtle_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

TTempDir& Temp() {
    // A directory of its own, apart from the Turtle tests', returned as the same object on every
    // call.
    static TTempDir t("quandrel-rdfxml");
    return t;
}

using V = std::vector<std::string>;

V Rows(const TTripleTable& t) {
    return SpoRows(t);
}

std::string Doc(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
           "  xmlns:foaf=\"http://xmlns.com/foaf/0.1/\" xmlns:ex=\"http://ex.org/\">\n" +
           body + "\n</rdf:RDF>\n";
}

const std::string T = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const std::string F = "http://xmlns.com/foaf/0.1/";
const std::string A = "http://ex.org/alice";

} // namespace

TEST(XmlLoader, ProjectsDescriptionsIntoRows) {
    struct Case {
        const char* Name;
        std::string Body;
        V Want;
        V Classes;
    } cases[] = {
        {"repeated property: one row per occurrence",
         "<rdf:Description rdf:about=\"http://ex.org/alice\"><foaf:knows rdf:resource=\"http://ex.org/b\"/>"
         "<foaf:knows rdf:resource=\"http://ex.org/c\"/></rdf:Description>",
         {A + "|" + F + "knows|http://ex.org/b|", A + "|" + F + "knows|http://ex.org/c|"},
         {}},
        {"typed node element: rdf:type row and class",
         "<foaf:Person rdf:about=\"http://ex.org/alice\"><foaf:name>Alice</foaf:name></foaf:Person>",
         {A + "|" + T + "|" + F + "Person|", A + "|" + F + "name|Alice|"},
         {F + "Person"}},
        {"rdf:type child with rdf:resource is a class",
         "<rdf:Description rdf:about=\"http://ex.org/alice\"><rdf:type rdf:resource=\"http://ex.org/Robot\"/>"
         "</rdf:Description>",
         {A + "|" + T + "|http://ex.org/Robot|"},
         {"http://ex.org/Robot"}},
        {"datatype and language in object_datatype, empty property is an empty literal",
         "<rdf:Description rdf:about=\"http://ex.org/alice\" xml:lang=\"en\">"
         "<ex:age rdf:datatype=\"http://www.w3.org/2001/XMLSchema#int\">42</ex:age>"
         "<ex:label>Alice</ex:label><ex:empty rdf:datatype=\"http://ex.org/dt\"/></rdf:Description>",
         {A + "|http://ex.org/age|42|http://www.w3.org/2001/XMLSchema#int",
          A + "|http://ex.org/label|Alice|en", A + "|http://ex.org/empty||http://ex.org/dt"},
         {}},
        {"anonymous description and nodeID get blank labels; nested node gives the link row first",
         "<rdf:Description><ex:p>1</ex:p></rdf:Description>"
         "<rdf:Description rdf:nodeID=\"n1\"><ex:address><rdf:Description rdf:about=\"http://ex.org/home\">"
         "<ex:city>Paris</ex:city></rdf:Description></ex:address></rdf:Description>",
         {"_:_g0|http://ex.org/p|1|", "_:n1|http://ex.org/address|http://ex.org/home|",
          "http://ex.org/home|http://ex.org/city|Paris|"},
         {}},
        {"a prefix declared on a description still gives the full IRI",
         "<rdf:Description rdf:about=\"http://ex.org/alice\" "
         "xmlns:z=\"http://z.org/\"><z:p>v</z:p></rdf:Description>",
         {A + "|http://z.org/p|v|"},
         {}},
        {"markup in a literal keeps its brackets",
         "<rdf:Description "
         "rdf:about=\"http://ex.org/alice\"><ex:html>&lt;b&gt;x&lt;/b&gt;</ex:html></rdf:Description>",
         {A + "|http://ex.org/html|<b>x</b>|"},
         {}},
        {"parseType Resource and Collection",
         "<rdf:Description rdf:about=\"http://ex.org/alice\"><ex:addr "
         "rdf:parseType=\"Resource\"><ex:city>P</ex:city>"
         "</ex:addr><ex:list rdf:parseType=\"Collection\"><rdf:Description "
         "rdf:about=\"http://ex.org/i\"/></ex:list>"
         "</rdf:Description>",
         {A + "|http://ex.org/addr|_:_g0|", "_:_g0|http://ex.org/city|P|", A + "|http://ex.org/list|_:_g1|",
          "_:_g1|http://www.w3.org/1999/02/22-rdf-syntax-ns#first|http://ex.org/i|",
          "_:_g1|http://www.w3.org/1999/02/22-rdf-syntax-ns#rest|http://www.w3.org/1999/02/"
          "22-rdf-syntax-ns#nil|"},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The file name is the case name's first 12 characters, which differ between cases; with
        // LoadAll every row is in one table and no batch may remain. Each case's generated labels
        // start at _:_g0, and the xml:lang on a description reaches its plain literal (ex:label
        // gets "en") while ex:age keeps its datatype.
        auto loader = CreateRdfLoader(Temp().Write(std::string(c.Name).substr(0, 12) + ".rdf", Doc(c.Body)));
        loader->LoadAll = true;
        loader->LoadFirst();
        EXPECT_EQ(Rows(*loader->Table), c.Want);
        EXPECT_EQ(loader->Classes->Items(), c.Classes);
        EXPECT_FALSE(loader->HasMore());
    }
}

TEST(XmlLoader, RootNamespacesAreThePrefixes) {
    // With an empty body there are no rows, yet the prefixes still come from the root's xmlns
    // declarations.
    auto loader = CreateRdfLoader(Temp().Write("ns.rdf", Doc("")));
    loader->LoadFirst();
    ASSERT_NE(loader->Prefixes->Find("foaf"), nullptr);
    EXPECT_EQ(*loader->Prefixes->Find("foaf"), F);
    EXPECT_EQ(loader->Table->RowCount(), 0);
}

// 450 descriptions: batches of 200, 200 and 50, the same from the cached document and streamed.
TEST(XmlLoader, BatchesOf200Descriptions) {
    // 450 descriptions of two properties each give 900 rows, the exact estimate checked below.
    std::string body;
    for (int i = 0; i < 450; ++i)
        body += "<rdf:Description rdf:about=\"http://ex.org/s" + std::to_string(i) + "\"><ex:p>" +
                std::to_string(i) + "</ex:p><ex:q>x</ex:q></rdf:Description>\n";
    const std::string path = Temp().Write("batch.rdf", Doc(body));
    auto loader = CreateRdfLoader(path);
    loader->LoadFirst();
    // a batch ends where a subject does: the last subject's two rows wait for the next batch
    EXPECT_EQ(loader->Table->RowCount(), 398);
    EXPECT_EQ(loader->RowEstimate, 900);
    loader->LoadNextBatch();
    // 200 descriptions from s199 to s398 give 400 rows; the third batch, s399 to s449, is 51
    // descriptions and so 102 rows.
    EXPECT_EQ(loader->Table->RowCount(), 400);
    EXPECT_EQ(std::string(loader->Table->Value(0, 0)), "http://ex.org/s199");
    ASSERT_TRUE(loader->HasMore());
    loader->LoadNextBatch();
    EXPECT_EQ(loader->Table->RowCount(), 102);
    EXPECT_FALSE(loader->HasMore());
    // Restart goes back to the first batch, which starts at s0 again.
    loader->Restart();
    EXPECT_EQ(std::string(loader->Table->Value(0, 0)), "http://ex.org/s0");

    // The reader on its own holds nothing back: calls for 200 descriptions give 400, 400 and 100
    // triples, the third returning false together with its triples, so exactly three sizes are
    // pushed.
    auto streamed = TRdfXmlReader::FromFile(path);
    std::vector<size_t> sizes;
    for (bool more = true; more;) {
        CollectSink sink;
        more = streamed->ReadDescriptions(sink, 200);
        sizes.push_back(sink.Triples.size());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{400, 400, 100}));
}

TEST(XmlLoader, NotWellFormedFailsWithPosition) {
    const std::string path =
        Temp().Write("bad.rdf", Doc("<rdf:Description rdf:about=\"x\"><ex:p>1</ex:q></rdf:Description>"));
    auto loader = CreateRdfLoader(path);
    try {
        loader->LoadFirst();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(path + ":4:"), std::string::npos) << e.what();
    }
    // streamed: the same message arrives as a diagnostic and reading stops
    auto r = TRdfXmlReader::FromFile(path);
    CollectSink sink;
    EXPECT_FALSE(r->ReadDescriptions(sink));
    ASSERT_FALSE(r->Fatal().empty());
    EXPECT_NE(r->Fatal().find(path + ":4:"), std::string::npos) << r->Fatal();
}

// Not well-formed after a few descriptions: those load, the fault is one diagnostic that says
// reading stopped there, and nothing after it comes, in the first batch or a later one.
TEST(XmlLoader, FaultAfterSomeDescriptionsKeepsThemAndSaysTheRestWasNotRead) {
    std::string body;
    for (int i = 0; i < 250; ++i) {
        body += "<rdf:Description rdf:about=\"http://ex.org/s" + std::to_string(i) + "\"><ex:p>" +
                std::to_string(i) + "</ex:p></rdf:Description>\n";
        if (i == 229)
            body += "<rdf:Description rdf:about=\"http://ex.org/bad\"><ex:p>x</ex:q></rdf:Description>\n";
    }
    const std::string path = Temp().Write("stops.rdf", Doc(body));
    auto loader = CreateRdfLoader(path);
    loader->LoadFirst();
    std::int64_t rows = loader->Table->RowCount();
    while (loader->HasMore()) {
        loader->LoadNextBatch();
        rows += loader->Table->RowCount();
    }
    EXPECT_EQ(rows, 230);
    // Both the list and the counter must hold exactly one entry: the fault is reported once, not
    // once per batch.
    ASSERT_EQ(loader->Diagnostics.size(), 1u);
    EXPECT_EQ(loader->DiagnosticCount, 1);
    EXPECT_EQ(loader->Diagnostics[0].Line, 234);
    EXPECT_NE(loader->Diagnostics[0].Message.find("mismatch"), std::string::npos);
    EXPECT_NE(
        loader->Diagnostics[0].Message.find("; reading stopped there: the rest of the file was not read"),
        std::string::npos)
        << loader->Diagnostics[0].Message;
    // A second pass reports the fault no second time.
    loader->Restart();
    while (loader->HasMore())
        loader->LoadNextBatch();
    EXPECT_EQ(loader->DiagnosticCount, 1);
}

TEST(XmlLoader, ExternalEntitiesAreRefused) {
    const std::string secret = Temp().Write("secret.txt", "top secret");
    // The document type declares an external entity naming the file written just above, and ex:p
    // uses it. Both the streamed and the parsed-document readers are tried, and an Exception from
    // either is caught, since the only check is that no object carries that file's text.
    const std::string path = Temp().Write(
        "xxe.rdf",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret +
            "\">]>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
            "xmlns:ex=\"http://ex.org/\"><rdf:Description rdf:about=\"http://ex.org/a\"><ex:p>&s;</ex:p>"
            "</rdf:Description></rdf:RDF>\n");
    for (bool streamed : {false, true}) {
        CollectSink sink;
        try {
            auto r = streamed ? TRdfXmlReader::FromFile(path)
                              : TRdfXmlReader::FromDocument(TXmlDocument::ParseFile(path));
            r->ReadDescriptions(sink);
        } catch (const Exception&) {
        }
        for (auto& t : sink.Triples)
            EXPECT_EQ(t.O.find("top secret"), std::string::npos);
    }
}

TEST(XmlDocCache, ReusesUntilTheFileChangesAndNeverFreesALiveDocument) {
    // Clear first so the count below starts from an empty cache; an unchanged file must give back
    // the very same document pointer.
    TXmlDocCache::Clear();
    const std::string path =
        Temp().Write("cache.rdf", Doc("<rdf:Description rdf:about=\"http://ex.org/a\"/>"));
    auto first = TXmlDocCache::GetDocument(path);
    EXPECT_EQ(TXmlDocCache::GetDocument(path), first);
    // After a pause the file is rewritten with another description, and the next lookup must give
    // a new document instead of the cached one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(path, std::ios::binary) << Doc("<rdf:Description rdf:about=\"http://ex.org/b\"/>");
    auto second = TXmlDocCache::GetDocument(path);
    EXPECT_NE(second, first);
    // the replaced document is still whole for its holder
    CollectSink sink;
    // first's only description has no properties, so reading it gives no triples; what is checked
    // is that it can still be read after the cache replaced it.
    TRdfXmlReader::FromDocument(first)->ReadDescriptions(sink);
    EXPECT_EQ(sink.Triples.size(), 0u);
    // at most 21 documents; the oldest go first
    for (int i = 0; i < 25; ++i)
        TXmlDocCache::GetDocument(Temp().Write("c" + std::to_string(i) + ".rdf", Doc("")));
    EXPECT_EQ(TXmlDocCache::Count(), 21u);
    TXmlDocCache::Clear();
}

// A file over 20 MiB is streamed: no document is held or cached, batches stay at 200 descriptions.
TEST(XmlLoader, LargeFileIsStreamed) {
    // Clear first, so a zero count below means this load cached nothing. The body grows past 21
    // MiB of descriptions with 200-character literals, one row each, so n is the total the batches
    // must add up to.
    TXmlDocCache::Clear();
    std::string body;
    const std::string pad(200, 'x');
    int n = 0;
    while (body.size() < 21u * 1024 * 1024) {
        body += "<rdf:Description rdf:about=\"http://ex.org/s" + std::to_string(n++) + "\"><ex:p>" + pad +
                "</ex:p></rdf:Description>\n";
    }
    const std::string path = Temp().Write("large.rdf", Doc(body));
    // Built directly rather than through the factory so its Streamed and Document members can be
    // read.
    TXmlLoader loader(path);
    loader.LoadFirst();
    EXPECT_TRUE(loader.Streamed);
    EXPECT_EQ(loader.Document, nullptr);
    EXPECT_EQ(TXmlDocCache::Count(), 0u);
    // the last description's subject waits for the next batch, where its statements may go on
    EXPECT_EQ(loader.Table->RowCount(), 199);
    // Within 2% of n: at n = 10000, for example, 200 rows either way.
    EXPECT_NEAR(static_cast<double>(loader.RowEstimate), n, n * 0.02);
    std::int64_t rows = loader.Table->RowCount();
    while (loader.HasMore()) {
        loader.LoadNextBatch();
        EXPECT_LE(loader.Table->RowCount(), 200);
        rows += loader.Table->RowCount();
    }
    EXPECT_EQ(rows, n);
    // Removed here because the file is over 21 MiB.
    std::filesystem::remove(path);
}

// The streamed reader hands the parser small chunks, so texts, literals and elements are cut at
// arbitrary places; the same file read from its parsed document must give the same triples, in
// the same order, with the same diagnostics.
// A streamed plain document is read by the reader's own tokenizer; whatever it leaves to libxml2
// (comments, CDATA, processing instructions, entities of a document type, carriage returns, names
// that are not ASCII) and every diagnostic hand the reading over in the middle of the file, after
// descriptions were already given out and inside a batch. The streamed reading must still equal
// the reading of the parsed document: the same statements once each (blank-node labels included),
// the same diagnostics on the same lines, rdf:ID duplicates found across the hand-over.
TEST(RdfXmlReader, HandOverInTheMiddleKeepsTheReading) {
    // Each description gives at least four triples: ex:p's literal with its references, ex:q's
    // resource, the ex:b link and the ex:c row of its blank node; inner adds whatever the case
    // puts there.
    const auto description = [](int i, const std::string& inner) {
        const std::string n = std::to_string(i);
        return "<rdf:Description rdf:about=\"http://ex.org/s" + n + "\"><ex:p>v" + n +
               " &lt;&amp;&#x263A;</ex:p><ex:q rdf:resource=\"http://ex.org/o" + n + "\"/>" +
               "<ex:b rdf:parseType=\"Resource\"><ex:c>" + n + "</ex:c></ex:b>" + inner +
               "</rdf:Description>";
    };
    struct Case {
        const char* Name;
        std::string Prolog;     // between the XML declaration and the root
        std::string At250;      // inside description 250
        std::string Before250;  // on its own line before it
        std::string LineEnd250; // line ends from description 250 on
        int Diagnostics;        // -1: as many as the document reading gives
    } cases[] = {
        {"nothing to hand over", "", "<ex:t xmlns:z=\"http://z.org/\" z:a=\"x\ty&#x9;z\"/>", "", "\n", 0},
        {"comment", "", "", "<!-- a note -->", "\n", 0},
        {"CDATA section", "", "<ex:r><![CDATA[a<b]]></ex:r>", "", "\n", 0},
        {"processing instruction", "", "<?pi some data?>", "", "\n", 0},
        {"entity of the document type", "<!DOCTYPE rdf:RDF [<!ENTITY e \"http://ex.org/e\">]>\n",
         "<ex:r rdf:resource=\"&e;\"/>", "", "\n", 0},
        {"carriage returns", "", "", "", "\r\n", 0},
        {"name that is not ASCII", "", "<ex:caf\xc3\xa9>x</ex:caf\xc3\xa9>", "", "\n", 0},
        {"RDF error after an rdf:ID and a blank node", "",
         "<ex:s rdf:ID=\"y\">t</ex:s><ex:bad rdf:resource=\"http://ex.org/a\" rdf:nodeID=\"b\"/>", "", "\n",
         1},
        // namespace faults libxml2 reports without stopping: left to it, whatever it makes of them
        {"undeclared prefix", "", "<zz:p>x</zz:p>", "", "\n", -1},
        {"same expanded attribute name", "", "<ex:t xmlns:e2=\"http://ex.org/\" ex:a=\"1\" e2:a=\"2\"/>", "",
         "\n", -1},
        {"empty prefix declaration", "", "<ex:t xmlns:e3=\"\">x</ex:t>", "", "\n", -1},
        {"rdf:ID given before the hand-over, again after it", "", "<ex:s rdf:ID=\"early\">t</ex:s><!-- c -->",
         "", "\n", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.Prolog +
                           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                           "xmlns:ex=\"http://ex.org/\">\n";
        // Description 10 always carries rdf:ID "early", so the last case, which gives it again at
        // 250, must bring one duplicate diagnostic found across the hand-over; from 250 on, lines
        // end with the case's LineEnd250.
        for (int i = 0; i < 300; ++i) {
            const std::string end = i >= 250 ? c.LineEnd250 : "\n";
            if (i == 250 && !c.Before250.empty()) text += c.Before250 + end;
            text += description(i, i == 10    ? "<ex:s rdf:ID=\"early\">t</ex:s>"
                                   : i == 250 ? c.At250
                                              : "") +
                    end;
        }
        text += "</rdf:RDF>\n";
        const std::string path = Temp().Write("handover.rdf", text);
        CollectSink streamed, document;
        auto s = TRdfXmlReader::FromFile(path);
        // Reading 7 at a time puts batch boundaries all through the file, and description 250
        // falls inside the batch of 245 to 251.
        for (bool more = true; more;)
            more = s->ReadDescriptions(streamed, 7);
        EXPECT_TRUE(s->Fatal().empty()) << s->Fatal();
        EXPECT_EQ(s->DescriptionsRead(), 300);
        TRdfXmlReader::FromDocument(TXmlDocument::ParseFile(path))->ReadDescriptions(document);
        EXPECT_GE(document.Triples.size(), 300u * 4);
        EXPECT_TRUE(streamed.Triples == document.Triples);
        // A count of -1 skips this check for the namespace faults, but the streamed count must
        // still equal the document's.
        if (c.Diagnostics >= 0) {
            ASSERT_EQ(document.Diagnostics.size(), static_cast<std::size_t>(c.Diagnostics));
        }
        ASSERT_EQ(streamed.Diagnostics.size(), document.Diagnostics.size());
        // the same line and message (a parsed document has no columns)
        const auto lineAndMessage = [](const std::string& d) {
            // The line number ends at the first ':' after ".rdf:" and the message starts at the
            // next ": ", so "x/handover.rdf:254:12: msg" becomes "x/handover.rdf:254: msg".
            const auto line = d.find(':', d.find(".rdf:") + 5);
            return d.substr(0, line) + d.substr(d.find(": ", line));
        };
        for (std::size_t i = 0; i < document.Diagnostics.size(); ++i)
            EXPECT_EQ(lineAndMessage(streamed.Diagnostics[i]), lineAndMessage(document.Diagnostics[i]));
        // a second pass (a restarted load) reads the same
        CollectSink again;
        // After Rewind the second reading must give the same triples as the first, blank-node
        // labels included.
        s->Rewind();
        for (bool more = true; more;)
            more = s->ReadDescriptions(again, 7);
        EXPECT_TRUE(again.Triples == streamed.Triples);
    }
}

// Damaged copies of a plain document: whatever the damage, the streamed reading (which starts
// with the reader's own tokenizer) gives what libxml2 gives for the same text. A comment put in
// front of the root makes the twin that libxml2 reads from the start; it changes nothing else.
TEST(RdfXmlReader, DamagedPlainDocumentsReadAsLibxml2ReadsThem) {
    // Twelve ex:Thing descriptions under an xml:base, each with an attribute property, a tagged
    // literal, a typed literal, a relative rdf:resource, a parseType Resource node and a nested
    // nodeID description.
    std::string seed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                       "xmlns:ex=\"http://ex.org/\" xml:base=\"http://ex.org/base/\">\n";
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        seed += "  <ex:Thing rdf:about=\"t" + n + "\" ex:a=\"attr &amp; " + n +
                "\">\n    <ex:label xml:lang=\"en\">Label &lt;" + n +
                "&gt; caf\xc3\xa9</ex:label>\n    <ex:n "
                "rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">" +
                n + "</ex:n>\n    <ex:link rdf:resource=\"#r" + n +
                "\"/>\n    <ex:nest rdf:parseType=\"Resource\"><ex:c>" + n +
                "</ex:c></ex:nest>\n    <ex:in><rdf:Description rdf:nodeID=\"b" + n +
                "\"><ex:d>&#x263A;</ex:d></rdf:Description></ex:in>\n  </ex:Thing>\n";
    }
    seed += "</rdf:RDF>\n";
    const char* damage[] = {"<",
                            ">",
                            "&",
                            "&amp;",
                            "&#0;",
                            "&#xFFFE;",
                            "]]>",
                            "\r",
                            "\t",
                            "\xc3",
                            "\xff",
                            "=",
                            "xmlns:a=\"\"",
                            " a=\"1\"",
                            "\"",
                            "'",
                            ":",
                            "/",
                            "<!-- x -->",
                            "<a>",
                            "</a>",
                            " ",
                            "\n",
                            "rdf:",
                            "xml:lang=\"de\" ",
                            "\x01",
                            "<?pi?>",
                            "<![CDATA[x]]>",
                            " rdf:about=\"x\"",
                            " ex:a=\"2\"",
                            "</ex:n>",
                            "</ex:d>"};
    // A fixed seed makes the 3000 damaged copies the same on every run, so the copy printed on a
    // failure can be read again.
    std::mt19937 rng(7);
    int compared = 0;
    for (int m = 0; m < 3000; ++m) {
        std::string text = seed;
        // One to three edits each: delete 1 to 3 characters, insert a fragment from damage, or
        // copy up to 19 characters from at to another place.
        for (int k = 0, edits = 1 + static_cast<int>(rng() % 3); k < edits; ++k) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text.erase(at, 1 + rng() % 3);
                break;
            case 1:
                text.insert(at, damage[rng() % std::size(damage)]);
                break;
            default:
                text.insert(rng() % text.size(), text.substr(at, rng() % 20));
            }
        }
        // the twin: a comment right after an intact XML declaration
        std::string twin = text;
        const std::size_t gt = twin.find('>');
        // Copies whose text no longer starts with the declaration, or whose first '>' does not
        // close it, are skipped, since the comment must follow an intact declaration.
        if (twin.rfind("<?xml", 0) != 0 || gt == std::string::npos || twin[gt - 1] != '?' ||
            twin.find('<', 1) < gt)
            continue;
        twin.insert(gt + 1, "<!---->");
        CollectSink a, b;
        // Both copies read 3 descriptions at a time with the same name and base, so only the
        // inserted comment differs.
        auto ra = TRdfXmlReader::FromString(text, "d.rdf", "http://base.example/d");
        for (bool more = true; more;)
            more = ra->ReadDescriptions(a, 3);
        auto rb = TRdfXmlReader::FromString(twin, "d.rdf", "http://base.example/d");
        for (bool more = true; more;)
            more = rb->ReadDescriptions(b, 3);
        // columns aside (the comment shifts the first line)
        const auto lines = [](std::vector<std::string> v) {
            for (auto& d : v) {
                // The search starts at index 6, past the ':' after "d.rdf", so p is the ':' after
                // the line and q the one after the column: "d.rdf:3:17: x" becomes "d.rdf:3: x".
                const auto p = d.find(':', 6), q = d.find(':', p + 1);
                if (p != std::string::npos && q != std::string::npos) d.erase(p, q - p);
            }
            return v;
        };
        ASSERT_TRUE(a.Triples == b.Triples) << "damaged copy " << m << ":\n" << text;
        ASSERT_EQ(ra->Fatal().empty(), rb->Fatal().empty()) << ra->Fatal() << " / " << rb->Fatal() << "\n"
                                                            << text;
        ASSERT_EQ(lines(a.Diagnostics), lines(b.Diagnostics)) << "damaged copy " << m << ":\n" << text;
        ++compared;
    }
    // More than 2000 of the 3000 copies must keep an intact declaration and so be compared.
    EXPECT_GT(compared, 2000);
}

// Faults of well-formedness the own tokenizer must not let through (libxml2 reports each one):
// each sits in the sixth of ten descriptions of an otherwise plain document.
TEST(RdfXmlReader, StreamedReadingRefusesWhatLibxml2Refuses) {
    struct Case {
        const char* Name;
        std::string Description;
    } cases[] = {
        {"attribute twice", "<rdf:Description rdf:about=\"http://ex.org/s\" ex:a=\"1\" ex:a=\"2\"/>"},
        {"unqualified attribute twice", "<rdf:Description rdf:about=\"http://ex.org/s\" a=\"1\" a=\"2\"/>"},
        {"end tag of another name", "<rdf:Description><ex:p>x</ex:q></rdf:Description>"},
        {"]]> in text", "<rdf:Description><ex:p>a ]]> b</ex:p></rdf:Description>"},
        {"reference to character 0", "<rdf:Description><ex:p>&#0;</ex:p></rdf:Description>"},
        {"control character", "<rdf:Description><ex:p>a\x01</ex:p></rdf:Description>"},
        {"unquoted attribute", "<rdf:Description ex:a=1/>"},
        {"no blank between attributes", "<rdf:Description ex:a=\"1\"ex:b=\"2\"/>"},
        {"< in an attribute", "<rdf:Description ex:a=\"1<2\"/>"},
        {"bytes that are not UTF-8", "<rdf:Description><ex:p>\xff\xfe</ex:p></rdf:Description>"},
        {"undefined entity", "<rdf:Description><ex:p>&nope;</ex:p></rdf:Description>"},
        {"element left open", "<rdf:Description><ex:p>x</rdf:Description>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string body;
        // The faulty description is number 5 of 0 to 9; the five before it give one triple each,
        // so at most one more may come from the streamed reading, which must still end with a
        // fatal message, while the parsed document refuses the same text.
        for (int i = 0; i < 10; ++i)
            body += (i == 5 ? c.Description
                            : "<rdf:Description rdf:about=\"http://ex.org/s" + std::to_string(i) +
                                  "\"><ex:p>v</ex:p></rdf:Description>") +
                    "\n";
        const std::string path = Temp().Write("refused.rdf", Doc(body));
        EXPECT_THROW(TXmlDocument::ParseFile(path), std::exception);
        CollectSink sink;
        auto r = TRdfXmlReader::FromFile(path);
        for (bool more = true; more;)
            more = r->ReadDescriptions(sink, 3);
        EXPECT_FALSE(r->Fatal().empty());
        EXPECT_LE(sink.Triples.size(), 6u);
    }
}

// XML that is not well-formed far into a streamed file: the descriptions before the fault are
// read, then the reading stops with libxml2's message and position.
TEST(RdfXmlReader, NotWellFormedLateInAStreamedFile) {
    std::string body;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        body += i == 250
                    ? "<rdf:Description rdf:about=\"http://ex.org/s250\"><ex:p>x</ex:q></rdf:Description>\n"
                    : "<rdf:Description rdf:about=\"http://ex.org/s" + n + "\"><ex:p>v" + n +
                          "</ex:p></rdf:Description>\n";
    }
    const std::string path = Temp().Write("late-fault.rdf", Doc(body));
    CollectSink sink;
    auto r = TRdfXmlReader::FromFile(path);
    for (bool more = true; more;)
        more = r->ReadDescriptions(sink, 7);
    EXPECT_NE(r->Fatal().find("late-fault.rdf:254:"), std::string::npos) << r->Fatal();
    EXPECT_NE(r->Fatal().find("mismatch"), std::string::npos) << r->Fatal();
    EXPECT_EQ(sink.Triples.size(), 250u);
    ASSERT_FALSE(sink.Diagnostics.empty());
    EXPECT_NE(sink.Diagnostics.back().find("mismatch"), std::string::npos);
}

TEST(RdfXmlReader, StreamedAndDocumentReadingsAgreeAcrossChunks) {
    std::string body;
    // The name literal holds 97 * i 'x's and the XML literal 53 * i, so over 40 persons the long
    // values end at many different offsets in the file.
    const std::string longText(20000, 'x');
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        body += "<foaf:Person rdf:about=\"http://ex.org/p" + n + "\" xml:lang=\"en\" ex:nick=\"n" + n +
                "\">\n"
                "  <foaf:name>Name &lt;" +
                n + "&gt; &amp; " + longText.substr(0, 97 * i) +
                "</foaf:name>\n"
                "  <ex:note><![CDATA[<raw> & ]]>tail " +
                n +
                "</ex:note>\n"
                "  <ex:empty></ex:empty><ex:empty2/>\n"
                "  <ex:age rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">" +
                n +
                "</ex:age>\n"
                "  <ex:knows><rdf:Description rdf:about=\"http://ex.org/q" +
                n +
                "\"><ex:p xml:lang=\"de\">innen</ex:p></rdf:Description></ex:knows>\n"
                "  <ex:addr rdf:parseType=\"Resource\"><ex:city>C" +
                n +
                "</ex:city></ex:addr>\n"
                "  <ex:list rdf:parseType=\"Collection\"><rdf:Description rdf:about=\"http://ex.org/a\"/>"
                "<rdf:Description rdf:about=\"http://ex.org/b\"/></ex:list>\n"
                "  <ex:xml rdf:parseType=\"Literal\"><b xmlns=\"http://www.w3.org/1999/xhtml\" "
                "class=\"c\">bold " +
                longText.substr(0, 53 * i) +
                "</b><i/></ex:xml>\n"
                "</foaf:Person>\n"
                "<rdf:Seq rdf:about=\"http://ex.org/s" +
                n + "\"><rdf:li>one</rdf:li><rdf:li rdf:resource=\"http://ex.org/two\"/></rdf:Seq>\n";
        // This extra description has both rdf:about and rdf:nodeID; it gives the one "only one of"
        // diagnostic in both readings and no triple, as the total of 40 * 20 shows.
        if (i == 20) body += "<rdf:Description rdf:about=\"http://ex.org/bad\" rdf:nodeID=\"x\"/>\n";
    }
    const std::string path = Temp().Write("chunks.rdf", Doc(body));
    ASSERT_GT(std::filesystem::file_size(path), 100000u); // several chunks
    CollectSink streamed, document;
    auto s = TRdfXmlReader::FromFile(path);
    for (bool more = true; more;)
        more = s->ReadDescriptions(streamed, 7);
    EXPECT_TRUE(s->Fatal().empty()) << s->Fatal();
    TRdfXmlReader::FromDocument(TXmlDocument::ParseFile(path))->ReadDescriptions(document);
    EXPECT_EQ(streamed.Triples.size(), 40u * 20); // 17 for each person, 3 for each sequence
    EXPECT_EQ(streamed.Triples, document.Triples);
    ASSERT_EQ(streamed.Diagnostics.size(), 1u);
    ASSERT_EQ(document.Diagnostics.size(), 1u);
    EXPECT_NE(streamed.Diagnostics[0].find("only one of"), std::string::npos) << streamed.Diagnostics[0];
    // a literal cut into several chunks is still one value
    const std::string name39 = "Name <39> & " + longText.substr(0, 97 * 39);
    EXPECT_NE(std::find_if(streamed.Triples.begin(), streamed.Triples.end(),
                           [&](const auto& t) { return t.O.find(name39) != std::string::npos; }),
              streamed.Triples.end());
}
