#pragma once
// JSON-LD expansion: a document (or one node of it) turned into expanded form, every term,
// compact IRI and alias replaced by the IRI or keyword it stands for.
#include "rdf/syntax/JsonLdContext.h"

#include <deque>
#include <string_view>
#include <vector>

namespace quandrel {

// A list whose items keep their storage when it is emptied, to be filled again node after node.
// Add hands out an item as a previous use left it.
template <class T> struct TReusedList {
    std::vector<T> Items;
    std::size_t Count = 0;
    T& Add() {
        if (Count == Items.size()) Items.emplace_back();
        return Items[Count++];
    }
    void Clear() { Count = 0; }
    std::size_t size() const { return Count; }
    T* begin() { return Items.data(); }
    T* end() { return Items.data() + Count; }
    const T* begin() const { return Items.data(); }
    const T* end() const { return Items.data() + Count; }
};

// A top-level node of the common plain shape, expanded without building the expanded tree:
// properties whose values are literals, node references or embedded nodes of the same shape,
// under a context without scoped contexts, reverse, container or @json terms. Views point into
// the node's JSON, the context processor's caches or Pool, all valid until the next expansion.
struct TJsonLdPlainNodes {
    struct TValue {
        int Node = -1;                       // >= 0: a node (embedded or a reference), index in Nodes
        const TJsonValue* Literal = nullptr; // else the literal's JSON scalar
        bool HasType = false, HasLanguage = false;
        std::string_view Type, Language;
    };
    struct TProperty {
        std::string_view Iri;
        std::vector<TValue> Values;
    };
    struct TNode {
        bool HasId = false;
        std::string_view Id;
        bool TypeKey = false; // "@type" was given, though possibly empty
        std::vector<std::string_view> Types;
        TReusedList<TProperty> Properties;
    };
    std::deque<TNode> Nodes; // the top node first; NodeCount of them in use (a deque: kept in place)
    std::size_t NodeCount = 0;
    // Text made while expanding; a deque, so a view stays valid as more is added.
    std::deque<std::string> Pool;
    std::size_t PoolCount = 0;
    // false: the top node expands to nothing (it only names itself), no statements.
    bool Kept = true;

    void Clear() { NodeCount = PoolCount = 0, Kept = true; }
    int NewNode();
    std::string_view Keep(std::string s);
};

class TJsonLdExpander {
public:
    explicit TJsonLdExpander(TJsonLdContextProcessor& contexts) : Ctx_(contexts) {}

    // Expansion of element under activeProperty (nullopt at the top); the result is null, an
    // object or an array.
    TJsonValue Expand(TJsonLdContextPtr active, const std::optional<std::string>& activeProperty,
                      const TJsonValue& element, const std::string& baseUrl, bool fromMap = false,
                      bool insideList = false);
    // The whole-document form: an array of node objects (a lone @graph unwrapped).
    TJsonValue ExpandDocument(const TJsonLdContextPtr& active, const TJsonValue& doc,
                              const std::string& baseUrl);
    // Expansion of a top-level node (under no property or "@graph") of the plain shape into out;
    // false, having changed nothing but out, when the node is of another shape: Expand then
    // gives the node's expansion. What it accepts yields the statements Expand and node map
    // generation yield, in the same order. Context errors throw as with Expand.
    bool ExpandPlain(const TJsonLdContextPtr& active, const TJsonValue& element, const std::string& baseUrl,
                     TJsonLdPlainNodes& out);

private:
    void ExpandObject(TJsonValue& result, const TJsonLdContextPtr& active,
                      const TJsonLdContextPtr& typeScoped, const std::optional<std::string>& activeProperty,
                      const TJsonValue& element, const std::optional<std::string>& inputType,
                      const std::string& baseUrl);
    TJsonValue ExpandValue(const TJsonLdContext& active, const std::string& activeProperty,
                           const TJsonValue& value);

    // the members of the objects being expanded, each sorted in its own range
    std::vector<const TJsonMember*> Sorted_;
    bool SortedUnique(const TJsonValue& obj, std::size_t& begin, std::size_t& end);
    bool PlainNode(const TJsonLdContext& active, const TJsonValue& element, TJsonLdPlainNodes& out, int node);
    bool PlainValue(const TJsonLdContext& active, const std::string& key, const TJsonLdTermDef* def,
                    const TJsonValue& value, TJsonLdPlainNodes& out,
                    std::vector<TJsonLdPlainNodes::TValue>& to);

    TJsonLdContextProcessor& Ctx_;
    TJsonLdContextPtr PlainActive_; // the context of the node ExpandPlain is expanding
};

} // namespace quandrel
