/*
 * Reads Turtle text from a file or a string and hands each triple, prefix, base and diagnostic to
 * a TRdfSink, refusing N3-only syntax with one diagnostic per statement. Fill reads bytes in
 * chunks and decodes them to UTF-8 into Buf, which Peek and Get consume while keeping Line and
 * Col; Col counts characters, not bytes. A few hot paths scan Buf directly without refilling and
 * fall back to the byte-wise path when the buffer ends. ReadStatements drives one statement at a
 * time through the recursive-descent methods, whose terms point into a pool of strings reset per
 * statement and rewound to marks after each object. A grammar error calls Fail, which reports and
 * throws Failure; ReadStatements catches it and Recover skips the rest of the statement, while a
 * statement over the byte limit ends reading with an Exception.
 */
#include "rdf/syntax/TurtleReader.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel {

namespace {

// Namespace IRIs joined with local names below to build rdf:type, rdf:first, rdf:rest, rdf:nil and
// the xsd datatypes of numeric and boolean literals.
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";
// Bytes asked of fread per refill round in Fill (1 MiB); a statement spanning chunks may need
// several rounds.
constexpr size_t kChunk = 1 << 20;
// Limit on the nesting that Nest counts; Depth restarts at 0 for each statement, so the limit
// applies within one statement.
constexpr int kMaxDepth = 256;

} // namespace

// IRI resolution lives with the other RDF text rules; every reader resolves the same way.
std::string ResolveIriRef(std::string_view base, std::string_view ref) {
    // ReadIriRef calls this only when Base is set and the reference does not resolve to itself, so
    // an empty base leaves references as written.
    return ResolveIri(base, ref);
}

// ---- character classes -----------------------------------------------------------------------

namespace {

// Code points that may start a prefix name: ASCII letters and the listed non-ASCII ranges. The
// 0xFFFFFFFF that PeekCodePoint returns for a malformed sequence or the end of input lies outside
// every range, so the name scans stop there.
bool IsPnCharsBase(std::uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}
bool IsPnCharsU(std::uint32_t c) {
    return c == '_' || IsPnCharsBase(c);
}
// Adds the characters allowed only after the first one: '-', digits, U+00B7 and the two combining
// ranges; the name loops use it to decide whether to go on.
bool IsPnChars(std::uint32_t c) {
    return IsPnCharsU(c) || c == '-' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
           (c >= 0x203F && c <= 0x2040);
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsHex(int c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Precondition: IsHex(c). Or-ing 0x20 lowercases 'A'..'F', so 'C' (0x43) becomes 'c' (0x63) and
// gives 12.
int HexValue(int c) {
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
// The -1 that Peek returns at end of input is not whitespace, so loops testing this stop at the
// end.
bool IsWs(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// The c > 0 test is needed because strchr finds the terminating zero when asked for 0, which would
// accept a NUL byte; it also refuses -1 at end of input.
bool IsLocalEscapable(int c) {
    return c > 0 && std::strchr("_~.-!$&'()*+,;=/?#@%", c) != nullptr;
}

// Byte tables for the runs the reader takes whole instead of one character at a time. Every stop
// set holds the line break, so a run never changes the line.
struct TByteSet {
    // One flag per byte value, zero-initialised, so a byte not set is outside the set.
    bool In[256] = {};
};
// With controls, every byte 0x00..0x20 (space included) joins the set. Bytes 0x80 and above are
// never added, so UTF-8 sequences pass through a run whole.
constexpr TByteSet MakeSet(std::string_view chars, bool controls = false) {
    TByteSet t;
    for (char c : chars)
        t.In[static_cast<unsigned char>(c)] = true;
    if (controls)
        for (int c = 0; c <= 0x20; ++c)
            t.In[c] = true;
    t.In[static_cast<unsigned char>('\n')] = true;
    return t;
}
// ends a run of IRI text: the close, an escape, or a character an IRI may not hold
constexpr TByteSet kIriStop = MakeSet("<>\"{}|^`\\", true);
// Quote, backslash and both line breaks (the line feed added by MakeSet) end a string run, leaving
// escapes, closing quotes and the single-line rule to ReadString.
constexpr TByteSet kDoubleQuoteStop = MakeSet("\"\\\r");
constexpr TByteSet kSingleQuoteStop = MakeSet("'\\\r");
// ASCII characters of a prefix or local name that need no second look (PN_CHARS without '.')
constexpr TByteSet MakeNameSet() {
    // Bytes 0x80 and up stay out, so any non-ASCII name character sends FastPrefixedName back to
    // the full rules; '.' is out because a trailing dot belongs to the statement, not the name.
    TByteSet t;
    for (int c = 0; c < 128; ++c)
        t.In[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
    return t;
}
constexpr TByteSet kNameAscii = MakeNameSet();

// Names of a few bytes compare faster inline than through memcmp.
inline bool ShortEqual(const char* a, const char* b, size_t n) {
    // Compares exactly n bytes; callers have already checked that both lengths are n.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

// ---- reader ----------------------------------------------------------------------------------

struct TTurtleReader::Impl {
    // Owner must outlive the Impl; Fill reads its MaxStatementBytes.
    explicit Impl(const TTurtleReader& owner) : Owner(owner) {}
    ~Impl();
    const TTurtleReader& Owner; // its MaxStatementBytes
    struct Term;
    struct Failure;

    bool ReadStatements(TRdfSink& sink, std::int64_t maxStatements);
    void Rewind();
    std::int64_t BytesRead() const;

    // input
    int Peek(size_t ahead = 0);
    std::uint32_t PeekCodePoint(size_t ahead, int& len);
    int Get();
    bool Fill(size_t need);
    bool AtEnd();

    // grammar
    void SkipWs();
    bool Statement();
    void Directive(bool sparql, bool isBase);
    void Triples();
    void PredicateObjectList(const Term& subject);
    void ObjectList(const Term& subject, const Term& predicate, bool single = false);
    Term Subject();
    Term Predicate();
    Term CollectionFor(const Term* subject, const Term* predicate);
    Term Literal();
    Term NumericLiteral();
    void ReadIriRef(std::string& out);
    void ReadPrefixedName(Term& t, bool allowKeyword, bool* keyword);
    bool FastPrefixedName(Term& t);
    size_t TakeRun(std::string& out, const bool* stop);
    void ReadString(std::string& out);
    void ReadLangTag(std::string& out);
    void ReadBlankLabel(std::string& out);
    void ReadUchar(std::string& out, int len);
    std::string* NewBlank(Term& t);
    void Emit(const Term& s, const Term& p, const Term& o);
    void Nest();
    [[noreturn]] void Fail(const std::string& message);
    void Recover();
    std::string* Slot();
    void NoteInvalidBytes(size_t decodedBefore, size_t rawUsed);
    void SendPendingWarning();
    std::string MapLabel(std::string_view label) const;

    std::string Name;
    std::string Base;
    std::string InitialBase;
    std::FILE* File = nullptr;
    bool Eof = false;
    std::string Buf;            // decoded text (UTF-8)
    std::string Raw;            // bytes read but not decoded yet (a character cut by the chunk end)
    bool WarnedInvalid = false; // one warning per file, not per pass
    std::unique_ptr<TRdfDiagnostic> PendingWarning;
    // Index of the next unread byte in Buf. Fill may erase everything before it, so a raw pointer
    // into Buf is valid only until the next Peek or Get that refills.
    size_t Pos = 0;
    std::int64_t Consumed = 0; // bytes dropped from the front of Buf
    std::int64_t Line = 1;
    // Column of the next character, counted in characters: Get and the run scanners skip UTF-8
    // continuation bytes.
    std::int64_t Col = 1;
    // Position of the statement's first character, recorded by ReadStatements; every triple of the
    // statement is reported there, and the too-long message names StLine.
    std::int64_t StLine = 1, StCol = 1;
    std::int64_t StStart = 0; // offset of the statement's first byte in the decoded text
    // Count of Fail calls over the reader's life; Rewind does not clear it.
    std::int64_t Errors = 0;
    // Numbers the generated "_g" labels; reset by Rewind so every pass names blank nodes alike.
    std::uint64_t BlankCounter = 0;
    int Depth = 0;
    // Set by ReadString just before it fails on a line break in a single-line string; Recover
    // reads and clears it.
    bool LineBreakInString = false;
    // is_transparent together with equal_to<> lets Prefixes.find take a string_view without
    // building a std::string.
    struct THash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // looked up by view: once per prefixed name
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> Prefixes;
    // Points at a key and value inside Prefixes; valid until the map is cleared, which Rewind does
    // together with the cache.
    struct TPrefixSlot {
        const std::string* Name = nullptr;
        const std::string* Iri = nullptr;
    };
    // Direct-mapped: each name has one slot, and a colliding name simply overwrites it.
    static constexpr size_t kPrefixCacheSize = 61;
    TPrefixSlot PrefixCache[kPrefixCacheSize];
    const std::string* FindPrefix(std::string_view name);
    // Strings handed out by Slot. Each is owned through a unique_ptr, so a Term's pointer stays
    // valid when the vector grows; only its contents are reused once PoolUsed drops below it.
    std::vector<std::unique_ptr<std::string>> Pool;
    // Next free index in Pool. ReadStatements sets it to 0 per statement, and the list methods
    // restore saved marks once an object's triples are emitted.
    size_t PoolUsed = 0;
    // Scratch for IRI and label text; after ReadIriRef it holds the IRI as written, before base
    // resolution, which Predicate compares against.
    std::string Tmp;
    // Set only while ReadStatements runs. Emit and Directive call it without a null check; Fail
    // and SendPendingWarning check it.
    TRdfSink* Sink = nullptr;
};

// A term under construction: each pointer names a Pool string or is null for an absent part, so
// copying a Term copies pointers, not text.
struct TTurtleReader::Impl::Term {
    TTermKind Kind = TTermKind::None;
    std::string* Value = nullptr;
    std::string* Datatype = nullptr;
    std::string* Language = nullptr;
    std::string* Written = nullptr;
    // Fills a sink term from whichever parts are set; unset parts keep TRdfTerm's defaults.
    TRdfTerm View() const {
        TRdfTerm t;
        t.Kind = Kind;
        if (Value) t.Value = *Value;
        if (Datatype) t.Datatype = *Datatype;
        if (Language) t.Language = *Language;
        if (Written) t.Written = *Written;
        return t;
    }
};

// Thrown only by Fail after the diagnostic is sent; caught by ReadStatements, which then calls
// Recover.
struct TTurtleReader::Impl::Failure {};

// Opens the file and takes the default statement limit; Rewind then skips a byte-order mark and
// sets the starting state.
std::unique_ptr<TTurtleReader> TTurtleReader::FromFile(const std::string& path, std::string base) {
    std::unique_ptr<TTurtleReader> r(new TTurtleReader());
    r->P = std::make_unique<Impl>(*r);
    Impl& p = *r->P;
    p.File = OpenInputFile(path); // decompressed when the name says so
    // errno is read right after the failed open, before other calls can change it.
    if (!p.File) throw Exception("Cannot open file \"" + path + "\": " + std::strerror(errno));
    p.Name = path;
    r->MaxStatementBytes = TBlockTextReader::DefaultMaxLineBytes();
    p.Base = p.InitialBase = std::move(base);
    p.Rewind();
    return r;
}

// Decodes the whole text at once. If any byte is not UTF-8, Raw briefly holds the original so that
// NoteInvalidBytes can locate the first bad byte, and the decoded copy is read; otherwise the text
// is used as given. The warning waits in PendingWarning until ReadStatements has a sink.
std::unique_ptr<TTurtleReader> TTurtleReader::FromString(std::string text, std::string displayName,
                                                         std::string base) {
    std::unique_ptr<TTurtleReader> r(new TTurtleReader());
    r->P = std::make_unique<Impl>(*r);
    Impl& p = *r->P;
    std::int64_t invalid = 0;
    std::string decoded;
    DecodeAppend(TCharset::Utf8, text.data(), text.size(), true, decoded, invalid);
    if (invalid > 0) {
        p.Raw = std::move(text);
        p.NoteInvalidBytes(0, p.Raw.size());
        p.Raw.clear();
        p.Buf = std::move(decoded);
    } else {
        p.Buf = std::move(text);
    }
    // With Eof set and no File, Fill never reads, so the statement byte limit is never checked for
    // string input.
    p.Eof = true;
    p.Name = std::move(displayName);
    p.Base = p.InitialBase = std::move(base);
    p.Rewind();
    return r;
}

TTurtleReader::~TTurtleReader() = default;

TTurtleReader::Impl::~Impl() {
    if (File) std::fclose(File);
}

bool TTurtleReader::ReadStatements(TRdfSink& sink, std::int64_t maxStatements) {
    return P->ReadStatements(sink, maxStatements);
}

void TTurtleReader::Rewind() {
    P->Rewind();
}

// Line of the reading position, not of the last statement started.
std::int64_t TTurtleReader::Line() const {
    return P->Line;
}

std::int64_t TTurtleReader::ErrorCount() const {
    return P->Errors;
}

std::int64_t TTurtleReader::BytesRead() const {
    return P->BytesRead();
}

const std::string& TTurtleReader::FileName() const {
    return P->Name;
}

// For a file, reading restarts from its start with empty buffers; for a string, Buf already holds
// the whole text and only the position returns to 0. WarnedInvalid and Errors survive, so a second
// pass gives no second warning.
void TTurtleReader::Impl::Rewind() {
    if (File) {
        std::rewind(File);
        Buf.clear();
        Raw.clear();
        Eof = false;
    }
    Pos = 0;
    Consumed = 0;
    Line = Col = 1;
    Prefixes.clear();
    for (auto& slot : PrefixCache)
        slot = {};
    Base = InitialBase;
    BlankCounter = 0;
    // a byte-order mark is not part of the document
    if (Peek() == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF) Pos += 3;
}

// Appends the buffered bytes up to the first one in stop and moves past them; the count taken.
inline size_t TTurtleReader::Impl::TakeRun(std::string& out, const bool* stop) {
    // Scans only the bytes already in Buf: TakeRun never refills and returns 0 at the end of the
    // buffer, leaving the caller's next Get to fetch more. Every stop set holds '\n', so Line
    // needs no update here.
    const char* b = Buf.data() + Pos;
    const char* e = Buf.data() + Buf.size();
    const char* p = b;
    std::int64_t columns = 0; // counted on the way: every byte but UTF-8 continuation bytes
    while (p < e && !stop[static_cast<unsigned char>(*p)]) {
        columns += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        ++p;
    }
    const size_t n = static_cast<size_t>(p - b);
    if (n > 0) {
        out.append(b, n);
        Pos += n;
        Col += columns;
    }
    return n;
}

// Offset in the decoded text, which can differ from the file offset once invalid bytes were
// widened.
std::int64_t TTurtleReader::Impl::BytesRead() const {
    return Consumed + static_cast<std::int64_t>(Pos);
}

// Loops until need bytes lie past Pos or input ends, and returns whether they do. Each round first
// drops the consumed front of Buf, which moves every byte, then decodes Raw; bytes DecodeAppend
// leaves unused (a character cut by the chunk end) stay in Raw for the next round.
bool TTurtleReader::Impl::Fill(size_t need) {
    while (Buf.size() - Pos < need && !Eof) {
        if (Pos > 0) {
            Buf.erase(0, Pos);
            Consumed += static_cast<std::int64_t>(Pos);
            Pos = 0;
        }
        // Bytes that are not UTF-8 (a Latin-1 file, say) are taken one by one as single-byte
        // characters, as the N-Triples reader does, so every value stays valid text.
        const size_t keep = Raw.size();
        Raw.resize(keep + kChunk);
        const size_t n = std::fread(Raw.data() + keep, 1, kChunk, File);
        Raw.resize(keep + n);
        // A zero-byte read marks the end, and this same round still decodes what Raw holds, this
        // time as final.
        if (n == 0) Eof = true;
        std::int64_t invalid = 0;
        const size_t before = Buf.size();
        const size_t used = DecodeAppend(TCharset::Utf8, Raw.data(), Raw.size(), Eof, Buf, invalid);
        if (invalid > 0 && !WarnedInvalid) NoteInvalidBytes(before, used);
        Raw.erase(0, used);
        // A statement read this far past the limit ends the reading; what it held is let go.
        if (BytesRead() - StStart > Owner.MaxStatementBytes) {
            Buf.clear();
            Raw.clear();
            Pos = 0;
            Eof = true;
            throw Exception(TBlockTextReader::TooLongText(Name, StLine, Owner.MaxStatementBytes));
        }
    }
    return Buf.size() - Pos >= need;
}

// Called once per file, for the chunk that holds the first byte that is not UTF-8: finds its line
// (the shortest prefix of the chunk that decodes with an invalid byte) for the warning.
void TTurtleReader::Impl::NoteInvalidBytes(size_t decodedBefore, size_t rawUsed) {
    WarnedInvalid = true;
    size_t lo = 1, hi = rawUsed;
    std::string scratch;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        std::int64_t n = 0;
        scratch.clear();
        DecodeAppend(TCharset::Utf8, Raw.data(), mid, false, scratch, n);
        if (n > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    const auto lines = [](const char* b, const char* e) { return std::count(b, e, '\n'); };
    TRdfDiagnostic d;
    d.File = Name;
    d.Line = Line + lines(Buf.data() + std::min(Pos, decodedBefore), Buf.data() + decodedBefore) +
             lines(Raw.data(), Raw.data() + (lo > 0 ? lo - 1 : 0));
    d.Message = "bytes that are not valid UTF-8 were read as single-byte characters";
    d.Warning = true;
    // Kept rather than sent, since it may be found inside a statement or before any sink exists;
    // ReadStatements sends it between statements.
    PendingWarning = std::make_unique<TRdfDiagnostic>(std::move(d));
}

// Without a sink the warning stays pending for a later call.
void TTurtleReader::Impl::SendPendingWarning() {
    if (PendingWarning && Sink) {
        Sink->Diagnostic(*PendingWarning);
        PendingWarning.reset();
    }
}

// Returns bytes as 0..255 and end of input as -1; while the byte is already buffered, Fill is not
// called.
inline int TTurtleReader::Impl::Peek(size_t ahead) {
    if (Pos + ahead < Buf.size()) return static_cast<unsigned char>(Buf[Pos + ahead]);
    if (!Fill(ahead + 1)) return -1;
    return static_cast<unsigned char>(Buf[Pos + ahead]);
}

// '\n' starts a new line; every other byte except a UTF-8 continuation byte advances Col, so "é"
// (two bytes) counts one column and '\r' counts one.
inline int TTurtleReader::Impl::Get() {
    int c = Peek();
    if (c < 0) return -1;
    ++Pos;
    if (c == '\n') {
        ++Line;
        Col = 1;
    } else if ((c & 0xC0) != 0x80) {
        ++Col;
    }
    return c;
}

bool TTurtleReader::Impl::AtEnd() {
    return Peek() < 0;
}

// Grows the pool only when every slot is in use; the string returned is cleared but keeps its
// capacity from earlier statements.
std::string* TTurtleReader::Impl::Slot() {
    if (PoolUsed == Pool.size()) Pool.push_back(std::make_unique<std::string>());
    std::string* s = Pool[PoolUsed++].get();
    s->clear();
    return s;
}

// Reports at the current reading position, which may lie well past the statement's start, then
// unwinds to ReadStatements.
void TTurtleReader::Impl::Fail(const std::string& message) {
    ++Errors;
    if (Sink) {
        TRdfDiagnostic d;
        d.File = Name;
        d.Line = Line;
        d.Column = Col;
        d.Message = message;
        Sink->Diagnostic(d);
    }
    throw Failure{};
}

// Blanks already in Buf are skipped without Peek; at the buffer's end Peek refills and the outer
// loop goes on. A comment is skipped up to, not including, its line break, which the next round
// counts as a line.
void TTurtleReader::Impl::SkipWs() {
    for (;;) {
        // blanks between the terms, taken from the buffer directly
        while (Pos < Buf.size()) {
            const char b = Buf[Pos];
            if (b == ' ' || b == '\t' || b == '\r') {
                ++Pos;
                ++Col;
            } else if (b == '\n') {
                ++Pos;
                ++Line;
                Col = 1;
            } else {
                break;
            }
        }
        int c = Peek();
        if (IsWs(c)) {
            Get();
        } else if (c == '#') {
            while ((c = Peek()) >= 0 && c != '\n' && c != '\r')
                Get();
        } else {
            return;
        }
    }
}

// Skips the rest of a bad statement: up to a "." that ends a statement, outside strings and IRIs.
void TTurtleReader::Impl::Recover() {
    // A single-line string that broke at a line end leaves an unmatched quote; trusting it would
    // swallow the following text as string content, so quotes are ignored for this one recovery.
    const bool trustQuotes = !LineBreakInString;
    LineBreakInString = false;
    for (;;) {
        int c = Peek();
        if (c < 0) return;
        if (trustQuotes && (c == '"' || c == '\'')) {
            Get();
            // Three quotes open a long string, skipped with its escapes up to three closing
            // quotes; a single quote opens a short one, skipped to its close or the line end.
            if (Peek() == c && Peek(1) == c) {
                Get();
                Get();
                for (;;) {
                    int d = Get();
                    if (d < 0) return;
                    if (d == '\\') {
                        Get();
                    } else if (d == c && Peek() == c && Peek(1) == c) {
                        Get();
                        Get();
                        break;
                    }
                }
            } else {
                for (;;) {
                    int d = Peek();
                    if (d < 0 || d == '\n' || d == '\r') break;
                    Get();
                    if (d == '\\')
                        Get();
                    else if (d == c)
                        break;
                }
            }
            continue;
        }
        // IRI text is skipped to '>', a space or a line break, so a '.' or '#' inside it does not
        // end the skip.
        if (c == '<') {
            Get();
            for (;;) {
                int d = Peek();
                if (d < 0 || d == '\n' || d == '>' || d == ' ') break;
                Get();
            }
            if (Peek() == '>') Get();
            continue;
        }
        if (c == '#') {
            while ((c = Peek()) >= 0 && c != '\n')
                Get();
            continue;
        }
        Get();
        // A '.' ends the statement only when whitespace, '#' or the end follows: in "ex:a.b" or
        // "1.5" the dot is part of a token and skipping goes on.
        if (c == '.') {
            int d = Peek();
            if (d < 0 || IsWs(d) || d == '#') return;
        }
    }
}

// A document label "_g0" becomes "__g0", so it cannot equal the generated "_g0"; a label such as
// "g0" is kept as is.
std::string TTurtleReader::Impl::MapLabel(std::string_view label) const {
    // Generated labels start with "_g"; a document label starting with "_" gets one more "_",
    // so the two can never meet.
    std::string s;
    if (!label.empty() && label[0] == '_') s += '_';
    s.append(label);
    return s;
}

// The label lives in a fresh pool slot; t.Written is left untouched.
std::string* TTurtleReader::Impl::NewBlank(Term& t) {
    t.Kind = TTermKind::BlankNode;
    t.Value = Slot();
    t.Value->assign("_g");
    t.Value->append(std::to_string(BlankCounter++));
    return t.Value;
}

// Entered before every recursion into a bracket or collection: deep input ends the statement with
// a diagnostic instead of overflowing the stack.
void TTurtleReader::Impl::Nest() {
    if (++Depth > kMaxDepth)
        Fail("nesting is too deep (more than " + std::to_string(kMaxDepth) + " levels); statement skipped");
}

// Every triple carries the statement's start position, not that of its own terms. Sink must be
// set.
void TTurtleReader::Impl::Emit(const Term& s, const Term& p, const Term& o) {
    TRdfStatement st;
    st.Subject = s.View();
    st.Predicate = p.View();
    st.Object = o.View();
    st.Line = StLine;
    st.Column = StCol;
    Sink->Statement(st);
}

// A maxStatements of 0 or less means no limit; only triples statements that succeed are counted,
// not directives or failed ones. Each statement starts with an empty pool and Depth 0. Returns
// true when input remains, that is, when the limit stopped the loop.
bool TTurtleReader::Impl::ReadStatements(TRdfSink& sink, std::int64_t maxStatements) {
    Sink = &sink;
    std::int64_t done = 0;
    for (;;) {
        if (maxStatements > 0 && done >= maxStatements) break;
        SkipWs();
        if (AtEnd()) break;
        PoolUsed = 0;
        Depth = 0;
        StLine = Line;
        StCol = Col;
        StStart = BytesRead();
        try {
            if (Statement()) ++done;
        } catch (const Failure&) {
            Recover();
        }
        SendPendingWarning();
    }
    // Trailing blanks and comments are skipped so they do not make the result report input left.
    SkipWs();
    SendPendingWarning();
    Sink = nullptr;
    return !AtEnd();
}

namespace {
// Case-insensitive match of a lowercase word at pos, or-ing 0x20 to fold ASCII capitals. The next
// byte must be whitespace, '<', ':' or '#', so "PREFIX ex:" and "base<" match while "prefixes" and
// "baseline" do not. With fewer than word.size() + 1 buffered bytes the answer is false.
bool MatchWordCi(std::string_view word, const std::string& buf, size_t pos) {
    if (buf.size() - pos < word.size() + 1) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((buf[pos + i] | 0x20) != word[i]) return false;
    int next = static_cast<unsigned char>(buf[pos + word.size()]);
    return IsWs(next) || next == '<' || next == ':' || next == '#';
}
} // namespace

// Returns true for a triples statement, false for a directive.
bool TTurtleReader::Impl::Statement() {
    int c = Peek();
    if (c == '@') {
        Get();
        std::string word;
        while (std::isalpha(Peek()))
            word += static_cast<char>(Get());
        if (word == "prefix") {
            Directive(false, false);
            return false;
        }
        if (word == "base") {
            Directive(false, true);
            return false;
        }
        if (word == "keywords" || word == "forAll" || word == "forSome")
            Fail("N3 directive @" + word + " is not supported; statement skipped");
        Fail("unknown directive \"@" + word + "\"");
    }
    if (c == 'p' || c == 'P' || c == 'b' || c == 'B') {
        // Buffers enough for "prefix" and the byte after it; near the end of input fewer bytes may
        // remain, the match then fails and the text is read as triples.
        Fill(8);
        if (MatchWordCi("prefix", Buf, Pos)) {
            for (int i = 0; i < 6; ++i)
                Get();
            Directive(true, false);
            return false;
        }
        if (MatchWordCi("base", Buf, Pos)) {
            for (int i = 0; i < 4; ++i)
                Get();
            Directive(true, true);
            return false;
        }
    }
    if (c == '{') Fail("N3 formula is not supported; statement skipped");
    Triples();
    SkipWs();
    c = Peek();
    if (c == '.') {
        Get();
        return true;
    }
    if (c == '}') Fail("N3 formula is not supported; statement skipped");
    if (c == '=' || (c == '<' && Peek(1) == '='))
        Fail("N3 rule or equality is not supported; statement skipped");
    if (c < 0) Fail("statement does not end with \".\"");
    Fail(std::string("expected \".\" but found \"") + static_cast<char>(c) + "\"");
}

// A base IRI is resolved against the current base before replacing it, and the sink gets the
// resolved form. A prefix name may hold dots but not end with one: a run of dots is taken only
// when a name character follows, so "ex.a:" gives "ex.a", while "ex.:" stops before the dot and
// fails on the missing ':'. An empty name is allowed when ':' comes first.
void TTurtleReader::Impl::Directive(bool sparql, bool isBase) {
    SkipWs();
    if (isBase) {
        std::string iri;
        ReadIriRef(iri);
        Base = std::move(iri);
        Sink->Base(Base);
    } else {
        std::string name;
        int c = Peek();
        if (c != ':') {
            Term t;
            t.Written = Slot();
            // PN_PREFIX
            int len = 0;
            std::uint32_t cp = 0;
            cp = PeekCodePoint(0, len);
            if (!IsPnCharsBase(cp)) Fail("invalid prefix name");
            for (;;) {
                cp = PeekCodePoint(0, len);
                if (cp == '.') {
                    size_t k = 0;
                    while (Peek(k) == '.')
                        ++k;
                    int l2 = 0;
                    std::uint32_t after = PeekCodePoint(k, l2);
                    if (!IsPnChars(after)) break;
                    for (size_t i = 0; i < k; ++i)
                        name += static_cast<char>(Get());
                    continue;
                }
                if (!IsPnChars(cp)) break;
                for (int i = 0; i < len; ++i)
                    name += static_cast<char>(Get());
            }
        }
        if (Peek() != ':') Fail("expected \":\" after the prefix name");
        Get();
        SkipWs();
        std::string iri;
        // The namespace IRI is resolved against the current base as well.
        ReadIriRef(iri);
        Sink->Prefix(name, iri);
        Prefixes[std::move(name)] = std::move(iri); // a node's value changes in place: the cache holds
    }
    // Only the '@' forms need the closing '.'.
    if (!sparql) {
        SkipWs();
        if (Peek() != '.') Fail("expected \".\" after the directive");
        Get();
    }
}

void TTurtleReader::Impl::ReadUchar(std::string& out, int len) {
    std::uint32_t cp = 0;
    for (int i = 0; i < len; ++i) {
        int h = Peek();
        if (!IsHex(h)) Fail("invalid \\u escape");
        Get();
        cp = (cp << 4) | static_cast<std::uint32_t>(HexValue(h));
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) Fail("escape gives an invalid code point");
    AppendUtf8(out, cp);
}

// A fast path takes an IRI that has no escape and closes within Buf straight from the buffer. When
// the buffer ends first, or a stop byte other than '>' comes first, the slow path rereads it
// character by character from '<'. Either way Tmp ends up holding the IRI as written and out its
// resolved form.
void TTurtleReader::Impl::ReadIriRef(std::string& out) {
    if (Peek() != '<') Fail("expected an IRI");
    {
        // the usual IRI, without escapes and closed in the buffer, in one piece
        const char* b = Buf.data() + Pos + 1;
        const char* e = Buf.data() + Buf.size();
        const char* p = b;
        std::int64_t columns = 2; // "<" and ">"
        while (p < e && !kIriStop.In[static_cast<unsigned char>(*p)]) {
            columns += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
            ++p;
        }
        if (p < e && *p == '>') {
            Tmp.assign(b, static_cast<size_t>(p - b));
            Pos += static_cast<size_t>(p - b) + 2;
            Col += columns;
            if (Base.empty() || ResolvesToItself(Tmp))
                out = Tmp;
            else
                out = ResolveIriRef(Base, Tmp);
            return;
        }
    }
    Get();
    Tmp.clear();
    for (;;) {
        int c = Get();
        if (c < 0) Fail("IRI is not closed with \">\"");
        if (c == '>') break;
        if (c == '\\') {
            int k = Get();
            size_t at = Tmp.size();
            if (k == 'u')
                ReadUchar(Tmp, 4);
            else if (k == 'U')
                ReadUchar(Tmp, 8);
            else
                Fail("invalid escape in IRI");
            // an escape may not smuggle in a character the IRI grammar forbids
            unsigned char e = static_cast<unsigned char>(Tmp[at]);
            if (Tmp.size() - at == 1 && (e <= 0x20 || std::strchr("<>\"{}|^`\\", e)))
                Fail("escape gives a character not allowed in an IRI");
            continue;
        }
        if (c <= 0x20 || c == '<' || c == '"' || c == '{' || c == '}' || c == '|' || c == '^' || c == '`')
            Fail("invalid character in IRI");
        Tmp += static_cast<char>(c);
    }
    if (Base.empty() || ResolvesToItself(Tmp))
        out = Tmp;
    else
        out = ResolveIriRef(Base, Tmp);
}

// The code point starting "ahead" bytes on, with its length in bytes (0 at the end of input);
// a malformed sequence gives 0xFFFFFFFF with length 1, so callers stop on it.
std::uint32_t TTurtleReader::Impl::PeekCodePoint(size_t ahead, int& l) {
    int b0 = Peek(ahead);
    if (b0 < 0) {
        l = 0;
        return 0xFFFFFFFF;
    }
    if (b0 < 0x80) {
        l = 1;
        return static_cast<std::uint32_t>(b0);
    }
    int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    std::uint32_t v = n == 4 ? (b0 & 7) : n == 3 ? (b0 & 15) : n == 2 ? (b0 & 31) : 0xFFFFFFFF;
    for (int i = 1; i < n; ++i) {
        int b = Peek(ahead + i);
        if (b < 0 || (b & 0xC0) != 0x80) {
            l = 1;
            return 0xFFFFFFFF;
        }
        v = (v << 6) | (b & 0x3F);
    }
    l = n;
    return v;
}

// The first character may be PN_CHARS_U or a digit, later ones PN_CHARS, with dots only between
// them, so "_:b1." yields "b1" and leaves the dot to end the statement. The result goes through
// MapLabel.
void TTurtleReader::Impl::ReadBlankLabel(std::string& out) {
    // "_:" already checked by the caller
    Get();
    Get();
    Tmp.clear();
    int len = 0;
    std::uint32_t cp = PeekCodePoint(0, len);
    if (!(IsPnCharsU(cp) || IsDigit(static_cast<int>(cp)))) Fail("invalid blank node label");
    for (int i = 0; i < len; ++i)
        Tmp += static_cast<char>(Get());
    for (;;) {
        cp = PeekCodePoint(0, len);
        if (cp == '.') {
            size_t k = 0;
            while (Peek(k) == '.')
                ++k;
            int l2 = 0;
            if (!IsPnChars(PeekCodePoint(k, l2))) break;
            for (size_t i = 0; i < k; ++i)
                Tmp += static_cast<char>(Get());
            continue;
        }
        if (!IsPnChars(cp)) break;
        for (int i = 0; i < len; ++i)
            Tmp += static_cast<char>(Get());
    }
    out = MapLabel(Tmp);
}

// The namespace of a declared prefix, or null. A file uses a few prefixes over and over: a small
// direct-mapped cache in front of the map saves hashing the name every time.
const std::string* TTurtleReader::Impl::FindPrefix(std::string_view name) {
    const size_t key = (name.size() * 31 + (name.empty() ? 0
                                                         : static_cast<unsigned char>(name.front()) * 7 +
                                                               static_cast<unsigned char>(name.back()))) %
                       kPrefixCacheSize;
    TPrefixSlot& slot = PrefixCache[key];
    if (slot.Name && slot.Name->size() == name.size() &&
        ShortEqual(slot.Name->data(), name.data(), name.size()))
        return slot.Iri;
    auto it = Prefixes.find(name);
    if (it == Prefixes.end()) return nullptr;
    slot.Name = &it->first; // map nodes stay put until the map is cleared (then so is the cache)
    slot.Iri = &it->second;
    return slot.Iri;
}

// A prefixed name of ASCII name characters without dots or escapes, ended within the buffer by a
// character that cannot continue it and with a known prefix: read in one piece. Anything else is
// left to ReadPrefixedName's full rules (nothing is consumed then).
bool TTurtleReader::Impl::FastPrefixedName(Term& t) {
    const auto* b = reinterpret_cast<const unsigned char*>(Buf.data()) + Pos;
    const auto* e = reinterpret_cast<const unsigned char*>(Buf.data()) + Buf.size();
    const unsigned char* p = b;
    if (p < e && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) {
        ++p;
        while (p < e && kNameAscii.In[*p])
            ++p;
    }
    if (p >= e || *p != ':') return false;
    const unsigned char* colon = p++;
    if (p < e && *p == '-') return false; // a local name cannot start with "-"
    while (p < e && kNameAscii.In[*p])
        ++p;
    if (p >= e || *p >= 0x80 || *p == '.' || *p == ':' || *p == '%' || *p == '\\') return false;
    const std::string* ns =
        FindPrefix(std::string_view(reinterpret_cast<const char*>(b), static_cast<size_t>(colon - b)));
    if (!ns) return false;
    // t.Written is reused when the caller has already given one.
    std::string* written = t.Written ? t.Written : (t.Written = Slot());
    written->assign(reinterpret_cast<const char*>(b), static_cast<size_t>(p - b));
    t.Kind = TTermKind::Iri;
    t.Value = Slot();
    t.Value->assign(*ns);
    t.Value->append(reinterpret_cast<const char*>(colon) + 1, static_cast<size_t>(p - colon - 1));
    Pos += static_cast<size_t>(p - b); // ASCII only: one column per byte
    Col += p - b;
    return true;
}

// Reads PN_PREFIX? ":" PN_LOCAL?, or (when allowed) the keywords true/false/a. Fills t.Value with
// the expanded IRI and t.Written with the name as written. *keyword is set for a bare word.
void TTurtleReader::Impl::ReadPrefixedName(Term& t, bool allowKeyword, bool* keyword) {
    if (FastPrefixedName(t)) return;
    std::string* written = t.Written ? t.Written : (t.Written = Slot());
    written->clear();
    int len = 0;
    std::uint32_t cp = PeekCodePoint(0, len);
    // A prefix part, when present, must start with PN_CHARS_BASE; the end of input, '?', '=',
    // braces and other characters each get their own diagnostic.
    if (cp != ':') {
        if (!IsPnCharsBase(cp)) {
            int c = Peek();
            if (c == '?') Fail("N3 variable is not supported; statement skipped");
            if (c == '=') Fail("N3 rule or equality is not supported; statement skipped");
            if (c == '{' || c == '}') Fail("N3 formula is not supported; statement skipped");
            if (c < 0) Fail("unexpected end of file");
            if (c < 0x80) Fail(std::string("unexpected character \"") + static_cast<char>(c) + "\"");
            Fail("unexpected character");
        }
        for (;;) {
            cp = PeekCodePoint(0, len);
            if (cp == '.') {
                size_t k = 0;
                while (Peek(k) == '.')
                    ++k;
                int l2 = 0;
                if (!IsPnChars(PeekCodePoint(k, l2))) break;
                for (size_t i = 0; i < k; ++i)
                    *written += static_cast<char>(Get());
                continue;
            }
            if (!IsPnChars(cp)) break;
            for (int i = 0; i < len; ++i)
                *written += static_cast<char>(Get());
        }
    }
    if (Peek() != ':') {
        if (allowKeyword && keyword) {
            *keyword = true;
            return;
        }
        if (*written == "is" || *written == "has" || *written == "of")
            Fail("N3 keyword \"" + *written + "\" is not supported; statement skipped");
        Fail("unknown prefix or keyword \"" + *written + "\"");
    }
    auto it = Prefixes.find(*written);
    if (it == Prefixes.end()) Fail("undefined prefix \"" + *written + ":\"");
    Get();
    *written += ':';
    t.Kind = TTermKind::Iri;
    t.Value = Slot();
    *t.Value = it->second;
    // PN_LOCAL
    bool first = true;
    // The first local character may be PN_CHARS_U, ':' or a digit; later ones may also be '-' and
    // the other PN_CHARS. A dot is never first, and a run of dots is kept only when a name
    // character, ':', '%' or '\\' follows, so "ex:a.b." yields the local part "a.b".
    for (;;) {
        cp = PeekCodePoint(0, len);
        if (cp == '%') {
            if (!IsHex(Peek(1)) || !IsHex(Peek(2))) Fail("invalid percent escape in a local name");
            for (int i = 0; i < 3; ++i) {
                char ch = static_cast<char>(Get());
                *written += ch;
                *t.Value += ch;
            }
        } else if (cp == '\\') {
            int e = Peek(1);
            if (!IsLocalEscapable(e)) Fail("invalid escape in a local name");
            Get();
            Get();
            *written += '\\';
            *written += static_cast<char>(e);
            *t.Value += static_cast<char>(e);
        } else if (cp == '.' && !first) {
            size_t k = 0;
            while (Peek(k) == '.')
                ++k;
            int l2 = 0;
            std::uint32_t after = PeekCodePoint(k, l2);
            if (!(IsPnChars(after) || after == ':' || after == '%' || after == '\\')) break;
            for (size_t i = 0; i < k; ++i) {
                Get();
                *written += '.';
                *t.Value += '.';
            }
            continue;
        } else if (IsPnChars(cp) || cp == ':' || (first && IsDigit(static_cast<int>(cp)))) {
            if (first && !(IsPnCharsU(cp) || cp == ':' || IsDigit(static_cast<int>(cp)))) break;
            for (int i = 0; i < len; ++i) {
                char ch = static_cast<char>(Get());
                *written += ch;
                *t.Value += ch;
            }
        } else {
            break;
        }
        first = false;
    }
}

// q is the opening quote. Two quotes give the empty string at once; three open a long string, in
// which one or two quotes are kept as text, so """a""b""" gives a""b. TakeRun takes the plain text
// between stops, and the loop handles each stop byte.
void TTurtleReader::Impl::ReadString(std::string& out) {
    int q = Get();
    out.clear();
    bool longForm = false;
    if (Peek() == q) {
        if (Peek(1) == q) {
            Get();
            Get();
            longForm = true;
        } else {
            Get();
            return; // empty string
        }
    }
    const bool* stop = q == '"' ? kDoubleQuoteStop.In : kSingleQuoteStop.In;
    for (;;) {
        // plain text up to the next quote, escape or line break in one piece
        if (TakeRun(out, stop) > 0 && !longForm && (Peek() == '\n' || Peek() == '\r')) {
            LineBreakInString = true;
            Fail("line break in a single-line string");
        }
        int c = Get();
        if (c < 0) Fail("string is not closed");
        if (c == q) {
            if (!longForm) return;
            if (Peek() == q && Peek(1) == q) {
                Get();
                Get();
                return;
            }
            out += static_cast<char>(c);
            continue;
        }
        if (c == '\\') {
            int e = Get();
            switch (e) {
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'f':
                out += '\f';
                break;
            case '"':
                out += '"';
                break;
            case '\'':
                out += '\'';
                break;
            case '\\':
                out += '\\';
                break;
            case 'u':
                ReadUchar(out, 4);
                break;
            case 'U':
                ReadUchar(out, 8);
                break;
            default:
                Fail("invalid escape in string");
            }
            continue;
        }
        out += static_cast<char>(c);
        if (!longForm && (Peek() == '\n' || Peek() == '\r')) {
            // the rest of the line is the rest of the bad statement: quotes there are not trusted
            LineBreakInString = true;
            Fail("line break in a single-line string");
        }
    }
}

// Letters first, then any number of '-' subtags of letters and digits, with each '-' followed by
// at least one; "@en-GB" yields "en-GB", stored as written.
void TTurtleReader::Impl::ReadLangTag(std::string& out) {
    Get(); // '@'
    out.clear();
    if (!std::isalpha(Peek())) Fail("invalid language tag");
    while (std::isalpha(Peek()))
        out += static_cast<char>(Get());
    while (Peek() == '-') {
        if (!std::isalnum(Peek(1))) Fail("invalid language tag");
        out += static_cast<char>(Get());
        while (std::isalnum(Peek()))
            out += static_cast<char>(Get());
    }
}

// The lexical form is kept as written, sign included. The datatype follows from what was read: an
// exponent gives xsd:double, otherwise a dot gives xsd:decimal, otherwise xsd:integer.
TTurtleReader::Impl::Term TTurtleReader::Impl::NumericLiteral() {
    Term t;
    t.Kind = TTermKind::Literal;
    t.Value = Slot();
    std::string& v = *t.Value;
    int c = Peek();
    if (c == '+' || c == '-') v += static_cast<char>(Get());
    bool intDigits = false, fracDigits = false, dot = false, exp = false;
    while (IsDigit(Peek())) {
        v += static_cast<char>(Get());
        intDigits = true;
    }
    // A dot belongs to the number only when a digit follows, or an exponent after integer digits:
    // "1.5" and "1.e5" take it, while in "5." the dot is left to end the statement and "5" stays
    // an integer.
    if (Peek() == '.' && (IsDigit(Peek(1)) ||
                          (intDigits && (Peek(1) == 'e' || Peek(1) == 'E') &&
                           (IsDigit(Peek(2)) || ((Peek(2) == '+' || Peek(2) == '-') && IsDigit(Peek(3))))))) {
        dot = true;
        v += static_cast<char>(Get());
        while (IsDigit(Peek())) {
            v += static_cast<char>(Get());
            fracDigits = true;
        }
    }
    // A lone sign or dot has no digits and fails; ".5" passes with fraction digits only.
    if (!intDigits && !fracDigits) Fail("invalid number");
    if (Peek() == 'e' || Peek() == 'E') {
        int n = Peek(1);
        // After 'e' a digit, or a sign and a digit, must follow, so "1e" and "1e+" fail rather
        // than stopping before the 'e'.
        if (IsDigit(n) || ((n == '+' || n == '-') && IsDigit(Peek(2)))) {
            exp = true;
            v += static_cast<char>(Get());
            if (!IsDigit(Peek())) v += static_cast<char>(Get());
            while (IsDigit(Peek()))
                v += static_cast<char>(Get());
        } else {
            Fail("invalid exponent in number");
        }
    }
    t.Datatype = Slot();
    t.Datatype->assign(kXsd);
    t.Datatype->append(exp ? "double" : dot ? "decimal" : "integer");
    return t;
}

// A literal has at most one of a language tag and a datatype. An IRI datatype is written back as
// "<", its resolved IRI and ">"; a prefixed one keeps the name as written, and a bare word there
// fails as an unknown prefix, since keywords are not allowed.
TTurtleReader::Impl::Term TTurtleReader::Impl::Literal() {
    Term t;
    t.Kind = TTermKind::Literal;
    t.Value = Slot();
    ReadString(*t.Value);
    int c = Peek();
    if (c == '@') {
        t.Language = Slot();
        ReadLangTag(*t.Language);
    } else if (c == '^' && Peek(1) == '^') {
        Get();
        Get();
        t.Datatype = Slot();
        if (Peek() == '<') {
            ReadIriRef(*t.Datatype);
            t.Written = Slot();
            *t.Written = "<" + *t.Datatype + ">";
        } else {
            Term d;
            bool kw = false;
            ReadPrefixedName(d, false, &kw);
            *t.Datatype = *d.Value;
            t.Written = d.Written; // the projection keeps the datatype as written (xsd:int)
        }
    }
    return t;
}

// Brackets are handled by Triples before this point; here literals and keywords such as "a" are
// refused. A collection subject emits its own rdf:first and rdf:rest triples before the predicates
// are read.
TTurtleReader::Impl::Term TTurtleReader::Impl::Subject() {
    Term t;
    int c = Peek();
    if (c == '<') {
        t.Kind = TTermKind::Iri;
        t.Value = Slot();
        ReadIriRef(*t.Value);
    } else if (c == '_' && Peek(1) == ':') {
        t.Kind = TTermKind::BlankNode;
        t.Value = Slot();
        ReadBlankLabel(*t.Value);
    } else if (c == '(') {
        t = CollectionFor(nullptr, nullptr);
    } else if (c == '"' || c == '\'' || IsDigit(c) || c == '+' || c == '-') {
        Fail("a literal cannot be a subject");
    } else {
        bool kw = false;
        ReadPrefixedName(t, true, &kw);
        if (kw) Fail("\"" + *t.Written + "\" cannot be a subject");
    }
    return t;
}

// "a" becomes rdf:type, with Written keeping "a". For an IRI, Written is set only when base
// resolution changed it, so the column name follows the IRI as written. Blank nodes, literals,
// brackets and collections cannot be predicates.
TTurtleReader::Impl::Term TTurtleReader::Impl::Predicate() {
    Term t;
    int c = Peek();
    if (c == '<') {
        if (Peek(1) == '=') Fail("N3 rule or equality is not supported; statement skipped");
        t.Kind = TTermKind::Iri;
        t.Value = Slot();
        ReadIriRef(*t.Value);
        if (*t.Value != Tmp) {
            // resolved against the base: the column name comes from the IRI as written
            t.Written = Slot();
            *t.Written = "<" + Tmp + ">";
        }
        return t;
    }
    if (c == '_' && Peek(1) == ':') Fail("a blank node cannot be a predicate");
    if (c == '=' || c == '{' || c == '?' || c == '^' || c == '!') {
        std::string what = c == '{'   ? "formula"
                           : c == '?' ? "variable"
                           : c == '=' ? "rule or equality"
                                      : "path";
        Fail("N3 " + what + " is not supported; statement skipped");
    }
    if (c == '"' || c == '\'' || c == '[' || c == '(' || IsDigit(c)) Fail("expected a predicate");
    bool kw = false;
    ReadPrefixedName(t, true, &kw);
    if (kw) {
        if (*t.Written == "a") {
            t.Kind = TTermKind::Iri;
            t.Value = Slot();
            t.Value->assign(kRdf);
            t.Value->append("type");
            return t;
        }
        if (*t.Written == "is" || *t.Written == "has")
            Fail("N3 keyword \"" + *t.Written + "\" is not supported; statement skipped");
        Fail("expected a predicate, found \"" + *t.Written + "\"");
    }
    return t;
}

// Parses one object and emits (s, p, object); nested lists emit their own triples after the link.
void TTurtleReader::Impl::ObjectList(const Term& s, const Term& p, bool single) {
    for (;;) {
        size_t mark = PoolUsed;
        int c = Peek();
        Term o;
        if (c == '[') {
            Nest();
            Get();
            SkipWs();
            NewBlank(o);
            o.Written = Slot();
            if (Peek() == ']') {
                Get();
                o.Written->assign("[]");
                Emit(s, p, o);
            } else {
                o.Written->assign("[");
                Emit(s, p, o);
                PredicateObjectList(o);
                SkipWs();
                if (Peek() != ']') Fail("expected \"]\"");
                Get();
            }
            --Depth;
        } else if (c == '(') {
            Nest();
            CollectionFor(&s, &p);
            --Depth;
        } else {
            if (c == '<') {
                o.Kind = TTermKind::Iri;
                o.Value = Slot();
                ReadIriRef(*o.Value);
            } else if (c == '_' && Peek(1) == ':') {
                o.Kind = TTermKind::BlankNode;
                o.Value = Slot();
                ReadBlankLabel(*o.Value);
            } else if (c == '"' || c == '\'') {
                o = Literal();
            } else if (IsDigit(c) || c == '+' || c == '-' || (c == '.' && IsDigit(Peek(1)))) {
                o = NumericLiteral();
            } else if (c == '.' || c == ';' || c == ',' || c == ']' || c == ')' || c < 0) {
                Fail("expected an object");
            } else if (c == '{') {
                Fail("N3 formula is not supported; statement skipped");
            } else if (c == '?') {
                Fail("N3 variable is not supported; statement skipped");
            } else {
                bool kw = false;
                ReadPrefixedName(o, true, &kw);
                if (kw) {
                    if (*o.Written == "true" || *o.Written == "false") {
                        o.Kind = TTermKind::Literal;
                        o.Value = Slot();
                        *o.Value = *o.Written;
                        // true and false drop Written; the literal carries the word as its value
                        // and xsd:boolean as datatype.
                        o.Written = nullptr;
                        o.Datatype = Slot();
                        o.Datatype->assign(kXsd);
                        o.Datatype->append("boolean");
                    } else {
                        Fail("unexpected word \"" + *o.Written + "\"");
                    }
                }
            }
            SkipWs();
            c = Peek();
            // After an object, '!' or a single '^' (not "^^") would start an N3 path.
            if (c == '!' || (c == '^' && Peek(1) != '^')) Fail("N3 path is not supported; statement skipped");
            Emit(s, p, o);
        }
        PoolUsed = mark;
        SkipWs();
        if (single || Peek() != ',') return;
        Get();
        SkipWs();
    }
}

// A collection: with s and p the link (s, p, head) is emitted first. Returns the head.
TTurtleReader::Impl::Term TTurtleReader::Impl::CollectionFor(const Term* s, const Term* p) {
    Get(); // '('
    SkipWs();
    Term head;
    if (Peek() == ')') {
        Get();
        head.Kind = TTermKind::Iri;
        head.Value = Slot();
        head.Value->assign(kRdf);
        head.Value->append("nil");
        head.Written = Slot();
        head.Written->assign("()");
        if (s) Emit(*s, *p, head);
        return head;
    }
    NewBlank(head);
    head.Written = Slot();
    head.Written->assign("(");
    if (s) Emit(*s, *p, head);
    Term first, rest;
    first.Kind = rest.Kind = TTermKind::Iri;
    first.Value = Slot();
    first.Value->assign(kRdf);
    first.Value->append("first");
    rest.Value = Slot();
    rest.Value->assign(kRdf);
    rest.Value->append("rest");
    Term node = head;
    std::string* nodeValue = Slot();
    *nodeValue = *head.Value;
    node.Value = nodeValue;
    node.Written = nullptr;
    for (;;) {
        // The mark lies after nodeValue, so releasing it after each item frees the item's slots
        // and the next node's only once the next label has been copied into nodeValue.
        size_t mark = PoolUsed;
        // A comma cannot separate items; ObjectList with single leaves commas unread, so one is
        // refused here.
        if (Peek() == ',') Fail("unexpected \",\" in a collection");
        ObjectList(node, first, true);
        SkipWs();
        if (Peek() < 0) Fail("collection is not closed with \")\"");
        Term next;
        if (Peek() == ')') {
            Get();
            next.Kind = TTermKind::Iri;
            next.Value = Slot();
            next.Value->assign(kRdf);
            next.Value->append("nil");
            Emit(node, rest, next);
            PoolUsed = mark;
            break;
        }
        NewBlank(next);
        Emit(node, rest, next);
        *nodeValue = *next.Value;
        PoolUsed = mark;
    }
    return head;
}

// Repeated ';' is allowed, and a trailing ';' may be followed by '.', ']', '}' or the end, as in
// "ex:p 1 ;; ex:q 2 ;.". The pool mark frees each predicate's slots once its objects are emitted.
void TTurtleReader::Impl::PredicateObjectList(const Term& subject) {
    for (;;) {
        size_t mark = PoolUsed;
        Term p = Predicate();
        SkipWs();
        ObjectList(subject, p);
        PoolUsed = mark;
        SkipWs();
        if (Peek() != ';') return;
        while (Peek() == ';') {
            Get();
            SkipWs();
        }
        int c = Peek();
        if (c == '.' || c == ']' || c == '}' || c < 0) return;
    }
}

// A subject "[]" must be followed by predicates; "[ ex:p 1 ]" may end the statement alone or be
// followed by predicates on the same blank node, as in "[ ex:p 1 ] ex:q 2 .". Depth drops as soon
// as the bracket closes, before the following predicates are read.
void TTurtleReader::Impl::Triples() {
    int c = Peek();
    if (c == '[') {
        Nest();
        Get();
        SkipWs();
        Term s;
        NewBlank(s);
        if (Peek() == ']') {
            Get();
            --Depth;
            SkipWs();
            PredicateObjectList(s);
            return;
        }
        PredicateObjectList(s);
        SkipWs();
        if (Peek() != ']') Fail("expected \"]\"");
        Get();
        --Depth;
        SkipWs();
        if (Peek() != '.') PredicateObjectList(s);
        return;
    }
    Term s;
    if (c == '(') {
        Nest();
        s = CollectionFor(nullptr, nullptr);
        --Depth;
    } else {
        s = Subject();
    }
    SkipWs();
    PredicateObjectList(s);
}

} // namespace quandrel
