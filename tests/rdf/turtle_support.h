/*
 * Collects parsed RDF statements as comparable text and compares them as graphs for reader tests.
 * CollectSink turns each statement into a Triple of TermKey strings and each diagnostic into a
 * "file:line:column: message" string. ReadTurtleFile fills one sink from a file, and ReadManifest
 * builds on it to turn a manifest.ttl into ManifestEntry rows in test order. Isomorphic then
 * compares two Triple lists as sets: it matches ground triples exactly and blank nodes by a
 * backtracking search. TTempDir and SpoRows serve tests that write input files and read back a
 * TTripleTable.
 */
#pragma once
// Test helpers shared by the Turtle, RDF/XML and JSON-LD reader tests: collecting term-level
// statements, reading W3C manifests with our own Turtle reader, and comparing graphs with blank
// nodes up to renaming.
#include "rdf/syntax/RdfTerm.h"
#include "rdf/store/TripleTable.h"
#include "rdf/syntax/TurtleReader.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace quandrel::testing {

// A scratch folder removed with everything in it when the test program ends.
class TTempDir {
public:
    // mkdtemp replaces the trailing six X with unique characters and creates the folder, so two
    // tests with the same prefix still get separate folders; Dir then holds the filled-in
    // template.
    explicit TTempDir(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        Dir = ::mkdtemp(tmpl.data());
    }
    // remove_all deletes the folder together with every file Write put there once the object goes
    // out of scope.
    ~TTempDir() { std::filesystem::remove_all(Dir); }
    // Writes text byte for byte (binary mode, no newline translation) to Dir/name, replacing any
    // earlier file of that name, and returns the full path to hand to a reader.
    std::string Write(const std::string& name, const std::string& text) {
        std::string p = Dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::string Dir;
};

// The rows of t_spo as subject|predicate|object|object_datatype.
inline std::vector<std::string> SpoRows(const TTripleTable& t) {
    std::vector<std::string> out;
    // Column 3 is left out, and rows come in table order, so callers that need an order-free
    // comparison must sort the result.
    for (std::int64_t r = 0; r < t.RowCount(); ++r)
        out.push_back(std::string(t.Value(r, 0)) + "|" + std::string(t.Value(r, 1)) + "|" +
                      std::string(t.Value(r, 2)) + "|" + std::string(t.Value(r, 4)));
    return out;
}

// A term as comparable text: <iri>, _:label, "lex"@lang (tag lower-cased) or "lex"^^<dt>.
inline std::string TermKey(const TRdfTerm& t) {
    // Each kind gets its own wrapping so keys cannot collide across kinds: the IRI a gives <a>
    // while the blank label a gives _:a.
    switch (t.Kind) {
    case TTermKind::Iri:
        return "<" + std::string(t.Value) + ">";
    case TTermKind::BlankNode:
        return "_:" + std::string(t.Value);
    case TTermKind::Literal: {
        std::string s = "\"" + std::string(t.Value) + "\"";
        // A language tag wins over any datatype and is lower-cased, so tags EN and en both give
        // "x"@en.
        if (!t.Language.empty()) {
            std::string lang(t.Language);
            for (auto& c : lang)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            s += "@" + lang;
        } else if (!t.Datatype.empty() && t.Datatype != "http://www.w3.org/2001/XMLSchema#string") {
            s += "^^<" + std::string(t.Datatype) + ">";
        }
        return s;
    }
    // Any other kind becomes the empty string, so all such terms compare equal.
    default:
        return "";
    }
}

struct Triple {
    std::string S, P, O;
    // Lexicographic order on S, then P, then O lets sort, unique, std::set and set_difference in
    // Isomorphic treat Triples as set members.
    bool operator<(const Triple& o) const { return std::tie(S, P, O) < std::tie(o.S, o.P, o.O); }
    bool operator==(const Triple& o) const = default;
};

class CollectSink : public TRdfSink {
public:
    std::vector<Triple> Triples;
    std::vector<std::string> Diagnostics;
    std::vector<TRdfStatement> Raw; // views are not kept: only for counting
    // Only the text keys are stored, so Triples stay valid after the statement passed in is gone.
    void Statement(const TRdfStatement& st) override {
        Triples.push_back({TermKey(st.Subject), TermKey(st.Predicate), TermKey(st.Object)});
    }
    void Diagnostic(const TRdfDiagnostic& d) override {
        Diagnostics.push_back(d.File + ":" + std::to_string(d.Line) + ":" + std::to_string(d.Column) + ": " +
                              d.Message);
    }
};

inline bool IsBlank(const std::string& k) {
    // At least one character must follow "_:", so "_:" alone or a literal key, which starts with a
    // quote, is never taken as blank.
    return k.size() > 2 && k[0] == '_' && k[1] == ':';
}

// True when a and b are the same set of triples up to a renaming of blank nodes.
inline bool Isomorphic(std::vector<Triple> a, std::vector<Triple> b) {
    // Sorting and dropping duplicates makes each side a set, so a triple repeated in one input
    // does not change the result.
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    if (a.size() != b.size()) return false;
    std::vector<Triple> ga, gb;
    // Only subject and object are tested for blank nodes; predicates are always compared as plain
    // text.
    for (auto& t : a)
        if (IsBlank(t.S) || IsBlank(t.O)) ga.push_back(t);
    for (auto& t : b)
        if (IsBlank(t.S) || IsBlank(t.O)) gb.push_back(t);
    std::vector<Triple> pa, pb;
    // ga is a subsequence of the sorted a and so is itself sorted, which set_difference requires;
    // pa keeps the ground triples, which must be equal on both sides.
    std::set_difference(a.begin(), a.end(), ga.begin(), ga.end(), std::back_inserter(pa));
    std::set_difference(b.begin(), b.end(), gb.begin(), gb.end(), std::back_inserter(pb));
    if (pa != pb || ga.size() != gb.size()) return false;
    std::set<Triple> setB(gb.begin(), gb.end());
    // blank nodes of a with a signature (count of occurrences) to prune candidates
    std::map<std::string, int> degA, degB;
    // A subject occurrence adds 1 and an object occurrence adds 100, so a node that is subject of
    // two triples and object of one scores 102, and only b nodes with that same score are tried.
    for (auto& t : ga) {
        if (IsBlank(t.S)) degA[t.S]++;
        if (IsBlank(t.O)) degA[t.O] += 100;
    }
    for (auto& t : gb) {
        if (IsBlank(t.S)) degB[t.S]++;
        if (IsBlank(t.O)) degB[t.O] += 100;
    }
    // Different counts of distinct blank nodes rule out any one-to-one renaming.
    if (degA.size() != degB.size()) return false;
    std::vector<std::string> order;
    for (auto& [k, v] : degA)
        order.push_back(k);
    std::map<std::string, std::string> map;
    std::set<std::string> used;
    // Checks every blank triple of a whose blank ends are all mapped against setB, skipping partly
    // mapped ones until a later step maps them; running it after each new pair prunes a branch
    // early.
    auto consistent = [&]() {
        for (auto& t : ga) {
            std::string s = t.S, o = t.O;
            if (IsBlank(s)) {
                auto it = map.find(s);
                if (it == map.end()) continue;
                s = it->second;
            }
            if (IsBlank(o)) {
                auto it = map.find(o);
                if (it == map.end()) continue;
                o = it->second;
            }
            if (!setB.count({s, t.P, o})) return false;
        }
        return true;
    };
    // go assigns order[i] each unused b node with an equal score, recurses, and undoes the pair on
    // failure; at the end every distinct triple of ga maps injectively into gb, and since both
    // have the same size the images are exactly gb.
    std::function<bool(size_t)> go = [&](size_t i) {
        if (i == order.size()) return true;
        const std::string& x = order[i];
        for (auto& [y, d] : degB) {
            if (used.count(y) || d != degA[x]) continue;
            map[x] = y;
            used.insert(y);
            if (consistent() && go(i + 1)) return true;
            map.erase(x);
            used.erase(y);
        }
        return false;
    };
    return go(0);
}

// Creates a fresh reader per call, passes base through unchanged and returns the filled sink by
// value.
inline CollectSink ReadTurtleFile(const std::string& path, const std::string& base = {}) {
    CollectSink sink;
    auto r = TTurtleReader::FromFile(path, base);
    r->ReadStatements(sink);
    return sink;
}

struct ManifestEntry {
    std::string Name, Type, Action, Result; // Action/Result relative to the manifest's folder
};

// Reads a W3C manifest (Turtle) and gives its tests in entry order.
inline std::vector<ManifestEntry> ReadManifest(const std::string& dir, const std::string& base) {
    CollectSink sink = ReadTurtleFile(dir + "/manifest.ttl", base + "manifest.ttl");
    const std::string rdfType = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
    const std::string mf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
    std::map<std::string, ManifestEntry> bySubject;
    std::vector<std::string> order;
    // Strips the angle brackets and, when the IRI starts with base, that prefix too: with base B
    // the key <Ba.ttl> gives a.ttl, while an IRI outside base is returned whole without brackets.
    auto rel = [&](const std::string& k) {
        std::string v = k.substr(1, k.size() - 2);
        return v.rfind(base, 0) == 0 ? v.substr(base.size()) : v;
    };
    for (auto& t : sink.Triples) {
        // operator[] creates an entry for every subject, but only subjects pushed onto order reach
        // the output.
        auto& e = bySubject[t.S];
        // From an object such as <...#TestX>, the text after the first '#' is "TestX>", and
        // pop_back removes the closing bracket.
        if (t.P == rdfType && t.O.find("rdftest#Test") != std::string::npos) {
            e.Type = t.O.substr(t.O.find('#') + 1);
            e.Type.pop_back();
            // Order follows the type statements, so a subject typed as a test twice is listed
            // twice.
            order.push_back(t.S);
        } else if (t.P == "<" + mf + "name>") {
            // Strips the surrounding quotes of the literal key.
            e.Name = t.O.substr(1, t.O.size() - 2);
        } else if (t.P == "<" + mf + "action>") {
            e.Action = rel(t.O);
        } else if (t.P == "<" + mf + "result>") {
            e.Result = rel(t.O);
        }
    }
    std::vector<ManifestEntry> out;
    for (auto& s : order)
        out.push_back(bySubject[s]);
    return out;
}

} // namespace quandrel::testing
