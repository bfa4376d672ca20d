#pragma once
// Statements collected as N-Quads lines, and blank-node canonicalisation so two sets of
// statements compare equal when they differ only in blank-node labels.
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/syntax/RdfTerm.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quandrel::jsonldtest {

// One statement as four terms in N-Quads form; a blank node is "_:label".
using TQuad = std::array<std::string, 4>;

inline std::string TermText(const TRdfTerm& t) {
    if (t.IsNone()) return "";
    TRdfStatement st;
    st.Subject.Kind = TTermKind::Iri;
    st.Subject.Value = "s";
    st.Predicate = st.Subject;
    st.Object = t;
    std::string line = ToNQuads(st);
    // "<s> <s> OBJECT ." : the object's own text
    line = line.substr(8);
    return line.substr(0, line.size() - 2);
}

struct TQuadCollector : TRdfSink {
    std::vector<TQuad> Quads;
    std::vector<std::string> Diagnostics;
    void Statement(const TRdfStatement& st) override {
        Quads.push_back(
            {TermText(st.Subject), TermText(st.Predicate), TermText(st.Object), TermText(st.Graph)});
    }
    void Diagnostic(const TRdfDiagnostic& d) override { Diagnostics.push_back(d.ToString()); }
};

inline std::vector<TQuad> ParseNQuads(const std::string& text) {
    TQuadCollector sink;
    TNTriplesReader reader(sink, true, "expected.nq");
    std::istringstream in(text);
    std::string line;
    std::int64_t n = 0;
    while (std::getline(in, line))
        reader.ParseLine(line, ++n);
    return sink.Quads;
}

inline bool IsBlank(const std::string& t) {
    return t.size() > 2 && t[0] == '_' && t[1] == ':';
}

// Blank nodes coloured by iterated hashing of the statements around them, then numbered in
// colour order; the sorted lines come back. Exact for every graph where refinement separates the
// blank nodes, which is all but symmetric ones (and those give the same lines either way).
inline std::vector<std::string> Canonical(std::vector<TQuad> quads) {
    std::set<std::string> blanks;
    for (auto& q : quads)
        for (auto& t : q)
            if (IsBlank(t)) blanks.insert(t);
    std::map<std::string, std::size_t> color;
    for (auto& b : blanks)
        color[b] = 0;
    std::hash<std::string> h;
    std::size_t distinct = blanks.empty() ? 0 : 1;
    for (std::size_t round = 0; round < blanks.size() + 2; ++round) {
        std::map<std::string, std::vector<std::string>> sig;
        for (auto& q : quads) {
            for (int pos = 0; pos < 4; ++pos) {
                if (!IsBlank(q[pos])) continue;
                std::string s = std::to_string(pos) + "|";
                for (int k = 0; k < 4; ++k) {
                    if (k == pos)
                        s += "@self";
                    else if (IsBlank(q[k]))
                        s += "_:" + std::to_string(color[q[k]]);
                    else
                        s += q[k];
                    s += " ";
                }
                sig[q[pos]].push_back(s);
            }
        }
        std::map<std::string, std::size_t> next;
        std::set<std::size_t> colors;
        for (auto& b : blanks) {
            auto& v = sig[b];
            std::sort(v.begin(), v.end());
            std::string all = std::to_string(color[b]);
            for (auto& s : v)
                all += "\n" + s;
            next[b] = h(all);
            colors.insert(next[b]);
        }
        color = next;
        if (colors.size() == distinct && round > 0) break;
        distinct = colors.size();
    }
    std::vector<std::pair<std::size_t, std::string>> order;
    for (auto& b : blanks)
        order.emplace_back(color[b], b);
    std::sort(order.begin(), order.end());
    std::map<std::string, std::string> label;
    for (std::size_t i = 0; i < order.size(); ++i)
        label[order[i].second] = "_:c" + std::to_string(i);
    std::vector<std::string> lines;
    for (auto& q : quads) {
        std::string line;
        for (int k = 0; k < 4; ++k) {
            if (q[k].empty()) continue;
            line += IsBlank(q[k]) ? label[q[k]] : q[k];
            line += " ";
        }
        lines.push_back(line + ".");
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

} // namespace quandrel::jsonldtest
