// The one table of RDF formats: a file name's format (plain, compressed, any letter case), the
// formats recognised but refused, and the loader the factory makes for each row.
#include "rdf/syntax/RdfFormats.h"

#include "FileTestSupport.h"
#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/NtLoader.h"
#include "rdf/loaders/RdfLoaderFactory.h"
#include "rdf/loaders/TurtleLoader.h"
#include "rdf/loaders/XmlLoader.h"
#include "rdf/syntax/RdfUtil.h"

#include <gtest/gtest.h>
#include <set>

using namespace quandrel;

// Compression endings are stripped once before the format is looked up. Unknown names fall back to
// "xml" but are never loadable. "dir.nt/file" shows that only the last path component counts, and
// "x.nt.tar" shows that only the listed compression endings are stripped.
TEST(RdfFormats, FileNameGivesFormatAndWhetherItLoads) {
    struct Case {
        const char* File;
        const char* Format; // FormatFromExtension
        bool Loads;         // IsLoadableRdfFile: the main window takes a drop of it
    };
    const Case cases[] = {
        // plain
        {"a.nt", "ntriples", true},
        {"a.ntriples", "ntriples", true},
        {"a.nq", "nquads", true},
        {"a.ttl", "turtle", true},
        {"a.n3", "n3", true},
        {"a.rdf", "xml", true},
        {"a.rdfs", "xml", true},
        {"a.owl", "xml", true},
        {"a.xml", "xml", true},
        {"a.jsonld", "jsonld", true},
        {"a.json", "jsonld", true},
        {"a.ndjson", "jsonld", true},
        {"a.jsonl", "jsonld", true},
        // compressed: the extension before the compression ending counts
        {"data.nt.gz", "ntriples", true},
        {"d/x.ttl.bz2", "turtle", true},
        {"x.rdf.xz", "xml", true},
        {"x.nq.zst", "nquads", true},
        {"x.jsonl.gz", "jsonld", true},
        // letter case
        {"DATA.NT.GZ", "ntriples", true},
        {"Data.Ttl", "turtle", true},
        {"x.JSONLD.Zst", "jsonld", true},
        // recognised, but no loader reads them
        {"x.trix", "trix", false},
        {"x.trig", "trig", false},
        {"x.trig.gz", "trig", false},
        {"x.xhtml", "rdfa", false},
        {"x.html", "rdfa", false},
        {"x.SVG", "rdfa", false},
        // unknown: read as RDF/XML when asked, never taken as RDF by extension
        {"notes.txt", "xml", false},
        {"notes.txt.gz", "xml", false},
        {"noext", "xml", false},
        {"x.gz", "xml", false},
        {"dir.nt/file", "xml", false},
        {"x.nt.tar", "xml", false},
        {"", "xml", false},
    };
    for (const Case& c : cases) {
        // Labels any failure in this iteration with the file name being checked.
        SCOPED_TRACE(c.File);
        EXPECT_EQ(FormatFromExtension(c.File), c.Format);
        EXPECT_EQ(IsLoadableRdfFile(c.File), c.Loads);
    }
}

// The seen set catches an extension listed in two rows. Each row's name must look up the very same
// row object, and each extension must map back to its own row.
TEST(RdfFormats, EveryExtensionBelongsToOneFormatAndListsShowTheLoadableOnes) {
    std::set<std::string_view> seen;
    for (const TRdfFormat& f : RdfFormats()) {
        EXPECT_EQ(RdfFormatNamed(f.Name), &f);
        for (std::string_view e : f.Extensions) {
            EXPECT_TRUE(seen.insert(e).second) << e << " is in two rows";
            EXPECT_EQ(RdfFormatOfFile("x." + std::string(e)), &f) << e;
        }
    }
    // "rdfxml" is not a row name, so the lookup gives null.
    EXPECT_EQ(RdfFormatNamed("rdfxml"), nullptr);

    // Padding with spaces lets find match whole space-separated patterns; without it, "*.nt" would
    // also match inside "*.nt.gz".
    const std::string patterns = " " + LoadableRdfPatterns() + " ";
    for (const char* p : {"*.nt", "*.nt.gz", "*.ttl.bz2", "*.rdf.xz", "*.jsonl.zst", "*.xml", "*.ndjson"})
        EXPECT_NE(patterns.find(std::string(" ") + p + " "), std::string::npos) << p;
    // Formats that are recognised but refused, and a bare compression ending, must not appear as
    // patterns.
    for (const char* p : {"*.trig", "*.trix", "*.html", "*.svg", "*.xhtml", "*.gz"})
        EXPECT_EQ(patterns.find(std::string(" ") + p + " "), std::string::npos) << p;
    // The exact text fixes the order of the extensions and of the four compression endings.
    EXPECT_EQ(LoadableRdfExtensionsText(), ".nt .ntriples .nq .ttl .n3 .rdf .rdfs .owl .xml .jsonld .json "
                                           ".ndjson .jsonl, each also compressed as .gz .bz2 .xz .zst");
}

TEST(RdfFormats, FactoryMakesTheLoaderOfTheRowAndRefusesTheOthers) {
    test::TTempDir dir;
    // The files are empty; only the name differs from row to row.
    auto file = [&](const std::string& name) {
        test::WriteAll(dir / name, "");
        return dir / name;
    };
    // Maps the loader's dynamic type to a label; "other" is returned for any type that no row
    // expects.
    auto made = [](const std::unique_ptr<TRdfLoader>& l) -> std::string {
        if (dynamic_cast<TNtLoader*>(l.get())) return "nt";
        if (dynamic_cast<TNqLoader*>(l.get())) return "nq";
        if (dynamic_cast<TTurtleLoader*>(l.get())) return "turtle";
        if (dynamic_cast<TXmlLoader*>(l.get())) return "xml";
        if (dynamic_cast<TJsonLdLoader*>(l.get())) return "jsonld";
        return "other";
    };
    // .n3 is read by the Turtle loader, and an unknown extension falls back to the XML loader.
    const std::pair<const char*, const char*> loads[] = {
        {"a.nt", "nt"},       {"a.ntriples", "nt"}, {"a.nq", "nq"},   {"a.ttl", "turtle"},
        {"a.n3", "turtle"},   {"a.rdf", "xml"},     {"a.owl", "xml"}, {"a.unknown", "xml"},
        {"a.json", "jsonld"}, {"a.jsonl", "jsonld"}};
    for (auto& [name, loader] : loads)
        EXPECT_EQ(made(CreateRdfLoader(file(name))), loader) << name;
    // Each recognised but unloadable format must throw Exception with exactly this message;
    // returning a loader instead is recorded as a failure.
    for (const char* name : {"a.trix", "a.trig", "a.xhtml", "a.html", "a.svg"}) {
        try {
            CreateRdfLoader(file(name));
            ADD_FAILURE() << name << " was taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Not supported RDF format") << name;
        }
    }
    // Selecting by format name uses the row names, so "rdfxml" throws.
    EXPECT_THROW(CreateRdfLoaderForFormat("rdfxml", file("b.rdf")), Exception);
}
