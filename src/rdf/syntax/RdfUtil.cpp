#include "rdf/syntax/RdfUtil.h"

#include "rdf/syntax/RdfFormats.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

namespace quandrel {

// Built once from RdfFormats so the two tables cannot drift apart; an extension that two rows list
// would appear twice.
const std::vector<std::pair<std::string, std::string>>& RdfExtensionFormats() {
    // The format table's extensions with their format names, in its order.
    static const std::vector<std::pair<std::string, std::string>> table = [] {
        std::vector<std::pair<std::string, std::string>> t;
        for (const TRdfFormat& f : RdfFormats())
            for (std::string_view e : f.Extensions)
                t.emplace_back(std::string(e), std::string(f.Name));
        return t;
    }();
    return table;
}

// data.TTL.gz gives "turtle", while notes.txt and a name without any dot both give "xml".
std::string FormatFromExtension(std::string_view fileName) {
    // no known extension: read as RDF/XML, which names its own syntax in the file
    const TRdfFormat* f = RdfFormatOfFile(fileName);
    return f ? std::string(f->Name) : std::string("xml");
}

// Every byte up to 32, that is space and the control characters, counts as white space at either
// end; an all-blank input gives an empty view.
std::string_view TrimView(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

std::string Trim(std::string_view s) {
    return std::string(TrimView(s));
}

// Only text that both starts with '<' and ends with '>' changes, and the result ends at the first
// '>' after the opening one; any other text is returned as it is.
std::string_view StripAnglesView(std::string_view text) {
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>') {
        std::size_t close = text.find('>', 1);
        return text.substr(1, close - 1);
    }
    return text;
}

std::string StripAngles(std::string_view text) {
    return std::string(StripAnglesView(text));
}

void LocalNameTo(std::string_view text, std::string& out) {
    std::string_view t = StripAnglesView(text);
    std::size_t p = t.find("http://");
    if (p != std::string_view::npos) {
        t = t.substr(p + 7);
    } else if ((p = t.find("https://")) != std::string_view::npos) {
        t = t.substr(p + 8);
    }
    std::size_t hash = t.rfind('#');
    if (hash != std::string_view::npos) {
        out.assign(t.substr(hash + 1));
    } else if (!t.empty() && t.front() == ':') {
        out.assign(t.substr(1));
    } else if (!t.empty() && t.front() == '@') {
        out.assign(t.substr(1));
    } else if ((p = t.find(':')) != std::string_view::npos) {
        out.assign(t);
        out[p] = '_';
    } else if ((p = t.rfind('/')) != std::string_view::npos) {
        out.assign(t.substr(p + 1));
    } else {
        out.assign(t);
    }
}

std::string LocalName(std::string_view text) {
    std::string out;
    LocalNameTo(text, out);
    return out;
}

std::string TypeLocalName(std::string_view text) {
    std::string_view t = text;
    std::size_t p;
    if ((p = t.rfind('#')) != std::string_view::npos)
        t = t.substr(p + 1);
    else if ((p = t.rfind('/')) != std::string_view::npos)
        t = t.substr(p + 1);
    if ((p = t.find_last_of("\\:")) != std::string_view::npos) t = t.substr(p + 1);
    std::string out(t);
    if ((p = out.rfind('.')) != std::string::npos) {
        std::string ext = out.substr(p);
        out.erase(out.find(ext), ext.size());
    }
    return out;
}

std::string StripComment(std::string_view line) {
    std::size_t hash = line.find('#');
    if (hash == std::string_view::npos) return std::string(line);
    std::string_view before = line.substr(0, hash), after = line.substr(hash + 1);
    if (before.find_first_of(";.") != std::string_view::npos && after.find('>') == std::string_view::npos)
        return Trim(before);
    return std::string(line);
}

namespace {

// -1 for any character that is not a hex digit, which DecodeEscapeAt takes to mean the text is not
// an escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escape at text[i] == '\\' into out; returns the characters consumed (0: not an escape).
std::size_t DecodeEscapeAt(std::string_view text, std::size_t i, std::string& out) {
    // A backslash at the very end is not an escape; callers then copy it as a plain character.
    if (i + 1 >= text.size()) return 0;
    char c = text[i + 1];
    switch (c) {
    case 't':
        out.push_back('\t');
        return 2;
    case 'b':
        out.push_back('\b');
        return 2;
    case 'n':
        out.push_back('\n');
        return 2;
    case 'r':
        out.push_back('\r');
        return 2;
    case 'f':
        out.push_back('\f');
        return 2;
    case '"':
        out.push_back('"');
        return 2;
    case '\'':
        out.push_back('\'');
        return 2;
    case '\\':
        out.push_back('\\');
        return 2;
    case 'u':
    case 'U': {
        std::size_t n = c == 'u' ? 4 : 8;
        if (i + 2 + n > text.size()) return 0;
        std::uint32_t cp = 0;
        for (std::size_t k = 0; k < n; ++k) {
            int h = HexValue(text[i + 2 + k]);
            if (h < 0) return 0;
            cp = cp << 4 | static_cast<std::uint32_t>(h);
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        AppendUtf8(out, cp);
        return 2 + n;
    }
    default:
        return 0;
    }
}

} // namespace

// An escape it cannot decode is copied byte for byte, so "a\qb" stays as it is while "a\tb" gets a
// tab. The output is never longer than the input, because each decoded escape is shorter than its
// source text.
std::string DecodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            std::size_t n = DecodeEscapeAt(text, i, out);
            if (n) {
                i += n;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Text that does not start with the quote loses only one trailing quote and nothing is decoded.
// Otherwise it is read up to the first quote that is neither escaped nor doubled: backslash
// escapes are decoded and a doubled quote becomes one, so 'it''s' gives it's. Anything after the
// closing quote is dropped.
std::string Dequote(std::string_view text, char quote) {
    std::string out;
    if (text.empty() || text.front() != quote) {
        out.assign(text);
        if (!out.empty() && out.back() == quote) out.pop_back();
    } else {
        std::size_t i = 1;
        while (i < text.size()) {
            char c = text[i];
            if (c == '\\') {
                std::size_t n = DecodeEscapeAt(text, i, out);
                if (n) {
                    i += n;
                    continue;
                }
                out.push_back(c);
                ++i;
            } else if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    out.push_back(quote);
                    i += 2;
                } else {
                    break; // the closing quote
                }
            } else {
                out.push_back(c);
                ++i;
            }
        }
    }
    // A result that is exactly two quote characters is returned as empty.
    if (out.size() == 2 && out[0] == quote && out[1] == quote) out.clear();
    return out;
}

// Empty when sep does not occur; TextAfter does the same, but TextAfterLast returns the whole text
// when c is missing.
std::string TextBefore(std::string_view text, std::string_view sep) {
    std::size_t p = text.find(sep);
    return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string TextAfter(std::string_view text, std::string_view sep) {
    std::size_t p = text.find(sep);
    return p == std::string_view::npos ? std::string() : std::string(text.substr(p + sep.size()));
}

std::string TextAfterLast(std::string_view text, char c) {
    std::size_t p = text.rfind(c);
    return p == std::string_view::npos ? std::string(text) : std::string(text.substr(p + 1));
}

// For ("a[b]c", "[", "]") this gives "b"; if either marker is missing the result is empty, because
// TextAfter then passes on an empty string.
std::string TextBetween(std::string_view text, std::string_view open, std::string_view close) {
    return TextBefore(TextAfter(text, open), close);
}

std::string DropFinalChar(std::string_view text, char c) {
    if (!text.empty() && text.back() == c) text.remove_suffix(1);
    return std::string(text);
}

// The trimmed text is split at each sep and the pieces are not trimmed. Empty pieces are kept, so
// "a,,b" gives "a", "", "b", and an empty text gives one empty item.
void SplitText(std::string_view text, std::string_view sep, std::vector<std::string>& list) {
    list.clear();
    std::string_view t = TrimView(text);
    if (sep.empty()) {
        list.emplace_back(t);
        return;
    }
    while (true) {
        std::size_t p = t.find(sep);
        if (p == std::string_view::npos) {
            list.emplace_back(t);
            return;
        }
        list.emplace_back(t.substr(0, p));
        t = t.substr(p + sep.size());
    }
}

namespace {

// \w: ASCII letters, digits and "_"; bytes of non-ASCII characters count as letters.
bool IsWordByte(unsigned char c) {
    // Any byte from 0x80 up counts as a word byte whatever isalnum says, so the result does not
    // depend on the locale.
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

} // namespace

bool IsEmailAddress(std::string_view text) {
    // Equivalent to a search for \w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)* in linear time: the
    // local part needs only one word character before "@"; the domain needs a "." that joins two
    // word runs after the first one.
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        // For "a@b-c.d", the '@' has a word byte before it, "b" is read, the "-c" run is passed,
        // and the '.' before "d" returns true; "jo@host" has no such '.' and is false.
        if (at == 0 || !IsWordByte(static_cast<unsigned char>(text[at - 1]))) continue;
        std::size_t i = at + 1;
        if (i >= text.size() || !IsWordByte(static_cast<unsigned char>(text[i]))) continue;
        while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])))
            ++i;
        while (i + 1 < text.size() && (text[i] == '-' || text[i] == '.') &&
               IsWordByte(static_cast<unsigned char>(text[i + 1]))) {
            // One '.' that joins two word runs settles it, since the rest of the pattern may match
            // nothing.
            if (text[i] == '.') return true;
            ++i;
            while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i])))
                ++i;
        }
    }
    return false;
}

// True for a letter and then letters, digits, '+', '-' or '.' up to a ':', as in "http:", "urn:x"
// or "a+b:"; "1x:y", "/a:b" and any text without ':' are false. ORing in 0x20 folds ASCII upper
// case onto lower case, so one range check covers both.
bool IsAbsoluteIri(std::string_view iri) {
    // A scheme is ASCII only; plain comparisons, as the locale has no say in it.
    auto alpha = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    if (iri.empty() || !alpha(static_cast<unsigned char>(iri[0]))) return false;
    for (std::size_t i = 1; i < iri.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(iri[i]);
        if (c == ':') return true;
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

namespace {

struct IriParts {
    std::string_view Scheme, Authority, Path, Query, Fragment;
    bool HasScheme = false, HasAuthority = false, HasQuery = false, HasFragment = false;
};

IriParts SplitIri(std::string_view s) {
    IriParts p;
    size_t i = 0;
    // scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
        size_t j = 1;
        while (j < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' || s[j] == '-' || s[j] == '.'))
            ++j;
        if (j < s.size() && s[j] == ':') {
            p.HasScheme = true;
            p.Scheme = s.substr(0, j);
            i = j + 1;
        }
    }
    if (s.substr(i, 2) == "//") {
        size_t j = i + 2;
        while (j < s.size() && s[j] != '/' && s[j] != '?' && s[j] != '#')
            ++j;
        p.HasAuthority = true;
        p.Authority = s.substr(i + 2, j - i - 2);
        i = j;
    }
    size_t j = i;
    while (j < s.size() && s[j] != '?' && s[j] != '#')
        ++j;
    p.Path = s.substr(i, j - i);
    i = j;
    if (i < s.size() && s[i] == '?') {
        j = i + 1;
        while (j < s.size() && s[j] != '#')
            ++j;
        p.HasQuery = true;
        p.Query = s.substr(i + 1, j - i - 1);
        i = j;
    }
    if (i < s.size() && s[i] == '#') {
        p.HasFragment = true;
        p.Fragment = s.substr(i + 1);
    }
    return p;
}

// Removes dot segments as RFC 3986 section 5.2.4 does: "../" and "./" prefixes go, "/./" and a
// final "/." become "/", and "/../" or a final "/.." drops the last segment already written.
// "/a/b/../c/./d" gives "/a/c/d".
std::string RemoveDotSegments(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        if (in.substr(0, 3) == "../") {
            in.remove_prefix(3);
        } else if (in.substr(0, 2) == "./") {
            in.remove_prefix(2);
        } else if (in.substr(0, 3) == "/./") {
            in.remove_prefix(2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.substr(0, 4) == "/../" || in == "/..") {
            // A final "/.." becomes "/", while "/../x" continues as "/x".
            if (in.size() == 3)
                in = "/";
            else
                in.remove_prefix(3);
            // When out holds no '/', it holds only one relative segment, and all of it is dropped.
            size_t k = out.rfind('/');
            out.resize(k == std::string::npos ? 0 : k);
            if (in == "/" && false) {
            }
        } else if (in == "." || in == "..") {
            in = {};
        } else {
            // The leading '/' stays with its segment, so each step moves one "/name", or a first
            // bare name, into out.
            size_t start = in[0] == '/' ? 1 : 0;
            size_t k = in.find('/', start);
            if (k == std::string_view::npos) k = in.size();
            out.append(in.substr(0, k));
            in.remove_prefix(k);
        }
    }
    return out;
}

// A name that merely starts with a dot, as in "/.well-known", also counts; that costs only a
// RemoveDotSegments call, which leaves such a path as it is.
bool HasDotSegment(std::string_view path) {
    return path.find("/.") != std::string_view::npos || path.substr(0, 1) == ".";
}

} // namespace

bool ResolvesToItself(std::string_view ref) {
    // Most references are already absolute IRIs without dot segments: one scan for "/." (or a
    // path starting with ".") says so without splitting.
    if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
    size_t j = 1;
    while (j < ref.size() && (std::isalnum(static_cast<unsigned char>(ref[j])) || ref[j] == '+' ||
                              ref[j] == '-' || ref[j] == '.'))
        ++j;
    if (!(j < ref.size() && ref[j] == ':' && (j + 1 == ref.size() || ref[j + 1] != '.'))) return false;
    // no "/." anywhere: looked for by its dot, which IRIs hold far fewer of than slashes
    for (size_t k = ref.find('.', j + 1); k != std::string_view::npos; k = ref.find('.', k + 1))
        if (ref[k - 1] == '/') return false;
    return true;
}

std::string ResolveIri(std::string_view base, std::string_view ref) {
    if (ResolvesToItself(ref)) return std::string(ref);
    IriParts r = SplitIri(ref);
    // Here only the ref's own path needs dot segments removed.
    if (r.HasScheme && !HasDotSegment(r.Path)) return std::string(ref);
    IriParts b = SplitIri(base);
    std::string scheme, authority, path, query;
    bool hasAuthority = false, hasQuery = false;
    if (r.HasScheme) {
        scheme = r.Scheme;
        hasAuthority = r.HasAuthority;
        authority = r.Authority;
        path = RemoveDotSegments(r.Path);
        hasQuery = r.HasQuery;
        query = r.Query;
    } else {
        scheme = b.Scheme;
        if (r.HasAuthority) {
            hasAuthority = true;
            authority = r.Authority;
            path = RemoveDotSegments(r.Path);
            hasQuery = r.HasQuery;
            query = r.Query;
        } else {
            hasAuthority = b.HasAuthority;
            authority = b.Authority;
            if (r.Path.empty()) {
                path = b.Path;
                hasQuery = r.HasQuery || b.HasQuery;
                query = r.HasQuery ? r.Query : b.Query;
            } else {
                if (r.Path[0] == '/') {
                    path = RemoveDotSegments(r.Path);
                } else {
                    std::string merged;
                    if (b.HasAuthority && b.Path.empty()) {
                        merged = "/";
                    } else {
                        size_t k = b.Path.rfind('/');
                        if (k != std::string_view::npos) merged = b.Path.substr(0, k + 1);
                    }
                    merged.append(r.Path);
                    path = RemoveDotSegments(merged);
                }
                hasQuery = r.HasQuery;
                query = r.Query;
            }
        }
    }
    std::string out;
    out.reserve(base.size() + ref.size());
    // The scheme and ':' are written when either side had a scheme. With neither, the result has
    // no scheme: an empty base with ref "a/b" gives "a/b".
    if (!scheme.empty() || r.HasScheme || b.HasScheme) {
        out += scheme;
        out += ':';
    }
    if (hasAuthority) {
        out += "//";
        out += authority;
    }
    out += path;
    if (hasQuery) {
        out += '?';
        out += query;
    }
    if (r.HasFragment) {
        out += '#';
        out.append(r.Fragment);
    }
    return out;
}

namespace {

// Every read or write of the address map below holds this mutex.
std::mutex AddressMutex;
// A function-local static, so the map exists on first use whatever the order of static
// initialisation.
std::unordered_map<std::string, std::string>& Addresses() {
    static std::unordered_map<std::string, std::string> map;
    return map;
}

// Keeps the path as given when std::filesystem::absolute fails; otherwise it removes "." and ".."
// segments lexically, so two spellings of the same path give the same key.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

} // namespace

std::string FileIri(std::string_view path) {
    const std::string abs = AbsolutePath(std::string(path));
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    if (abs.empty() || abs[0] != '/') out += '/';
    for (unsigned char c : abs) {
        if (c <= 0x20 || c == 0x7F || std::strchr("%<>\"{}|\\^`#?[]", c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// An empty url removes the entry, so the path falls back to its file IRI.
void SetDocumentAddress(const std::string& path, const std::string& url) {
    std::lock_guard lock(AddressMutex);
    const std::string key = AbsolutePath(path);
    if (url.empty())
        Addresses().erase(key);
    else
        Addresses()[key] = url;
}

// A recorded address wins. The lock ends before the fallback, so FileIri runs without holding the
// mutex.
std::string DocumentIri(const std::string& path) {
    {
        std::lock_guard lock(AddressMutex);
        auto it = Addresses().find(AbsolutePath(path));
        if (it != Addresses().end()) return it->second;
    }
    return FileIri(path);
}

} // namespace quandrel
