#pragma once
// JSON-LD deserialisation to RDF: the node map of expanded nodes, then one statement per
// property value, lists as rdf:first/rdf:rest chains, @json literals in canonical form.
#include "rdf/syntax/JsonLdContext.h"
#include "rdf/syntax/JsonLdExpander.h"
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
    // Blank-node labels: "b<n>" for the nodes the document leaves unnamed, n counting on from
    // *counter (shared by the documents of one file); the document's own labels "d<label>" for
    // the first document, "e<document>_<label>" for the later ones. No two documents share a label.
    TJsonLdToRdf(TRdfSink& sink, std::string fileName, std::uint64_t* counter = nullptr,
                 std::uint64_t document = 0)
        : Sink_(sink), FileName_(std::move(fileName)), Counter_(counter ? counter : &OwnCounter_),
          Document_(document) {}

    // Node map generation over an expanded document (or a part of it), then its statements.
    // Nodes of several calls are not merged: a caller streaming a document hands whole nodes.
    void Emit(const TJsonValue& expanded);
    // The same for a node ExpandPlain expanded: the same statements in the same order.
    void EmitPlain(const TJsonLdPlainNodes& nodes);

    std::int64_t Statements = 0;
    // The line the statements' node starts at, given to each statement (0: not known).
    std::int64_t Line = 0;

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

    // The node map of EmitPlain: a node's members in the order node map generation gives them
    // ("@type" among them), each item a node reference, a type or a literal.
    struct TPlainItem {
        enum : std::uint8_t { Ref, Type, Literal } Kind;
        std::string_view Id;
        const TJsonLdPlainNodes::TValue* Value = nullptr;
    };
    struct TPlainMember {
        std::string_view Name;
        std::vector<TPlainItem> Items;
    };
    struct TPlainSubject {
        std::string_view Id;
        TReusedList<TPlainMember> Members;
    };
    std::size_t PlainSubject(std::string_view id);
    void PlainAdd(std::size_t subject, std::string_view member, const TPlainItem& item);
    void PlainNodeMap(const TJsonLdPlainNodes& nodes, int node, const std::string_view* parent,
                      std::string_view property);
    std::string_view Blank(const std::string& old);
    TReusedList<TPlainSubject> PlainSubjects_;
    std::vector<std::size_t> PlainOrder_;
    std::deque<std::string> PlainIds_;
    std::size_t PlainIdCount_ = 0;
    std::string Scratch_;

    TRdfSink& Sink_;
    std::string FileName_;
    std::map<std::string, std::string> Issued_;
    std::unordered_map<std::string, std::unordered_set<std::string>> Seen_;
    std::uint64_t OwnCounter_ = 0;
    std::uint64_t* Counter_;
    std::uint64_t Document_;
    std::string CurrentGraph_;
};

} // namespace quandrel
