#include "rdf/syntax/JsonLdProcessor.h"

#include "rdf/syntax/JsonLdContext.h"
#include "rdf/syntax/JsonLdDocumentLoader.h"
#include "rdf/syntax/JsonLdExpander.h"
#include "rdf/syntax/JsonLdToRdf.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/InputStream.h"

#include <cstring>
#include <fstream>
#include <sstream>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quandrel {

using namespace jsonld;

struct TJsonLdProcessor::TState {
    explicit TState(const TJsonLdOptions& opt)
        : Loader(opt), Contexts([this](const std::string& url) { return Loader.Load(url); }) {}
    TJsonLdDocumentLoader Loader;
    TJsonLdContextProcessor Contexts;
    // blank nodes: one numbering for every document read through this processor
    std::uint64_t BlankCounter = 0;
    std::uint64_t Documents = 0;
    // Kept from one document to the next (the lines of an NDJSON file): the document's base and
    // initial context, so a context every line names is processed once; the parsed document and
    // the plain expansion reuse their storage.
    std::string File, Base;
    TJsonLdContextPtr Initial;
    TJsonValue Doc;
    TJsonLdPlainNodes Plain;
    std::int64_t PlainRead = 0;
};

TJsonLdProcessor::TJsonLdProcessor(TJsonLdOptions opt) : Opt_(std::move(opt)), State_(new TState(Opt_)) {}

TJsonLdProcessor::~TJsonLdProcessor() {
    delete State_;
}

std::int64_t TJsonLdProcessor::PlainNodesRead() const {
    return State_->PlainRead;
}

namespace {

std::string BaseOf(const TJsonLdOptions& opt, std::string_view fileName) {
    if (!opt.Base.empty()) return opt.Base;
    if (fileName.empty()) return {};
    return DocumentIri(std::string(fileName));
}

TJsonValue AsArrayOf(TJsonValue v) {
    if (IsNull(v)) return Arr();
    return AsArray(std::move(v));
}

TJsonLdContextPtr InitialContext(const std::string& base) {
    auto ctx = std::make_shared<TJsonLdContext>();
    ctx->Base = base;
    ctx->OriginalBase = base;
    return ctx;
}

} // namespace

void TJsonLdProcessor::ToRdf(std::string_view json, std::string_view fileName, TRdfSink& sink) {
    const std::string name(fileName.empty() ? std::string_view("JSON-LD document") : fileName);
    if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
    try {
        ParseJsonInto(json, State_->Doc, name);
    } catch (const Exception& e) {
        throw TJsonLdError(TJsonLdError("loading document failed", e.Message()), name + ": ");
    }
    ToRdf(State_->Doc, fileName, sink);
}

void TJsonLdProcessor::ToRdf(const TJsonValue& doc, std::string_view fileName, TRdfSink& sink) {
    const std::string name(fileName.empty() ? std::string_view("JSON-LD document") : fileName);
    if (!State_->Initial || State_->File != fileName) {
        State_->File = fileName;
        State_->Base = BaseOf(Opt_, fileName);
        State_->Initial = InitialContext(State_->Base);
    }
    const std::string& base = State_->Base;
    try {
        TJsonLdExpander expander(State_->Contexts);
        if (Opt_.PlainNodes && expander.ExpandPlain(State_->Initial, doc, base, State_->Plain)) {
            TJsonLdToRdf out(sink, name, &State_->BlankCounter, State_->Documents++);
            out.EmitPlain(State_->Plain);
            ++State_->PlainRead;
            return;
        }
        TJsonValue expanded = expander.ExpandDocument(State_->Initial, doc, base);
        TJsonLdToRdf out(sink, name, &State_->BlankCounter, State_->Documents++);
        out.Emit(expanded);
    } catch (const TJsonLdError& e) {
        throw TJsonLdError(e, name + ": ");
    }
}

namespace {

// The first byte of [p, end) that is a quote or a backslash (inString), else a quote or a bracket;
// end when there is none. Sixteen bytes at a time where the machine can.
const char* NextSpecial(const char* p, const char* end, bool inString) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    // "[" and "{" differ in one bit (0x20), as do "]" and "}"
    const __m128i bit = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_cmpeq_epi8(x, quote);
        if (inString) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, backslash));
        } else {
            const __m128i folded = _mm_or_si128(x, bit);
            hit =
                _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)));
        }
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '"' || (inString ? c == '\\' : (c == '{' || c == '[' || c == '}' || c == ']'))) return p;
    }
    return end;
}

// Bytes of a file with one byte of look-ahead, read in blocks: the top level of a document is
// walked through it while each node's text is cut out and parsed on its own.
class TByteReader {
public:
    explicit TByteReader(const std::string& path) : In_(TInputStream::Open(path)), Buf_(1 << 20) {}
    int Peek() {
        if (Pos_ == Len_ && !Fill()) return -1;
        return static_cast<unsigned char>(Buf_[Pos_]);
    }
    int Get() {
        int c = Peek();
        if (c >= 0) ++Pos_;
        return c;
    }
    void SkipWs() {
        for (int c = Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Peek())
            Get();
    }
    // One whole JSON value as written, appended to out (nullptr: skipped). False at the end.
    bool Value(std::string* out) {
        SkipWs();
        int c = Peek();
        if (c < 0) return false;
        if (c == '"') return String(out);
        if (c == '{' || c == '[') {
            int depth = 0;
            for (;;) {
                if (Pos_ == Len_ && !Fill()) return false;
                // a run of bytes that are neither quotes nor brackets, taken at once
                Take(NextSpecial(Buf_.data() + Pos_, Buf_.data() + Len_, false) - Buf_.data(), out);
                if (Pos_ == Len_) continue;
                const char ch = Buf_[Pos_];
                if (ch == '"') {
                    if (!String(out)) return false;
                    continue;
                }
                Take(Pos_ + 1, out);
                if (ch == '{' || ch == '[') ++depth;
                if ((ch == '}' || ch == ']') && --depth == 0) return true;
            }
        }
        // a number, true, false or null: up to the next delimiter
        while ((c = Peek()) >= 0 && c != ',' && c != '}' && c != ']' && c != ' ' && c != '\n' && c != '\r' &&
               c != '\t') {
            Get();
            if (out) out->push_back(static_cast<char>(c));
        }
        return true;
    }
    bool String(std::string* out) {
        if (Get() != '"') return false;
        if (out) out->push_back('"');
        for (;;) {
            if (Pos_ == Len_ && !Fill()) return false;
            Take(NextSpecial(Buf_.data() + Pos_, Buf_.data() + Len_, true) - Buf_.data(), out);
            if (Pos_ == Len_) continue;
            const char ch = Buf_[Pos_];
            Take(Pos_ + 1, out);
            if (ch == '"') return true;
            const int d = Get(); // the escaped character
            if (d < 0) return false;
            if (out) out->push_back(static_cast<char>(d));
        }
    }
    // The line of the next byte. Lines are counted when asked (once a node), not byte by byte.
    std::int64_t Line() {
        CountLines();
        return Line_;
    }

private:
    void CountLines() {
        const char* stop = Buf_.data() + Pos_;
        for (const char* p = Buf_.data() + Counted_;
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(stop - p)))); ++p)
            ++Line_;
        Counted_ = Pos_;
    }
    // Bytes up to end (exclusive) of the buffer consumed, copied to out when given.
    void Take(std::size_t end, std::string* out) {
        if (out) out->append(Buf_.data() + Pos_, end - Pos_);
        Pos_ = end;
    }
    bool Fill() {
        CountLines();
        Len_ = In_->Read(Buf_.data(), Buf_.size());
        Pos_ = Counted_ = 0;
        return Len_ > 0;
    }
    std::unique_ptr<TInputStream> In_;
    std::vector<char> Buf_;
    std::size_t Pos_ = 0, Len_ = 0;
    std::size_t Counted_ = 0; // bytes of the buffer whose newlines are in Line_
    std::int64_t Line_ = 1;
};

// The decoded text of a JSON string token.
std::string KeyOf(const std::string& token, const std::string& name) {
    TJsonValue v = ParseJson(token, name);
    return v.Text;
}

} // namespace

void TJsonLdProcessor::ToRdfFile(const std::string& path, TRdfSink& sink) {
    // First pass: the shape of the top level. Only an array, or an object holding nothing but
    // "@context" and, after it, a "@graph" array, can be read node by node.
    bool stream = false;
    {
        TByteReader r(path);
        r.SkipWs();
        if (r.Peek() == 0xEF) { // a byte-order mark
            r.Get(), r.Get(), r.Get();
            r.SkipWs();
        }
        const int first = r.Peek();
        if (first == '[') {
            stream = true;
        } else if (first == '{') {
            r.Get();
            bool graphSeen = false, ok = true;
            for (;;) {
                r.SkipWs();
                if (r.Peek() == '}' || r.Peek() < 0) break;
                std::string key;
                if (!r.String(&key)) {
                    ok = false;
                    break;
                }
                key = KeyOf(key, path);
                r.SkipWs();
                if (r.Get() != ':') {
                    ok = false;
                    break;
                }
                r.SkipWs();
                if (key == "@graph") {
                    graphSeen = true;
                    if (r.Peek() != '[') ok = false;
                } else if (key != "@context" || graphSeen) {
                    ok = false;
                }
                if (!ok || !r.Value(nullptr)) {
                    ok = false;
                    break;
                }
                r.SkipWs();
                if (r.Peek() == ',') r.Get();
            }
            stream = ok && graphSeen;
        }
    }
    if (!stream) {
        auto in = TInputStream::Open(path);
        std::string text;
        std::vector<char> buf(1 << 20);
        while (std::size_t n = in->Read(buf.data(), buf.size()))
            text.append(buf.data(), n);
        ToRdf(text, path, sink);
        return;
    }
    const std::string base = BaseOf(Opt_, path);
    TJsonLdExpander expander(State_->Contexts);
    TJsonLdToRdf out(sink, path, &State_->BlankCounter, State_->Documents++);
    TJsonLdContextPtr active = InitialContext(base);
    TByteReader r(path);
    std::int64_t nodeLine = 1;
    auto fail = [&](const std::string& what) {
        throw TJsonLdError(
            TJsonLdError("loading document failed", what + " at line " + std::to_string(r.Line())),
            path + ": ");
    };
    // After a value: "," and another value, or the closing bracket.
    auto separator = [&](char close) {
        r.SkipWs();
        const int c = r.Peek();
        if (c == ',') {
            r.Get();
            r.SkipWs();
            if (r.Peek() == close) fail("a value expected after \",\"");
        } else if (c != close) {
            fail(std::string("\",\" or \"") + close + "\" expected");
        }
    };
    auto end = [&] {
        r.SkipWs();
        if (r.Peek() >= 0) fail("text after the end of the document");
    };
    // Each node of the array at the reader: expanded and turned into statements on its own.
    auto nodes = [&](const std::optional<std::string>& property) {
        r.Get(); // '['
        std::string text;
        TJsonValue node;
        for (;;) {
            r.SkipWs();
            if (r.Peek() == ']') {
                r.Get();
                return;
            }
            text.clear();
            nodeLine = r.Line();
            if (!r.Value(&text)) fail("unexpected end of the document");
            try {
                ParseJsonInto(text, node, path, nodeLine);
            } catch (const Exception& e) {
                throw TJsonLdError(TJsonLdError("loading document failed", e.Message()), path + ": ");
            }
            try {
                out.Line = nodeLine;
                if (Opt_.PlainNodes && expander.ExpandPlain(active, node, base, State_->Plain)) {
                    out.EmitPlain(State_->Plain);
                    ++State_->PlainRead;
                } else
                    out.Emit(AsArrayOf(expander.Expand(active, property, node, base)));
            } catch (const TJsonLdError& e) {
                throw TJsonLdError(e, path + ":" + std::to_string(nodeLine) + ": ");
            }
            separator(']');
        }
    };
    r.SkipWs();
    if (r.Peek() == 0xEF) r.Get(), r.Get(), r.Get();
    r.SkipWs();
    if (r.Peek() == '[') {
        nodes(std::nullopt);
        end();
        return;
    }
    r.Get(); // '{'
    for (;;) {
        r.SkipWs();
        if (r.Peek() < 0) fail("unexpected end of the document");
        if (r.Peek() == '}') {
            r.Get();
            end();
            return;
        }
        std::string key;
        if (!r.String(&key)) fail("a member name expected");
        key = KeyOf(key, path);
        r.SkipWs();
        if (r.Get() != ':') fail("\":\" expected");
        r.SkipWs();
        if (key == "@context") {
            std::string text;
            if (!r.Value(&text)) fail("unexpected end of the document");
            try {
                TJsonValue ctx = ParseJson(text, path);
                active = State_->Contexts.Process(active, ctx, base);
            } catch (const TJsonLdError& e) {
                throw TJsonLdError(e, path + ": ");
            } catch (const Exception& e) {
                throw TJsonLdError(TJsonLdError("loading document failed", e.Message()), path + ": ");
            }
        } else {
            nodes(std::string("@graph"));
        }
        separator('}');
    }
}

} // namespace quandrel
