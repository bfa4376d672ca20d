#pragma once
// The events the RDF/XML grammar (TRdfXmlGrammar) reads, the queue they wait in, and the
// interface of their two sources: libxml2 (TRdfXmlEventPump) and the reader's own tokenizer of
// plain XML (TRdfXmlTokenizer).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quandrel {

// Names are views: of the parser's name dictionary or the parsed document (both outlive the
// events), or of the queue's own copy of a name (TRdfXmlEventQueue::Intern).
struct TRdfXmlAttr {
    std::string_view Ns, Local, Prefix;
    std::string Value;
};

// One parser event. An element whose end follows its start directly is one Start with Empty
// set, as <a/>; the grammar reads <a></a> and <a/> the same way.
enum class TRdfXmlEventType { Start, End, Text };
struct TRdfXmlEvent {
    TRdfXmlEventType Type = TRdfXmlEventType::Text;
    int Depth = 0;
    bool Empty = false;
    std::string_view Ns, Local, Prefix;
    std::string Text;
    std::vector<TRdfXmlAttr> Attrs;
    std::vector<std::pair<std::string, std::string>> NsDecls; // (prefix, IRI), "" for the default
    long Line = 0, Col = 0;
    std::int64_t Offset = 0;
};

// The events between a source and the grammar, read from Head to Tail. Slots are reused from
// fill to fill, so their strings and vectors keep their storage.
class TRdfXmlEventQueue {
public:
    std::vector<TRdfXmlEvent> Events;
    std::size_t Head = 0, Tail = 0;

    void Clear() { Head = Tail = 0; }
    TRdfXmlEvent& Push(TRdfXmlEventType type, int depth) {
        if (Tail == Events.size()) Events.emplace_back();
        TRdfXmlEvent& e = Events[Tail++];
        e.Type = type;
        e.Depth = depth;
        e.Empty = false;
        return e;
    }
    // Text adjoining the last queued text is added to it (nullptr); else a new event.
    TRdfXmlEvent* PushText(const char* s, std::size_t n, int depth) {
        if (Tail > Head && Events[Tail - 1].Type == TRdfXmlEventType::Text) {
            Events[Tail - 1].Text.append(s, n);
            return nullptr;
        }
        TRdfXmlEvent& e = Push(TRdfXmlEventType::Text, depth);
        e.Text.assign(s, n);
        return &e;
    }
    // An element closed right after it opened is read as an empty element (nullptr); else a new
    // End event.
    TRdfXmlEvent* PushEnd(int depth) {
        if (Tail > Head && Events[Tail - 1].Type == TRdfXmlEventType::Start &&
            Events[Tail - 1].Depth == depth) {
            Events[Tail - 1].Empty = true;
            return nullptr;
        }
        return &Push(TRdfXmlEventType::End, depth);
    }

    // A name kept by the queue: the view outlives the events, until ForgetNames.
    std::string_view Intern(std::string_view s) {
        auto it = Names.find(s);
        if (it == Names.end()) it = Names.emplace(s).first;
        return *it;
    }
    void ForgetNames() { Names.clear(); }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // set nodes do not move: the views stay valid
    std::unordered_set<std::string, THash, std::equal_to<>> Names;
};

// Where the grammar's events come from.
class TRdfXmlEventSource {
public:
    static constexpr std::string_view RdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    static constexpr std::string_view XmlNamespace = "http://www.w3.org/XML/1998/namespace";

    virtual ~TRdfXmlEventSource() = default;
    // Queues the next events (possibly none yet); false when no event is left.
    virtual bool Fill(TRdfXmlEventQueue& queue) = 0;
    // Whether the input ended in XML that is not well-formed, and the parser's message of it
    // ("file:line:col: message"; empty when it gave none).
    virtual bool Failed() const = 0;
    virtual const std::string& FailureText() const = 0;
    // Bytes of the file read up to this event (0 where unknown).
    virtual std::int64_t BytesAt(const TRdfXmlEvent* e) const = 0;
};

// The tokenizer met something it leaves to libxml2 (or the grammar has a diagnostic to give):
// reading goes on with libxml2 from the last description boundary.
struct TRdfXmlHandOver {};

} // namespace quandrel
