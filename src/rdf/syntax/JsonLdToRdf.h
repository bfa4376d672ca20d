#pragma once
// JSON-LD deserialisation to RDF: the node map of expanded nodes, then one statement per
// property value, lists as rdf:first/rdf:rest chains, @json literals in canonical form.
#include "rdf/syntax/JsonLdContext.h"
#include "rdf/syntax/RdfTerm.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quandrel {

// Canonical JSON text (sorted members, shortest numbers) of an @json literal.
std::string JsonLdCanonicalJson(const TJsonValue& v);
// The canonical xsd:double form ("1.1E0") and the integer form of a JSON number's text.
std::string JsonLdDoubleForm(double d);
std::string JsonLdNumberText(double d);

class TJsonLdToRdf {
public:
    // Blank-node labels: "b<n>" with n counting from 0 per instance for the nodes the document
    // leaves unnamed, "d<label>" for its own labels: one instance per document.
    TJsonLdToRdf(TRdfSink& sink, std::string fileName) : Sink_(sink), FileName_(std::move(fileName)) {}

    // Node map generation over an expanded document (or a part of it), then its statements.
    // Nodes of several calls are not merged: a caller streaming a document hands whole nodes.
    void Emit(const TJsonValue& expanded);

    std::int64_t Statements = 0;

private:
    using TGraph = std::map<std::string, TJsonValue>;
    using TNodeMap = std::map<std::string, TGraph>;
    struct TSubject {
        std::string Id;
        bool Reverse = false; // a node reference of a reverse property
    };
    std::string IssueBlank(const std::string& old);
    void NodeMap(const TJsonValue& element, TNodeMap& map, const std::string& graph, const TSubject* subject,
                 const std::string* property, TJsonValue* list);
    void Graph(const std::string& graphName, const TGraph& graph);
    // the object term of item (nullopt: nothing to emit); list statements go to pending
    struct TTerm {
        TTermKind Kind = TTermKind::None;
        std::string Value, Datatype, Language;
    };
    std::optional<TTerm> Object(const TJsonValue& item, std::vector<std::array<TTerm, 3>>& pending);
    TTerm ListToRdf(const TJsonValue& list, std::vector<std::array<TTerm, 3>>& pending);
    void Push(const TTerm& s, const TTerm& p, const TTerm& o, const TTerm* g);

    TRdfSink& Sink_;
    std::string FileName_;
    std::map<std::string, std::string> Issued_;
    std::unordered_map<std::string, std::unordered_set<std::string>> Seen_;
    std::uint64_t Counter_ = 0;
    std::string CurrentGraph_;
};

} // namespace quandrel
