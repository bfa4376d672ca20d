/*
 * Turns the event stream into RDF statements by the RDF/XML grammar. This covers node and property
 * elements, rdf:li numbering, the three parseType forms and reification through rdf:ID on a
 * property. Read drives the work: Start finds the root, Seek moves to each top-level node element,
 * and NodeElement and PropertyElt recurse with a Ctx carrying base and language. Storage for each
 * depth (Levels, AttrPool) is reused from element to element. With a tentative source, statements
 * are held until a description is read whole, and any diagnostic throws TRdfXmlHandOver. Retract
 * then undoes the unfinished description's blank numbers and IDs.
 */
#include "rdf/syntax/RdfXmlGrammar.h"

#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/TurtleReader.h" // ResolveIriRef

#include <cctype>
#include <map>

namespace quandrel {

namespace {

constexpr std::string_view kRdf = TRdfXmlEventSource::RdfNamespace;
constexpr std::string_view kXmlNs = TRdfXmlEventSource::XmlNamespace;

bool IsNcName(std::string_view s) {
    // Examples: "_a1" and "a-b.c" pass; "1a", "-a" and the empty name fail.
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
    // Text escapes "&", "<" and ">" but keeps quotes, tabs and newlines. Attribute values escape
    // quotes, tabs and newlines but keep ">". Both escape "\r". Example: text a<b>"c" gives
    // a&lt;b&gt;"c".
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
    // The empty text counts as whitespace, so empty text events pass every whitespace check.
    for (char c : s)
        if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r')) return false;
    return true;
}

} // namespace

// The rdf:Description and rdf:li IRIs and the rdf:type node are built once, so comparisons and
// type statements need no new string.
TRdfXmlGrammar::TRdfXmlGrammar(const std::string& name, const std::string& base, TOutcome outcome)
    : Name(name), InitialBase(base), Out(outcome), DescriptionIri(std::string(kRdf) + "Description"),
      LiIri(std::string(kRdf) + "li"), TypeNode(Iri(std::string(kRdf) + "type")) {}

void TRdfXmlGrammar::Use(TRdfXmlEventSource& source, bool tentative) {
    Source = &source;
    Tentative = tentative;
}

// Sets the grammar up for a new read of the document from its start: the queue, position flags,
// blank counter, known IDs, held statements and outcome fields are cleared.
void TRdfXmlGrammar::Reset() {
    Queue.Clear();
    Cur = nullptr;
    Started = Done = Positioned = false;
    RootIsNode = false;
    Blank = 0;
    BoundaryBlank = 0;
    Ids.clear();
    IdsAdded.clear();
    Held.clear();
    HeldText.clear();
    Out.Descriptions = 0;
    Out.Fatal.clear();
    Out.RootNs.clear();
}

void TRdfXmlGrammar::Retract(bool rootDelivered) {
    // Drops what the unfinished description produced. The blank counter returns to the last
    // boundary, so a reread gives the same _g labels. IDs registered since that boundary are
    // forgotten, so the reread does not report them as used twice.
    Held.clear();
    HeldText.clear();
    Blank = BoundaryBlank;
    for (auto& id : IdsAdded)
        Ids.erase(id);
    IdsAdded.clear();
    Queue.Clear();
    Cur = nullptr;
    Positioned = false;
    if (!rootDelivered) Started = false; // the root was not reached: Start reads it again
}

// Refills the drained queue; false when no event is left (the source's Failed tells why).
bool TRdfXmlGrammar::Fill() {
    // The source may return true without queuing anything, such as a chunk that completed no
    // event, hence the loop. Clearing the queue reuses its slots, so Cur is nulled.
    Queue.Clear();
    Cur = nullptr;
    while (Queue.Tail == 0)
        if (!Source->Fill(Queue)) return false;
    return true;
}

void TRdfXmlGrammar::Read(TRdfSink& sink, std::int64_t maxDescriptions, std::int64_t& count) {
    Sink = &sink;
    try {
        if (!Started) Start();
        // maxDescriptions of 0 or less reads all. count adds up across calls, so a second call
        // continues the caller's total.
        while (maxDescriptions <= 0 || count < maxDescriptions) {
            if (!Seek()) break;
            Positioned = false;
            int depth = Cur->Depth;
            try {
                Depth = 0;
                NodeElement(RootCtx);
            } catch (const Failure&) {
                // A Failure with Fatal set means broken XML and goes to the outer catch. Otherwise
                // only this description is abandoned: its remaining events are skipped and reading
                // goes on. It still counts as read.
                if (!Out.Fatal.empty()) throw;
                SkipRest(depth);
            }
            if (Tentative) FlushHeld();
            ++count;
            ++Out.Descriptions;
            // When the root is itself a node element, it is the document's only description.
            if (RootIsNode) Done = true;
        }
        // Moves on to the next top-level start, or finds the end, so Done and Positioned tell
        // whether more remains.
        if (!Done) Seek();
    } catch (const Failure&) {
        Done = true;
    }
    Sink = nullptr;
}

// ---- statements held back while the source is tentative ------------------------------------
void TRdfXmlGrammar::Hold(const Node& s, const Node& p, const Node& o) {
    // All five strings of a statement go into the one HeldText buffer as offsets and lengths.
    // Example: subject "_g0" at offset 0 with length 3, predicate right after it.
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
void TRdfXmlGrammar::FlushHeld() {
    // The views point into HeldText, so they are used only before the buffer is cleared below.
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
    // The counter and ID list now mark this description as the point Retract returns to.
    BoundaryBlank = Blank;
    IdsAdded.clear();
}
std::int64_t TRdfXmlGrammar::LineNo() {
    return Cur ? Cur->Line : 0;
}

void TRdfXmlGrammar::Diagnose(const std::string& message) {
    if (Tentative) throw TRdfXmlHandOver{}; // libxml2 reads the description again and gives its positions
    // Without tentative mode, the error is counted and, when a sink is set, passed on with the
    // current event's line and column. Reading then continues.
    ++Out.Errors;
    if (!Sink) return;
    TRdfDiagnostic d;
    d.File = Name;
    d.Line = LineNo();
    d.Column = Cur ? Cur->Col : 0;
    d.Message = message;
    Sink->Diagnostic(d);
}
void TRdfXmlGrammar::Fail(const std::string& message) {
    Diagnose(message);
    throw Failure{};
}
void TRdfXmlGrammar::NotWellFormed() {
    // The source's own message is preferred; the generic text is used only when it gave none.
    Out.Fatal = Source->FailureText().empty() ? Name + ": not a well-formed XML file" : Source->FailureText();
    Done = true;
    throw Failure{};
}

// Next event; false at the end; not-well-formed XML throws (then Fatal is set).
bool TRdfXmlGrammar::Advance() {
    // Cur points into the queue's slots and stays valid until the next Fill clears the queue.
    if (Queue.Head == Queue.Tail && !Fill()) {
        if (Source->Failed()) NotWellFormed();
        Done = true;
        return false;
    }
    Cur = &Queue.Events[Queue.Head++];
    return true;
}
TRdfXmlGrammar::EvType TRdfXmlGrammar::Type() const {
    return Cur->Type;
}

std::string TRdfXmlGrammar::ElementIri() {
    std::string iri;
    ElementIriTo(iri);
    return iri;
}
void TRdfXmlGrammar::ElementIriTo(std::string& out) {
    if (Cur->Ns.empty())
        Fail("element \"" + (Cur->Prefix.empty() ? "" : std::string(Cur->Prefix) + ":") +
             std::string(Cur->Local) + "\" has no namespace");
    out.assign(Cur->Ns);
    out += Cur->Local;
}
// The current element's attributes, kept for the grammar level at depth.
std::vector<TRdfXmlGrammar::Attr>& TRdfXmlGrammar::Attributes(int depth) {
    // The event's attribute vector is swapped into the pool slot for this depth, so it survives
    // refills of the queue. The event gets the slot's old vector back, whose storage is then
    // reused.
    std::vector<Attr>& mine = AttrPool[depth];
    std::swap(mine, Cur->Attrs);
    return mine;
}
// The context of an element: its parent's, unless xml:base or xml:lang change it (then a
// copy in the level's storage).
const TRdfXmlGrammar::Ctx& TRdfXmlGrammar::DeriveAt(int depth, const Ctx& parent,
                                                    const std::vector<Attr>& attrs) {
    // Without xml:base or xml:lang, the parent's context is returned by reference and nothing is
    // copied.
    for (auto& a : attrs)
        if (a.Ns == kXmlNs && (a.Local == "base" || a.Local == "lang")) {
            Ctx& c = Levels[depth].Derived;
            c = Derive(parent, attrs);
            return c;
        }
    return parent;
}
TRdfXmlGrammar::Ctx TRdfXmlGrammar::Derive(const Ctx& parent, const std::vector<Attr>& attrs) {
    Ctx c = parent;
    for (auto& a : attrs) {
        if (a.Ns != kXmlNs) continue;
        if (a.Local == "base") {
            std::string b = a.Value;
            // The fragment of xml:base is cut before resolution: "c#x" is resolved as "c" against
            // the parent's base, or taken as it is when there is none.
            auto hash = b.find('#');
            if (hash != std::string::npos) b.resize(hash);
            c.Base = std::make_shared<const std::string>(c.HasBase() ? ResolveIriRef(*c.Base, b) : b);
        } else if (a.Local == "lang") {
            // xml:lang="" sets an empty language, so a child can clear its ancestor's language.
            c.Lang = a.Value;
        }
    }
    return c;
}
std::string TRdfXmlGrammar::Resolve(const Ctx& c, const std::string& ref) {
    return c.HasBase() ? ResolveIriRef(*c.Base, ref) : ref;
}
void TRdfXmlGrammar::ResolveTo(const Ctx& c, const std::string& ref, std::string& out) {
    // References that resolve to themselves are copied without calling ResolveIriRef.
    if (!c.HasBase() || ResolvesToItself(ref))
        out.assign(ref);
    else
        out = ResolveIriRef(*c.Base, ref);
}
TRdfXmlGrammar::Node TRdfXmlGrammar::NewBlank() {
    Node n;
    n.Kind = TTermKind::BlankNode;
    // Generated labels are _g0, _g1 and so on, in the order blank nodes are made.
    n.Value = "_g" + std::to_string(Blank++);
    return n;
}
TRdfXmlGrammar::Node TRdfXmlGrammar::NodeId(const std::string& id) {
    if (!IsNcName(id)) Fail("rdf:nodeID \"" + id + "\" is not a valid name");
    Node n;
    n.Kind = TTermKind::BlankNode;
    // An id starting with "_" gets one more "_": "_g0" becomes "__g0". Since "g0" stays "g0", no
    // rdf:nodeID can take a generated _g label.
    n.Value = (!id.empty() && id[0] == '_' ? "_" : "") + id;
    return n;
}
TRdfXmlGrammar::Node TRdfXmlGrammar::Iri(std::string v) {
    Node n;
    n.Kind = TTermKind::Iri;
    n.Value = std::move(v);
    return n;
}
TRdfXmlGrammar::Node TRdfXmlGrammar::IdIri(const Ctx& c, const std::string& id) {
    if (!IsNcName(id)) Fail("rdf:ID \"" + id + "\" is not a valid name");
    std::string iri = Resolve(c, "#" + id);
    // The check covers the whole document: the same ID resolved against the same base fails the
    // second time. In tentative mode, each ID added is kept so Retract can remove it.
    if (!Ids.insert(iri).second) Fail("rdf:ID \"" + id + "\" is used twice");
    if (Tentative) IdsAdded.push_back(iri);
    return Iri(iri);
}
TRdfTerm TRdfXmlGrammar::View(const Node& n) {
    TRdfTerm t;
    t.Kind = n.Kind;
    t.Value = n.Value;
    t.Datatype = n.Datatype;
    t.Language = n.Language;
    return t;
}
void TRdfXmlGrammar::Emit(const Node& s, const Node& p, const Node& o) {
    // A tentative source holds the statement until FlushHeld; otherwise it goes to the sink with
    // the current event's line.
    if (Tentative) {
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
void TRdfXmlGrammar::Reify(const Node& r, const Node& s, const Node& p, const Node& o) {
    // Four statements describe the triple (s, p, o) under the node r: its type rdf:Statement, then
    // subject, predicate and object.
    std::string rdf(kRdf);
    Emit(r, TypeNode, Iri(rdf + "Statement"));
    Emit(r, Iri(rdf + "subject"), s);
    Emit(r, Iri(rdf + "predicate"), p);
    Emit(r, Iri(rdf + "object"), o);
}

// The content of a parseType="Literal" property in canonical form, up to the property's end.
void TRdfXmlGrammar::LiteralContent(std::string& out) {
    struct TOpen {
        std::string QName;
        std::map<std::string, std::string> Rendered;
    };
    // Each open element keeps the prefix-to-URI map in scope below it. An End with no open element
    // is the property's own end, which stops the loop.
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
            // A prefix needs a declaration when it is not in scope and has a non-empty URI, or
            // when it is bound to another URI. Example: an inner ex:b under ex:a with the same ex
            // URI gets no xmlns.
            if (it == mine.end() ? !uri.empty() : it->second != uri) {
                decls[prefix] = uri;
                mine[prefix] = uri;
            }
        };
        use(e.Prefix, e.Ns);
        // The std::map orders attributes by namespace and then local name, and declarations by
        // prefix, whatever order the source gave.
        std::map<std::pair<std::string, std::string>, std::string> attrs;
        for (const Attr& a : e.Attrs) {
            if (!a.Ns.empty()) use(a.Prefix, a.Ns);
            std::string text = (!a.Ns.empty() && !a.Prefix.empty() ? std::string(a.Prefix) + ":" : "") +
                               std::string(a.Local) + "=\"";
            EscapeC14n(text, a.Value, true);
            attrs[{std::string(a.Ns), std::string(a.Local)}] = text + "\"";
        }
        std::string qname =
            (!e.Ns.empty() && !e.Prefix.empty() ? std::string(e.Prefix) + ":" : "") + std::string(e.Local);
        out += "<" + qname;
        for (auto& [prefix, uri] : decls) {
            out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
            EscapeC14n(out, uri, true);
            out += "\"";
        }
        for (auto& [key, text] : attrs)
            out += " " + text;
        out += ">";
        // An empty element is written as an opening and a closing tag; its scope map is not kept
        // since nothing goes inside.
        if (e.Empty)
            out += "</" + qname + ">";
        else
            open.push_back({std::move(qname), std::move(mine)});
    }
}

bool TRdfXmlGrammar::IsCoreSyntaxName(std::string_view local) {
    // Core syntax names, with rdf:li and rdf:Description, are rejected as node elements, property
    // elements or attributes where the grammar forbids them.
    return local == "RDF" || local == "ID" || local == "about" || local == "parseType" ||
           local == "resource" || local == "nodeID" || local == "datatype";
}
bool TRdfXmlGrammar::IsOldName(std::string_view local) {
    return local == "aboutEach" || local == "aboutEachPrefix" || local == "bagID";
}

// A node element at the reader's position; with a link, (linkS, linkP, node) is emitted first.
TRdfXmlGrammar::Node TRdfXmlGrammar::NodeElement(const Ctx& parent, const Node* linkS, const Node* linkP,
                                                 Node* linkNode) {
    // The type IRI goes into this level's Type node, which stays in place while the properties
    // recurse into deeper levels.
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
        // rdf:RDF, the attribute-only names, the old names and rdf:li cannot name a node element.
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
    // Two of the same attribute also count twice: any count above one fails. With none, the
    // subject is a new blank node.
    if (ids > 1) Fail("a node element may have only one of rdf:ID, rdf:about and rdf:nodeID");
    if (ids == 0) subject = NewBlank();
    // The statement linking the parent property to this node is emitted before the node's own
    // statements.
    if (linkS) {
        Emit(*linkS, *linkP, subject);
        if (linkNode) *linkNode = subject;
    }
    // rdf:Description gives no type statement; any other element name is the subject's rdf:type.
    if (iri != DescriptionIri) Emit(subject, TypeNode, type);
    for (auto& a : attrs) {
        // Attributes without a namespace give no statement. Other attributes become literals in
        // the context's language, except rdf:type, which gives a resolved IRI.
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

void TRdfXmlGrammar::PropertyEltList(const Node& subject, const Ctx& c) {
    // Each property list numbers its own rdf:li elements from 1.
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

void TRdfXmlGrammar::PropertyElt(const Node& subject, const Ctx& parent, int& li) {
    if (++Depth > kMaxDepth) Fail("elements are nested too deeply");
    TLevel& level = Levels[Depth];
    Node& pred = level.Pred;
    pred.Kind = TTermKind::Iri;
    std::string& iri = pred.Value;
    ElementIriTo(iri);
    // Example: the second rdf:li in a list becomes the predicate rdf:_2.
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
    // With rdf:ID on the property, every triple this property produces is also reified under that
    // ID's IRI.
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
            // Example: items a and b with cells _g5 and _g6 give (s p _g5), (_g5 first a), (_g5
            // rest _g6), (_g6 first b) and (_g6 rest nil). The cells are numbered after any blank
            // nodes the items took.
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
        // Example: <p rdf:resource="x" ex:q="v"/> gives (s p x) and (x ex:q "v"). Without
        // resource, nodeID or property attributes, the object is an empty literal.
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
            // NodeElement emits (subject, pred, node) itself, so only the reification is added
            // here.
            NodeElement(c, &subject, &pred, &o);
            if (id) Reify(reif, subject, pred, o);
        } else {
            if (hasNode && !IsWhitespace(Cur->Text)) Fail("a property element cannot mix text and elements");
            text += Cur->Text;
        }
    }
    // Only an element with no text event at all counts as empty. Whitespace-only content becomes a
    // literal of that whitespace.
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
void TRdfXmlGrammar::Start() {
    // Events before the first element start are skipped. If none is found, Advance has already set
    // Done.
    Started = true;
    for (;;) {
        if (!Advance()) return;
        if (Type() == EvType::Start) break;
    }
    Out.RootNs = Cur->NsDecls;
    Ctx base;
    base.Base = std::make_shared<const std::string>(InitialBase);
    // With rdf:RDF as the root, descriptions are its children at depth 1, and its xml:base or
    // xml:lang apply to them. An empty rdf:RDF holds nothing to read.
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
bool TRdfXmlGrammar::Seek() {
    // Events deeper than TopDepth are passed by. An End below TopDepth is the root's end and
    // finishes the document.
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
        // Stray text gives a diagnostic and reading continues; in tentative mode the diagnostic
        // hands over to libxml2 instead.
        if (t == EvType::Text && d == TopDepth && !IsWhitespace(Cur->Text)) {
            Diagnose("text is not allowed between descriptions");
        }
    }
    return false;
}

void TRdfXmlGrammar::SkipRest(int depth) {
    // back to the end of the failed top-level element
    while (!Done && Cur && Cur->Depth > depth) {
        if (Queue.Head == Queue.Tail && !Fill()) {
            // Runs inside Read's handler, so broken XML is recorded in Fatal rather than thrown as
            // Advance would.
            if (Source->Failed())
                Out.Fatal = Source->FailureText().empty() ? Name + ": not a well-formed XML file"
                                                          : Source->FailureText();
            Done = true;
            break;
        }
        Cur = &Queue.Events[Queue.Head++];
    }
}

} // namespace quandrel
