#pragma once
// Projection of parsed statements into t_spo rows: the naming and folding rules that decide what
// the table looks like, kept apart from the syntax readers so every syntax can reuse them.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quandrel {

// Common part: diagnostics and prefixes go to the loader; terms become column text.
class TSpoProjection : public TRdfSink {
public:
    explicit TSpoProjection(TRdfLoader& loader) : Loader(loader) {}
    void Diagnostic(const TRdfDiagnostic& d) override { Loader.ReportDiagnostic(d); }
    void Prefix(std::string_view name, std::string_view iri) override { Loader.Prefixes->Set(name, iri); }

    // An IRI's text, "_:" + label for a blank node, a literal's lexical form.
    static std::string_view TermText(const TRdfTerm& t, std::string& scratch);
    static constexpr std::string_view RdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    // The object of an rdf:type statement names a class unless it is a tagged or typed literal:
    // then it joins the classes and the row is flagged as its subject's type.
    bool NoteClass(const TRdfTerm& object, std::string_view objectText);

protected:
    TRdfLoader& Loader;
};

// N-Triples: predicates as local names, the language tag appended to the predicate ("label_en"),
// and the statements of a blank node folded under the statement that points at it, named by both
// predicates as a Turtle nesting is ("address_street").
class TNtProjection : public TSpoProjection {
public:
    using TSpoProjection::TSpoProjection;
    void Statement(const TRdfStatement& st) override;

private:
    // Texts kept for the loader's whole life, in blocks that never move: a growing string would
    // copy them all, and hold both copies for a moment, at each doubling.
    class TTextArena {
    public:
        std::string_view Add(std::string_view text);

    private:
        std::vector<std::unique_ptr<char[]>> Blocks;
        std::size_t Used = 0, Size = 0;
    };
    // What is known of one blank node (label with "_:"). Kept for the loader's whole life, so a
    // file with millions of blank nodes holds one small entry each: the label and the
    // introducing subject's text live in Texts and the predicate's name is numbered.
    struct TBlank {
        const char* Subject = nullptr; // in Texts
        std::uint32_t SubjectLen = 0;
        std::uint32_t Property = 0; // in PropertyNames
        bool Created = false;       // t_create_id: introduced by a statement pointing at it
    };
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Every blank node seen as a subject or introduced as an object. Only the first
    // introduction counts; one already used as a subject cannot fold any more.
    std::unordered_map<std::string_view, TBlank, THash, std::equal_to<>> Blanks;
    TTextArena Texts;
    std::vector<std::string> PropertyNames;
    std::unordered_map<std::string, std::uint32_t, THash, std::equal_to<>> PropertyIds;
    // Predicate IRI -> local name, for the few predicates a file uses over and over: a slot is
    // found by the IRI's length and last bytes and checked by comparing the whole IRI.
    struct TLocalSlot {
        std::string Iri, Local;
    };
    TLocalSlot LocalNames[64];
    const std::string& PredicateLocalName(std::string_view iri);
    std::string SubjectText, ObjectText, Predicate;
};

// N-Quads: full predicate IRIs, graph labels kept, no folding.
class TNqProjection : public TSpoProjection {
public:
    using TSpoProjection::TSpoProjection;
    void Statement(const TRdfStatement& st) override;

private:
    std::string SubjectText, ObjectText, GraphText;
};

} // namespace quandrel
