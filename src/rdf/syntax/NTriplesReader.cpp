/*
 * Reads N-Triples, or N-Quads when Quads is set, one line at a time and hands each statement or
 * diagnostic to the sink. ParseAll pulls lines from a block reader and calls ParseLine for each.
 * ParseLine reads subject, predicate, object and, for quads, a graph label, in that order. It does
 * so through ReadIri, ReadBlank and ReadLiteral, which all advance one shared index into the line
 * and fill a TRdfTerm. Escaped or resolved text is built in Buf and Resolved, which have a
 * separate slot per term position so that decoding one term does not overwrite another's text. Any
 * failure goes through Fail, which keeps the column and message for the single diagnostic a line
 * can produce.
 */
#include "rdf/syntax/NTriplesReader.h"

#include "rdf/syntax/RdfUtil.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quandrel {

namespace {

inline bool IsWs(char c) {
    return c == ' ' || c == '\t';
}

inline void SkipWs(std::string_view s, std::size_t& i) {
    while (i < s.size() && IsWs(s[i]))
        ++i;
}

// Yields -1 for anything that is not a hex digit, and callers treat that as a malformed escape.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads \uXXXX or \UXXXXXXXX at s[i] == '\\'; false when malformed.
bool ReadUchar(std::string_view s, std::size_t& i, std::uint32_t& cp) {
    if (i + 1 >= s.size()) return false;
    std::size_t n = s[i + 1] == 'u' ? 4 : s[i + 1] == 'U' ? 8 : 0;
    if (n == 0 || i + 2 + n > s.size()) return false;
    cp = 0;
    for (std::size_t k = 0; k < n; ++k) {
        int h = Hex(s[i + 2 + k]);
        if (h < 0) return false;
        cp = cp << 4 | static_cast<std::uint32_t>(h);
    }
    // A surrogate on its own, or a number past U+10FFFF, is no character.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += 2 + n;
    return true;
}

// Decodes one UTF-8 character at s[i]; 0 length when the bytes are not valid UTF-8.
std::size_t DecodeAt(std::string_view s, std::size_t i, std::uint32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The lead byte gives the length: 0xC3 gives 2 and 0xE2 gives 3, while a continuation byte
    // (0x80 to 0xBF) in lead position gives 0 and is refused.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    // 0x7F >> len keeps the payload bits of the lead byte. For "é" (C3 A9), cp starts as 0xC3 &
    // 0x1F = 3 and becomes 3 << 6 | 0x29 = 0xE9.
    cp = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    return len;
}

// Code point ranges that may start a blank node label, together with '_' and the digits.
bool IsPnCharsBase(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsPnCharsU(std::uint32_t c) {
    return IsPnCharsBase(c) || c == '_';
}

bool IsPnChars(std::uint32_t c) {
    return IsPnCharsU(c) || c == '-' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
}

// Characters an IRIREF cannot hold as themselves.
inline bool IsBadIriChar(unsigned char c) {
    // Bytes up to 0x20 (controls and space) and the listed punctuation.
    return c <= 0x20 || c == '<' || c == '"' || c == '{' || c == '}' || c == '|' || c == '^' || c == '`';
}

// Where a scan through an IRIREF stops: its end, an escape, or a character it cannot hold.
const std::array<bool, 256> kIriStop = [] {
    // Built once. '>' ends the IRI and '\\' starts an escape; ReadIri reports every other stop
    // byte as not allowed.
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[c] = c == '>' || c == '\\' || IsBadIriChar(static_cast<unsigned char>(c));
    return t;
}();

// Index of the first byte at or after i where an IRIREF scan stops, or s.size().
inline std::size_t SkipIriRun(std::string_view s, std::size_t i) {
#ifdef __SSE2__
    // Sixteen bytes at a time: the control range and nine characters, the pairs '<' '>' and
    // '\\' '^' (one bit apart) and the run '{' '|' '}' tested together.
    const __m128i space = _mm_set1_epi8(0x20), two = _mm_set1_epi8(2);
    const __m128i quote = _mm_set1_epi8('"'), grave = _mm_set1_epi8('`');
    const __m128i angle = _mm_set1_epi8('>'), caret = _mm_set1_epi8('^'), brace = _mm_set1_epi8('{');
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        // OR-ing in 2 maps '<' (0x3C) onto '>' (0x3E) and '\\' (0x5C) onto '^' (0x5E), so two
        // compares cover four characters.
        const __m128i x2 = _mm_or_si128(x, two);
        const __m128i b = _mm_sub_epi8(x, brace);
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(x, space), x); // unsigned x <= 0x20
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, grave)));
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(x2, angle), _mm_cmpeq_epi8(x2, caret)));
        // x - '{' wraps around, so it is at most 2 unsigned only for '{', '|' and '}'.
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(b, two), b)); // '{' <= x <= '}'
        // Bit k of the mask is set when byte k stops the scan, so counting its trailing zeros
        // gives the first such byte.
        const int mask = _mm_movemask_epi8(hit);
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // Handles the last bytes when fewer than 16 remain, or the whole text without SSE2. The table
    // stops on exactly the same bytes as the vector test.
    while (i < s.size() && !kIriStop[static_cast<unsigned char>(s[i])])
        ++i;
    return i;
}

// Why an escape at s[at] could not be read: a well-formed one names a code point that is no
// character.
std::string EscapeError(std::string_view s, std::size_t at, const char* otherwise) {
    const std::size_t n = at + 1 < s.size() && s[at + 1] == 'U' ? 8 : 4;
    if (at + 2 + n > s.size()) return otherwise;
    std::uint32_t cp = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const int h = Hex(s[at + 2 + k]);
        if (h < 0) return otherwise;
        cp = cp << 4 | static_cast<std::uint32_t>(h);
    }
    const std::string written(s.substr(at, 2 + n));
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return "escape " + written +
               " is a lone surrogate, not a character (a character past U+FFFF is "
               "written as one \\UXXXXXXXX escape)";
    return "escape " + written + " is past U+10FFFF, the last character";
}

std::string Shown(std::string_view s) {
    // Longer text is cut to 57 bytes plus "...", so a shown value is never more than 60 bytes.
    if (s.size() > 60) return std::string(s.substr(0, 57)) + "...";
    return std::string(s);
}

} // namespace

TNTriplesReader::TNTriplesReader(TRdfSink& sink, bool quads, std::string fileName)
    : FileName(std::move(fileName)), Quads(quads), Sink(sink) {}

// Always returns false, so a reader can end with return Fail(...). col is a 0-based index into the
// line.
bool TNTriplesReader::Fail(std::size_t col, std::string message) {
    ErrorCol = col;
    ErrorMessage = std::move(message);
    return false;
}

// buf is filled only once an escape turns up; otherwise the value is taken straight from the line.
// Written keeps the source text, angle brackets included.
bool TNTriplesReader::ReadIri(std::string_view s, std::size_t& i, std::string& buf, TRdfTerm& term,
                              std::string& resolved) {
    const std::size_t start = i;
    if (i >= s.size() || s[i] != '<') return Fail(i, "expected an IRI in angle brackets");
    ++i;
    const std::size_t from = i;
    bool decoded = false;
    while (true) {
        // Plain characters are skipped in runs: one table look-up each.
        const std::size_t run = i;
        i = SkipIriRun(s, i);
        // After the first escape the value is being built in buf, so each run of plain characters
        // has to be copied there as well.
        if (decoded) buf.append(s.data() + run, i - run);
        if (i >= s.size()) return Fail(start, "IRI is not closed with '>'");
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '>') break;
        if (c == '\\') {
            if (!decoded) {
                // On the first escape, the text read so far moves into buf, and decoding continues
                // from there.
                buf.assign(s.substr(from, i - from));
                decoded = true;
            }
            std::uint32_t cp;
            std::size_t at = i;
            if (!ReadUchar(s, i, cp))
                return Fail(at, EscapeError(s, at, "invalid escape in IRI (only \\uXXXX and \\UXXXXXXXX)"));
            AppendUtf8(buf, cp);
            continue;
        }
        char shown[16];
        // Controls and space are shown as code points, so a space gives "U+0020"; other bytes are
        // shown quoted.
        std::snprintf(shown, sizeof shown, c <= 0x20 ? "U+%04X" : "'%c'", c);
        return Fail(i, std::string("character ") + shown + " is not allowed in an IRI");
    }
    std::string_view value = decoded ? std::string_view(buf) : s.substr(from, i - from);
    ++i; // '>'
    // A relative IRI is accepted only when Base is set. It is then resolved into the caller's slot
    // so that value stays valid after this call.
    if (!IsAbsoluteIri(value)) {
        if (Base.empty())
            return Fail(start, "relative IRI <" + Shown(value) + "> (no base to resolve it against)");
        resolved = ResolveIri(Base, value);
        value = resolved;
    }
    term.Kind = TTermKind::Iri;
    term.Value = value;
    term.Written = s.substr(start, i - start);
    return true;
}

// The first character must be one allowed to start a name, or a digit; the following ones may be
// name characters or '.'.
bool TNTriplesReader::ReadBlank(std::string_view s, std::size_t& i, TRdfTerm& term) {
    const std::size_t start = i;
    if (s.substr(i, 2) != "_:") return Fail(i, "expected a blank node label");
    i += 2;
    const std::size_t from = i;
    std::uint32_t cp = 0;
    std::size_t len = i < s.size() ? DecodeAt(s, i, cp) : 0;
    if (len == 0 || !(IsPnCharsU(cp) || (cp >= '0' && cp <= '9'))) return Fail(i, "invalid blank node label");
    i += len;
    std::size_t lastGood = i;
    while (i < s.size()) {
        len = DecodeAt(s, i, cp);
        if (len == 0 || !(IsPnChars(cp) || cp == '.')) break;
        i += len;
        if (cp != '.') lastGood = i;
    }
    // The index falls back to the last character that is not a dot. For "_:b1." the label is "b1",
    // and the '.' is left to end the statement.
    i = lastGood; // a label never ends with "."
    term.Kind = TTermKind::BlankNode;
    term.Value = s.substr(from, i - from);
    term.Written = s.substr(start, i - start);
    return true;
}

// Expects s[i] to be the opening quote, which ParseLine checks. The literal is only ever an
// object, so it shares the object slot Buf[2].
bool TNTriplesReader::ReadLiteral(std::string_view s, std::size_t& i, TRdfTerm& term) {
    const std::size_t start = i;
    ++i; // opening quote
    const std::size_t from = i;
    std::string& buf = Buf[2];
    bool decoded = false;
    while (true) {
        // Plain characters are skipped in runs up to the closing quote or an escape.
        const std::size_t run = i;
        while (i < s.size() && s[i] != '"' && s[i] != '\\')
            ++i;
        if (decoded) buf.append(s.data() + run, i - run);
        if (i >= s.size()) return Fail(start, "string is not closed with '\"'");
        char c = s[i];
        if (c == '"') break;
        if (c == '\\') {
            if (!decoded) {
                buf.assign(s.substr(from, i - from));
                decoded = true;
            }
            if (i + 1 >= s.size()) return Fail(i, "string is not closed with '\"'");
            char e = s[i + 1];
            char out = 0;
            switch (e) {
            case 't':
                out = '\t';
                break;
            case 'b':
                out = '\b';
                break;
            case 'n':
                out = '\n';
                break;
            case 'r':
                out = '\r';
                break;
            case 'f':
                out = '\f';
                break;
            case '"':
                out = '"';
                break;
            case '\'':
                out = '\'';
                break;
            case '\\':
                out = '\\';
                break;
            case 'u':
            case 'U': {
                std::uint32_t cp;
                std::size_t at = i;
                // ReadUchar moves i past the escape itself, which is why this case continues
                // before the i += 2 below.
                if (!ReadUchar(s, i, cp)) return Fail(at, EscapeError(s, at, "invalid \\u escape in string"));
                AppendUtf8(buf, cp);
                continue;
            }
            default:
                return Fail(i, std::string("invalid escape \\") + e + " in string");
            }
            buf.push_back(out);
            i += 2;
            continue;
        }
    }
    term.Kind = TTermKind::Literal;
    term.Value = decoded ? std::string_view(buf) : s.substr(from, i - from);
    term.Datatype = {};
    term.Language = {};
    ++i; // closing quote
    if (i < s.size() && s[i] == '@') {
        const std::size_t at = i++;
        const std::size_t tagFrom = i;
        auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
        auto alnum = [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); };
        // The tag must start with a letter, and each '-' needs a letter or digit after it.
        // "@en-GB" is accepted, while "@1en" and "@en-" fail.
        if (i >= s.size() || !alpha(s[i])) return Fail(at, "invalid language tag");
        while (i < s.size() && alpha(s[i]))
            ++i;
        while (i < s.size() && s[i] == '-') {
            if (i + 1 >= s.size() || !alnum(s[i + 1])) return Fail(i, "invalid language tag");
            ++i;
            while (i < s.size() && alnum(s[i]))
                ++i;
        }
        term.Language = s.substr(tagFrom, i - tagFrom);
    } else if (s.substr(i, 2) == "^^") {
        i += 2;
        TRdfTerm dt;
        // The datatype IRI has its own slots, Buf[3] and Resolved[3], so reading it leaves the
        // literal's decoded value in Buf[2] intact.
        if (!ReadIri(s, i, Buf[3], dt, Resolved[3])) return false;
        term.Datatype = dt.Value;
    }
    term.Written = s.substr(start, i - start);
    return true;
}

// Returns Blank for empty, whitespace-only or comment lines; Statement once the sink has the
// statement; and Error once the sink has a diagnostic. Each stage runs only if every earlier one
// succeeded, so the first failure is the one reported.
TNTriplesReader::TLineResult TNTriplesReader::ParseLine(std::string_view s, std::int64_t lineNumber,
                                                        std::int64_t columnOffset) {
    std::size_t i = 0;
    SkipWs(s, i);
    if (i >= s.size() || s[i] == '#') return TLineResult::Blank;
    TRdfStatement st;
    st.Line = lineNumber;
    // The column is 1-based, and columnOffset shifts it for a line that starts partway into its
    // source.
    st.Column = static_cast<std::int64_t>(i) + 1 + columnOffset;
    bool ok = true;
    // subject
    if (s[i] == '<')
        ok = ReadIri(s, i, Buf[0], st.Subject, Resolved[0]);
    else if (s[i] == '_')
        ok = ReadBlank(s, i, st.Subject);
    else if (s[i] == '@')
        ok = Fail(i, "directives such as " + Shown(s.substr(i, s.find(' ', i) - i)) +
                         " are not part of this format");
    else
        ok = Fail(i, "expected a subject (IRI or blank node)");
    // predicate
    if (ok) {
        SkipWs(s, i);
        if (i < s.size() && s[i] == '<')
            ok = ReadIri(s, i, Buf[1], st.Predicate, Resolved[1]);
        else
            ok = Fail(i, "expected a predicate IRI");
    }
    // object
    if (ok) {
        SkipWs(s, i);
        if (i >= s.size())
            ok = Fail(i, "expected an object");
        else if (s[i] == '<')
            ok = ReadIri(s, i, Buf[2], st.Object, Resolved[2]);
        else if (s[i] == '_')
            ok = ReadBlank(s, i, st.Object);
        else if (s[i] == '"')
            ok = ReadLiteral(s, i, st.Object);
        else
            ok = Fail(i, "expected an object (IRI, blank node or string in double quotes)");
    }
    // graph label
    if (ok) {
        SkipWs(s, i);
        // In triples mode, a fourth term is not read here; it fails below as a missing '.'.
        if (Quads && i < s.size() && s[i] != '.') {
            if (s[i] == '<')
                ok = ReadIri(s, i, Buf[4], st.Graph, Resolved[4]);
            else if (s[i] == '_')
                ok = ReadBlank(s, i, st.Graph);
            else
                ok = Fail(i, "expected a graph label or '.'");
            if (ok) SkipWs(s, i);
        }
    }
    if (ok) {
        if (i >= s.size() || s[i] != '.') {
            ok = Fail(i, "expected '.' to end the statement");
        } else {
            ++i;
            SkipWs(s, i);
            // A comment may follow the final '.', as in "<a> <b> <c> . # note".
            if (i < s.size() && s[i] != '#') ok = Fail(i, "unexpected text after the end of the statement");
        }
    }
    if (!ok) {
        TRdfDiagnostic d;
        d.File = FileName;
        d.Line = lineNumber;
        // ErrorCol is 0-based, so an error at index 5 with no offset is reported at column 6.
        d.Column = static_cast<std::int64_t>(ErrorCol) + 1 + columnOffset;
        d.Message = ErrorMessage;
        Sink.Diagnostic(d);
        return TLineResult::Error;
    }
    Sink.Statement(st);
    return TLineResult::Statement;
}

// Malformed lines reach the sink as diagnostics and do not stop the loop; reading goes on with the
// next line.
void TNTriplesReader::ParseAll(TBlockTextReader& reader) {
    std::string_view line;
    while (reader.NextLine(line))
        ParseLine(line, reader.LineNumber);
}

} // namespace quandrel
