/*
 * Turns expanded JSON-LD into RDF statements sent to Sink_, by one of two paths. Emit runs node
 * map generation (NodeMap) over the expanded tree, then Graph walks each graph and turns members
 * into terms through Object and ListToRdf, each statement going out through Push. EmitPlain works
 * from a TJsonLdPlainNodes instead: PlainNodeMap and PlainAdd collect subjects and deduplicated
 * members in reused storage, then subjects are sorted by identifier and written straight to the
 * sink. Both paths label blank nodes through IssueBlank, which draws on the counter behind
 * Counter_, and format literals with LiteralOf, whose number text lives in Scratch_ until the next
 * literal.
 */
#include "rdf/syntax/JsonLdToRdf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quandrel {

using namespace jsonld;

namespace {

// Prefix for the rdf terms made here by appending "nil", "first", "rest", "type" or "JSON".
const char* const kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char* const kXsd = "http://www.w3.org/2001/XMLSchema#";

// The shortest digits and decimal exponent of d (d = 0.digits × 10^n).
void ShortestDigits(double d, std::string& digits, int& n) {
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as d. For 123.45 that
    // is "1.2345e+02": digits "12345", exp 2, so n = 3 (0.12345 × 10^3).
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    int exp = std::atoi(s.c_str() + e + 1);
    digits.clear();
    for (char c : mant)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Trailing zeros are dropped, but at least one digit is kept.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    n = exp + 1;
}

// Bytes an IRI may not hold: controls, space, <>"{}|\\^` (the table), and a second "#".
constexpr auto kIriRefused = [] {
    // Every byte up to 0x20 is refused, plus the listed characters. Bytes of 0x80 and above pass,
    // so non-ASCII UTF-8 is accepted.
    std::array<bool, 256> t{};
    for (int c = 0; c <= 0x20; ++c)
        t[c] = true;
    for (unsigned char c : std::string_view("<>\"{}|\\^`"))
        t[c] = true;
    return t;
}();

bool WellFormedIri(std::string_view s) {
    if (!IsAbsIri(s)) return false;
    bool hash = false;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (kIriRefused[c]) return false;
        if (c == '#') {
            if (hash) return false;
            hash = true;
        }
    }
    return true;
}

// A primary subtag of 1 to 8 letters, then any number of "-" plus 1 to 8 letters or digits.
// "en-US" passes; "", "en-", "en--US" and a 9-letter subtag fail.
bool WellFormedLanguage(std::string_view s) {
    std::size_t i = 0, n = 0;
    auto alpha = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    while (i < s.size() && alpha(s[i]))
        ++i, ++n;
    if (n < 1 || n > 8) return false;
    while (i < s.size()) {
        if (s[i] != '-') return false;
        ++i;
        n = 0;
        while (i < s.size() && (alpha(s[i]) || (s[i] >= '0' && s[i] <= '9')))
            ++i, ++n;
        if (n < 1 || n > 8) return false;
    }
    return true;
}

void AppendJsonString(std::string& out, const std::string& s) {
    out.push_back('"');
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

// UTF-16 code units of a UTF-8 text: member names are ordered by them.
std::u16string Utf16(const std::string& s) {
    // The lead byte's high bits give the sequence length. A code point above 0xFFFF becomes a
    // surrogate pair: U+1F600 gives 0xD83D 0xDE00, so it sorts before U+FF01, the reverse of their
    // UTF-8 byte order.
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80)
            cp = c, len = 1;
        else if ((c >> 5) == 6)
            cp = c & 0x1F, len = 2;
        else if ((c >> 4) == 14)
            cp = c & 0x0F, len = 3;
        else
            cp = c & 0x07, len = 4;
        // Continuation bytes are read only while the string lasts, so a sequence cut short at the
        // end does not read past it.
        for (int k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Writes v as compact JSON with object members sorted by their UTF-16 code units. This is the text
// an @json literal gets and the key for deduplicating long value lists.
void AppendCanonical(std::string& out, const TJsonValue& v) {
    switch (v.Kind) {
    case TJsonKind::Object: {
        std::vector<std::pair<std::u16string, const TJsonMember*>> ms;
        for (auto& m : v.Members)
            ms.emplace_back(Utf16(m.first), &m);
        std::sort(ms.begin(), ms.end(), [](auto& a, auto& b) { return a.first < b.first; });
        out.push_back('{');
        bool first = true;
        for (auto& [k, m] : ms) {
            if (!first) out.push_back(',');
            first = false;
            AppendJsonString(out, m->first);
            out.push_back(':');
            AppendCanonical(out, m->second);
        }
        out.push_back('}');
        break;
    }
    case TJsonKind::Array: {
        out.push_back('[');
        for (std::size_t i = 0; i < v.Items.size(); ++i) {
            if (i) out.push_back(',');
            AppendCanonical(out, v.Items[i]);
        }
        out.push_back(']');
        break;
    }
    case TJsonKind::String:
        AppendJsonString(out, v.Text);
        break;
    case TJsonKind::Number:
        // Numbers are re-read and rewritten, so 1.0 becomes "1" and 1e2 becomes "100".
        out += JsonLdNumberText(std::strtod(v.Text.c_str(), nullptr));
        break;
    case TJsonKind::Bool:
        out += v.Text;
        break;
    default:
        out += "null";
    }
}

constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";
constexpr std::string_view kXsdDouble = "http://www.w3.org/2001/XMLSchema#double";
constexpr std::string_view kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr std::string_view kXsdStringIri = "http://www.w3.org/2001/XMLSchema#string";
constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// A JSON number written as a plain integer of up to 15 digits is its own canonical form.
bool CanonicalInteger(std::string_view t) {
    // Any integer of at most 15 digits is exact as a double and already in JsonLdNumberText's
    // form, so its text can be used without parsing. "123" passes; "007", "-0", "1.0" and the
    // empty string fail, and "-0" would format as "0".
    std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    const std::size_t digits = t.size() - i;
    if (digits == 0 || digits > 15 || (t[i] == '0' && (digits > 1 || i == 1))) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// The literal of a value object (its JSON value, @type and @language; "@json" aside): views into
// value, datatype, language, constants or scratch. False when its datatype or language is not
// well-formed: no statement then.
bool LiteralOf(const TJsonValue& value, std::string_view datatype, const std::string_view* lang,
               std::string_view& outValue, std::string_view& outDatatype, std::string_view& outLang,
               std::string& scratch) {
    // The datatype and language are checked first, so an ill-formed one rejects even a boolean or
    // number. outValue may view scratch, which the next call with the same scratch overwrites.
    if (!datatype.empty() && !WellFormedIri(datatype)) return false;
    if (lang && !WellFormedLanguage(*lang)) return false;
    outLang = {};
    if (value.Kind == TJsonKind::Bool) {
        outValue = value.Text;
        outDatatype = datatype.empty() ? kXsdBoolean : datatype;
    } else if (value.Kind == TJsonKind::Number) {
        // Integer fast path: 5 gives "5" with xsd:integer. An explicit xsd:double skips it, so 5
        // typed xsd:double becomes "5.0E0".
        if (datatype != kXsdDouble && CanonicalInteger(value.Text)) {
            outValue = value.Text;
            outDatatype = datatype.empty() ? kXsdInteger : datatype;
            return true;
        }
        const double d = std::strtod(value.Text.c_str(), nullptr);
        // A number counts as an integer when it is finite, whole and below 1e21. 5.0 gives "5"
        // with xsd:integer, 5.5 gives "5.5E0" with xsd:double, and 1e21 gives "1.0E21" with
        // xsd:double.
        const bool integral = std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e21;
        if (!integral || datatype == kXsdDouble) {
            scratch = JsonLdDoubleForm(d);
            outDatatype = datatype.empty() ? kXsdDouble : datatype;
        } else {
            scratch = JsonLdNumberText(d);
            outDatatype = datatype.empty() ? kXsdInteger : datatype;
        }
        outValue = scratch;
    } else {
        // Strings keep their text. A language tag clears the datatype, and an explicit xsd:string
        // is dropped so it stays implicit.
        outValue = value.Text;
        if (lang) {
            // as the other readers hand them out: rdf:langString and xsd:string stay implicit
            outLang = *lang;
            outDatatype = {};
        } else {
            outDatatype = datatype == kXsdStringIri ? std::string_view() : datatype;
        }
    }
    return true;
}

} // namespace

std::string JsonLdNumberText(double d) {
    if (d == 0) return "0";
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    // Examples for the branches below, with digits and n from ShortestDigits. 1200 ("12", n 4)
    // gives "1200"; 123.45 ("12345", n 3) gives "123.45"; 0.001 ("1", n −2) gives "0.001"; 1e21
    // ("1", n 22) gives "1e+21"; 1e-7 ("1", n −6) gives "1e-7".
    std::string sign = d < 0 ? "-" : "";
    std::string digits;
    int n;
    ShortestDigits(std::fabs(d), digits, n);
    const int k = static_cast<int>(digits.size());
    std::string out = sign;
    if (k <= n && n <= 21) {
        out += digits;
        out.append(n - k, '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, n);
        out += '.';
        out += digits.substr(n);
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(-n, '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string JsonLdDoubleForm(double d) {
    // The sign of zero is kept: -0.0 gives "-0.0E0".
    if (d == 0) return std::signbit(d) ? "-0.0E0" : "0.0E0";
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
    std::string digits;
    int n;
    ShortestDigits(std::fabs(d), digits, n);
    std::string out = d < 0 ? "-" : "";
    // One digit before the point and at least one after, exponent n − 1. 1234.5 gives "1.2345E3"
    // and 0.5 gives "5.0E-1".
    out += digits[0];
    out += '.';
    out += digits.size() > 1 ? digits.substr(1) : "0";
    out += 'E';
    out += std::to_string(n - 1);
    return out;
}

std::string JsonLdCanonicalJson(const TJsonValue& v) {
    std::string out;
    AppendCanonical(out, v);
    return out;
}

std::string TJsonLdToRdf::IssueBlank(const std::string& old) {
    // A document's own label of plain characters becomes "d" + label: never one of the issued
    // "b<n>", and no table that grows with a streamed document. Other labels are numbered.
    if (old.size() > 2) {
        // old carries a "_:" prefix and at least one more character. Only letters, digits, "_",
        // "-" and "." qualify, and a label ending in "." goes to the numbered path instead.
        bool plain = old.back() != '.';
        for (std::size_t i = 2; i < old.size() && plain; ++i) {
            const char c = old[i];
            plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
        }
        // "_:abc" becomes "_:dabc" in the processor's first document (Document_ 0) and "_:e3_abc"
        // in document 3. Labels from different documents therefore stay apart.
        if (plain)
            return (Document_ ? "_:e" + std::to_string(Document_) + "_" : std::string("_:d")) + old.substr(2);
    }
    // Other labels get one number per label, remembered in Issued_. An empty old, an anonymous
    // node, always gets a fresh number that is not recorded.
    if (!old.empty()) {
        auto it = Issued_.find(old);
        if (it != Issued_.end()) return it->second;
    }
    // The counter is shared through Counter_, so numbers keep rising across every document and
    // call using it.
    std::string id = "_:b" + std::to_string((*Counter_)++);
    if (!old.empty()) Issued_[old] = id;
    return id;
}

void TJsonLdToRdf::NodeMap(const TJsonValue& element, TNodeMap& map, const std::string& graphName,
                           const TSubject* subject, const std::string* property, TJsonValue* list) {
    if (element.IsArray()) {
        for (auto& item : element.Items)
            NodeMap(item, map, graphName, subject, property, list);
        return;
    }
    if (!element.IsObject()) return;
    // Appends v to node[key], creating the array, unless an equal value is already there. Values
    // inside lists skip this check and may repeat.
    auto addUnique = [&](TJsonValue& node, const std::string& key, const TJsonValue& v) {
        TJsonValue* cur = GetMut(node, key);
        if (!cur) {
            Set(node, key, Arr());
            cur = GetMut(node, key);
        }
        // Up to 31 values are compared one by one with Equal. From 32 on, a set of canonical JSON
        // texts keyed by graph, node @id and key is used; it is filled from the existing values on
        // first use and kept in step afterwards.
        if (cur->Items.size() < 32) {
            for (auto& i : cur->Items)
                if (Equal(i, v)) return;
        } else {
            // a long list of values: an index instead of comparing with each
            auto& seen = Seen_[graphName + '\n' + Get(node, "@id")->Text + '\n' + key];
            if (seen.empty())
                for (auto& i : cur->Items)
                    seen.insert(JsonLdCanonicalJson(i));
            if (!seen.insert(JsonLdCanonicalJson(v)).second) return;
        }
        cur->Items.push_back(v);
    };
    // A value object goes to its subject's property, deduplicated, or to the end of the enclosing
    // list. At the top level, with no subject, it yields nothing.
    if (const TJsonValue* val = Get(element, "@value")) {
        (void)val;
        if (!list) {
            if (subject && property) addUnique(map[graphName][subject->Id], *property, element);
        } else {
            GetMut(*list, "@list")->Items.push_back(element);
        }
        return;
    }
    // A list is rebuilt as a fresh {"@list": []}, with its items added through the list pointer.
    // It is appended without a duplicate check, so two equal lists on one property both remain.
    if (const TJsonValue* l = Get(element, "@list")) {
        TJsonValue result = Obj();
        Set(result, "@list", Arr());
        NodeMap(*l, map, graphName, subject, property, &result);
        if (!list) {
            if (subject && property) {
                TJsonValue& node = map[graphName][subject->Id];
                if (!Has(node, *property)) Set(node, *property, Arr());
                GetMut(node, *property)->Items.push_back(std::move(result));
            }
        } else {
            GetMut(*list, "@list")->Items.push_back(std::move(result));
        }
        return;
    }
    // A string @id is kept, with blank labels relabelled. A null @id drops the node and everything
    // under it. A missing or other @id gets a fresh blank node.
    std::string id;
    if (const TJsonValue* i = Get(element, "@id"); i && IsString(*i))
        id = IsBlankId(i->Text) ? IssueBlank(i->Text) : i->Text;
    else if (i && IsNull(*i))
        return;
    else
        id = IssueBlank({});
    {
        // The node's entry is created, holding only its @id, the first time its id is seen in this
        // graph.
        TGraph& graph = map[graphName];
        if (graph.find(id) == graph.end()) {
            TJsonValue n = Obj();
            Set(n, "@id", Str(id));
            graph[id] = std::move(n);
        }
        TJsonValue ref = Obj();
        Set(ref, "@id", Str(id));
        // Under @reverse, the link is stored on this node, pointing back at the subject, instead
        // of on the subject.
        if (subject && subject->Reverse && property) {
            TJsonValue sref = Obj();
            Set(sref, "@id", Str(subject->Id));
            addUnique(graph[id], *property, sref);
        } else if (property && subject) {
            if (!list)
                addUnique(graph[subject->Id], *property, ref);
            else
                GetMut(*list, "@list")->Items.push_back(ref);
        }
        // Non-string types are skipped; blank-node types are relabelled like ids.
        if (const TJsonValue* types = Get(element, "@type"))
            for (TJsonValue arr_ = AsArray(*types); auto& t : arr_.Items) {
                if (!IsString(t)) continue;
                addUnique(graph[id], "@type", Str(IsBlankId(t.Text) ? IssueBlank(t.Text) : t.Text));
            }
    }
    // Each reverse value is walked with this node as a reversed subject, so the value node gets
    // the property pointing back here.
    if (const TJsonValue* rev = Get(element, "@reverse")) {
        TSubject refSubject{id, true};
        for (auto& m : rev->Members)
            for (TJsonValue arr_ = AsArray(m.second); auto& v : arr_.Items)
                NodeMap(v, map, graphName, &refSubject, &m.first, nullptr);
    }
    // @graph contents go into the graph named by this node's id, unattached to any subject.
    if (const TJsonValue* g = Get(element, "@graph")) NodeMap(*g, map, id, nullptr, nullptr, nullptr);
    // @included nodes join the current graph as free-standing nodes.
    if (const TJsonValue* inc = Get(element, "@included"))
        NodeMap(*inc, map, graphName, nullptr, nullptr, nullptr);
    TSubject self{id, false};
    for (auto& m : element.Members) {
        const std::string& p = m.first;
        if (p == "@id" || p == "@type" || p == "@reverse" || p == "@graph" || p == "@included" ||
            p == "@index")
            continue;
        if (IsKeyword(p)) continue;
        // Blank-node property names are relabelled. The property is created even if no value ends
        // up in it.
        std::string prop = IsBlankId(p) ? IssueBlank(p) : p;
        {
            TJsonValue& node = map[graphName][id];
            if (!Has(node, prop)) Set(node, prop, Arr());
        }
        NodeMap(m.second, map, graphName, &self, &prop, nullptr);
    }
}

void TJsonLdToRdf::Push(const TTerm& s, const TTerm& p, const TTerm& o, const TTerm* g) {
    auto view = [](const TTerm& t) {
        TRdfTerm r;
        r.Kind = t.Kind;
        // Terms are passed as views that last only for the Statement call, and a blank node's
        // value loses its "_:" prefix.
        r.Value =
            t.Kind == TTermKind::BlankNode ? std::string_view(t.Value).substr(2) : std::string_view(t.Value);
        r.Datatype = t.Datatype;
        r.Language = t.Language;
        return r;
    };
    TRdfStatement st;
    st.Subject = view(s);
    st.Predicate = view(p);
    st.Object = view(o);
    if (g) st.Graph = view(*g);
    st.Line = Line;
    Sink_.Statement(st);
    ++Statements;
}

namespace {
// Only objects with @id and no @value or @list count; in node map output these are the {"@id"}
// references.
bool IsNodeRef(const TJsonValue& v) {
    return v.IsObject() && Has(v, "@id") && !Has(v, "@value") && !Has(v, "@list");
}
} // namespace

std::optional<TJsonLdToRdf::TTerm> TJsonLdToRdf::Object(const TJsonValue& item,
                                                        std::vector<std::array<TTerm, 3>>& pending) {
    if (IsNodeRef(item)) {
        const std::string& id = Get(item, "@id")->Text;
        if (IsBlankId(id)) return TTerm{TTermKind::BlankNode, id, {}, {}};
        // An ill-formed IRI yields no object, so the statement is dropped rather than written.
        if (!WellFormedIri(id)) return std::nullopt;
        return TTerm{TTermKind::Iri, id, {}, {}};
    }
    if (const TJsonValue* l = Get(item, "@list")) return ListToRdf(*l, pending);
    const TJsonValue* value = Get(item, "@value");
    if (!value) return std::nullopt;
    const TJsonValue* type = Get(item, "@type");
    // A non-string @type counts as no datatype, but a non-string @language rejects the value.
    std::string_view datatype = type && IsString(*type) ? std::string_view(type->Text) : std::string_view();
    const TJsonValue* lang = Get(item, "@language");
    if (lang && !IsString(*lang)) return std::nullopt;
    TTerm t;
    t.Kind = TTermKind::Literal;
    // An @json value becomes its canonical JSON text with datatype rdf:JSON.
    if (datatype == "@json") {
        t.Value = JsonLdCanonicalJson(*value);
        t.Datatype = std::string(kRdf) + "JSON";
        return t;
    }
    std::string_view v, d, l;
    const std::string_view langText = lang ? std::string_view(lang->Text) : std::string_view();
    if (!LiteralOf(*value, datatype, lang ? &langText : nullptr, v, d, l, Scratch_)) return std::nullopt;
    t.Value = v;
    t.Datatype = d;
    t.Language = l;
    return t;
}

TJsonLdToRdf::TTerm TJsonLdToRdf::ListToRdf(const TJsonValue& list,
                                            std::vector<std::array<TTerm, 3>>& pending) {
    const TTerm nil{TTermKind::Iri, std::string(kRdf) + "nil", {}, {}};
    // A non-array or empty list is rdf:nil, with no statements.
    if (!list.IsArray() || list.Items.empty()) return nil;
    std::vector<TTerm> nodes;
    // One fresh blank node per item, issued before any item is converted. Blank nodes of nested
    // lists are numbered after them.
    for (std::size_t i = 0; i < list.Items.size(); ++i)
        nodes.push_back(TTerm{TTermKind::BlankNode, IssueBlank({}), {}, {}});
    const TTerm first{TTermKind::Iri, std::string(kRdf) + "first", {}, {}};
    const TTerm rest{TTermKind::Iri, std::string(kRdf) + "rest", {}, {}};
    // For items [a, b] on nodes X and Y: X first a, X rest Y, Y first b, Y rest nil. An item that
    // yields no term still gets its rest statement, so the chain keeps its length. Statements of a
    // nested list follow the item that holds it.
    for (std::size_t i = 0; i < list.Items.size(); ++i) {
        std::vector<std::array<TTerm, 3>> embedded;
        if (auto o = Object(list.Items[i], embedded)) pending.push_back({nodes[i], first, *o});
        pending.push_back({nodes[i], rest, i + 1 < nodes.size() ? nodes[i + 1] : nil});
        for (auto& e : embedded)
            pending.push_back(std::move(e));
    }
    return nodes[0];
}

void TJsonLdToRdf::Graph(const std::string& graphName, const TGraph& graph) {
    std::optional<TTerm> g;
    // "@default" has no graph term. Another name must be a blank id or a well-formed IRI, or the
    // whole graph is skipped.
    if (graphName != "@default") {
        if (IsBlankId(graphName))
            g = TTerm{TTermKind::BlankNode, graphName, {}, {}};
        else if (WellFormedIri(graphName))
            g = TTerm{TTermKind::Iri, graphName, {}, {}};
        else
            return;
    }
    const TTerm typeP{TTermKind::Iri, std::string(kRdf) + "type", {}, {}};
    // Subjects that are neither blank ids nor well-formed IRIs are skipped with all their members.
    for (auto& [subject, node] : graph) {
        TTerm s;
        if (IsBlankId(subject))
            s = TTerm{TTermKind::BlankNode, subject, {}, {}};
        else if (WellFormedIri(subject))
            s = TTerm{TTermKind::Iri, subject, {}, {}};
        else
            continue;
        for (auto& m : node.Members) {
            const std::string& property = m.first;
            // @type values become rdf:type statements; ill-formed ones are skipped.
            if (property == "@type") {
                for (auto& t : m.second.Items) {
                    if (!IsString(t)) continue;
                    if (IsBlankId(t.Text))
                        Push(s, typeP, TTerm{TTermKind::BlankNode, t.Text, {}, {}}, g ? &*g : nullptr);
                    else if (WellFormedIri(t.Text))
                        Push(s, typeP, TTerm{TTermKind::Iri, t.Text, {}, {}}, g ? &*g : nullptr);
                }
                continue;
            }
            // Other keywords, blank-node properties and ill-formed property IRIs produce no
            // statements.
            if (IsKeyword(property) || IsBlankId(property) || !WellFormedIri(property)) continue;
            const TTerm p{TTermKind::Iri, property, {}, {}};
            for (auto& item : m.second.Items) {
                // The statement that links to a list's head is pushed before the list's own
                // statements.
                std::vector<std::array<TTerm, 3>> pending;
                auto o = Object(item, pending);
                if (o) Push(s, p, *o, g ? &*g : nullptr);
                for (auto& t : pending)
                    Push(t[0], t[1], t[2], g ? &*g : nullptr);
            }
        }
    }
}

void TJsonLdToRdf::Emit(const TJsonValue& expanded) {
    TNodeMap map;
    // Seen_ is keyed by graph and node ids, which mean nothing across documents.
    Seen_.clear();
    // The default graph is created up front, so it exists even when nothing lands in it.
    map["@default"];
    NodeMap(expanded, map, "@default", nullptr, nullptr, nullptr);
    for (auto& [name, graph] : map)
        Graph(name, graph);
}

} // namespace quandrel

namespace quandrel {

std::string_view TJsonLdToRdf::Blank(const std::string& old) {
    // Labels go into slots that are reused from call to call; PlainIdCount_ is reset for each
    // EmitPlain.
    if (PlainIdCount_ == PlainIds_.size()) PlainIds_.emplace_back();
    std::string& slot = PlainIds_[PlainIdCount_++];
    slot = IssueBlank(old);
    return slot;
}

std::size_t TJsonLdToRdf::PlainSubject(std::string_view id) {
    // Subjects are found by a linear search on id. Indices are returned because Add may grow
    // PlainSubjects_.Items and move the entries.
    for (std::size_t i = 0; i < PlainSubjects_.size(); ++i)
        if (PlainSubjects_.Items[i].Id == id) return i;
    TPlainSubject& s = PlainSubjects_.Add();
    s.Id = id;
    // A reused entry keeps storage from an earlier node, so its members are cleared.
    s.Members.Clear();
    return PlainSubjects_.size() - 1;
}

namespace {

bool SameItem(const TJsonValue& a, const TJsonValue& b) {
    if (a.Kind != b.Kind) return false;
    // Same kind and same text. Numbers also match when their values are equal, so 1 and 1.0 are
    // one value, while strings are compared by text alone.
    if (a.Text == b.Text) return true;
    return a.Kind == TJsonKind::Number &&
           std::strtod(a.Text.c_str(), nullptr) == std::strtod(b.Text.c_str(), nullptr);
}

} // namespace

void TJsonLdToRdf::PlainAdd(std::size_t subject, std::string_view member, const TPlainItem& item) {
    auto& members = PlainSubjects_.Items[subject].Members;
    TPlainMember* m = nullptr;
    for (auto& x : members)
        if (x.Name == member) m = &x;
    if (!m) {
        m = &members.Add();
        m->Name = member;
        m->Items.clear();
    }
    // values already there are not added again (as node map generation compares them)
    for (const TPlainItem& i : m->Items) {
        // References and types match on id. Literals match when the presence and values of type
        // and language agree and SameItem holds.
        if (i.Kind != item.Kind) continue;
        if (item.Kind != TPlainItem::Literal) {
            if (i.Id == item.Id) return;
            continue;
        }
        const auto& a = *i.Value;
        const auto& b = *item.Value;
        if (a.HasType == b.HasType && a.HasLanguage == b.HasLanguage && (!a.HasType || a.Type == b.Type) &&
            (!a.HasLanguage || a.Language == b.Language) && SameItem(*a.Literal, *b.Literal))
            return;
    }
    m->Items.push_back(item);
}

void TJsonLdToRdf::PlainNodeMap(const TJsonLdPlainNodes& nodes, int index, const std::string_view* parent,
                                std::string_view property) {
    const auto& node = nodes.Nodes[index];
    std::string_view id;
    // A node without @id gets a fresh blank node, a blank @id is relabelled, and an IRI is kept as
    // it is.
    if (!node.HasId)
        id = Blank({});
    else if (IsBlankId(node.Id))
        id = Blank(std::string(node.Id));
    else
        id = node.Id;
    const std::size_t self = PlainSubject(id);
    // An embedded node or reference is linked from the parent's property. The parent already
    // exists, so PlainSubject finds it.
    if (parent) PlainAdd(PlainSubject(*parent), property, TPlainItem{TPlainItem::Ref, id});
    for (std::string_view t : node.Types)
        PlainAdd(self, "@type", TPlainItem{TPlainItem::Type, IsBlankId(t) ? Blank(std::string(t)) : t});
    for (const auto& p : node.Properties) {
        {
            // Fetched again for each property, because recursion below may add subjects and move
            // PlainSubjects_.Items. The member is created even when it gets no value, as in
            // NodeMap.
            auto& members = PlainSubjects_.Items[self].Members;
            bool has = false;
            for (auto& x : members)
                has = has || x.Name == p.Iri;
            if (!has) {
                TPlainMember& m = members.Add();
                m.Name = p.Iri;
                m.Items.clear();
            }
        }
        for (const auto& v : p.Values) {
            // A node value recurses with this id as parent; a literal is stored as a pointer to
            // its TValue in nodes.
            if (v.Node >= 0)
                PlainNodeMap(nodes, v.Node, &id, p.Iri);
            else
                PlainAdd(self, p.Iri, TPlainItem{TPlainItem::Literal, {}, &v});
        }
    }
}

void TJsonLdToRdf::EmitPlain(const TJsonLdPlainNodes& nodes) {
    Seen_.clear();
    // A node that only names itself yields no statements.
    if (!nodes.Kept) return;
    PlainSubjects_.Clear();
    PlainIdCount_ = 0;
    PlainNodeMap(nodes, 0, nullptr, {});
    // subjects in the order of their identifiers, as the node map keeps them
    auto& order = PlainOrder_;
    // Subjects are sorted by id bytes; members and items keep the order in which they were added.
    order.resize(PlainSubjects_.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return PlainSubjects_.Items[a].Id < PlainSubjects_.Items[b].Id;
    });
    TRdfStatement st;
    st.Line = Line;
    // Blank ids lose "_:". An ill-formed IRI returns false, and the subject or object is then
    // skipped.
    auto term = [](std::string_view id, TRdfTerm& t) {
        if (IsBlankId(id)) {
            t.Kind = TTermKind::BlankNode;
            t.Value = id.substr(2);
            return true;
        }
        if (!WellFormedIri(id)) return false;
        t.Kind = TTermKind::Iri;
        t.Value = id;
        return true;
    };
    for (std::size_t k : order) {
        const TPlainSubject& s = PlainSubjects_.Items[k];
        // Each term is reset so that the datatype or language of a previous literal does not carry
        // over.
        st.Subject = {};
        if (!term(s.Id, st.Subject)) continue;
        for (const TPlainMember& m : s.Members) {
            st.Predicate = {};
            if (m.Name == "@type") {
                st.Predicate.Kind = TTermKind::Iri;
                st.Predicate.Value = kRdfType;
            } else {
                if (IsKeyword(m.Name) || IsBlankId(m.Name) || !WellFormedIri(m.Name)) continue;
                st.Predicate.Kind = TTermKind::Iri;
                st.Predicate.Value = m.Name;
            }
            for (const TPlainItem& i : m.Items) {
                st.Object = {};
                if (i.Kind != TPlainItem::Literal) {
                    if (!term(i.Id, st.Object)) continue;
                } else {
                    const auto& v = *i.Value;
                    st.Object.Kind = TTermKind::Literal;
                    // The literal's value may view Scratch_. It is sent to the sink before the
                    // next LiteralOf call overwrites it.
                    if (!LiteralOf(*v.Literal, v.HasType ? v.Type : std::string_view(),
                                   v.HasLanguage ? &v.Language : nullptr, st.Object.Value, st.Object.Datatype,
                                   st.Object.Language, Scratch_))
                        continue;
                }
                // Graph is never set, so every plain statement lands in the default graph.
                Sink_.Statement(st);
                ++Statements;
            }
        }
    }
}

} // namespace quandrel
