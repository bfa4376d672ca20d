#include "rdf/syntax/RdfXmlTokenizer.h"

#include "base/Exception.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quandrel {

namespace {

using EvType = TRdfXmlEventType;
using Event = TRdfXmlEvent;
using Attr = TRdfXmlAttr;

constexpr std::string_view kRdf = TRdfXmlEventSource::RdfNamespace;
constexpr std::string_view kXmlNs = TRdfXmlEventSource::XmlNamespace;

// Byte classes of the tokenizer (ASCII names only; everything else ends a name).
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
// The tokenizer needs more input before it can finish the construct it is on.
struct NeedMore {};

bool NameStart(int c) {
    return c >= 0 && (kByteClass[c] & kNameStart);
}
bool NameChar(int c) {
    return c >= 0 && (kByteClass[c] & kNameChar);
}
// Names are interned: equal names are the same views, so they compare by address.
bool Same(std::string_view a, std::string_view b) {
    return a.data() == b.data() && a.size() == b.size();
}

} // namespace

TRdfXmlTokenizer::TRdfXmlTokenizer(const std::string& path, const std::string& text)
    : Path(path), Text(text) {}

TRdfXmlTokenizer::~TRdfXmlTokenizer() {
    Close();
}

void TRdfXmlTokenizer::Close() {
    if (File) std::fclose(File);
    File = nullptr;
}

const std::string& TRdfXmlTokenizer::FailureText() const {
    static const std::string none;
    return none;
}

void TRdfXmlTokenizer::ForgetNames() {
    for (auto& slot : NameCache)
        slot = {};
}

void TRdfXmlTokenizer::Open() {
    Close();
    TextPos = 0;
    if (!Path.empty()) {
        // a compressed file is decompressed as it is read
        File = OpenInputFile(Path);
        if (!File) throw Exception("Cannot open file \"" + Path + "\"");
    }
    Buf.clear();
    Pos = 0;
    BufBase = 0;
    Line = 1;
    Eof = false;
    Stage = 0;
    Depth = 0;
    RootGiven = false;
    OpenElements.clear();
    NsInScope.clear();
}

// Byte at Pos + i; -1 past the end of the input; more input is read when the buffer ends.
int TRdfXmlTokenizer::At(std::size_t i) {
    while (Pos + i >= Buf.size()) {
        if (Eof) return -1;
        throw NeedMore{};
    }
    return static_cast<unsigned char>(Buf[Pos + i]);
}
bool TRdfXmlTokenizer::Read() {
    if (Eof) return false;
    const std::size_t keep = Buf.size();
    constexpr std::size_t kRead = 256 * 1024;
    Buf.resize(keep + kRead);
    std::size_t n = 0;
    if (File) {
        n = std::fread(Buf.data() + keep, 1, kRead, File);
    } else {
        n = std::min(kRead, Text.size() - TextPos);
        std::memcpy(Buf.data() + keep, Text.data() + TextPos, n);
        TextPos += n;
    }
    Buf.resize(keep + n);
    if (n == 0) Eof = true;
    return true;
}
std::size_t TRdfXmlTokenizer::SkipSpace() {
    const std::size_t b = Pos;
    while (Pos < Buf.size() && (kByteClass[static_cast<unsigned char>(Buf[Pos])] & kSpace))
        ++Pos;
    if (Pos == Buf.size()) At(0); // more input, unless the input ends here
    return Pos - b;
}
void TRdfXmlTokenizer::Expect(char c) {
    if (At(0) != static_cast<unsigned char>(c)) throw TRdfXmlHandOver{};
    ++Pos;
}
// An ASCII qualified name (at most one ":", never at either end). The name and its prefix
// and local part come back interned: equal names are the same views, so they compare by
// address (Same).
std::string_view TRdfXmlTokenizer::ReadQName(std::string_view& prefix, std::string_view& local) {
    const char* d = Buf.data();
    const std::size_t b = Pos, end = Buf.size();
    std::size_t i = b, colon = 0;
    if (i >= end) {
        if (!Eof) throw NeedMore{};
        throw TRdfXmlHandOver{};
    }
    if (!NameStart(static_cast<unsigned char>(d[i]))) throw TRdfXmlHandOver{};
    for (++i; i < end; ++i) {
        const int c = static_cast<unsigned char>(d[i]);
        if (c == ':') {
            if (colon) throw TRdfXmlHandOver{};
            colon = i;
        } else if (!NameChar(c)) {
            break;
        }
    }
    if (i >= end && !Eof) throw NeedMore{};
    if (colon && (colon + 1 == i || !NameStart(static_cast<unsigned char>(d[colon + 1]))))
        throw TRdfXmlHandOver{};
    const std::string_view raw(d + b, i - b);
    if (raw.size() > kMaxName) throw TRdfXmlHandOver{}; // libxml2 limits names
    Pos = i;
    // names repeat: a small direct-mapped cache in front of the set
    const std::size_t key =
        (raw.size() * 131 + static_cast<unsigned char>(raw.front()) * 31 +
         static_cast<unsigned char>(raw.back()) * 7 + static_cast<unsigned char>(raw[raw.size() / 2])) %
        kNameCacheSize;
    TNameSlot& slot = NameCache[key];
    if (slot.QName.size() != raw.size() || !ShortEqual(slot.QName.data(), raw.data(), raw.size())) {
        slot.QName = Queue->Intern(raw);
        if (colon) {
            slot.Prefix = Queue->Intern(raw.substr(0, colon - b));
            slot.Local = Queue->Intern(raw.substr(colon - b + 1));
        } else {
            slot.Prefix = {};
            slot.Local = slot.QName;
        }
    }
    prefix = slot.Prefix;
    local = slot.Local;
    return slot.QName;
}
// The predefined entities and character references; anything else is left to libxml2.
void TRdfXmlTokenizer::Reference(std::string& out) {
    ++Pos; // '&'
    if (At(0) == '#') {
        std::uint32_t cp = 0;
        std::size_t i = 1;
        const bool hex = At(1) == 'x';
        if (hex) ++i;
        const std::size_t first = i;
        for (;; ++i) {
            const int c = At(i);
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0) break;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (cp > 0x10FFFF) throw TRdfXmlHandOver{};
        }
        if (i == first || At(i) != ';') throw TRdfXmlHandOver{};
        if (!(cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
              (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000))
            throw TRdfXmlHandOver{};
        AppendUtf8(out, cp);
        Pos += i + 1;
        return;
    }
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (auto& [name, ch] : kPredefined) {
        bool match = true;
        for (std::size_t i = 0; i < name.size() && match; ++i)
            match = At(i) == static_cast<unsigned char>(name[i]);
        if (match) {
            out += ch;
            Pos += name.size();
            return;
        }
    }
    throw TRdfXmlHandOver{};
}
// One character of text or an attribute value that is not ASCII: valid UTF-8 of an XML
// character, copied as it is.
void TRdfXmlTokenizer::MultiByte(std::string& out) {
    const int b0 = At(0);
    const int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 0 || b0 > 0xF4) throw TRdfXmlHandOver{};
    std::uint32_t cp = static_cast<std::uint32_t>(b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07));
    for (int i = 1; i < n; ++i) {
        const int b = At(i);
        if ((b & 0xC0) != 0x80) throw TRdfXmlHandOver{};
        cp = (cp << 6) | static_cast<std::uint32_t>(b & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        throw TRdfXmlHandOver{};
    out.append(Buf.data() + Pos, static_cast<std::size_t>(n));
    Pos += static_cast<std::size_t>(n);
}
// Character data up to the next "<" (or the end of the input).
void TRdfXmlTokenizer::CharData(std::string& out) {
    for (;;) {
        // the plain run first, in one piece
        const std::size_t b = Pos;
        const char* d = Buf.data();
        std::size_t i = Pos;
        const std::size_t end = Buf.size();
        while (i < end && !(kByteClass[static_cast<unsigned char>(d[i])] & kTextStop))
            ++i;
        out.append(d + b, i - b);
        Pos = i;
        const int c = At(0);
        if (c < 0 || c == '<') return;
        if (c == '&') {
            Reference(out);
        } else if (c == ']') {
            if (At(1) == ']' && At(2) == '>') throw TRdfXmlHandOver{};
            out += ']';
            ++Pos;
        } else if (c >= 0x80) {
            MultiByte(out);
        } else {
            throw TRdfXmlHandOver{}; // a control character, or a carriage return
        }
    }
}
void TRdfXmlTokenizer::AttrValue(std::string& out) {
    const int q = At(0);
    if (q != '"' && q != '\'') throw TRdfXmlHandOver{};
    ++Pos;
    out.clear();
    for (;;) {
        // the plain run first, in one piece
        const char* d = Buf.data();
        std::size_t i = Pos;
        const std::size_t end = Buf.size();
        while (i < end && !(kByteClass[static_cast<unsigned char>(d[i])] & kAttrStop))
            ++i;
        out.append(d + Pos, i - Pos);
        Pos = i;
        const int c = At(0);
        if (c == q) {
            ++Pos;
            return;
        }
        if (c == '"' || c == '\'') { // the other quote
            out += static_cast<char>(c);
            ++Pos;
            continue;
        }
        if (c == '<' || c < 0) throw TRdfXmlHandOver{};
        if (c == '&') {
            Reference(out);
        } else if (c >= 0x80) {
            MultiByte(out);
        } else if (c == '\t' || c == '\n') {
            out += ' '; // attribute values are normalised
            ++Pos;
        } else if (c < 0x20) {
            throw TRdfXmlHandOver{};
        } else {
            out += static_cast<char>(c);
            ++Pos;
        }
    }
}
std::string_view TRdfXmlTokenizer::NamespaceOf(std::string_view prefix) {
    for (auto it = NsInScope.rbegin(); it != NsInScope.rend(); ++it)
        if (Same(it->first, prefix)) return it->second;
    if (prefix == "xml") return kXmlNs;
    if (!prefix.empty()) throw TRdfXmlHandOver{}; // not declared
    return {};
}
// A start tag at Pos ("<" included) into a Start event; returns whether it was empty.
bool TRdfXmlTokenizer::StartTag() {
    ++Pos; // '<'
    std::string_view prefix, local;
    const std::string_view qname = ReadQName(prefix, local);
    std::size_t count = 0; // RawAttrs slots in use (their strings are kept)
    bool empty = false;
    for (;;) {
        const std::size_t spaces = SkipSpace();
        const int c = At(0);
        if (c == '>') {
            ++Pos;
            break;
        }
        if (c == '/') {
            Expect('/');
            Expect('>');
            empty = true;
            break;
        }
        if (spaces == 0) throw TRdfXmlHandOver{};
        if (count == RawAttrs.size()) RawAttrs.emplace_back();
        TRawAttr& a = RawAttrs[count];
        a.QName = ReadQName(a.Prefix, a.Local);
        SkipSpace();
        Expect('=');
        SkipSpace();
        AttrValue(a.Value);
        for (std::size_t k = 0; k < count; ++k)
            if (Same(RawAttrs[k].QName, a.QName)) throw TRdfXmlHandOver{};
        ++count;
    }
    // namespace declarations first: they hold for the element's own name and attributes
    const std::size_t mark = NsInScope.size();
    std::size_t decls = 0;
    for (std::size_t k = 0; k < count; ++k) {
        TRawAttr& a = RawAttrs[k];
        const bool isDefault = a.Prefix.empty() && a.Local == "xmlns";
        if (!isDefault && a.Prefix != "xmlns") continue;
        const std::string_view declared = isDefault ? std::string_view() : a.Local;
        if (declared == "xml" || declared == "xmlns" || a.Value == kXmlNs ||
            a.Value == "http://www.w3.org/2000/xmlns/" || (!isDefault && a.Value.empty()))
            throw TRdfXmlHandOver{};
        for (std::size_t i = mark; i < NsInScope.size(); ++i)
            if (Same(NsInScope[i].first, declared)) throw TRdfXmlHandOver{};
        NsInScope.emplace_back(declared, Queue->Intern(a.Value));
        ++decls;
    }
    if (prefix == "xml" || prefix == "xmlns") throw TRdfXmlHandOver{};
    Event& e = Queue->Push(EvType::Start, Depth);
    e.Ns = NamespaceOf(prefix);
    e.Prefix = prefix;
    e.Local = local;
    e.NsDecls.resize(decls);
    for (std::size_t i = 0; i < decls; ++i) {
        e.NsDecls[i].first.assign(NsInScope[mark + i].first);
        e.NsDecls[i].second.assign(NsInScope[mark + i].second);
    }
    e.Attrs.resize(count - decls);
    std::size_t n = 0;
    for (std::size_t k = 0; k < count; ++k) {
        TRawAttr& a = RawAttrs[k];
        if ((a.Prefix.empty() && a.Local == "xmlns") || a.Prefix == "xmlns") continue;
        Attr& at = e.Attrs[n++];
        at.Ns = a.Prefix.empty() ? std::string_view() : NamespaceOf(a.Prefix);
        at.Prefix = a.Prefix;
        at.Local = a.Local;
        at.Value.swap(a.Value);
        // the same expanded name twice is an error even under different prefixes
        for (std::size_t m = 0; m + 1 < n; ++m)
            if (!at.Ns.empty() && e.Attrs[m].Ns == at.Ns && Same(e.Attrs[m].Local, at.Local))
                throw TRdfXmlHandOver{};
    }
    Where(e);
    if (empty) {
        e.Empty = true;
        NsInScope.resize(mark);
    } else {
        OpenElements.push_back({qname, mark});
        // libxml2 refuses deep documents: those are left to it
        if (++Depth > kMaxDepth) throw TRdfXmlHandOver{};
    }
    return empty;
}
void TRdfXmlTokenizer::EndTag() {
    Pos += 2; // "</"
    // the name must be the open element's: compared as it stands, no name to look up
    if (OpenElements.empty()) throw TRdfXmlHandOver{};
    const std::string_view open = OpenElements.back().QName;
    At(open.size()); // the name and the character after it are in the buffer
    if (!ShortEqual(Buf.data() + Pos, open.data(), open.size())) throw TRdfXmlHandOver{};
    Pos += open.size();
    if (NameChar(At(0)) || At(0) == ':') throw TRdfXmlHandOver{};
    SkipSpace();
    Expect('>');
    NsInScope.resize(OpenElements.back().NsMark);
    OpenElements.pop_back();
    if (Event* end = Queue->PushEnd(--Depth)) Where(*end);
}
void TRdfXmlTokenizer::Where(Event& e) {
    Line += CountLineFeeds(Buf.data() + LineAt, Buf.data() + Pos);
    LineAt = Pos;
    e.Line = Line;
    e.Col = 0;
    e.Offset = BufBase + static_cast<std::int64_t>(Pos);
}
void TRdfXmlTokenizer::TextEvent() {
    std::string& text = Scratch;
    text.clear();
    CharData(text);
    if (text.empty()) return;
    Event& e = Queue->Push(EvType::Text, Depth);
    e.Text.swap(text);
    Where(e);
}
// The prolog: byte-order mark, an XML declaration of version 1.0 in UTF-8, blanks.
void TRdfXmlTokenizer::Prolog() {
    if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF) Pos += 3;
    if (At(0) == '<' && At(1) == '?') {
        static constexpr std::string_view kDecl = "<?xml";
        for (std::size_t i = 0; i < kDecl.size(); ++i)
            if (At(i) != static_cast<unsigned char>(kDecl[i])) throw TRdfXmlHandOver{};
        Pos += kDecl.size();
        int next = 0; // version, then encoding, then standalone, each at most once
        for (;;) {
            const std::size_t spaces = SkipSpace();
            if (At(0) == '?') break;
            if (spaces == 0) throw TRdfXmlHandOver{};
            std::string_view prefix, name;
            ReadQName(prefix, name);
            if (!prefix.empty()) throw TRdfXmlHandOver{};
            SkipSpace();
            Expect('=');
            SkipSpace();
            std::string value;
            AttrValue(value);
            const int which = name == "version" ? 0 : name == "encoding" ? 1 : name == "standalone" ? 2 : -1;
            if (which < 0 || which < next || (next == 0 && which != 0)) throw TRdfXmlHandOver{};
            next = which + 1;
            if (which == 0 && value != "1.0") throw TRdfXmlHandOver{};
            if (which == 1 && value != "UTF-8" && value != "utf-8") throw TRdfXmlHandOver{};
            if (which == 2 && value != "yes" && value != "no") throw TRdfXmlHandOver{};
        }
        if (next == 0) throw TRdfXmlHandOver{};
        Expect('?');
        Expect('>');
    }
    SkipSpace();
}
// One unit of events: the prolog and the root start tag, then one top-level element with the
// text before it, then the root's end with what follows it.
void TRdfXmlTokenizer::Unit() {
    if (Stage == 0) {
        Prolog();
        if (At(0) != '<' || At(1) == '!' || At(1) == '?' || At(1) == '/') throw TRdfXmlHandOver{};
        const bool empty = StartTag();
        Event& root = Queue->Events[Queue->Tail - 1];
        if (empty || root.Ns != kRdf || root.Local != "RDF") throw TRdfXmlHandOver{};
        Stage = 1;
        return;
    }
    TextEvent();
    if (At(0) < 0) throw TRdfXmlHandOver{}; // the root is not closed
    if (At(1) == '/') {
        EndTag();
        // nothing but blanks may follow the root
        for (;;) {
            SkipSpace();
            if (At(0) < 0) break;
            throw TRdfXmlHandOver{};
        }
        Stage = 2;
        return;
    }
    if (At(1) == '!' || At(1) == '?') throw TRdfXmlHandOver{};
    if (StartTag()) return;
    while (Depth > 1) {
        TextEvent();
        if (At(0) < 0) throw TRdfXmlHandOver{};
        if (At(1) == '/')
            EndTag();
        else if (At(1) == '!' || At(1) == '?')
            throw TRdfXmlHandOver{};
        else
            StartTag();
    }
}
// Queues the next unit; false at the end. Hands over to libxml2 when the unit is beyond it.
bool TRdfXmlTokenizer::Fill(TRdfXmlEventQueue& queue) {
    Queue = &queue;
    if (Stage == 2) return false;
    for (;;) {
        // everything before the unit is read: drop it from the buffer now and then
        if (Pos > (1u << 20)) {
            Line += CountLineFeeds(Buf.data() + LineAt, Buf.data() + Pos);
            LineAt = 0;
            Buf.erase(0, Pos);
            BufBase += static_cast<std::int64_t>(Pos);
            Pos = 0;
        }
        const std::size_t pos = Pos, lineAt = LineAt;
        const std::int64_t line = Line;
        const int depth = Depth;
        // the root's end pops what the unit started with: the stacks are copied, not marked
        OpenSaved = OpenElements;
        NsSaved = NsInScope;
        try {
            Unit();
            if (Stage >= 1) RootGiven = true;
            return true;
        } catch (const NeedMore&) {
            Pos = pos;
            Line = line;
            LineAt = lineAt;
            Depth = depth;
            OpenElements = OpenSaved;
            NsInScope = NsSaved;
            Queue->Tail = 0;
            // a unit larger than this is left to libxml2, which streams it
            // (below libxml2's limit for a text, so it is libxml2 that refuses an overlong one)
            if (Buf.size() - pos > kMaxUnit || !Read()) FailOver();
        } catch (const TRdfXmlHandOver&) {
            FailOver();
        }
    }
}
// From Fill: the unit was not given to the grammar, which stands on a description boundary
// (units are whole top-level elements). ReadDescriptions hands over to libxml2.
void TRdfXmlTokenizer::FailOver() {
    Queue->Tail = 0;
    throw TRdfXmlHandOver{};
}

} // namespace quandrel
