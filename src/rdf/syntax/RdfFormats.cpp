/*
 * Derives every list the program shows about RDF file types from the one table in RdfFormats:
 * lookup by name, the format of a file name, and the extension and pattern strings for dialogs and
 * help. RdfFormatOfFile drops a compression ending first, then matches the lower-cased last
 * extension of the base name against the rows in table order, so the first row that lists an
 * extension wins. Rows whose loader is None are recognised but left out of every loadable list.
 */
#include "rdf/syntax/RdfFormats.h"

#include "textio/InputStream.h"

#include <algorithm>
#include <cctype>

namespace quandrel {

const std::vector<TRdfFormat>& RdfFormats() {
    using K = TRdfLoaderKind;
    // Built once on first call; the pointers that RdfFormatNamed and RdfFormatOfFile hand out
    // point into this static vector and stay valid for the life of the program.
    static const std::vector<TRdfFormat> formats = {
        {"ntriples", {"nt", "ntriples"}, K::NTriples},
        {"nquads", {"nq"}, K::NQuads},
        {"turtle", {"ttl"}, K::Turtle},
        {"n3", {"n3"}, K::Turtle},
        // an unknown extension is read as RDF/XML too (FormatFromExtension)
        {"xml", {"rdf", "rdfs", "owl", "xml"}, K::RdfXml},
        // .ndjson and .jsonl: one JSON-LD object a line
        {"jsonld", {"jsonld", "json", "ndjson", "jsonl"}, K::JsonLd},
        {"trix", {"trix"}, K::None},
        {"trig", {"trig"}, K::None},
        {"rdfa", {"xhtml", "html", "svg"}, K::None},
    };
    return formats;
}

// Copies the Suffix of each entry of the compression table, in that table's order.
std::vector<std::string_view> RdfCompressedSuffixes() {
    std::vector<std::string_view> out;
    for (const auto& c : CompressionSuffixes)
        out.push_back(c.Suffix);
    return out;
}

const TRdfFormat* RdfFormatNamed(std::string_view name) {
    for (const auto& f : RdfFormats())
        if (f.Name == name) return &f;
    return nullptr;
}

const TRdfFormat* RdfFormatOfFile(std::string_view fileName) {
    fileName = WithoutCompressionExtension(fileName);
    // Only the base name is searched for a dot, so a dot in a directory such as dir.v2/file is not
    // taken as an extension.
    const std::size_t slash = fileName.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string_view::npos) return nullptr;
    std::string ext(base.substr(dot + 1));
    // Each byte goes to tolower as unsigned char, so bytes above 0x7F never reach it as negative
    // values; X.NT thus matches "nt".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& f : RdfFormats())
        if (std::find(f.Extensions.begin(), f.Extensions.end(), ext) != f.Extensions.end()) return &f;
    return nullptr;
}

bool IsLoadableRdfFile(std::string_view fileName) {
    const TRdfFormat* f = RdfFormatOfFile(fileName);
    return f && f->Loader != TRdfLoaderKind::None;
}

std::vector<std::string> LoadableRdfExtensions() {
    std::vector<std::string> out;
    for (const auto& f : RdfFormats())
        if (f.Loader != TRdfLoaderKind::None)
            for (std::string_view e : f.Extensions)
                out.push_back("." + std::string(e));
    return out;
}

std::string LoadableRdfPatterns() {
    std::string out;
    for (const std::string& e : LoadableRdfExtensions()) {
        // For ".nt" with suffixes gz and xz this appends "*.nt *.nt.gz *.nt.xz"; only the very
        // first pattern goes without a leading space.
        out += (out.empty() ? "*" : " *") + e;
        for (std::string_view c : RdfCompressedSuffixes())
            out += " *" + e + "." + std::string(c);
    }
    return out;
}

std::string LoadableRdfExtensionsText() {
    std::string out, compressed;
    for (const std::string& e : LoadableRdfExtensions())
        out += (out.empty() ? "" : " ") + e;
    for (std::string_view c : RdfCompressedSuffixes())
        compressed += (compressed.empty() ? "." : " .") + std::string(c);
    return out + ", each also compressed as " + compressed;
}

} // namespace quandrel
