#include "rdf/syntax/RdfTerm.h"

#include <cstdio>

namespace quandrel {

std::string TRdfDiagnostic::ToString() const {
    return File + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " +
           (Warning ? "warning: " : "") + Message;
}

namespace {

void AppendUchar(std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", c);
    out += buf;
}

void AppendIri(std::string& out, std::string_view iri) {
    out.push_back('<');
    for (char ch : iri) {
        // Bytes from 0x80 up pass unchanged, so the UTF-8 characters of an IRI are kept as they
        // are.
        unsigned char c = static_cast<unsigned char>(ch);
        // Characters an IRIREF cannot hold as themselves.
        if (c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '^' ||
            c == '`' || c == '\\')
            AppendUchar(out, c);
        else
            out.push_back(ch);
    }
    out.push_back('>');
}

void AppendTerm(std::string& out, const TRdfTerm& t) {
    switch (t.Kind) {
    case TTermKind::Iri:
        AppendIri(out, t.Value);
        break;
    case TTermKind::BlankNode:
        out += "_:";
        out += t.Value;
        break;
    case TTermKind::Literal:
        out.push_back('"');
        for (char ch : t.Value) {
            unsigned char c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendUchar(out, c);
                else
                    out.push_back(ch);
            }
        }
        out.push_back('"');
        // A language tag wins over a datatype; when both are empty the literal is written plain,
        // with no suffix.
        if (!t.Language.empty()) {
            out.push_back('@');
            out += t.Language;
        } else if (!t.Datatype.empty()) {
            out += "^^";
            AppendIri(out, t.Datatype);
        }
        break;
    // A None term writes nothing, which leaves only the spaces around it.
    case TTermKind::None:
        break;
    }
}

} // namespace

std::string ToNQuads(const TRdfStatement& st) {
    std::string out;
    AppendTerm(out, st.Subject);
    out.push_back(' ');
    AppendTerm(out, st.Predicate);
    out.push_back(' ');
    AppendTerm(out, st.Object);
    // A default-graph statement has a None graph and stays a three-term line.
    if (!st.Graph.IsNone()) {
        out.push_back(' ');
        AppendTerm(out, st.Graph);
    }
    out += " .";
    return out;
}

} // namespace quandrel
