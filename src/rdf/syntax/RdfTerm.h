#pragma once
// RDF terms as the syntax readers hand them out, before they are projected into t_spo rows.
// Every syntax reader is a push parser: it calls a TRdfSink once per statement. The views in a
// statement stay valid only during that call (readers keep them in a per-batch arena).
#include <cstdint>
#include <string>
#include <string_view>

namespace quandrel {

enum class TTermKind : std::uint8_t { None, Iri, BlankNode, Literal };

struct TRdfTerm {
    TTermKind Kind = TTermKind::None;
    std::string_view Value;    // IRI (resolved when a base is known, no brackets); blank label without "_:";
                               // literal lexical form with escapes decoded
    std::string_view Datatype; // datatype IRI of a typed literal, else empty
    std::string_view Language; // language tag of a literal, else empty
    std::string_view Written;  // the term as the source wrote it, where the projection needs it
                               // (prefixed names, "a", datatype as written); may be empty
    bool IsNone() const { return Kind == TTermKind::None; }
};

struct TRdfStatement {
    TRdfTerm Subject, Predicate, Object;
    TRdfTerm Graph;        // None for the default graph
    std::int64_t Line = 0; // 1-based position of the statement's start
    std::int64_t Column = 0;
};

struct TRdfDiagnostic {
    std::string File;
    std::int64_t Line = 0;
    std::int64_t Column = 0;
    std::string Message;
    // A warning: everything was read, but something was repaired on the way (bytes that were not
    // UTF-8, say). Not a statement that could not be read.
    bool Warning = false;
    std::string ToString() const; // "file:line:col: message", "warning: " before the message of a warning
};

class TRdfSink {
public:
    virtual ~TRdfSink() = default;
    virtual void Statement(const TRdfStatement& st) = 0;
    virtual void Diagnostic(const TRdfDiagnostic& d) = 0;
    virtual void Prefix(std::string_view name, std::string_view iri) {}
    virtual void Base(std::string_view iri) {}
};

// One canonical N-Quads line (no line end) with N-Quads escapes: what `quandrel-rdf FILE terms` prints.
std::string ToNQuads(const TRdfStatement& st);

} // namespace quandrel
