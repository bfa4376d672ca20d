#pragma once
// JSON-LD 1.1 documents read as RDF: context processing, expansion and deserialisation to
// statements, with remote contexts taken from a loader, a local folder, a cache or http(s).
#include "rdf/syntax/JsonValue.h"
#include "rdf/syntax/RdfTerm.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quandrel {

struct TJsonLdOptions {
    // The document's address: relative IRIs and relative context references resolve against it.
    // Empty: the file's own address (DocumentIri of the file name).
    std::string Base;
    // Local context files, preferred to any other source. A context URL is looked up as
    // DIR/<last path segment of the URL> (query and fragment cut; the host name when the path
    // has no segment, so "https://schema.org/" is DIR/schema.org), then as the same name with
    // ".jsonld" added ("DIR/schema.org.jsonld").
    std::string ContextsDir;
    // Fetched remote contexts are kept here (one file per URL) so each is fetched once.
    // Empty: no cache on disk (contexts are still fetched only once per processor).
    std::string CacheDir;
    // When set, every remote document is asked from it instead of the network (tests); nullopt
    // means the document cannot be loaded.
    std::function<std::optional<std::string>(const std::string& url)> Loader;
    // Nodes of the common plain shape go straight to statements, without the expanded tree;
    // false sends every node through the general algorithms (tests compare the two).
    bool PlainNodes = true;
};

class TJsonLdProcessor {
public:
    explicit TJsonLdProcessor(TJsonLdOptions opt);
    ~TJsonLdProcessor();
    TJsonLdProcessor(const TJsonLdProcessor&) = delete;
    TJsonLdProcessor& operator=(const TJsonLdProcessor&) = delete;
    // Reads one JSON-LD document and pushes every statement to sink (Graph None for the default
    // graph). Blank-node labels never repeat across the documents one processor reads (the
    // lines of an NDJSON file, say): the same "_:x" in two documents is two nodes. Errors throw
    // Exception with a message naming the JSON-LD error code, the file and, for a remote
    // context, its URL.
    void ToRdf(std::string_view json, std::string_view fileName, TRdfSink& sink);
    // The same for a document already parsed (a line an NDJSON reader has read).
    void ToRdf(const TJsonValue& doc, std::string_view fileName, TRdfSink& sink);
    // The same from a file, node by node with bounded memory when the top level is an array or
    // an object whose "@graph" array follows its "@context"; otherwise the document is read whole.
    void ToRdfFile(const std::string& path, TRdfSink& sink);
    // Nodes read so far that went straight to statements (see TJsonLdOptions::PlainNodes).
    std::int64_t PlainNodesRead() const;

private:
    TJsonLdOptions Opt_;
    struct TState;
    TState* State_ = nullptr;
};

} // namespace quandrel
