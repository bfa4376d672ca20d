#pragma once
// RDF/XML files into t_spo, 200 top-level descriptions per batch. Files up to 20 MiB (or loaded
// whole) are parsed once and kept in TXmlDocCache; larger ones are streamed and nothing is cached.
// Rows: predicates as full IRIs, one row per property occurrence, typed node elements as an
// rdf:type row and a class, datatype IRI or language tag in object_datatype, blank nodes as "_:"
// + label, a nested node as the link row followed by its own rows.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/XmlDocCache.h"
#include "rdf/syntax/RdfXmlReader.h"

#include <memory>

namespace quandrel {

class TXmlProjection : public TRdfSink {
public:
    explicit TXmlProjection(TRdfLoader& loader) : Loader(loader) {}
    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override { Loader.ReportDiagnostic(d); }
    std::int64_t TriplesAdded = 0;

private:
    TRdfLoader& Loader;
    std::string Subject, Object; // "_:" + label of a blank subject or object
};

class TXmlLoader : public TRdfLoader {
public:
    static constexpr std::int64_t BatchSize = 200;
    explicit TXmlLoader(const std::string& fileName);
    void LoadFirst() override;
    bool HasMore() override;
    void LoadNextBatch() override;
    void Restart() override;

    std::int64_t ElementsRead = 0;
    std::int64_t TriplesAdded = 0;
    bool Streamed = false;
    // Why the file could not be parsed as one document (it is then read as a stream).
    std::string DocumentError;
    std::shared_ptr<const TXmlDocument> Document; // shared with the cache; null when streamed

private:
    void Open();
    void Load(bool all);
    std::unique_ptr<TRdfXmlReader> Reader;
    TXmlProjection Projection;
    TTextColumnGuard Guard{Projection, FileName};
    bool More = true;
};

} // namespace quandrel
