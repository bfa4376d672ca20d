/*
 * Produces the grammar's events in one of two ways. It can feed a file or in-memory text to
 * libxml2's SAX2 push parser one chunk per Fill. It can also walk a tree that was parsed already,
 * a bounded batch per Fill. The static SAX callbacks find the pump through the context's _private
 * field and track nesting in ParseDepth. While a pass-over set by PassOver is active, they drop
 * events another source has already delivered. Start must build the parser before Fill parses.
 * Close, which the destructor also calls, frees the parser and the file.
 */
#include "rdf/syntax/RdfXmlEventPump.h"

#include "base/Exception.h"
#include "rdf/syntax/XmlDocCache.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <cstring>
#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

namespace quandrel {

namespace {

using EvType = TRdfXmlEventType;
using Event = TRdfXmlEvent;
using Attr = TRdfXmlAttr;

// Bytes handed to the parser at a time: the events of one chunk wait in the queue, so it stays
// small; the row estimate of a streamed file is taken from the event's own offset anyway.
constexpr std::size_t kChunk = 16 * 1024;

// A null libxml2 string, such as the prefix of an unprefixed name, becomes the empty text, so
// callers can assign it without a check.
const char* S(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

TRdfXmlEventPump::TRdfXmlEventPump(const std::string& name, const std::string& path, const std::string& text,
                                   const std::shared_ptr<const TXmlDocument>& doc)
    : Name(name), Path(path), Text(text), Doc(doc) {}

TRdfXmlEventPump::~TRdfXmlEventPump() {
    Close();
}

// myDoc is freed before the context. Both pointers are nulled afterwards, so a second Close does
// nothing.
void TRdfXmlEventPump::Close() {
    if (Parser) {
        if (Parser->myDoc) xmlFreeDoc(Parser->myDoc);
        Parser->myDoc = nullptr;
        xmlFreeParserCtxt(Parser);
    }
    Parser = nullptr;
    if (File) std::fclose(File);
    File = nullptr;
}

// Rewinds the walk to the root and clears any pass-over, so PassOver has to be called again after
// Open.
void TRdfXmlEventPump::Open() {
    Close();
    InstallXmlEntityGuard();
    XmlError.clear();
    ParseEnded = ParseFailed = false;
    ParseDepth = 0;
    WalkStarted = false;
    WalkNode = nullptr;
    TextPos = 0;
    Fed = 0;
    Skipping = SkipRoot = false;
}

// Each call rebuilds the parser and reopens the file, so the input is read again from its first
// byte.
void TRdfXmlEventPump::Start() {
    if (Parser) {
        if (Parser->myDoc) xmlFreeDoc(Parser->myDoc);
        Parser->myDoc = nullptr;
        xmlFreeParserCtxt(Parser);
        Parser = nullptr;
    }
    if (File) std::fclose(File);
    File = nullptr;
    TextPos = 0;
    if (!Path.empty()) {
        // a compressed file is decompressed as it is read
        File = OpenInputFile(Path);
        if (!File) throw Exception("Cannot open file \"" + Path + "\"");
    }
    Fed = 0;
    ParseDepth = 0;
    ParseEnded = ParseFailed = false;
    XmlError.clear();
    // The handler is zeroed, then filled with the library's default SAX2 callbacks. Only the
    // element, text and error callbacks are replaced.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2); // entity declarations and lookups as the library does them
    sax.startElementNs = OnStart;
    sax.endElementNs = OnEnd;
    sax.characters = OnText;
    sax.cdataBlock = OnText;
    sax.ignorableWhitespace = OnText;
    // Comments and processing instructions give no event. Old-style warning and error callbacks
    // are dropped, so errors reach OnError through serror.
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = OnError;
    Parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, Name.c_str());
    if (!Parser) throw Exception("Cannot read \"" + Name + "\" as XML");
    // The static callbacks receive this context and find the pump again through _private.
    Parser->_private = this;
    xmlCtxtUseOptions(Parser, RdfXmlParseOptions());
    Chunk.resize(kChunk);
}

// Skipping starts only when root is set; OnEnd then counts SkipTop down. Example: PassOver(true,
// 2) drops the root start and the first two top-level elements with their content.
void TRdfXmlEventPump::PassOver(bool root, std::int64_t topElements) {
    SkipRoot = root;
    SkipTop = topElements;
    Skipping = SkipRoot;
}

// The library's own SAX2 handlers (entities, the document node) take the parser as their
// context, so ours do too and find the pump through _private.
TRdfXmlEventPump* TRdfXmlEventPump::Self(void* ctx) {
    return static_cast<TRdfXmlEventPump*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void TRdfXmlEventPump::OnError(void* arg, xmlErrorPtr e) {
    auto* self = Self(arg);
    // Warnings are ignored. Once XmlError is set, later errors return here, so the first error is
    // the one kept.
    if (!e || e->level < XML_ERR_ERROR || !self->XmlError.empty()) return;
    std::string msg = e->message ? e->message : "XML error";
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    self->XmlError = self->Name + ":" + std::to_string(e->line) + ":" + std::to_string(e->int2) + ": " + msg;
    self->ErrLine = e->line;
    self->ErrCol = e->int2;
    self->ErrMsg = msg;
}

void TRdfXmlEventPump::Where(Event& e) const {
    const xmlParserInputPtr in = Parser->input;
    e.Line = in ? in->line : 0;
    e.Col = in ? in->col : 0;
    // The position in the parser's UTF-8 text; BytesAt scales it to the file's bytes.
    // (xmlByteConsumed would re-encode the unread input of a non-UTF-8 file at every event.)
    e.Offset = in ? static_cast<std::int64_t>(in->consumed + (in->cur - in->base)) : 0;
}

void TRdfXmlEventPump::PushText(const char* s, std::size_t n, long line) {
    // A null result means the text was appended to the previous text event, which keeps its first
    // piece's position.
    Event* e = Queue->PushText(s, n, Doc ? WalkDepth : ParseDepth);
    if (!e) return;
    if (Parser)
        Where(*e);
    else
        e->Line = line, e->Col = 0;
}

void TRdfXmlEventPump::PushEnd(int depth, long line) {
    Event* e = Queue->PushEnd(depth);
    if (!e) return;
    if (Parser)
        Where(*e);
    else
        e->Line = line, e->Col = 0;
}

// A name of a parser event as a view that outlives the event (see TRdfXmlAttr).
std::string_view TRdfXmlEventPump::NameOf(const xmlChar* p) {
    if (!p) return {};
    const char* s = reinterpret_cast<const char*>(p);
    // Names in the parser's dictionary are returned as they are. Any other name is copied once
    // into the queue's interned set.
    if (Parser && Parser->dict && xmlDictOwns(Parser->dict, p) == 1) return s;
    return Queue->Intern(s);
}

void TRdfXmlEventPump::OnStart(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri,
                               int nbNs, const xmlChar** ns, int nbAttrs, int, const xmlChar** attrs) {
    auto* self = Self(ctx);
    // ParseDepth is counted even while skipping, so depths are right once events flow. After the
    // root, skipping continues only if top-level elements remain.
    if (self->Skipping) {
        // passed over: what the tokenizer gave already
        if (self->ParseDepth++ == 0 && self->SkipRoot) {
            self->SkipRoot = false;
            self->Skipping = self->SkipTop > 0;
        }
        return;
    }
    Event& e = self->Queue->Push(EvType::Start, self->ParseDepth++);
    e.Ns = self->NameOf(uri);
    e.Local = self->NameOf(local);
    e.Prefix = self->NameOf(prefix);
    e.Attrs.resize(nbAttrs);
    for (int i = 0; i < nbAttrs; ++i) {
        // Each attribute is five pointers: local name, prefix, URI, and the value's start and end.
        // The value is not null-terminated.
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

void TRdfXmlEventPump::OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* self = Self(ctx);
    if (self->Skipping) {
        // Depth 1 after the decrement means a top-level element closed. Only then does && count
        // SkipTop down; zero ends the pass-over.
        if (--self->ParseDepth == 1 && --self->SkipTop == 0) self->Skipping = false;
        return;
    }
    self->PushEnd(--self->ParseDepth, 0);
}

void TRdfXmlEventPump::OnText(void* ctx, const xmlChar* s, int n) {
    if (Self(ctx)->Skipping) return;
    Self(ctx)->PushText(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n), 0);
}

// Events of a parsed document, a few hundred at a time.
bool TRdfXmlEventPump::WalkDocument() {
    if (!WalkStarted) {
        WalkStarted = true;
        WalkNode = xmlDocGetRootElement(static_cast<xmlDocPtr>(Doc->Handle()));
        WalkDepth = 0;
    }
    int pushed = 0;
    // The 256 limit is checked per node, so climbing out of deep nesting can push a few Ends past
    // it.
    while (WalkNode && pushed < 256) {
        xmlNodePtr n = WalkNode;
        if (n->type == XML_ELEMENT_NODE) {
            Event& e = Queue->Push(EvType::Start, WalkDepth);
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
            // A childless element gives one Start marked Empty and no End. Comments and other node
            // types push nothing but still advance.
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
            // If the parent's children gave no event, the queue folds this End into the parent's
            // Start as Empty.
            PushEnd(WalkDepth, xmlGetLineNo(n));
            ++pushed;
        }
    }
    return pushed > 0;
}

bool TRdfXmlEventPump::Fill(TRdfXmlEventQueue& queue) {
    Queue = &queue;
    if (Doc) return WalkDocument();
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
    // A zero-byte read is sent as the terminating call, letting the parser report unclosed
    // elements. The next Fill then returns false.
    const int rc = xmlParseChunk(Parser, data, static_cast<int>(n), n == 0);
    if (n == 0) ParseEnded = true;
    if (rc != 0 || !Parser->wellFormed) {
        ParseFailed = true;
        ParseEnded = true;
    }
    // True even when the chunk completed no event, so the caller keeps calling until events or
    // false arrive.
    return true;
}

std::int64_t TRdfXmlEventPump::BytesAt(const Event* e) const {
    if (Doc || !e || !Parser || e->Offset <= 0) return 0;
    const xmlParserInputPtr in = Parser->input;
    if (!in || !in->buf || !in->buf->encoder) return e->Offset; // UTF-8: the file's own bytes
    // another encoding: the text position in proportion to the bytes read for the text decoded
    const double decoded = static_cast<double>(in->consumed + (in->end - in->base));
    // Example: 2000 bytes fed and 1000 UTF-8 bytes decoded put an event at offset 300 at byte 600.
    return decoded > 0 ? static_cast<std::int64_t>(e->Offset * (static_cast<double>(Fed) / decoded))
                       : e->Offset;
}

} // namespace quandrel
