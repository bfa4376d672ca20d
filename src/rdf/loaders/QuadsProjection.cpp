/*
 * Turns parsed statements into Table rows in the Quads mode, and turns stored rows back into the
 * mode's six columns. TQuadsProjection writes subject, predicate, object, graph and a single
 * datatype-or-language value per statement, and registers the objects of rdf:type statements as
 * classes. TQuadsRow splits that value apart again and marks the NULL columns.
 */
#include "rdf/loaders/QuadsProjection.h"

namespace quandrel {

namespace {
constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
}

std::string_view TQuadsProjection::Text(const TRdfTerm& t, std::string& scratch) const {
    // Only blank nodes are rewritten, into scratch; each role has its own scratch, so the three
    // returned views stay valid together until AddRow.
    if (t.Kind != TTermKind::BlankNode) return t.Value;
    scratch.assign("_:");
    scratch.append(BlankPrefix);
    scratch.append(t.Value);
    return scratch;
}

void TQuadsProjection::Diagnostic(const TRdfDiagnostic& d) {
    Loader.ReportDiagnostic(d);
}

void TQuadsProjection::Statement(const TRdfStatement& st) {
    const TRdfTerm& o = st.Object;
    const std::string_view subject = Text(st.Subject, SubjectText);
    const std::string_view object = Text(o, ObjectText);
    const std::string_view graph = st.Graph.IsNone() ? std::string_view() : Text(st.Graph, GraphText);
    std::string_view datatype;
    if (o.Kind == TTermKind::Literal) {
        // A tag is stored as "@" followed by the tag, e.g. "@en", which TQuadsRow::From splits
        // back into rdf:langString and "en".
        if (!o.Language.empty()) {
            DatatypeText.assign("@");
            DatatypeText.append(o.Language);
            datatype = DatatypeText;
        } else {
            datatype = o.Datatype.empty() ? kXsdString : o.Datatype;
        }
    } else if (st.Predicate.Value == kRdfType && !Loader.Classes->Contains(object)) {
        Loader.Classes->Add(object);
    }
    Loader.Table->AddRow(subject, st.Predicate.Value, object, graph, datatype);
    ++Statements;
}

const char* TQuadsRow::ColumnName(int col) {
    static const char* const names[ColumnCount] = {"subject",         "predicate",   "object",
                                                   "object_datatype", "object_lang", "graph_name"};
    return col >= 0 && col < ColumnCount ? names[col] : "";
}

void TQuadsRow::From(std::string_view subject, std::string_view predicate, std::string_view object,
                     std::string_view graphName, std::string_view objectDatatype) {
    Values[0] = subject;
    Values[1] = predicate;
    Values[2] = object;
    // For example, an IRI object in the default graph has an empty datatype and graph, so bits 3,
    // 4 and 5 are set.
    NullMask = NullMaskOf(graphName, objectDatatype);
    if (objectDatatype.empty()) {
        Values[3] = Values[4] = {};
    } else if (objectDatatype.front() == '@') {
        Values[3] = kRdfLangString;
        Values[4] = objectDatatype.substr(1);
    } else {
        Values[3] = objectDatatype;
        Values[4] = {};
    }
    Values[5] = graphName;
}

} // namespace quandrel
