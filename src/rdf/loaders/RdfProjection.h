#pragma once
// Projection of parsed statements into t_spo rows: the naming and folding rules that decide what
// the table looks like, kept apart from the syntax readers so every syntax can reuse them.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/RdfTerm.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quandrel {

// Common part: diagnostics and prefixes go to the loader; terms become column text.
class TSpoProjection : public TRdfSink {
public:
    explicit TSpoProjection(TRdfLoader& loader) : Loader(loader) {}
    void Diagnostic(const TRdfDiagnostic& d) override { Loader.ReportDiagnostic(d); }
    void Prefix(std::string_view name, std::string_view iri) override { Loader.Prefixes->Set(name, iri); }

    // An IRI's text, "_:" + label for a blank node, a literal's lexical form.
    static std::string_view TermText(const TRdfTerm& t, std::string& scratch);
    // rdf:type objects that are not tagged or typed literals join the classes.
    void NoteClass(std::string_view localPredicate, const TRdfTerm& object, std::string_view objectText);

protected:
    TRdfLoader& Loader;
};

// N-Triples: predicates as local names, the language tag appended to the predicate ("label_en"),
// and the statements of a blank node folded under the statement that points at it.
class TNtProjection : public TSpoProjection {
public:
    using TSpoProjection::TSpoProjection;
    void Statement(const TRdfStatement& st) override;

private:
    struct TOrigin {
        std::string Subject;
        std::string Property;
    };
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // t_create_id: blank-node label (with "_:") -> the subject and predicate that introduced it.
    // Only the first introduction counts; kept for the loader's whole life.
    std::unordered_map<std::string, TOrigin, THash, std::equal_to<>> CreatedIds;
    // Blank nodes already used as a subject: a later pointer to one of them cannot fold any more.
    std::unordered_set<std::string, THash, std::equal_to<>> BlankSubjects;
    std::string LastPredicateIri, LastPredicateLocal;
    std::string SubjectText, ObjectText, Predicate;
};

// N-Quads: full predicate IRIs, graph labels kept, no folding.
class TNqProjection : public TSpoProjection {
public:
    using TSpoProjection::TSpoProjection;
    void Statement(const TRdfStatement& st) override;

private:
    std::string SubjectText, ObjectText, GraphText, LocalScratch;
};

} // namespace quandrel
