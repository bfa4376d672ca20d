#pragma once
// RDF/XML reader over libxml2's SAX2 push parser. One grammar, two sources: a file read as a
// stream (nothing held but the parser events of one small chunk and the current description),
// or a parsed document from TXmlDocCache, walked node by node. A streamed document of plain XML
// is tokenized by the reader itself, one top-level element at a time; at anything beyond plain
// XML, and at every diagnostic, libxml2 takes over from the last description boundary, so
// statements, messages and positions are libxml2's reading either way.
// Statements go to a TRdfSink; RDF/XML grammar errors give a diagnostic and the top-level
// description they occur in is skipped; XML that is not well-formed ends the reading with the
// parser's message and position (see Fatal()).
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quandrel {

class TXmlDocument; // a parsed document held by TXmlDocCache

class TRdfXmlReader {
public:
    // Follows the message of XML that is not well-formed: nothing after it is read.
    static constexpr const char* StoppedText = "reading stopped there: the rest of the file was not read";
    // Streams the file. base: IRI that relative references resolve against (empty: kept as written).
    static std::unique_ptr<TRdfXmlReader> FromFile(const std::string& path, std::string base = {});
    // Walks a parsed document (kept alive by the reader).
    static std::unique_ptr<TRdfXmlReader> FromDocument(std::shared_ptr<const TXmlDocument> doc,
                                                       std::string base = {});
    static std::unique_ptr<TRdfXmlReader>
    FromString(const std::string& text, std::string displayName = "<string>", std::string base = {});
    ~TRdfXmlReader();

    // Reads top-level descriptions (node elements) until maxDescriptions were read (0: all).
    // Returns true while descriptions remain.
    bool ReadDescriptions(TRdfSink& sink, std::int64_t maxDescriptions = 0);
    void Rewind();

    std::int64_t DescriptionsRead() const;
    // Bytes of the file read up to the current parser event (0 for a parsed document).
    std::int64_t BytesConsumed() const;
    std::int64_t ErrorCount() const;
    // Not-well-formed XML: "file:line:col: message" of the parser, empty while the XML is fine.
    const std::string& Fatal() const;
    // Namespace declarations of the root element, in order (prefix, IRI; "" for the default).
    const std::vector<std::pair<std::string, std::string>>& RootNamespaces() const;

    struct Impl;

private:
    TRdfXmlReader() = default;
    std::unique_ptr<Impl> P;
};

} // namespace quandrel
