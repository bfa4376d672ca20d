#pragma once
// Turtle and N3 files into t_spo: the Turtle reader parses, TTurtleProjection names the rows
// (predicates as local names of what was written, language tags on the predicate, nested
// property lists composed into one predicate, collection items as values of their predicate).
// Subjects, objects, classes and datatypes are full IRIs, as in N-Triples rows; relative IRIs
// resolve against the file's address until the document declares a base.
// Batches of 200 statements.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/TurtleReader.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace quandrel {

class TTurtleProjection : public TRdfSink {
public:
    explicit TTurtleProjection(TRdfLoader& loader) : Loader(loader) {}
    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override { Loader.ReportDiagnostic(d); }
    void Prefix(std::string_view name, std::string_view iri) override;
    // Forgets the open nested lists; called between batches (a batch ends on a statement end).
    void EndBatch();
    std::int64_t TriplesAdded = 0;

private:
    struct TOwner {
        std::string Subject; // the row subject the nested node's values belong to
        std::string Prefix;  // composed predicate name (nest) or the list's predicate (collection)
        bool IsList = false;
    };
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static constexpr std::size_t kLocalCacheSize = 127;
    struct TLocalSlot {
        bool Used = false;
        std::string Written, Local;
    };
    // The local name of a predicate as written, from the cache.
    const std::string& LocalOf(std::string_view written);

    TRdfLoader& Loader;
    // generated blank label -> owner
    std::unordered_map<std::string, TOwner, THash, std::equal_to<>> Owners;
    // predicate as written -> its local name
    std::vector<TLocalSlot> Locals = std::vector<TLocalSlot>(kLocalCacheSize);
    std::string Predicate, Object, Scratch;
};

class TTurtleLoader : public TRdfLoader {
public:
    static constexpr std::int64_t BatchSize = 200;
    explicit TTurtleLoader(const std::string& fileName);
    void LoadFirst() override;
    bool HasMore() override;
    void LoadNextBatch() override;
    void Restart() override;

    std::int64_t LinesRead = 0;    // lines the first batch covered
    std::int64_t TriplesAdded = 0; // triples the first batch added
    std::unique_ptr<TTurtleReader> Reader;

private:
    void Load(bool all);
    TTurtleProjection Projection;
    TTextColumnGuard Guard{Projection, FileName};
    bool More = true;
};

} // namespace quandrel
