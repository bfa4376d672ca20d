#pragma once
// Loaders of the line-based syntaxes N-Triples (TNtLoader) and N-Quads (TNqLoader): the file is
// read line by line through a block reader, parsed by TNTriplesReader and projected into t_spo,
// 1000 statements per batch.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/loaders/RdfProjection.h"
#include "rdf/syntax/NTriplesReader.h"
#include "textio/BlockTextReader.h"

#include <memory>

namespace quandrel {

class TLineRdfLoader : public TRdfLoader {
public:
    static constexpr std::int64_t BatchSize = 1000;

    void LoadFirst() override;
    bool HasMore() override;
    void LoadNextBatch() override;
    void Restart() override;

    // Relative IRIs are resolved against it when set (they are errors otherwise).
    void SetBase(const std::string& base) { Parser->Base = base; }
    // Statements of the last batch (non-empty, non-comment lines) read from the file.
    std::int64_t BatchStatements = 0;

    TBlockTextReader Reader;

protected:
    TLineRdfLoader(const std::string& fileName, bool quads);
    void LoadLines(bool all);
    // One batch: BatchSize statements, then on to the end of the last subject.
    void LoadBatch(bool all);
    // A fresh projection and parser: a new pass must fold blank nodes as the first pass did.
    void MakeParser();

    bool Quads = false;
    bool InvalidBytesReported = false;

    std::unique_ptr<TSpoProjection> Projection;
    std::unique_ptr<TTextColumnGuard> Guard;
    std::unique_ptr<TNTriplesReader> Parser;
};

class TNtLoader : public TLineRdfLoader {
public:
    explicit TNtLoader(const std::string& fileName);
};

} // namespace quandrel
