#include "rdf/syntax/RdfXmlReader.h"

#include "base/Exception.h"
#include "rdf/syntax/XmlDocCache.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/TurtleReader.h" // ResolveIriRef
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <map>
#include <unordered_set>

namespace quandrel {

namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr int kMaxDepth = 512;
// Bytes handed to the parser at a time: the events of one chunk wait in the queue, so it stays
// small; the row estimate of a streamed file is taken from the event's own offset anyway.
constexpr std::size_t kChunk = 16 * 1024;

struct Node {
    TTermKind Kind = TTermKind::None;
    std::string Value, Datatype, Language;
};

// Names are views: of the parser's name dictionary or the parsed document (both outlive the
// events), or of the reader's own copy of a name the parser did not keep.
struct Attr {
    std::string_view Ns, Local, Prefix;
    std::string Value;
};

// xml:base and xml:lang in force. The base is shared: most elements inherit it unchanged.
struct Ctx {
    std::shared_ptr<const std::string> Base;
    std::string Lang;
    bool HasBase() const { return Base && !Base->empty(); }
};

struct Failure {};

// Byte classes of the own reader (ASCII names only; everything else ends a name).
enum : std::uint8_t { kNameStart = 1, kNameChar = 2, kSpace = 4, kTextStop = 8, kAttrStop = 16 };
constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (start) t[c] |= kNameStart | kNameChar;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[c] |= kNameChar;
        if (c == ' ' || c == '\t' || c == '\n') t[c] |= kSpace;
        // text runs end at markup, references, "]" (of "]]>"), controls but tab and line feed,
        // and non-ASCII bytes (checked one character at a time)
        if (c == '<' || c == '&' || c == ']' || c >= 0x80 || (c < 0x20 && c != '\n' && c != '\t'))
            t[c] |= kTextStop;
        // attribute value runs end at quotes, markup, references, every control and non-ASCII
        if (c == '"' || c == '\'' || c == '<' || c == '&' || c >= 0x80 || c < 0x20) t[c] |= kAttrStop;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kByteClass = MakeByteClasses();
// Line feeds in [b, e): by memchr, which is vectorised (a plain counting loop is not at -O2).
inline std::int64_t CountLineFeeds(const char* b, const char* e) {
    std::int64_t n = 0;
    while (b < e && (b = static_cast<const char*>(std::memchr(b, '\n', static_cast<std::size_t>(e - b))))) {
        ++n;
        ++b;
    }
    return n;
}
inline bool ShortEqual(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
// The own reader met something it leaves to libxml2 (or the grammar has a diagnostic to give):
// reading goes on with libxml2 from the last description boundary.
struct FastBail {};
// The own reader needs more input before it can finish the construct it is on.
struct FastNeedMore {};

// One parser event. Events are produced by libxml2's SAX2 callbacks (streamed files and texts)
// or by a walk over a parsed document, and read by the grammar below in order. An element whose
// end follows its start directly is one Start with Empty set, as <a/>; the grammar reads
// <a></a> and <a/> the same way.
enum class EvType { Start, End, Text };
struct Event {
    EvType Type = EvType::Text;
    int Depth = 0;
    bool Empty = false;
    std::string_view Ns, Local, Prefix;
    std::string Text;
    std::vector<Attr> Attrs;
    std::vector<std::pair<std::string, std::string>> NsDecls; // (prefix, IRI), "" for the default
    long Line = 0, Col = 0;
    std::int64_t Offset = 0;
};

const char* S(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool IsNcName(std::string_view s) {
    if (s.empty()) return false;
    // combining marks and extenders may follow a name's first character but not be it
    if (s.size() >= 2 &&
        (static_cast<unsigned char>(s[0]) == 0xCC ||
         (static_cast<unsigned char>(s[0]) == 0xCD && static_cast<unsigned char>(s[1]) < 0xB0) ||
         (static_cast<unsigned char>(s[0]) == 0xC2 && static_cast<unsigned char>(s[1]) == 0xB7)))
        return false;
    auto ok = [](unsigned char c, bool first) {
        if (c >= 0x80) return true; // non-ASCII name characters are accepted
        if (std::isalpha(c) || c == '_') return true;
        return !first && (std::isdigit(c) || c == '-' || c == '.');
    };
    for (size_t i = 0; i < s.size(); ++i)
        if (!ok(static_cast<unsigned char>(s[i]), i == 0)) return false;
    return true;
}

// Exclusive XML canonical form of an element's content: the value of a parseType="Literal"
// property. Namespaces are declared where first used; empty elements are written open and closed.
void EscapeC14n(std::string& out, std::string_view s, bool attr) {
    for (char ch : s) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            if (attr)
                out += ch;
            else
                out += "&gt;";
            break;
        case '"':
            if (attr)
                out += "&quot;";
            else
                out += ch;
            break;
        case '\t':
            if (attr)
                out += "&#x9;";
            else
                out += ch;
            break;
        case '\n':
            if (attr)
                out += "&#xA;";
            else
                out += ch;
            break;
        case '\r':
            out += "&#xD;";
            break;
        default:
            out += ch;
        }
    }
}

bool IsWhitespace(std::string_view s) {
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return false;
    return true;
}

} // namespace

struct TRdfXmlReader::Impl {
    TRdfXmlReader* Owner = nullptr;
    std::shared_ptr<const TXmlDocument> Doc;
    std::string Path, Text, Name, InitialBase;
    bool Started = false, Done = false, Positioned = false;
    bool RootIsNode = false;
    int TopDepth = 1;
    Ctx RootCtx;
    std::uint64_t Blank = 0;
    std::set<std::string> Ids;
    TRdfSink* Sink = nullptr;
    std::string XmlError;
    std::int64_t ErrLine = 0, ErrCol = 0;
    std::string ErrMsg;
    int Depth = 0;

    // the event source
    xmlParserCtxtPtr Parser = nullptr;
    std::FILE* File = nullptr;
    std::size_t TextPos = 0;
    std::int64_t Fed = 0; // bytes handed to the parser
    bool ParseEnded = false, ParseFailed = false;
    int ParseDepth = 0;
    std::vector<char> Chunk;
    xmlNodePtr WalkNode = nullptr;
    int WalkDepth = 0;
    bool WalkStarted = false;
    std::vector<Event> Queue;
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // names the parser handed out without keeping them (set nodes do not move)
    std::unordered_set<std::string, THash, std::equal_to<>> Names;
    std::size_t Head = 0, Tail = 0;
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

    // ---- the own reader of plain documents ----------------------------------------------------
    // A streamed document that keeps to plain XML (UTF-8, rdf:RDF root, no DTD, comments,
    // processing instructions, CDATA sections, entities beyond the predefined ones and character
    // references, or carriage returns) is read by the tokenizer below, one whole top-level element
    // at a time, instead of through libxml2's event callbacks. Anything else, any doubt about
    // well-formedness, and every diagnostic hand the reading over to libxml2 at the last
    // description boundary: libxml2 reads the document again from its start, the events up to
    // that boundary are passed over, and its messages and positions are the ones reported. The
    // statements of a description are held back until it ends, so nothing is given twice.
    static constexpr std::size_t kMaxUnit = 4u << 20; // bytes of one top-level element
    static constexpr int kMaxFastDepth = 200;
    static constexpr std::size_t kMaxFastName = 1000;
    bool Fast = false;
    bool FastRefused = false; // this input needed libxml2 once: every later pass uses it too
    std::string FBuf;
    std::size_t FPos = 0;
    std::int64_t FBase = 0; // bytes dropped from the front of FBuf
    std::int64_t FLine = 1;
    bool FEof = false;
    int FStage = 0; // 0: prolog and root start tag; 1: the root's content; 2: the end
    bool RootDelivered = false;
    struct TOpenElement {
        std::string_view QName;
        std::size_t NsMark;
    };
    std::vector<TOpenElement> FOpen, FOpenSaved;
    std::vector<std::pair<std::string_view, std::string_view>> FNs, FNsSaved; // (prefix, namespace) in scope
    struct TRawAttr {
        std::string_view QName, Prefix, Local;
        std::string Value;
    };
    std::vector<TRawAttr> FAttrs;
    // libxml2 taking over: the root start and this many top-level elements are passed over
    bool Skipping = false, SkipRoot = false;
    std::int64_t SkipTop = 0;
    // statements of the description being read (own reader only)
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
    const std::string DescriptionIri = std::string(kRdf) + "Description";
    const std::string LiIri = std::string(kRdf) + "li";
    const Node TypeNode = Iri(std::string(kRdf) + "type");

    ~Impl() { Close(); }
    void Close() {
        if (Parser) {
            if (Parser->myDoc) xmlFreeDoc(Parser->myDoc);
            Parser->myDoc = nullptr;
            xmlFreeParserCtxt(Parser);
        }
        Parser = nullptr;
        if (File) std::fclose(File);
        File = nullptr;
    }

    // The library's own SAX2 handlers (entities, the document node) take the parser as their
    // context, so ours do too and find the reader through _private.
    static Impl* Self(void* ctx) { return static_cast<Impl*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

    static void OnError(void* arg, xmlErrorPtr e) {
        auto* self = Self(arg);
        if (!e || e->level < XML_ERR_ERROR || !self->XmlError.empty()) return;
        std::string msg = e->message ? e->message : "XML error";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
            msg.pop_back();
        self->XmlError =
            self->Name + ":" + std::to_string(e->line) + ":" + std::to_string(e->int2) + ": " + msg;
        self->ErrLine = e->line;
        self->ErrCol = e->int2;
        self->ErrMsg = msg;
    }

    // --- events -------------------------------------------------------------------------------
    Event& Push(EvType type, int depth) {
        if (Tail == Queue.size()) Queue.emplace_back();
        Event& e = Queue[Tail++];
        e.Type = type;
        e.Depth = depth;
        e.Empty = false;
        return e;
    }
    void Where(Event& e) {
        const xmlParserInputPtr in = Parser->input;
        e.Line = in ? in->line : 0;
        e.Col = in ? in->col : 0;
        // The position in the parser's UTF-8 text; BytesConsumed scales it to the file's bytes.
        // (xmlByteConsumed would re-encode the unread input of a non-UTF-8 file at every event.)
        e.Offset = in ? static_cast<std::int64_t>(in->consumed + (in->cur - in->base)) : 0;
    }
    void PushText(const char* s, std::size_t n, long line) {
        if (Tail > Head && Queue[Tail - 1].Type == EvType::Text) {
            Queue[Tail - 1].Text.append(s, n);
            return;
        }
        Event& e = Push(EvType::Text, ParseDepthNow());
        e.Text.assign(s, n);
        if (Parser)
            Where(e);
        else
            e.Line = line, e.Col = 0;
    }
    int ParseDepthNow() const { return Doc ? WalkDepth : ParseDepth; }
    void PushEnd(int depth, long line) {
        // an element closed right after it opened is read as an empty element
        if (Tail > Head && Queue[Tail - 1].Type == EvType::Start && Queue[Tail - 1].Depth == depth) {
            Queue[Tail - 1].Empty = true;
            return;
        }
        Event& e = Push(EvType::End, depth);
        if (Parser)
            Where(e);
        else
            e.Line = line, e.Col = 0;
    }

    // A name of a parser event as a view that outlives the event (see Attr).
    std::string_view NameOf(const xmlChar* p) {
        if (!p) return {};
        const char* s = reinterpret_cast<const char*>(p);
        if (Parser && Parser->dict && xmlDictOwns(Parser->dict, p) == 1) return s;
        auto it = Names.find(std::string_view(s));
        if (it == Names.end()) it = Names.emplace(s).first;
        return *it;
    }

    static void OnStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int nbNs,
                        const xmlChar** ns, int nbAttrs, int, const xmlChar** attrs) {
        auto* self = Self(ctx);
        if (self->Skipping) {
            // passed over: what the own reader gave already
            if (self->ParseDepth++ == 0 && self->SkipRoot) {
                self->SkipRoot = false;
                self->Skipping = self->SkipTop > 0;
            }
            return;
        }
        Event& e = self->Push(EvType::Start, self->ParseDepth++);
        e.Ns = self->NameOf(uri);
        e.Local = self->NameOf(local);
        e.Prefix = self->NameOf(prefix);
        e.Attrs.resize(nbAttrs);
        for (int i = 0; i < nbAttrs; ++i) {
            const xmlChar** a = attrs + 5 * i;
            Attr& at = e.Attrs[i];
            at.Local = self->NameOf(a[0]);
            at.Prefix = self->NameOf(a[1]);
            at.Ns = self->NameOf(a[2]);
            at.Value.assign(reinterpret_cast<const char*>(a[3]), a[4] - a[3]);
        }
        e.NsDecls.resize(nbNs);
        for (int i = 0; i < nbNs; ++i) {
            e.NsDecls[i].first.assign(S(ns[2 * i]));
            e.NsDecls[i].second.assign(S(ns[2 * i + 1]));
        }
        self->Where(e);
    }
    static void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto* self = Self(ctx);
        if (self->Skipping) {
            if (--self->ParseDepth == 1 && --self->SkipTop == 0) self->Skipping = false;
            return;
        }
        self->PushEnd(--self->ParseDepth, 0);
    }
    static void OnText(void* ctx, const xmlChar* s, int n) {
        if (Self(ctx)->Skipping) return;
        Self(ctx)->PushText(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n), 0);
    }

    // Events of a parsed document, a few hundred at a time.
    bool WalkDocument() {
        if (!WalkStarted) {
            WalkStarted = true;
            WalkNode = xmlDocGetRootElement(static_cast<xmlDocPtr>(Doc->Handle()));
            WalkDepth = 0;
        }
        int pushed = 0;
        while (WalkNode && pushed < 256) {
            xmlNodePtr n = WalkNode;
            if (n->type == XML_ELEMENT_NODE) {
                Event& e = Push(EvType::Start, WalkDepth);
                e.Ns = n->ns ? S(n->ns->href) : "";
                e.Prefix = n->ns ? S(n->ns->prefix) : "";
                e.Local = S(n->name);
                e.Line = xmlGetLineNo(n);
                e.Col = 0;
                e.Offset = 0;
                e.Attrs.clear();
                for (xmlAttrPtr a = n->properties; a; a = a->next) {
                    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
                    e.Attrs.push_back({a->ns ? S(a->ns->href) : "", S(a->name), a->ns ? S(a->ns->prefix) : "",
                                       std::string(S(v))});
                    xmlFree(v);
                }
                e.NsDecls.clear();
                for (xmlNsPtr d = n->nsDef; d; d = d->next)
                    e.NsDecls.emplace_back(S(d->prefix), S(d->href));
                ++pushed;
                if (n->children) {
                    WalkNode = n->children;
                    ++WalkDepth;
                    continue;
                }
                e.Empty = true;
            } else if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
                const char* t = S(n->content);
                PushText(t, std::strlen(t), xmlGetLineNo(n));
                ++pushed;
            }
            // on to the next sibling, closing the elements left on the way up
            for (;;) {
                if (n->next) {
                    WalkNode = n->next;
                    break;
                }
                if (WalkDepth == 0) {
                    WalkNode = nullptr;
                    break;
                }
                n = n->parent;
                --WalkDepth;
                PushEnd(WalkDepth, xmlGetLineNo(n));
                ++pushed;
            }
        }
        return pushed > 0;
    }

    // Refills the drained queue; false when no event is left (ParseFailed tells why).
    bool Fill() {
        Head = Tail = 0;
        Cur = nullptr;
        while (Tail == 0) {
            if (Fast) {
                if (!FastFill()) return false;
                continue;
            }
            if (Doc) {
                if (!WalkDocument()) return false;
                continue;
            }
            if (ParseEnded) return false;
            std::size_t n = 0;
            const char* data = Chunk.data();
            if (File) {
                n = std::fread(Chunk.data(), 1, Chunk.size(), File);
            } else {
                n = std::min(kChunk, Text.size() - TextPos);
                data = Text.data() + TextPos;
                TextPos += n;
            }
            Fed += static_cast<std::int64_t>(n);
            const int rc = xmlParseChunk(Parser, data, static_cast<int>(n), n == 0);
            if (n == 0) ParseEnded = true;
            if (rc != 0 || !Parser->wellFormed) {
                ParseFailed = true;
                ParseEnded = true;
            }
        }
        return true;
    }

    void Open() {
        Close();
        Names.clear(); // no event of the last pass is read any more
        for (auto& slot : NameCache)
            slot = {}; // it points into Names
        InstallXmlEntityGuard();
        XmlError.clear();
        Head = Tail = 0;
        Cur = nullptr;
        ParseEnded = ParseFailed = false;
        ParseDepth = 0;
        WalkStarted = false;
        WalkNode = nullptr;
        TextPos = 0;
        Fed = 0;
        Fast = !Doc && !FastRefused;
        Skipping = SkipRoot = false;
        if (Fast) {
            OpenInput();
            FBuf.clear();
            FPos = 0;
            FBase = 0;
            FLine = 1;
            FEof = false;
            FStage = 0;
            RootDelivered = false;
            FOpen.clear();
            FNs.clear();
        } else if (!Doc) {
            StartLibxml();
        }
        Started = Done = Positioned = false;
        RootIsNode = false;
        Blank = 0;
        BoundaryBlank = 0;
        Ids.clear();
        IdsAdded.clear();
        Held.clear();
        HeldText.clear();
        Owner->Descriptions_ = 0;
        Owner->Fatal_.clear();
        Owner->RootNs_.clear();
    }

    void OpenInput() {
        if (File) std::fclose(File);
        File = nullptr;
        TextPos = 0;
        if (!Path.empty()) {
            // a compressed file is decompressed as it is read
            File = OpenInputFile(Path);
            if (!File) throw Exception("Cannot open file \"" + Path + "\"");
        }
    }

    // libxml2's push parser on the input, from its start.
    void StartLibxml() {
        if (Parser) {
            if (Parser->myDoc) xmlFreeDoc(Parser->myDoc);
            Parser->myDoc = nullptr;
            xmlFreeParserCtxt(Parser);
            Parser = nullptr;
        }
        OpenInput();
        Fed = 0;
        ParseDepth = 0;
        ParseEnded = ParseFailed = false;
        XmlError.clear();
        {
            xmlSAXHandler sax;
            std::memset(&sax, 0, sizeof sax);
            xmlSAXVersion(&sax, 2); // entity declarations and lookups as the library does them
            sax.startElementNs = OnStart;
            sax.endElementNs = OnEnd;
            sax.characters = OnText;
            sax.cdataBlock = OnText;
            sax.ignorableWhitespace = OnText;
            sax.comment = nullptr;
            sax.processingInstruction = nullptr;
            sax.warning = nullptr;
            sax.error = nullptr;
            sax.fatalError = nullptr;
            sax.serror = OnError;
            Parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, Name.c_str());
            if (!Parser) throw Exception("Cannot read \"" + Name + "\" as XML");
            Parser->_private = this;
            xmlCtxtUseOptions(Parser, RdfXmlParseOptions());
            Chunk.resize(kChunk);
        }
    }

    // ---- statements held back by the own reader -----------------------------------------------
    void Hold(const Node& s, const Node& p, const Node& o) {
        THeld h;
        h.S = s.Kind;
        h.P = p.Kind;
        h.O = o.Kind;
        h.Line = LineNo();
        const std::string* parts[5] = {&s.Value, &p.Value, &o.Value, &o.Datatype, &o.Language};
        for (int i = 0; i < 5; ++i) {
            h.Off[i] = HeldText.size();
            h.Len[i] = parts[i]->size();
            HeldText += *parts[i];
        }
        Held.push_back(h);
    }
    // A description was read whole: its statements go out, and it is the new boundary.
    void FlushHeld() {
        for (const THeld& h : Held) {
            auto part = [&](int i) { return std::string_view(HeldText.data() + h.Off[i], h.Len[i]); };
            TRdfStatement st;
            st.Subject.Kind = h.S;
            st.Subject.Value = part(0);
            st.Predicate.Kind = h.P;
            st.Predicate.Value = part(1);
            st.Object.Kind = h.O;
            st.Object.Value = part(2);
            st.Object.Datatype = part(3);
            st.Object.Language = part(4);
            st.Line = h.Line;
            Sink->Statement(st);
        }
        Held.clear();
        HeldText.clear();
        BoundaryBlank = Blank;
        IdsAdded.clear();
    }
    // libxml2 takes over at the last description boundary (see Fast).
    void SwitchToLibxml() {
        Fast = false;
        FastRefused = true;
        Held.clear();
        HeldText.clear();
        Blank = BoundaryBlank;
        for (auto& id : IdsAdded)
            Ids.erase(id);
        IdsAdded.clear();
        Head = Tail = 0;
        Cur = nullptr;
        Positioned = false;
        if (!RootDelivered) Started = false; // the root was not reached: Start reads it again
        StartLibxml();
        SkipRoot = RootDelivered;
        SkipTop = Owner->Descriptions_;
        Skipping = SkipRoot;
    }

    // ---- the own reader ------------------------------------------------------------------------
    // Byte at FPos + i; -1 past the end of the input; more input is read when the buffer ends.
    int FAt(std::size_t i) {
        while (FPos + i >= FBuf.size()) {
            if (FEof) return -1;
            throw FastNeedMore{};
        }
        return static_cast<unsigned char>(FBuf[FPos + i]);
    }
    bool FRead() {
        if (FEof) return false;
        const std::size_t keep = FBuf.size();
        constexpr std::size_t kRead = 256 * 1024;
        FBuf.resize(keep + kRead);
        std::size_t n = 0;
        if (File) {
            n = std::fread(FBuf.data() + keep, 1, kRead, File);
        } else {
            n = std::min(kRead, Text.size() - TextPos);
            std::memcpy(FBuf.data() + keep, Text.data() + TextPos, n);
            TextPos += n;
        }
        FBuf.resize(keep + n);
        if (n == 0) FEof = true;
        return true;
    }
    static bool NameStart(int c) { return c >= 0 && (kByteClass[c] & kNameStart); }
    static bool NameChar(int c) { return c >= 0 && (kByteClass[c] & kNameChar); }
    std::size_t FSkipSpace() {
        const std::size_t b = FPos;
        while (FPos < FBuf.size() && (kByteClass[static_cast<unsigned char>(FBuf[FPos])] & kSpace))
            ++FPos;
        if (FPos == FBuf.size()) FAt(0); // more input, unless the input ends here
        return FPos - b;
    }
    void FExpect(char c) {
        if (FAt(0) != static_cast<unsigned char>(c)) throw FastBail{};
        ++FPos;
    }
    // An ASCII qualified name (at most one ":", never at either end). The name and its prefix
    // and local part come back interned: equal names are the same views, so they compare by
    // address (Same).
    std::string_view FQName(std::string_view& prefix, std::string_view& local) {
        const char* d = FBuf.data();
        const std::size_t b = FPos, end = FBuf.size();
        std::size_t i = b, colon = 0;
        if (i >= end) {
            if (!FEof) throw FastNeedMore{};
            throw FastBail{};
        }
        if (!NameStart(static_cast<unsigned char>(d[i]))) throw FastBail{};
        for (++i; i < end; ++i) {
            const int c = static_cast<unsigned char>(d[i]);
            if (c == ':') {
                if (colon) throw FastBail{};
                colon = i;
            } else if (!NameChar(c)) {
                break;
            }
        }
        if (i >= end && !FEof) throw FastNeedMore{};
        if (colon && (colon + 1 == i || !NameStart(static_cast<unsigned char>(d[colon + 1]))))
            throw FastBail{};
        const std::string_view raw(d + b, i - b);
        if (raw.size() > kMaxFastName) throw FastBail{}; // libxml2 limits names
        FPos = i;
        // names repeat: a small direct-mapped cache in front of the set
        const std::size_t key =
            (raw.size() * 131 + static_cast<unsigned char>(raw.front()) * 31 +
             static_cast<unsigned char>(raw.back()) * 7 + static_cast<unsigned char>(raw[raw.size() / 2])) %
            kNameCacheSize;
        TNameSlot& slot = NameCache[key];
        if (slot.QName.size() != raw.size() || !ShortEqual(slot.QName.data(), raw.data(), raw.size())) {
            slot.QName = Intern(raw);
            if (colon) {
                slot.Prefix = Intern(raw.substr(0, colon - b));
                slot.Local = Intern(raw.substr(colon - b + 1));
            } else {
                slot.Prefix = {};
                slot.Local = slot.QName;
            }
        }
        prefix = slot.Prefix;
        local = slot.Local;
        return slot.QName;
    }
    struct TNameSlot {
        std::string_view QName, Prefix, Local;
    };
    static constexpr std::size_t kNameCacheSize = 251;
    TNameSlot NameCache[kNameCacheSize];
    static bool Same(std::string_view a, std::string_view b) {
        return a.data() == b.data() && a.size() == b.size();
    }
    std::string_view Intern(std::string_view s) {
        auto it = Names.find(s);
        if (it == Names.end()) it = Names.emplace(s).first;
        return *it;
    }
    // The predefined entities and character references; anything else is left to libxml2.
    void FReference(std::string& out) {
        ++FPos; // '&'
        if (FAt(0) == '#') {
            std::uint32_t cp = 0;
            std::size_t i = 1;
            const bool hex = FAt(1) == 'x';
            if (hex) ++i;
            const std::size_t first = i;
            for (;; ++i) {
                const int c = FAt(i);
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
                if (cp > 0x10FFFF) throw FastBail{};
            }
            if (i == first || FAt(i) != ';') throw FastBail{};
            if (!(cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                  (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000))
                throw FastBail{};
            AppendUtf8(out, cp);
            FPos += i + 1;
            return;
        }
        static constexpr std::pair<std::string_view, char> kPredefined[] = {
            {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
        for (auto& [name, ch] : kPredefined) {
            bool match = true;
            for (std::size_t i = 0; i < name.size() && match; ++i)
                match = FAt(i) == static_cast<unsigned char>(name[i]);
            if (match) {
                out += ch;
                FPos += name.size();
                return;
            }
        }
        throw FastBail{};
    }
    // One character of text or an attribute value that is not ASCII: valid UTF-8 of an XML
    // character, copied as it is.
    void FMultiByte(std::string& out) {
        const int b0 = FAt(0);
        const int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
        if (n == 0 || b0 > 0xF4) throw FastBail{};
        std::uint32_t cp = static_cast<std::uint32_t>(b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07));
        for (int i = 1; i < n; ++i) {
            const int b = FAt(i);
            if ((b & 0xC0) != 0x80) throw FastBail{};
            cp = (cp << 6) | static_cast<std::uint32_t>(b & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            throw FastBail{};
        out.append(FBuf.data() + FPos, static_cast<std::size_t>(n));
        FPos += static_cast<std::size_t>(n);
    }
    // Character data up to the next "<" (or the end of the input).
    void FText(std::string& out) {
        for (;;) {
            // the plain run first, in one piece
            const std::size_t b = FPos;
            const char* d = FBuf.data();
            std::size_t i = FPos;
            const std::size_t end = FBuf.size();
            while (i < end && !(kByteClass[static_cast<unsigned char>(d[i])] & kTextStop))
                ++i;
            out.append(d + b, i - b);
            FPos = i;
            const int c = FAt(0);
            if (c < 0 || c == '<') return;
            if (c == '&') {
                FReference(out);
            } else if (c == ']') {
                if (FAt(1) == ']' && FAt(2) == '>') throw FastBail{};
                out += ']';
                ++FPos;
            } else if (c >= 0x80) {
                FMultiByte(out);
            } else {
                throw FastBail{}; // a control character, or a carriage return
            }
        }
    }
    void FAttrValue(std::string& out) {
        const int q = FAt(0);
        if (q != '"' && q != '\'') throw FastBail{};
        ++FPos;
        out.clear();
        for (;;) {
            // the plain run first, in one piece
            const char* d = FBuf.data();
            std::size_t i = FPos;
            const std::size_t end = FBuf.size();
            while (i < end && !(kByteClass[static_cast<unsigned char>(d[i])] & kAttrStop))
                ++i;
            out.append(d + FPos, i - FPos);
            FPos = i;
            const int c = FAt(0);
            if (c == q) {
                ++FPos;
                return;
            }
            if (c == '"' || c == '\'') { // the other quote
                out += static_cast<char>(c);
                ++FPos;
                continue;
            }
            if (c == '<' || c < 0) throw FastBail{};
            if (c == '&') {
                FReference(out);
            } else if (c >= 0x80) {
                FMultiByte(out);
            } else if (c == '\t' || c == '\n') {
                out += ' '; // attribute values are normalised
                ++FPos;
            } else if (c < 0x20) {
                throw FastBail{};
            } else {
                out += static_cast<char>(c);
                ++FPos;
            }
        }
    }
    std::string_view FNamespaceOf(std::string_view prefix) {
        for (auto it = FNs.rbegin(); it != FNs.rend(); ++it)
            if (Same(it->first, prefix)) return it->second;
        if (prefix == "xml") return kXmlNs;
        if (!prefix.empty()) throw FastBail{}; // not declared
        return {};
    }
    // A start tag at FPos ("<" included) into a Start event; returns whether it was empty.
    bool FStartTag() {
        ++FPos; // '<'
        std::string_view prefix, local;
        const std::string_view qname = FQName(prefix, local);
        std::size_t count = 0; // FAttrs slots in use (their strings are kept)
        bool empty = false;
        for (;;) {
            const std::size_t spaces = FSkipSpace();
            const int c = FAt(0);
            if (c == '>') {
                ++FPos;
                break;
            }
            if (c == '/') {
                FExpect('/');
                FExpect('>');
                empty = true;
                break;
            }
            if (spaces == 0) throw FastBail{};
            if (count == FAttrs.size()) FAttrs.emplace_back();
            TRawAttr& a = FAttrs[count];
            a.QName = FQName(a.Prefix, a.Local);
            FSkipSpace();
            FExpect('=');
            FSkipSpace();
            FAttrValue(a.Value);
            for (std::size_t k = 0; k < count; ++k)
                if (Same(FAttrs[k].QName, a.QName)) throw FastBail{};
            ++count;
        }
        // namespace declarations first: they hold for the element's own name and attributes
        const std::size_t mark = FNs.size();
        std::size_t decls = 0;
        for (std::size_t k = 0; k < count; ++k) {
            TRawAttr& a = FAttrs[k];
            const bool isDefault = a.Prefix.empty() && a.Local == "xmlns";
            if (!isDefault && a.Prefix != "xmlns") continue;
            const std::string_view declared = isDefault ? std::string_view() : a.Local;
            if (declared == "xml" || declared == "xmlns" || a.Value == kXmlNs ||
                a.Value == "http://www.w3.org/2000/xmlns/" || (!isDefault && a.Value.empty()))
                throw FastBail{};
            for (std::size_t i = mark; i < FNs.size(); ++i)
                if (Same(FNs[i].first, declared)) throw FastBail{};
            FNs.emplace_back(declared, Intern(a.Value));
            ++decls;
        }
        if (prefix == "xml" || prefix == "xmlns") throw FastBail{};
        Event& e = Push(EvType::Start, ParseDepth);
        e.Ns = FNamespaceOf(prefix);
        e.Prefix = prefix;
        e.Local = local;
        e.NsDecls.resize(decls);
        for (std::size_t i = 0; i < decls; ++i) {
            e.NsDecls[i].first.assign(FNs[mark + i].first);
            e.NsDecls[i].second.assign(FNs[mark + i].second);
        }
        e.Attrs.resize(count - decls);
        std::size_t n = 0;
        for (std::size_t k = 0; k < count; ++k) {
            TRawAttr& a = FAttrs[k];
            if ((a.Prefix.empty() && a.Local == "xmlns") || a.Prefix == "xmlns") continue;
            Attr& at = e.Attrs[n++];
            at.Ns = a.Prefix.empty() ? std::string_view() : FNamespaceOf(a.Prefix);
            at.Prefix = a.Prefix;
            at.Local = a.Local;
            at.Value.swap(a.Value);
            // the same expanded name twice is an error even under different prefixes
            for (std::size_t m = 0; m + 1 < n; ++m)
                if (!at.Ns.empty() && e.Attrs[m].Ns == at.Ns && Same(e.Attrs[m].Local, at.Local))
                    throw FastBail{};
        }
        FWhere(e);
        if (empty) {
            e.Empty = true;
            FNs.resize(mark);
        } else {
            FOpen.push_back({qname, mark});
            // libxml2 refuses deep documents: those are left to it
            if (++ParseDepth > kMaxFastDepth) throw FastBail{};
        }
        return empty;
    }
    void FEndTag() {
        FPos += 2; // "</"
        // the name must be the open element's: compared as it stands, no name to look up
        if (FOpen.empty()) throw FastBail{};
        const std::string_view open = FOpen.back().QName;
        FAt(open.size()); // the name and the character after it are in the buffer
        if (!ShortEqual(FBuf.data() + FPos, open.data(), open.size())) throw FastBail{};
        FPos += open.size();
        if (NameChar(FAt(0)) || FAt(0) == ':') throw FastBail{};
        FSkipSpace();
        FExpect('>');
        FNs.resize(FOpen.back().NsMark);
        FOpen.pop_back();
        PushEnd(--ParseDepth, 0);
        if (Tail > 0 && Queue[Tail - 1].Type == EvType::End) FWhere(Queue[Tail - 1]);
    }
    void FWhere(Event& e) {
        FLine += CountLineFeeds(FBuf.data() + FLineAt, FBuf.data() + FPos);
        FLineAt = FPos;
        e.Line = FLine;
        e.Col = 0;
        e.Offset = FBase + static_cast<std::int64_t>(FPos);
    }
    std::size_t FLineAt = 0; // FLine is the line of this buffer position
    void FTextEvent() {
        std::string& text = FScratch;
        text.clear();
        FText(text);
        if (text.empty()) return;
        Event& e = Push(EvType::Text, ParseDepth);
        e.Text.swap(text);
        FWhere(e);
    }
    std::string FScratch;
    // The prolog: byte-order mark, an XML declaration of version 1.0 in UTF-8, blanks.
    void FProlog() {
        if (FAt(0) == 0xEF && FAt(1) == 0xBB && FAt(2) == 0xBF) FPos += 3;
        if (FAt(0) == '<' && FAt(1) == '?') {
            static constexpr std::string_view kDecl = "<?xml";
            for (std::size_t i = 0; i < kDecl.size(); ++i)
                if (FAt(i) != static_cast<unsigned char>(kDecl[i])) throw FastBail{};
            FPos += kDecl.size();
            int next = 0; // version, then encoding, then standalone, each at most once
            for (;;) {
                const std::size_t spaces = FSkipSpace();
                if (FAt(0) == '?') break;
                if (spaces == 0) throw FastBail{};
                std::string_view prefix, name;
                FQName(prefix, name);
                if (!prefix.empty()) throw FastBail{};
                FSkipSpace();
                FExpect('=');
                FSkipSpace();
                std::string value;
                FAttrValue(value);
                const int which = name == "version"      ? 0
                                  : name == "encoding"   ? 1
                                  : name == "standalone" ? 2
                                                         : -1;
                if (which < 0 || which < next || (next == 0 && which != 0)) throw FastBail{};
                next = which + 1;
                if (which == 0 && value != "1.0") throw FastBail{};
                if (which == 1 && value != "UTF-8" && value != "utf-8") throw FastBail{};
                if (which == 2 && value != "yes" && value != "no") throw FastBail{};
            }
            if (next == 0) throw FastBail{};
            FExpect('?');
            FExpect('>');
        }
        FSkipSpace();
    }
    // One unit of events: the prolog and the root start tag, then one top-level element with the
    // text before it, then the root's end with what follows it.
    void FUnit() {
        if (FStage == 0) {
            FProlog();
            if (FAt(0) != '<' || FAt(1) == '!' || FAt(1) == '?' || FAt(1) == '/') throw FastBail{};
            const bool empty = FStartTag();
            Event& root = Queue[Tail - 1];
            if (empty || root.Ns != kRdf || root.Local != "RDF") throw FastBail{};
            FStage = 1;
            return;
        }
        FTextEvent();
        if (FAt(0) < 0) throw FastBail{}; // the root is not closed
        if (FAt(1) == '/') {
            FEndTag();
            // nothing but blanks may follow the root
            for (;;) {
                FSkipSpace();
                if (FAt(0) < 0) break;
                throw FastBail{};
            }
            FStage = 2;
            return;
        }
        if (FAt(1) == '!' || FAt(1) == '?') throw FastBail{};
        if (FStartTag()) return;
        while (ParseDepth > 1) {
            FTextEvent();
            if (FAt(0) < 0) throw FastBail{};
            if (FAt(1) == '/')
                FEndTag();
            else if (FAt(1) == '!' || FAt(1) == '?')
                throw FastBail{};
            else
                FStartTag();
        }
    }
    // Queues the next unit; false at the end. Hands over to libxml2 when the unit is beyond it.
    bool FastFill() {
        if (FStage == 2) return false;
        for (;;) {
            // everything before the unit is read: drop it from the buffer now and then
            if (FPos > (1u << 20)) {
                FLine += CountLineFeeds(FBuf.data() + FLineAt, FBuf.data() + FPos);
                FLineAt = 0;
                FBuf.erase(0, FPos);
                FBase += static_cast<std::int64_t>(FPos);
                FPos = 0;
            }
            const std::size_t pos = FPos, lineAt = FLineAt;
            const std::int64_t line = FLine;
            const int depth = ParseDepth;
            // the root's end pops what the unit started with: the stacks are copied, not marked
            FOpenSaved = FOpen;
            FNsSaved = FNs;
            try {
                FUnit();
                if (FStage >= 1) RootDelivered = true;
                return true;
            } catch (const FastNeedMore&) {
                FPos = pos;
                FLine = line;
                FLineAt = lineAt;
                ParseDepth = depth;
                FOpen = FOpenSaved;
                FNs = FNsSaved;
                Tail = 0;
                // a unit larger than this is left to libxml2, which streams it
                // (below libxml2's limit for a text, so it is libxml2 that refuses an overlong one)
                if (FBuf.size() - pos > kMaxUnit || !FRead()) FailOver();
            } catch (const FastBail&) {
                FailOver();
            }
        }
    }
    // From Fill: the unit was not given to the grammar, which stands on a description boundary
    // (units are whole top-level elements). ReadDescriptions hands over to libxml2.
    [[noreturn]] void FailOver() {
        Tail = 0;
        throw FastBail{};
    }

    std::int64_t LineNo() { return Cur ? Cur->Line : 0; }

    void Diagnose(const std::string& message) {
        if (Fast) throw FastBail{}; // libxml2 reads the description again and gives its positions
        ++Owner->Errors_;
        if (!Sink) return;
        TRdfDiagnostic d;
        d.File = Name;
        d.Line = LineNo();
        d.Column = Cur ? Cur->Col : 0;
        d.Message = message;
        Sink->Diagnostic(d);
    }
    [[noreturn]] void Fail(const std::string& message) {
        Diagnose(message);
        throw Failure{};
    }
    [[noreturn]] void NotWellFormed() {
        Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
        Done = true;
        throw Failure{};
    }

    // Next event; false at the end; not-well-formed XML throws (then Fatal is set).
    bool Advance() {
        if (Head == Tail && !Fill()) {
            if (ParseFailed) NotWellFormed();
            Done = true;
            return false;
        }
        Cur = &Queue[Head++];
        return true;
    }
    EvType Type() const { return Cur->Type; }

    std::string ElementIri() {
        std::string iri;
        ElementIriTo(iri);
        return iri;
    }
    void ElementIriTo(std::string& out) {
        if (Cur->Ns.empty())
            Fail("element \"" + (Cur->Prefix.empty() ? "" : std::string(Cur->Prefix) + ":") +
                 std::string(Cur->Local) + "\" has no namespace");
        out.assign(Cur->Ns);
        out += Cur->Local;
    }
    // The current element's attributes, kept for the grammar level at depth.
    std::vector<Attr>& Attributes(int depth) {
        std::vector<Attr>& mine = AttrPool[depth];
        std::swap(mine, Cur->Attrs);
        return mine;
    }
    // The context of an element: its parent's, unless xml:base or xml:lang change it (then a
    // copy in the level's storage).
    const Ctx& DeriveAt(int depth, const Ctx& parent, const std::vector<Attr>& attrs) {
        for (auto& a : attrs)
            if (a.Ns == kXmlNs && (a.Local == "base" || a.Local == "lang")) {
                Ctx& c = Levels[depth].Derived;
                c = Derive(parent, attrs);
                return c;
            }
        return parent;
    }
    Ctx Derive(const Ctx& parent, const std::vector<Attr>& attrs) {
        Ctx c = parent;
        for (auto& a : attrs) {
            if (a.Ns != kXmlNs) continue;
            if (a.Local == "base") {
                std::string b = a.Value;
                auto hash = b.find('#');
                if (hash != std::string::npos) b.resize(hash);
                c.Base = std::make_shared<const std::string>(c.HasBase() ? ResolveIriRef(*c.Base, b) : b);
            } else if (a.Local == "lang") {
                c.Lang = a.Value;
            }
        }
        return c;
    }
    std::string Resolve(const Ctx& c, const std::string& ref) {
        return c.HasBase() ? ResolveIriRef(*c.Base, ref) : ref;
    }
    void ResolveTo(const Ctx& c, const std::string& ref, std::string& out) {
        if (!c.HasBase() || ResolvesToItself(ref))
            out.assign(ref);
        else
            out = ResolveIriRef(*c.Base, ref);
    }
    Node NewBlank() {
        Node n;
        n.Kind = TTermKind::BlankNode;
        n.Value = "_g" + std::to_string(Blank++);
        return n;
    }
    Node NodeId(const std::string& id) {
        if (!IsNcName(id)) Fail("rdf:nodeID \"" + id + "\" is not a valid name");
        Node n;
        n.Kind = TTermKind::BlankNode;
        n.Value = (!id.empty() && id[0] == '_' ? "_" : "") + id;
        return n;
    }
    static Node Iri(std::string v) {
        Node n;
        n.Kind = TTermKind::Iri;
        n.Value = std::move(v);
        return n;
    }
    Node IdIri(const Ctx& c, const std::string& id) {
        if (!IsNcName(id)) Fail("rdf:ID \"" + id + "\" is not a valid name");
        std::string iri = Resolve(c, "#" + id);
        if (!Ids.insert(iri).second) Fail("rdf:ID \"" + id + "\" is used twice");
        if (Fast) IdsAdded.push_back(iri);
        return Iri(iri);
    }
    static TRdfTerm View(const Node& n) {
        TRdfTerm t;
        t.Kind = n.Kind;
        t.Value = n.Value;
        t.Datatype = n.Datatype;
        t.Language = n.Language;
        return t;
    }
    void Emit(const Node& s, const Node& p, const Node& o) {
        if (Fast) {
            Hold(s, p, o);
            return;
        }
        TRdfStatement st;
        st.Subject = View(s);
        st.Predicate = View(p);
        st.Object = View(o);
        st.Line = LineNo();
        Sink->Statement(st);
    }
    void Reify(const Node& r, const Node& s, const Node& p, const Node& o) {
        std::string rdf(kRdf);
        Emit(r, TypeNode, Iri(rdf + "Statement"));
        Emit(r, Iri(rdf + "subject"), s);
        Emit(r, Iri(rdf + "predicate"), p);
        Emit(r, Iri(rdf + "object"), o);
    }

    // The content of a parseType="Literal" property in canonical form, up to the property's end.
    void LiteralContent(std::string& out) {
        struct TOpen {
            std::string QName;
            std::map<std::string, std::string> Rendered;
        };
        std::vector<TOpen> open;
        const std::map<std::string, std::string> none;
        for (;;) {
            if (!Advance()) Fail("element is not closed");
            Event& e = *Cur;
            if (e.Type == EvType::End) {
                if (open.empty()) return;
                out += "</" + open.back().QName + ">";
                open.pop_back();
                continue;
            }
            if (e.Type == EvType::Text) {
                EscapeC14n(out, e.Text, false);
                continue;
            }
            std::map<std::string, std::string> mine = open.empty() ? none : open.back().Rendered;
            std::map<std::string, std::string> decls;
            auto use = [&](std::string_view prefixView, std::string_view uriView) {
                const std::string prefix(prefixView), uri(uriView);
                auto it = mine.find(prefix);
                if (it == mine.end() ? !uri.empty() : it->second != uri) {
                    decls[prefix] = uri;
                    mine[prefix] = uri;
                }
            };
            use(e.Prefix, e.Ns);
            std::map<std::pair<std::string, std::string>, std::string> attrs;
            for (const Attr& a : e.Attrs) {
                if (!a.Ns.empty()) use(a.Prefix, a.Ns);
                std::string text = (!a.Ns.empty() && !a.Prefix.empty() ? std::string(a.Prefix) + ":" : "") +
                                   std::string(a.Local) + "=\"";
                EscapeC14n(text, a.Value, true);
                attrs[{std::string(a.Ns), std::string(a.Local)}] = text + "\"";
            }
            std::string qname = (!e.Ns.empty() && !e.Prefix.empty() ? std::string(e.Prefix) + ":" : "") +
                                std::string(e.Local);
            out += "<" + qname;
            for (auto& [prefix, uri] : decls) {
                out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
                EscapeC14n(out, uri, true);
                out += "\"";
            }
            for (auto& [key, text] : attrs)
                out += " " + text;
            out += ">";
            if (e.Empty)
                out += "</" + qname + ">";
            else
                open.push_back({std::move(qname), std::move(mine)});
        }
    }

    static bool IsCoreSyntaxName(std::string_view local) {
        return local == "RDF" || local == "ID" || local == "about" || local == "parseType" ||
               local == "resource" || local == "nodeID" || local == "datatype";
    }
    static bool IsOldName(std::string_view local) {
        return local == "aboutEach" || local == "aboutEachPrefix" || local == "bagID";
    }

    // A node element at the reader's position; with a link, (linkS, linkP, node) is emitted first.
    Node NodeElement(const Ctx& parent, const Node* linkS = nullptr, const Node* linkP = nullptr,
                     Node* linkNode = nullptr) {
        if (++Depth > kMaxDepth) Fail("elements are nested too deeply");
        Node& type = Levels[Depth].Type;
        type.Kind = TTermKind::Iri;
        std::string& iri = type.Value;
        ElementIriTo(iri);
        bool empty = Cur->Empty;
        auto& attrs = Attributes(Depth);
        const Ctx& c = DeriveAt(Depth, parent, attrs);
        if (iri.compare(0, kRdf.size(), kRdf) == 0) {
            std::string_view local = std::string_view(iri).substr(kRdf.size());
            if (IsCoreSyntaxName(local) || IsOldName(local) || local == "li")
                Fail("rdf:" + std::string(local) + " cannot be a node element");
        }
        Node subject;
        int ids = 0;
        for (auto& a : attrs) {
            if (a.Ns != kRdf) continue;
            if (a.Local == "ID") {
                subject = IdIri(c, a.Value);
                ++ids;
            } else if (a.Local == "nodeID") {
                subject = NodeId(a.Value);
                ++ids;
            } else if (a.Local == "about") {
                subject.Kind = TTermKind::Iri;
                ResolveTo(c, a.Value, subject.Value);
                ++ids;
            }
        }
        if (ids > 1) Fail("a node element may have only one of rdf:ID, rdf:about and rdf:nodeID");
        if (ids == 0) subject = NewBlank();
        if (linkS) {
            Emit(*linkS, *linkP, subject);
            if (linkNode) *linkNode = subject;
        }
        if (iri != DescriptionIri) Emit(subject, TypeNode, type);
        for (auto& a : attrs) {
            if (a.Ns == kXmlNs || a.Ns.empty()) continue;
            if (a.Ns == kRdf) {
                if (a.Local == "ID" || a.Local == "nodeID" || a.Local == "about") continue;
                if (IsCoreSyntaxName(a.Local) || IsOldName(a.Local) || a.Local == "li" ||
                    a.Local == "Description")
                    Fail("rdf:" + std::string(a.Local) + " is not allowed as an attribute here");
                if (a.Local == "type") {
                    Emit(subject, TypeNode, Iri(Resolve(c, a.Value)));
                    continue;
                }
            }
            Node lit;
            lit.Kind = TTermKind::Literal;
            lit.Value = a.Value;
            lit.Language = c.Lang;
            Emit(subject, Iri(std::string(a.Ns) + std::string(a.Local)), lit);
        }
        if (!empty) PropertyEltList(subject, c);
        --Depth;
        return subject;
    }

    void PropertyEltList(const Node& subject, const Ctx& c) {
        int li = 1;
        for (;;) {
            if (!Advance()) Fail("element is not closed");
            EvType t = Type();
            if (t == EvType::End) return;
            if (t == EvType::Start) {
                PropertyElt(subject, c, li);
            } else {
                if (!IsWhitespace(Cur->Text)) Fail("text is not allowed between properties");
            }
        }
    }

    void PropertyElt(const Node& subject, const Ctx& parent, int& li) {
        if (++Depth > kMaxDepth) Fail("elements are nested too deeply");
        TLevel& level = Levels[Depth];
        Node& pred = level.Pred;
        pred.Kind = TTermKind::Iri;
        std::string& iri = pred.Value;
        ElementIriTo(iri);
        if (iri == LiIri) {
            iri.assign(kRdf);
            iri += '_';
            iri += std::to_string(li++);
        } else if (iri.compare(0, kRdf.size(), kRdf) == 0) {
            std::string_view local = std::string_view(iri).substr(kRdf.size());
            if (IsCoreSyntaxName(local) || IsOldName(local) || local == "Description")
                Fail("rdf:" + std::string(local) + " cannot be a property element");
        }
        const std::string_view rdf = kRdf;
        bool empty = Cur->Empty;
        auto& attrs = Attributes(Depth);
        const Ctx& c = DeriveAt(Depth, parent, attrs);
        const Attr *id = nullptr, *parseType = nullptr, *datatype = nullptr, *resource = nullptr,
                   *nodeId = nullptr;
        std::vector<const Attr*> props;
        for (auto& a : attrs) {
            if (a.Ns == kXmlNs || a.Ns.empty()) continue;
            if (a.Ns == kRdf) {
                if (a.Local == "ID") {
                    id = &a;
                    continue;
                }
                if (a.Local == "parseType") {
                    parseType = &a;
                    continue;
                }
                if (a.Local == "datatype") {
                    datatype = &a;
                    continue;
                }
                if (a.Local == "resource") {
                    resource = &a;
                    continue;
                }
                if (a.Local == "nodeID") {
                    nodeId = &a;
                    continue;
                }
                if (IsCoreSyntaxName(a.Local) || IsOldName(a.Local) || a.Local == "li" ||
                    a.Local == "Description")
                    Fail("rdf:" + std::string(a.Local) + " is not allowed as an attribute here");
            }
            props.push_back(&a);
        }
        Node reif;
        if (id) reif = IdIri(c, id->Value);
        auto emit = [&](const Node& o) {
            Emit(subject, pred, o);
            if (id) Reify(reif, subject, pred, o);
        };
        if (resource && nodeId) Fail("rdf:resource and rdf:nodeID cannot be used together");
        if (parseType) {
            if (resource || nodeId || datatype || !props.empty())
                Fail("rdf:parseType cannot be combined with rdf:resource, rdf:nodeID, rdf:datatype or "
                     "properties");
            const std::string& kind = parseType->Value;
            if (kind == "Resource") {
                Node n = NewBlank();
                emit(n);
                if (!empty) PropertyEltList(n, c);
            } else if (kind == "Collection") {
                std::vector<Node> items;
                if (!empty) {
                    for (;;) {
                        if (!Advance()) Fail("element is not closed");
                        EvType t = Type();
                        if (t == EvType::End) break;
                        if (t == EvType::Start) {
                            items.push_back(NodeElement(c));
                        } else if (!IsWhitespace(Cur->Text)) {
                            Fail("text is not allowed in a collection");
                        }
                    }
                }
                if (items.empty()) {
                    emit(Iri(std::string(rdf) + "nil"));
                } else {
                    std::vector<Node> cells;
                    for (size_t i = 0; i < items.size(); ++i)
                        cells.push_back(NewBlank());
                    emit(cells[0]);
                    for (size_t i = 0; i < items.size(); ++i) {
                        Emit(cells[i], Iri(std::string(rdf) + "first"), items[i]);
                        Emit(cells[i], Iri(std::string(rdf) + "rest"),
                             i + 1 < items.size() ? cells[i + 1] : Iri(std::string(rdf) + "nil"));
                    }
                }
            } else {
                // "Literal" and every other value: the content as XML text
                Node lit;
                lit.Kind = TTermKind::Literal;
                lit.Datatype = std::string(rdf) + "XMLLiteral";
                if (!empty) LiteralContent(lit.Value);
                emit(lit);
            }
            --Depth;
            return;
        }
        auto emptyProperty = [&]() {
            if (datatype && (resource || nodeId || !props.empty()))
                Fail("rdf:datatype is not allowed on an empty property with resource or properties");
            if (resource || nodeId || !props.empty()) {
                // the level's object node: no content text is held in it when the property is empty
                Node& o = level.Obj;
                if (resource) {
                    o.Kind = TTermKind::Iri;
                    ResolveTo(c, resource->Value, o.Value);
                    o.Datatype.clear();
                    o.Language.clear();
                } else {
                    o = nodeId ? NodeId(nodeId->Value) : NewBlank();
                }
                emit(o);
                for (auto* a : props) {
                    if (a->Ns == kRdf && a->Local == "type") {
                        Emit(o, TypeNode, Iri(Resolve(c, a->Value)));
                        continue;
                    }
                    Node lit;
                    lit.Kind = TTermKind::Literal;
                    lit.Value = a->Value;
                    lit.Language = c.Lang;
                    Emit(o, Iri(std::string(a->Ns) + std::string(a->Local)), lit);
                }
            } else {
                Node lit;
                lit.Kind = TTermKind::Literal;
                if (datatype)
                    lit.Datatype = Resolve(c, datatype->Value);
                else
                    lit.Language = c.Lang;
                emit(lit);
            }
        };
        if (empty) {
            emptyProperty();
            --Depth;
            return;
        }
        // content: text, or exactly one node element; the text collects in the level's object node
        std::string& text = level.Obj.Value;
        text.clear();
        bool hasNode = false;
        for (;;) {
            if (!Advance()) Fail("element is not closed");
            EvType t = Type();
            if (t == EvType::End) break;
            if (t == EvType::Start) {
                if (hasNode) Fail("a property element may hold only one node element");
                if (!IsWhitespace(text)) Fail("a property element cannot mix text and elements");
                if (resource || nodeId || datatype || !props.empty())
                    Fail("a property element with a node inside cannot have rdf:resource, rdf:nodeID, "
                         "rdf:datatype or properties");
                hasNode = true;
                Node o;
                NodeElement(c, &subject, &pred, &o);
                if (id) Reify(reif, subject, pred, o);
            } else {
                if (hasNode && !IsWhitespace(Cur->Text))
                    Fail("a property element cannot mix text and elements");
                text += Cur->Text;
            }
        }
        if (!hasNode && text.empty()) {
            emptyProperty(); // <p ...></p> is the same as <p .../>
        } else if (!hasNode) {
            if (resource || nodeId) Fail("a property element with rdf:resource or rdf:nodeID must be empty");
            if (!props.empty()) Fail("a property element with property attributes must be empty");
            Node& lit = level.Obj; // its Value is the text
            lit.Kind = TTermKind::Literal;
            if (datatype) {
                ResolveTo(c, datatype->Value, lit.Datatype);
                lit.Language.clear();
            } else {
                lit.Datatype.clear();
                lit.Language = c.Lang;
            }
            emit(lit);
        }
        --Depth;
    }

    // Moves to the root element and reads its namespaces and context.
    void Start() {
        Started = true;
        for (;;) {
            if (!Advance()) return;
            if (Type() == EvType::Start) break;
        }
        Owner->RootNs_ = Cur->NsDecls;
        Ctx base;
        base.Base = std::make_shared<const std::string>(InitialBase);
        if (Cur->Ns == kRdf && Cur->Local == "RDF") {
            RootCtx = Derive(base, Cur->Attrs);
            TopDepth = 1;
            if (Cur->Empty) Done = true;
        } else {
            // a single node element as the document
            RootCtx = base;
            RootIsNode = true;
            TopDepth = 0;
            Positioned = true;
        }
    }

    // Moves to the next top-level node element; false when there is none.
    bool Seek() {
        if (Positioned) return true;
        while (!Done) {
            if (!Advance()) return false;
            EvType t = Type();
            int d = Cur->Depth;
            if (t == EvType::Start && d == TopDepth) {
                Positioned = true;
                return true;
            }
            if (t == EvType::End && d < TopDepth) {
                Done = true;
                return false;
            }
            if (t == EvType::Text && d == TopDepth && !IsWhitespace(Cur->Text)) {
                Diagnose("text is not allowed between descriptions");
            }
        }
        return false;
    }

    void SkipRest(int depth) {
        // back to the end of the failed top-level element
        while (!Done && Cur && Cur->Depth > depth) {
            if (Head == Tail && !Fill()) {
                if (ParseFailed)
                    Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
                Done = true;
                break;
            }
            Cur = &Queue[Head++];
        }
    }
};

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromFile(const std::string& path, std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P_ = std::make_unique<Impl>();
    r->P_->Owner = r.get();
    r->P_->Path = r->P_->Name = path;
    r->P_->InitialBase = std::move(base);
    r->P_->Open();
    return r;
}

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromDocument(std::shared_ptr<const TXmlDocument> doc,
                                                           std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P_ = std::make_unique<Impl>();
    r->P_->Owner = r.get();
    r->P_->Name = doc->Name();
    r->P_->Doc = std::move(doc);
    r->P_->InitialBase = std::move(base);
    r->P_->Open();
    return r;
}

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromString(const std::string& text, std::string displayName,
                                                         std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P_ = std::make_unique<Impl>();
    r->P_->Owner = r.get();
    r->P_->Text = text;
    r->P_->Name = std::move(displayName);
    r->P_->InitialBase = std::move(base);
    r->P_->Open();
    return r;
}

TRdfXmlReader::~TRdfXmlReader() = default;

void TRdfXmlReader::Rewind() {
    P_->Open();
}

std::int64_t TRdfXmlReader::BytesConsumed() const {
    if (P_->Fast) return P_->Cur ? P_->Cur->Offset : 0; // UTF-8 text read by the own reader
    if (P_->Doc || !P_->Cur || !P_->Parser || P_->Cur->Offset <= 0) return 0;
    const xmlParserInputPtr in = P_->Parser->input;
    if (!in || !in->buf || !in->buf->encoder) return P_->Cur->Offset; // UTF-8: the file's own bytes
    // another encoding: the text position in proportion to the bytes read for the text decoded
    const double decoded = static_cast<double>(in->consumed + (in->end - in->base));
    return decoded > 0 ? static_cast<std::int64_t>(P_->Cur->Offset * (static_cast<double>(P_->Fed) / decoded))
                       : P_->Cur->Offset;
}

bool TRdfXmlReader::ReadDescriptions(TRdfSink& sink, std::int64_t maxDescriptions) {
    Impl& p = *P_;
    p.Sink = &sink;
    const bool hadFatal = !Fatal_.empty();
    std::int64_t count = 0;
    for (;;) {
        try {
            if (!p.Started) p.Start();
            while (maxDescriptions <= 0 || count < maxDescriptions) {
                if (!p.Seek()) break;
                p.Positioned = false;
                int depth = p.Cur->Depth;
                try {
                    p.Depth = 0;
                    p.NodeElement(p.RootCtx);
                } catch (const Failure&) {
                    if (!Fatal_.empty()) throw;
                    p.SkipRest(depth);
                }
                if (p.Fast) p.FlushHeld();
                ++count;
                ++Descriptions_;
                if (p.RootIsNode) p.Done = true;
            }
            if (!p.Done) p.Seek();
        } catch (const Failure&) {
            p.Done = true;
        } catch (const FastBail&) {
            // libxml2 reads on from the last description boundary (the description under way,
            // if any, is read again from its start)
            p.SwitchToLibxml();
            continue;
        }
        break;
    }
    if (!hadFatal && !Fatal_.empty()) {
        TRdfDiagnostic d;
        d.File = p.Name;
        d.Line = p.ErrLine;
        d.Column = p.ErrCol;
        d.Message =
            (p.ErrMsg.empty() ? std::string("not a well-formed XML file") : p.ErrMsg) + "; " + StoppedText;
        sink.Diagnostic(d);
        ++Errors_;
    }
    p.Sink = nullptr;
    return !p.Done && p.Positioned;
}

} // namespace quandrel
