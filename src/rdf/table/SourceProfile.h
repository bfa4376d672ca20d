#pragma once
// The shape of a source in one pass over its statements: per class (rdf:type; "untyped" for
// subjects without one) the number of subjects, and per predicate on those subjects how many
// subjects have it, the most values one subject has, the kinds of object, datatypes and languages
// with counts, the longest literal and the classes its node objects are subjects of.
//
// Memory: the statistics grow with classes x predicates. Two structures grow with the source and
// are bounded by MaxTrackedNodes:
//  - the classes of every subject seen so far (a 64-bit hash of the node to its class set, about
//    32 bytes a subject), which answers "which class does this object point to" and notices a
//    subject whose statements come back after other subjects;
//  - the references to nodes not yet seen as subjects (16 bytes each), resolved at the end.
// Besides, the statements of the OpenSubjects most recent subjects are held (about 40 bytes
// each) until their classes are known: a subject with millions of statements holds that many.
// While both stay under the bound the profile is exact for sources that keep a subject's
// statements together (any subject among the last OpenSubjects ones counts as together, which
// covers nested blank nodes). Past the bound, new subjects are no longer remembered and object
// classes that could not be resolved are counted as "unknown".
// A subject whose statements come back after more than OpenSubjects other subjects is counted
// once, in ScatteredSubjects; its later statements are added as another subject's would be, so
// for such subjects a predicate's Subjects can be too high and MaxPerSubject too low.
#include "rdf/syntax/RdfTerm.h"
#include "rdf/table/ValueKind.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

// Names used in the profile for what is not a class IRI.
inline constexpr std::string_view kProfileUntyped = "untyped";   // a subject without rdf:type
inline constexpr std::string_view kProfileExternal = "external"; // an object never seen as a subject
inline constexpr std::string_view kProfileUnknown = "unknown";   // not resolved: past MaxTrackedNodes

struct TPredicateProfile {
    std::string Predicate;
    std::int64_t Subjects = 0;      // subjects of the class having it
    std::int64_t MaxPerSubject = 0; // most values one subject has
    std::int64_t IriObjects = 0, BlankObjects = 0, LiteralObjects = 0;
    // (name, count), most frequent first, then by name. Datatypes of all literals (a plain
    // literal is xsd:string, a language-tagged one rdf:langString); languages in lower case.
    std::vector<std::pair<std::string, std::int64_t>> Datatypes, Languages;
    std::int64_t LongestLiteral = 0; // in characters (code points)
    // The classes IRI and blank-node objects are subjects of (a node with several classes
    // counts once in each), or kProfileUntyped / kProfileExternal / kProfileUnknown.
    std::vector<std::pair<std::string, std::int64_t>> ObjectClasses;
    // What the tables made from a graph are shaped by: the kind joining every value without a
    // language tag (IRI and blank-node objects are text; None when every value has a tag), the
    // most such values one subject has, and per language the most values in it one subject has
    // (by language).
    TValueKind UntaggedKind = TValueKind::None;
    std::int64_t MaxUntaggedPerSubject = 0;
    std::vector<std::pair<std::string, std::int64_t>> MaxPerLanguage;
};

struct TClassProfile {
    std::string Class; // the class IRI, or kProfileUntyped
    std::int64_t Subjects = 0;
    std::int64_t ScatteredSubjects = 0;
    std::vector<TPredicateProfile> Predicates; // most subjects first, then by IRI
};

class TSourceProfile : public TRdfSink {
public:
    static constexpr std::int64_t DefaultMaxTrackedNodes = std::int64_t(1) << 21;
    static constexpr int OpenSubjects = 16;

    explicit TSourceProfile(std::int64_t maxTrackedNodes = DefaultMaxTrackedNodes);
    ~TSourceProfile() override;
    TSourceProfile(const TSourceProfile&) = delete;
    TSourceProfile& operator=(const TSourceProfile&) = delete;

    // Reads a file of any syntax the readers know (compressed too) through the push readers and
    // finishes the profile. Diagnostics go to OnDiagnostic; a file that cannot be read throws.
    void ReadFile(const std::string& path);

    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override;
    // Closes the open subjects and resolves the pending references; Classes() is valid after it.
    void Finish();

    // Most subjects first, then by IRI.
    const std::vector<TClassProfile>& Classes() const;
    // One header line, then per class a row with its subject count and a row per predicate.
    std::string ToTsv() const;
    static const char* TsvHeader();

    std::function<void(const TRdfDiagnostic&)> OnDiagnostic;
    std::int64_t StatementCount = 0, DiagnosticCount = 0;
    std::int64_t SubjectCount = 0; // distinct subjects (runs past the bound count again)
    bool Overflowed() const;       // MaxTrackedNodes was reached: some counts are approximate

private:
    struct TImpl;
    std::unique_ptr<TImpl> Impl_;
};

// Pushes every statement of a file of any syntax the readers know (compressed too) into sink;
// diagnostics go to the sink, a file that cannot be read throws. The profile and the rows of the
// tables read a file through it, so both see the same statements in the same order.
void ReadRdfFile(const std::string& path, TRdfSink& sink);

} // namespace quandrel
