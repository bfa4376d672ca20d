#pragma once
// The Quads data mode's projection: every statement goes into t_spo as the syntax reader hands it
// out, nothing folded, shortened or dropped. Columns of t_spo as this mode fills them:
//   subject, object, graph_name  IRI, or "_:" + label for a blank node (graph empty: default graph);
//                                a literal object is its lexical form as read
//   predicate                    the full IRI
//   object_datatype              empty for an IRI or blank-node object; for a literal its datatype
//                                IRI (xsd:string when the syntax wrote none), or "@" + the tag for a
//                                language-tagged one (a datatype IRI never starts with "@")
// TQuadsRow turns such a row back into the mode's six columns.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quandrel {

inline constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";
inline constexpr std::string_view kRdfLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";

class TQuadsProjection : public TRdfSink {
public:
    explicit TQuadsProjection(TRdfLoader& loader) : Loader(loader) {}
    void Statement(const TRdfStatement& st) override;
    void Diagnostic(const TRdfDiagnostic& d) override;
    void Prefix(std::string_view name, std::string_view iri) override { Loader.Prefixes->Set(name, iri); }

    // Put before every blank-node label (after "_:"): a file read as several documents (one
    // JSON-LD object per line) gives each document's labels a prefix of their own, so two
    // documents' nodes never merge.
    std::string BlankPrefix;
    std::int64_t Statements = 0;

private:
    std::string_view Text(const TRdfTerm& t, std::string& scratch) const;
    TRdfLoader& Loader;
    std::string SubjectText, ObjectText, GraphText, DatatypeText;
};

// One t_spo row of the Quads mode as its six columns, in order: subject, predicate, object,
// object_datatype, object_lang, graph_name. A column is NULL where Null(col) is true.
struct TQuadsRow {
    static constexpr int ColumnCount = 6;
    static const char* ColumnName(int col);
    std::string_view Values[ColumnCount];
    std::uint32_t NullMask = 0;
    bool Null(int col) const { return (NullMask >> col) & 1u; }
    // The NULL columns of a row from its graph_name and object_datatype alone.
    static std::uint32_t NullMaskOf(std::string_view graphName, std::string_view objectDatatype) {
        const std::uint32_t object = objectDatatype.empty()          ? (1u << 3) | (1u << 4)
                                     : objectDatatype.front() == '@' ? 0u
                                                                     : 1u << 4;
        return object | (graphName.empty() ? 1u << 5 : 0u);
    }
    // From the table columns subject, predicate, object, graph_name, object_datatype.
    void From(std::string_view subject, std::string_view predicate, std::string_view object,
              std::string_view graphName, std::string_view objectDatatype);
};

} // namespace quandrel
