#pragma once
// The RDF/XML grammar over parser events: top-level descriptions (node elements) with their
// properties, as statements to a TRdfSink. It reads the events of one source at a time
// (TRdfXmlEventSource). While that source is tentative (the tokenizer), the statements of a
// description are held back until it ends and a diagnostic hands the reading over
// (TRdfXmlHandOver): the other source then reads the description again from its start, and
// Retract forgets what the unfinished description did, so nothing is given twice.
#include "rdf/syntax/RdfTerm.h"
#include "rdf/syntax/RdfXmlEventSource.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quandrel {

class TRdfXmlGrammar {
public:
    // What a reading tells its reader: descriptions read, errors, the fatal message of XML that
    // is not well-formed, and the root's namespace declarations.
    struct TOutcome {
        std::int64_t& Descriptions;
        std::int64_t& Errors;
        std::string& Fatal;
        std::vector<std::pair<std::string, std::string>>& RootNs;
    };
    // name: the file name diagnostics give; base: the IRI relative references resolve against.
    // Both outlive the grammar.
    TRdfXmlGrammar(const std::string& name, const std::string& base, TOutcome outcome);

    // The events the source fills in.
    TRdfXmlEventQueue Queue;

    // Reads from this source on; tentative: see above.
    void Use(TRdfXmlEventSource& source, bool tentative);
    // Back to the start of the document (the sources are reopened by the caller).
    void Reset();
    // The tentative source gave up: the description under way is forgotten and its events
    // will come again (the root's too unless rootDelivered).
    void Retract(bool rootDelivered);

    // Reads descriptions until maxDescriptions more were read (0: all), counting them in count.
    // TRdfXmlHandOver leaves it from a tentative source.
    void Read(TRdfSink& sink, std::int64_t maxDescriptions, std::int64_t& count);
    // Whether a description remains after Read.
    bool More() const { return !Done && Positioned; }
    // The event the grammar stands on (nullptr before the first).
    const TRdfXmlEvent* Current() const { return Cur; }

private:
    using Attr = TRdfXmlAttr;
    using Event = TRdfXmlEvent;
    using EvType = TRdfXmlEventType;
    static constexpr int kMaxDepth = 512;

    struct Node {
        TTermKind Kind = TTermKind::None;
        std::string Value, Datatype, Language;
    };
    // xml:base and xml:lang in force. The base is shared: most elements inherit it unchanged.
    struct Ctx {
        std::shared_ptr<const std::string> Base;
        std::string Lang;
        bool HasBase() const { return Base && !Base->empty(); }
    };
    // A grammar error: the description it occurs in is skipped.
    struct Failure {};

    const std::string& Name;
    const std::string& InitialBase;
    TOutcome Out;
    TRdfXmlEventSource* Source = nullptr;
    bool Tentative = false; // see above

    bool Started = false, Done = false, Positioned = false;
    bool RootIsNode = false;
    int TopDepth = 1;
    Ctx RootCtx;
    std::uint64_t Blank = 0;
    std::set<std::string> Ids;
    TRdfSink* Sink = nullptr;
    int Depth = 0;
    Event* Cur = nullptr;
    // attributes of the element each grammar level stands on, swapped out of its event
    std::vector<std::vector<Attr>> AttrPool = std::vector<std::vector<Attr>>(kMaxDepth + 2);
    // Per grammar level: the property's predicate and object and the node's type, whose strings
    // keep their storage from element to element (no allocation per property).
    struct TLevel {
        Node Pred, Obj, Type;
        Ctx Derived;
    };
    std::vector<TLevel> Levels = std::vector<TLevel>(kMaxDepth + 2);

    // statements of the description being read from a tentative source
    struct THeld {
        TTermKind S, P, O;
        std::size_t Off[5];
        std::size_t Len[5];
        std::int64_t Line;
    };
    std::string HeldText;
    std::vector<THeld> Held;
    std::uint64_t BoundaryBlank = 0;
    std::vector<std::string> IdsAdded;

    // names the grammar emits again and again
    const std::string DescriptionIri;
    const std::string LiIri;
    const Node TypeNode;

    bool Fill();
    void Hold(const Node& s, const Node& p, const Node& o);
    void FlushHeld();
    std::int64_t LineNo();
    void Diagnose(const std::string& message);
    [[noreturn]] void Fail(const std::string& message);
    [[noreturn]] void NotWellFormed();
    bool Advance();
    EvType Type() const;
    std::string ElementIri();
    void ElementIriTo(std::string& out);
    std::vector<Attr>& Attributes(int depth);
    const Ctx& DeriveAt(int depth, const Ctx& parent, const std::vector<Attr>& attrs);
    Ctx Derive(const Ctx& parent, const std::vector<Attr>& attrs);
    std::string Resolve(const Ctx& c, const std::string& ref);
    void ResolveTo(const Ctx& c, const std::string& ref, std::string& out);
    Node NewBlank();
    Node NodeId(const std::string& id);
    static Node Iri(std::string v);
    Node IdIri(const Ctx& c, const std::string& id);
    static TRdfTerm View(const Node& n);
    void Emit(const Node& s, const Node& p, const Node& o);
    void Reify(const Node& r, const Node& s, const Node& p, const Node& o);
    void LiteralContent(std::string& out);
    static bool IsCoreSyntaxName(std::string_view local);
    static bool IsOldName(std::string_view local);
    void PropertyEltList(const Node& subject, const Ctx& c);
    void PropertyElt(const Node& subject, const Ctx& parent, int& li);
    void Start();
    bool Seek();
    void SkipRest(int depth);
    Node NodeElement(const Ctx& parent, const Node* linkS = nullptr, const Node* linkP = nullptr,
                     Node* linkNode = nullptr);
};

} // namespace quandrel
