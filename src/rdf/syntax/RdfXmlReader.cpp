#include "rdf/syntax/RdfXmlReader.h"

#include "base/Exception.h"
#include "rdf/loaders/XmlDocCache.h"
#include "rdf/syntax/TurtleReader.h" // ResolveIriRef
#include "textio/InputStream.h"

#include <cstring>
#include <functional>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <map>

namespace quandrel {

namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
constexpr int kMaxDepth = 512;

struct Node {
    TTermKind Kind = TTermKind::None;
    std::string Value, Datatype, Language;
};

struct Attr {
    std::string Ns, Local, Value;
    bool IsRdf(std::string_view name) const { return Ns == kRdf && Local == name; }
};

struct Ctx {
    std::string Base, Lang;
};

struct Failure {};

const char* S(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : "";
}

bool IsNcName(std::string_view s) {
    if (s.empty()) return false;
    // combining marks and extenders may follow a name's first character but not be it
    if (s.size() >= 2 &&
        (static_cast<unsigned char>(s[0]) == 0xCC ||
         (static_cast<unsigned char>(s[0]) == 0xCD && static_cast<unsigned char>(s[1]) < 0xB0) ||
         static_cast<unsigned char>(s[0]) == 0xC2 && static_cast<unsigned char>(s[1]) == 0xB7))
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

void C14nChildren(xmlNodePtr parent, std::string& out, const std::map<std::string, std::string>& rendered) {
    for (xmlNodePtr n = parent->children; n; n = n->next) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            EscapeC14n(out, S(n->content), false);
        } else if (n->type == XML_ELEMENT_NODE) {
            std::map<std::string, std::string> mine = rendered;
            std::map<std::string, std::string> decls;
            auto use = [&](xmlNsPtr ns) {
                std::string prefix = ns ? S(ns->prefix) : "";
                std::string uri = ns ? S(ns->href) : "";
                auto it = mine.find(prefix);
                if (it == mine.end() ? !uri.empty() : it->second != uri) {
                    decls[prefix] = uri;
                    mine[prefix] = uri;
                }
            };
            use(n->ns);
            std::map<std::pair<std::string, std::string>, std::string> attrs;
            for (xmlAttrPtr a = n->properties; a; a = a->next) {
                if (a->ns) use(a->ns);
                xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
                attrs[{a->ns ? S(a->ns->href) : "", S(a->name)}] =
                    (a->ns && a->ns->prefix ? std::string(S(a->ns->prefix)) + ":" : "") + S(a->name) + "=\"" +
                    [&] {
                        std::string e;
                        EscapeC14n(e, S(v), true);
                        return e;
                    }() +
                    "\"";
                xmlFree(v);
            }
            std::string qname =
                (n->ns && n->ns->prefix ? std::string(S(n->ns->prefix)) + ":" : "") + S(n->name);
            out += "<" + qname;
            for (auto& [prefix, uri] : decls) {
                out += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
                EscapeC14n(out, uri, true);
                out += "\"";
            }
            for (auto& [key, text] : attrs)
                out += " " + text;
            out += ">";
            C14nChildren(n, out, mine);
            out += "</" + qname + ">";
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
    xmlTextReaderPtr R = nullptr;
    std::shared_ptr<const TXmlDocument> Doc;
    std::string Path, Text, Name, InitialBase;
    bool Started = false, Done = false, Positioned = false, Pending = false;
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

    ~Impl() { Close(); }
    void Close() {
        if (R) xmlFreeTextReader(R);
        R = nullptr;
    }

    static void OnError(void* arg, const xmlError* e) {
        auto* self = static_cast<Impl*>(arg);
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

    void Open() {
        Close();
        InstallXmlEntityGuard();
        XmlError.clear();
        if (Doc) {
            R = xmlReaderWalker(static_cast<xmlDocPtr>(Doc->Handle()));
        } else if (!Path.empty()) {
            // a compressed file is decompressed as it is read
            R = IsCompressedName(Path)
                    ? xmlReaderForIO(InputStreamReadCallback, InputStreamCloseCallback,
                                     OpenForCallbacks(Path), Path.c_str(), nullptr, RdfXmlParseOptions())
                    : xmlReaderForFile(Path.c_str(), nullptr, RdfXmlParseOptions());
            if (!R) throw Exception("Cannot open file \"" + Path + "\"");
        } else {
            R = xmlReaderForMemory(Text.data(), static_cast<int>(Text.size()), Name.c_str(), nullptr,
                                   RdfXmlParseOptions());
        }
        if (!R) throw Exception("Cannot read \"" + Name + "\" as XML");
        if (!Doc) // a document walker has no parser to report errors
            xmlTextReaderSetStructuredErrorHandler(
                R, [](void* arg, xmlErrorPtr e) { OnError(arg, e); }, this);
        Started = Done = Positioned = Pending = false;
        RootIsNode = false;
        Blank = 0;
        Ids.clear();
        Owner->Descriptions_ = 0;
        Owner->Fatal_.clear();
        Owner->RootNs_.clear();
    }

    std::int64_t LineNo() {
        long l = xmlTextReaderGetParserLineNumber(R);
        if (l <= 0) {
            xmlNodePtr n = xmlTextReaderCurrentNode(R);
            if (n) l = xmlGetLineNo(n);
        }
        return l;
    }

    void Diagnose(const std::string& message) {
        ++Owner->Errors_;
        if (!Sink) return;
        TRdfDiagnostic d;
        d.File = Name;
        d.Line = LineNo();
        d.Column = Doc ? 0 : xmlTextReaderGetParserColumnNumber(R);
        d.Message = message;
        Sink->Diagnostic(d);
    }
    [[noreturn]] void Fail(const std::string& message) {
        Diagnose(message);
        throw Failure{};
    }

    // Next node; false at the end or on an XML error (then Fatal is set).
    bool Advance() {
        if (Pending) {
            Pending = false;
            return true;
        }
        int rc = xmlTextReaderRead(R);
        if (rc == 1) return true;
        if (rc < 0) {
            Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
            Done = true;
            throw Failure{};
        }
        Done = true;
        return false;
    }
    int Type() { return xmlTextReaderNodeType(R); }

    std::string ElementIri() {
        std::string ns = S(xmlTextReaderConstNamespaceUri(R));
        if (ns.empty())
            Fail(std::string("element \"") + S(xmlTextReaderConstName(R)) + "\" has no namespace");
        return ns + S(xmlTextReaderConstLocalName(R));
    }
    std::vector<Attr> Attributes() {
        std::vector<Attr> out;
        if (xmlTextReaderMoveToFirstAttribute(R) == 1) {
            do {
                Attr a{S(xmlTextReaderConstNamespaceUri(R)), S(xmlTextReaderConstLocalName(R)),
                       S(xmlTextReaderConstValue(R))};
                if (a.Ns == kXmlnsNs || (a.Ns.empty() && a.Local == "xmlns")) {
                    if (xmlTextReaderDepth(R) == 0 || true) {
                        // kept for RootNamespaces(); not an RDF attribute
                    }
                    a.Ns = std::string(kXmlnsNs);
                }
                out.push_back(std::move(a));
            } while (xmlTextReaderMoveToNextAttribute(R) == 1);
            xmlTextReaderMoveToElement(R);
        }
        return out;
    }
    Ctx Derive(const Ctx& parent, const std::vector<Attr>& attrs) {
        Ctx c = parent;
        for (auto& a : attrs) {
            if (a.Ns != kXmlNs) continue;
            if (a.Local == "base") {
                std::string b = a.Value;
                auto hash = b.find('#');
                if (hash != std::string::npos) b.resize(hash);
                c.Base = c.Base.empty() ? b : ResolveIriRef(c.Base, b);
            } else if (a.Local == "lang") {
                c.Lang = a.Value;
            }
        }
        return c;
    }
    std::string Resolve(const Ctx& c, const std::string& ref) {
        return c.Base.empty() ? ref : ResolveIriRef(c.Base, ref);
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
    Node Iri(std::string v) {
        Node n;
        n.Kind = TTermKind::Iri;
        n.Value = std::move(v);
        return n;
    }
    Node IdIri(const Ctx& c, const std::string& id) {
        if (!IsNcName(id)) Fail("rdf:ID \"" + id + "\" is not a valid name");
        std::string iri = Resolve(c, "#" + id);
        if (!Ids.insert(iri).second) Fail("rdf:ID \"" + id + "\" is used twice");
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
        TRdfStatement st;
        st.Subject = View(s);
        st.Predicate = View(p);
        st.Object = View(o);
        st.Line = LineNo();
        Sink->Statement(st);
    }
    void Reify(const Node& r, const Node& s, const Node& p, const Node& o) {
        std::string rdf(kRdf);
        Emit(r, Iri(rdf + "type"), Iri(rdf + "Statement"));
        Emit(r, Iri(rdf + "subject"), s);
        Emit(r, Iri(rdf + "predicate"), p);
        Emit(r, Iri(rdf + "object"), o);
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
        std::string iri = ElementIri();
        bool empty = xmlTextReaderIsEmptyElement(R) == 1;
        auto attrs = Attributes();
        Ctx c = Derive(parent, attrs);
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
                subject = Iri(Resolve(c, a.Value));
                ++ids;
            }
        }
        if (ids > 1) Fail("a node element may have only one of rdf:ID, rdf:about and rdf:nodeID");
        if (ids == 0) subject = NewBlank();
        if (linkS) {
            Emit(*linkS, *linkP, subject);
            if (linkNode) *linkNode = subject;
        }
        std::string rdf(kRdf);
        if (iri != rdf + "Description") Emit(subject, Iri(rdf + "type"), Iri(iri));
        for (auto& a : attrs) {
            if (a.Ns == kXmlNs || a.Ns == kXmlnsNs || a.Ns.empty()) continue;
            if (a.Ns == kRdf) {
                if (a.Local == "ID" || a.Local == "nodeID" || a.Local == "about") continue;
                if (IsCoreSyntaxName(a.Local) || IsOldName(a.Local) || a.Local == "li" ||
                    a.Local == "Description")
                    Fail("rdf:" + a.Local + " is not allowed as an attribute here");
                if (a.Local == "type") {
                    Emit(subject, Iri(rdf + "type"), Iri(Resolve(c, a.Value)));
                    continue;
                }
            }
            Node lit;
            lit.Kind = TTermKind::Literal;
            lit.Value = a.Value;
            lit.Language = c.Lang;
            Emit(subject, Iri(a.Ns + a.Local), lit);
        }
        if (!empty) PropertyEltList(subject, c);
        --Depth;
        return subject;
    }

    void PropertyEltList(const Node& subject, const Ctx& c) {
        int li = 1;
        for (;;) {
            if (!Advance()) Fail("element is not closed");
            int t = Type();
            if (t == XML_READER_TYPE_END_ELEMENT) return;
            if (t == XML_READER_TYPE_ELEMENT) {
                PropertyElt(subject, c, li);
            } else if (t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA) {
                if (!IsWhitespace(S(xmlTextReaderConstValue(R))))
                    Fail("text is not allowed between properties");
            }
        }
    }

    void PropertyElt(const Node& subject, const Ctx& parent, int& li) {
        if (++Depth > kMaxDepth) Fail("elements are nested too deeply");
        std::string iri = ElementIri();
        std::string rdf(kRdf);
        if (iri == rdf + "li") {
            iri = rdf + "_" + std::to_string(li++);
        } else if (iri.compare(0, kRdf.size(), kRdf) == 0) {
            std::string_view local = std::string_view(iri).substr(kRdf.size());
            if (IsCoreSyntaxName(local) || IsOldName(local) || local == "Description")
                Fail("rdf:" + std::string(local) + " cannot be a property element");
        }
        Node pred = Iri(iri);
        bool empty = xmlTextReaderIsEmptyElement(R) == 1;
        auto attrs = Attributes();
        Ctx c = Derive(parent, attrs);
        const Attr *id = nullptr, *parseType = nullptr, *datatype = nullptr, *resource = nullptr,
                   *nodeId = nullptr;
        std::vector<const Attr*> props;
        for (auto& a : attrs) {
            if (a.Ns == kXmlNs || a.Ns == kXmlnsNs || a.Ns.empty()) continue;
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
                    Fail("rdf:" + a.Local + " is not allowed as an attribute here");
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
                        int t = Type();
                        if (t == XML_READER_TYPE_END_ELEMENT) break;
                        if (t == XML_READER_TYPE_ELEMENT) {
                            items.push_back(NodeElement(c));
                        } else if ((t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA) &&
                                   !IsWhitespace(S(xmlTextReaderConstValue(R)))) {
                            Fail("text is not allowed in a collection");
                        }
                    }
                }
                if (items.empty()) {
                    emit(Iri(rdf + "nil"));
                } else {
                    std::vector<Node> cells;
                    for (size_t i = 0; i < items.size(); ++i)
                        cells.push_back(NewBlank());
                    emit(cells[0]);
                    for (size_t i = 0; i < items.size(); ++i) {
                        Emit(cells[i], Iri(rdf + "first"), items[i]);
                        Emit(cells[i], Iri(rdf + "rest"),
                             i + 1 < items.size() ? cells[i + 1] : Iri(rdf + "nil"));
                    }
                }
            } else {
                // "Literal" and every other value: the content as XML text
                Node lit;
                lit.Kind = TTermKind::Literal;
                lit.Datatype = rdf + "XMLLiteral";
                if (!empty) {
                    xmlNodePtr node = xmlTextReaderExpand(R);
                    if (!node) {
                        Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
                        Done = true;
                        throw Failure{};
                    }
                    C14nChildren(node, lit.Value, {});
                    int rc = xmlTextReaderNext(R);
                    if (rc < 0) {
                        Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
                        Done = true;
                        throw Failure{};
                    }
                    if (rc == 1)
                        Pending = true;
                    else
                        Done = true;
                }
                emit(lit);
            }
            --Depth;
            return;
        }
        auto emptyProperty = [&]() {
            if (datatype && (resource || nodeId || !props.empty()))
                Fail("rdf:datatype is not allowed on an empty property with resource or properties");
            if (resource || nodeId || !props.empty()) {
                Node o = resource ? Iri(Resolve(c, resource->Value))
                         : nodeId ? NodeId(nodeId->Value)
                                  : NewBlank();
                emit(o);
                for (auto* a : props) {
                    if (a->Ns == kRdf && a->Local == "type") {
                        Emit(o, Iri(rdf + "type"), Iri(Resolve(c, a->Value)));
                        continue;
                    }
                    Node lit;
                    lit.Kind = TTermKind::Literal;
                    lit.Value = a->Value;
                    lit.Language = c.Lang;
                    Emit(o, Iri(a->Ns + a->Local), lit);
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
        // content: text, or exactly one node element
        std::string text;
        bool hasNode = false;
        for (;;) {
            if (!Advance()) Fail("element is not closed");
            int t = Type();
            if (t == XML_READER_TYPE_END_ELEMENT) break;
            if (t == XML_READER_TYPE_ELEMENT) {
                if (hasNode) Fail("a property element may hold only one node element");
                if (!IsWhitespace(text)) Fail("a property element cannot mix text and elements");
                if (resource || nodeId || datatype || !props.empty())
                    Fail("a property element with a node inside cannot have rdf:resource, rdf:nodeID, "
                         "rdf:datatype or properties");
                hasNode = true;
                Node o;
                NodeElement(c, &subject, &pred, &o);
                if (id) Reify(reif, subject, pred, o);
            } else if (t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA ||
                       t == XML_READER_TYPE_WHITESPACE || t == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
                if (hasNode && !IsWhitespace(S(xmlTextReaderConstValue(R))))
                    Fail("a property element cannot mix text and elements");
                text += S(xmlTextReaderConstValue(R));
            }
        }
        if (!hasNode && text.empty()) {
            emptyProperty(); // <p ...></p> is the same as <p .../>
        } else if (!hasNode) {
            if (resource || nodeId) Fail("a property element with rdf:resource or rdf:nodeID must be empty");
            if (!props.empty()) Fail("a property element with property attributes must be empty");
            Node lit;
            lit.Kind = TTermKind::Literal;
            lit.Value = std::move(text);
            if (datatype)
                lit.Datatype = Resolve(c, datatype->Value);
            else
                lit.Language = c.Lang;
            emit(lit);
        }
        --Depth;
    }

    // Moves to the root element and reads its namespaces and context.
    void Start() {
        Started = true;
        for (;;) {
            if (!Advance()) return;
            if (Type() == XML_READER_TYPE_ELEMENT) break;
        }
        auto attrs = Attributes();
        for (auto& a : attrs)
            if (a.Ns == kXmlnsNs) Owner->RootNs_.emplace_back(a.Local == "xmlns" ? "" : a.Local, a.Value);
        std::string ns = S(xmlTextReaderConstNamespaceUri(R));
        std::string local = S(xmlTextReaderConstLocalName(R));
        Ctx base;
        base.Base = InitialBase;
        if (ns == kRdf && local == "RDF") {
            RootCtx = Derive(base, attrs);
            TopDepth = 1;
            if (xmlTextReaderIsEmptyElement(R) == 1) Done = true;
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
            int t = Type();
            int d = xmlTextReaderDepth(R);
            if (t == XML_READER_TYPE_ELEMENT && d == TopDepth) {
                Positioned = true;
                return true;
            }
            if (t == XML_READER_TYPE_END_ELEMENT && d < TopDepth) {
                Done = true;
                return false;
            }
            if ((t == XML_READER_TYPE_TEXT || t == XML_READER_TYPE_CDATA) && d == TopDepth &&
                !IsWhitespace(S(xmlTextReaderConstValue(R)))) {
                Diagnose("text is not allowed between descriptions");
            }
        }
        return false;
    }

    void SkipRest(int depth) {
        // back to the end of the failed top-level element
        while (!Done && xmlTextReaderDepth(R) > depth) {
            if (Pending) {
                Pending = false;
                continue;
            }
            int rc = xmlTextReaderRead(R);
            if (rc != 1) {
                if (rc < 0)
                    Owner->Fatal_ = XmlError.empty() ? Name + ": not a well-formed XML file" : XmlError;
                Done = true;
            }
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
    if (P_->Doc || !P_->R) return 0;
    long n = xmlTextReaderByteConsumed(P_->R);
    return n > 0 ? n : 0;
}

bool TRdfXmlReader::ReadDescriptions(TRdfSink& sink, std::int64_t maxDescriptions) {
    Impl& p = *P_;
    p.Sink = &sink;
    const bool hadFatal = !Fatal_.empty();
    std::int64_t count = 0;
    try {
        if (!p.Started) p.Start();
        while (maxDescriptions <= 0 || count < maxDescriptions) {
            if (!p.Seek()) break;
            p.Positioned = false;
            int depth = xmlTextReaderDepth(p.R);
            try {
                p.Depth = 0;
                p.NodeElement(p.RootCtx);
            } catch (const Failure&) {
                if (!Fatal_.empty()) throw;
                p.SkipRest(depth);
            }
            ++count;
            ++Descriptions_;
            if (p.RootIsNode) p.Done = true;
        }
        if (!p.Done) p.Seek();
    } catch (const Failure&) {
        p.Done = true;
    }
    if (!hadFatal && !Fatal_.empty()) {
        TRdfDiagnostic d;
        d.File = p.Name;
        d.Line = p.ErrLine;
        d.Column = p.ErrCol;
        d.Message = p.ErrMsg.empty() ? "not a well-formed XML file" : p.ErrMsg;
        sink.Diagnostic(d);
        ++Errors_;
    }
    p.Sink = nullptr;
    return !p.Done && p.Positioned;
}

} // namespace quandrel
