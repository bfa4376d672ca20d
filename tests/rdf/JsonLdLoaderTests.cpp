// JSON-LD into t_spo: the walker's rows, the three layouts (every object loaded, in batches),
// JSON values as written, whole-document cleaning and errors, the cache, and the W3C toRdf inputs
// as a robustness corpus.
#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "turtle_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::testing;

namespace {

TTempDir& Temp() {
    static TTempDir t("quandrel-jsonld");
    return t;
}

using V = std::vector<std::string>;

V Rows(const TTripleTable& t) {
    return SpoRows(t);
}

std::unique_ptr<TRdfLoader> Load(const std::string& name, const std::string& text, bool all = true) {
    auto loader = CreateRdfLoader(Temp().Write(name, text));
    loader->LoadAll = all;
    loader->LoadFirst();
    return loader;
}

} // namespace

TEST(JsonLdLoader, WalksDocumentsIntoRows) {
    struct Case {
        const char* Name;
        std::string Json;
        V Want;
        V Classes;
    } cases[] = {
        {"context and graph of node objects",
         R"({"@context": {"ex": "http://ex.org/"}, "@graph": [
              {"@id": "ex:a", "@type": "http://h/ns#Person", "ex:name": "Alice", "ex:knows": {"@id": "ex:b"}},
              {"@id": "ex:b", "ex:age": 42}]})",
         {"ex:a|type|Person|", "ex:a|ex:name|Alice|", "ex:a|ex:knows|ex:b|", "ex:b|ex:age|42|"},
         {"Person"}},
        {"value objects carry their language or datatype",
         R"({"@id": "s", "p": {"@value": "Hi", "@language": "en"}, "q": {"@value": "1.50", "@type": "xsd:decimal"}})",
         {"s|p|Hi|en", "s|q|1.50|xsd:decimal"},
         {}},
        {"decoded strings used as they are; numbers keep their source text",
         R"({"@id": "s", "quoted": "12\"", "big": 12345678901234567890, "dec": 0.10, "esc": "a\tb\u00e9", "b": true, "n": null})",
         {"s|quoted|12\"|", "s|big|12345678901234567890|", "s|dec|0.10|", "s|esc|a\tb\xC3\xA9|", "s|b|true|",
          "s|n|null|"},
         {}},
        {"nodes without @id are numbered in walk order; nested node gives its rows and the link",
         R"([{"name": "x", "address": {"city": "Paris"}}, {"name": "y"}])",
         {"_:b0|name|x|", "_:b1|city|Paris|", "_:b0|address|_:b1|", "_:b2|name|y|"},
         {}},
        {"map of objects: inner objects linked under parent_child keys",
         R"({"@id": "s", "rooms": {"kitchen": {"@id": "k", "size": 9}, "hall": {"@id": "h", "size": 4}}})",
         {"k|size|9|", "s|rooms_kitchen|k|", "h|size|4|", "s|rooms_hall|h|"},
         {}},
        {"arrays of scalars give one row per item; unknown @ keys emit nothing",
         R"({"@id": "s", "tag": ["a", "b"], "@reverse": "x", "@list": "y"})",
         {"s|tag|a|", "s|tag|b|"},
         {}},
        {"context aliases hold for the object that carries them",
         R"({"@context": {"ident": "@id", "kind": "@type"}, "ident": "s", "kind": "schema:Thing", "p": 1})",
         {"s|kind|Thing|", "s|p|1|"},
         {"Thing"}},
        {"markup in a string keeps its angle brackets",
         R"({"@id": "s", "html": "<b>x</b>"})",
         {"s|html|<b>x</b>|"},
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto loader = Load("walk.jsonld", c.Json);
        EXPECT_EQ(Rows(*loader->Table), c.Want);
        EXPECT_EQ(loader->Classes->Items(), c.Classes);
        EXPECT_FALSE(loader->HasMore());
        EXPECT_EQ(loader->RowEstimate, static_cast<std::int64_t>(c.Want.size()));
    }
}

// One object per line and several multi-line objects: every object is loaded, 200 per batch,
// HasMore true until the last one; Restart starts the blank-node numbering again.
TEST(JsonLdLoader, LineLayoutsLoadEveryObjectInBatches) {
    std::string ndjson = "# comment line\n", multi;
    for (int i = 0; i < 450; ++i) {
        ndjson += "{\"@id\": \"s" + std::to_string(i) + "\", \"p\": " + std::to_string(i) +
                  ", \"o\": {\"q\": 1}}\n";
        multi += "{\n  \"@id\": \"s" + std::to_string(i) + "\",\n  \"p\": " + std::to_string(i) +
                 ",\n  \"o\": {\"q\": 1}\n}\n";
    }
    for (auto& [name, text] :
         {std::pair{std::string("lines.json"), ndjson}, std::pair{std::string("multi.json"), multi}}) {
        SCOPED_TRACE(name);
        auto loader = Load(name, text, false);
        auto* jl = dynamic_cast<TJsonLdLoader*>(loader.get());
        ASSERT_NE(jl, nullptr);
        EXPECT_TRUE(jl->JsonReader->IsObjectSequence());
        std::vector<std::int64_t> batches{loader->Table->RowCount()};
        EXPECT_EQ(std::string(loader->Table->Value(1, 0)), "_:b0"); // first nested object
        EXPECT_NEAR(loader->RowEstimate, 1350, 20);                 // 3 rows an object
        while (loader->HasMore()) {
            loader->LoadNextBatch();
            batches.push_back(loader->Table->RowCount());
        }
        EXPECT_EQ(batches, (std::vector<std::int64_t>{599, 600, 151}));
        EXPECT_EQ(std::string(loader->Table->Value(loader->Table->RowCount() - 1, 0)), "s449");
        loader->Restart();
        EXPECT_EQ(std::string(loader->Table->Value(1, 0)), "_:b0");
    }
}

// Files without a byte-order mark are UTF-8 in every layout, the multi-line one included.
TEST(JsonLdLoader, NonAsciiWithoutByteOrderMark) {
    const std::string city = "M\xC3\xBCnchen \xE2\x82\xAC";
    for (auto& [name, text] :
         {std::pair{std::string("u-lines.json"),
                    "{\"@id\": \"s\", \"c\": \"" + city + "\"}\n{\"@id\": \"t\"}\n"},
          std::pair{std::string("u-multi.json"),
                    "{\n \"@id\": \"s\",\n \"c\": \"" + city + "\"\n}\n{\n \"@id\": \"t\"\n}\n"},
          std::pair{std::string("u-whole.json"), "\xEF\xBB\xBF{\"@id\": \"s\", \"c\": \"" + city + "\"}"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Rows(*Load(name, text)->Table)[0], "s|c|" + city + "|");
    }
}

TEST(JsonLdLoader, LayoutDetection) {
    struct Case {
        const char* Name;
        std::string Text;
        bool OnePerLine, MultiLine;
    } cases[] = {
        {"ndjson", "{\"a\":1}\n{\"a\":2}\n", true, false},
        {"one object on one line", "{\"a\":1}\n", false, false},
        {"multi-line objects", "{\n \"a\": 1\n},\n// c\n{\n \"a\": 2\n}\n", false, true},
        {"one pretty document", "{\n \"a\": {\n  \"b\": 1\n }\n}\n", false, false},
        {"array", "[\n {\"a\":1},\n {\"a\":2}\n]\n", false, false},
        {"objects with commas between", "{\"a\":1},\n{\"a\":2}\n", true, false},
        {"brackets inside strings", "{\"a\":\"}{\"}\n{\"a\":\"]\\\"\"}\n", true, false},
        {"a graph with a node a line",
         "{\"@context\": {}, \"@graph\": [{\"@id\": \"a\"},\n{\"@id\": \"b\"}]}\n", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto p = Temp().Write("detect.json", c.Text);
        EXPECT_EQ(TJsonFormatDetector::IsOneObjectPerLine(p), c.OnePerLine);
        EXPECT_EQ(TJsonFormatDetector::IsMultiLineObjects(p), c.MultiLine);
    }
}

TEST(JsonLdLoader, WholeDocumentCleaningAndErrors) {
    // a valid array on one line followed by a line break is accepted
    EXPECT_EQ(Rows(*Load("arr.json", "[{\"@id\": \"s\", \"p\": 1}]\n")->Table), V{"s|p|1|"});
    // cleaning: JSONP wrapper, leading "#" lines, text before the first "{"
    EXPECT_EQ(Rows(*Load("jsonp.json", "data({\"@id\": \"s\", \"p\": 1})")->Table), V{"s|p|1|"});
    EXPECT_EQ(Rows(*Load("hash.json", "# title\n# more\n{\n\"@id\": \"s\", \"p\": 1}")->Table), V{"s|p|1|"});
    EXPECT_EQ(Rows(*Load("junk.json", "var x = {\"@id\": \"s\", \"p\": 1}")->Table), V{"s|p|1|"});
    // a document on its first line that was cut short
    try {
        Load("cut.json", "[{\"@id\": \"s\", \"p\": 1\n");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("maybe not a valid JSON file."), std::string::npos) << e.what();
    }
    // an empty file and a missing one fail with a message
    EXPECT_THROW(Load("empty.json", ""), Exception);
    EXPECT_THROW(CreateRdfLoader(Temp().Dir + "/missing.jsonld"), Exception);
    EXPECT_THROW(CreateRdfLoader(Temp().Dir + "/missing.rdf"), Exception);
    EXPECT_THROW(CreateRdfLoader(Temp().Dir + "/missing.ttl"), Exception);
    // a syntax error elsewhere gives the parser's message with the file
    try {
        Load("bad.json", "{\n \"a\": [1, 2,, 3]\n}\n");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
    }
}

TEST(JsonLdLoader, BadLinesAreReportedAndSkipped) {
    auto loader =
        Load("badline.json",
             "{\"@id\": \"s1\", \"p\": 1}\n{\"@id\": \"s2\", \"p\": }\n{\"@id\": \"s3\", \"p\": 3}\n");
    EXPECT_EQ(Rows(*loader->Table), (V{"s1|p|1|", "s3|p|3|"}));
    EXPECT_EQ(loader->DiagnosticCount, 1);
}

// Each line is parsed into the storage the line before last left behind: members that change
// kind (array, scalar, object), objects that shrink and a line that does not parse in between
// must leave nothing of an earlier object in a later one.
TEST(JsonLdLoader, LinesOfChangingShapesKeepNothingOfEarlierLines) {
    auto loader = Load("shapes.json", "{\"@id\": \"s1\", \"a\": [1, 2, {\"@id\": \"n1\", \"x\": \"deep\"}], "
                                      "\"b\": {\"@value\": \"v\", \"@language\": \"en\"}, \"c\": \"three\"}\n"
                                      "{\"@id\": \"s2\", \"a\": \"only\"}\n"
                                      "{\"@id\": \"s3\", \"a\": {\"@id\": \"n3\"}, \"b\": [true, null]}\n"
                                      "{\"@id\": \"s4\", \"p\": }\n"
                                      "{\"@id\": \"s5\", \"a\": [], \"c\": 1.50}\n"
                                      "{\"id\": \"s6\", \"value\": \"kept\", \"z\": \"s6z\"}\n");
    EXPECT_EQ(Rows(*loader->Table),
              (V{"s1|a|1|", "s1|a|2|", "n1|x|deep|", "s1|a|n1|", "s1|b|v|en", "s1|c|three|", "s2|a|only|",
                 "s3|a|n3|", "s3|b|true|", "s3|b|null|", "s5|c|1.50|", "s6|z|s6z|"}));
    EXPECT_EQ(loader->DiagnosticCount, 1);
}

TEST(JsonNodeCache, WholeDocumentsCachedPerVersion) {
    TJsonNodeCache::Clear();
    auto p = Temp().Write("cache.jsonld", "{\"@id\": \"s\", \"p\": 1}");
    auto first = TJsonNodeCache::GetReader(p);
    EXPECT_EQ(TJsonNodeCache::GetReader(p), first);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(p, std::ios::binary) << "{\"@id\": \"s\", \"p\": 2}";
    auto second = TJsonNodeCache::GetReader(p);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->Value->Member("p")->Text, "1"); // the old reader is still whole for its holder
    // line layouts stream and are not cached
    auto lines = Temp().Write("lines.jsonld", "{\"a\":1}\n{\"a\":2}\n");
    EXPECT_NE(TJsonNodeCache::GetReader(lines), TJsonNodeCache::GetReader(lines));
    TJsonNodeCache::Clear();
}

// Every input of the W3C JSON-LD toRdf suite loads or fails with a message; none crashes.
TEST(JsonLdLoader, W3cToRdfInputsLoadOrFailCleanly) {
    const std::string dir = std::string(QUANDREL_CORPORA) + "/w3c-jsonld-toRdf/toRdf";
    int loaded = 0, failed = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string path = entry.path().string();
        if (path.size() < 7 || path.substr(path.size() - 7) != ".jsonld") continue;
        try {
            auto loader = CreateRdfLoader(path);
            loader->LoadAll = true;
            loader->LoadFirst();
            ++loaded;
        } catch (const Exception& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            ++failed;
        }
    }
    EXPECT_GT(loaded, 300);
    RecordProperty("failed", failed);
}
