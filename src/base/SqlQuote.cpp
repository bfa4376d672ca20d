#include "base/SqlQuote.h"

#include <array>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quandrel {

std::string PgQuoteIdent(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string PgQuoteLiteral(const std::string& text) {
    bool backslash = text.find('\\') != std::string::npos;
    std::string out = backslash ? "E'" : "'";
    for (char c : text) {
        if (c == '\'' || (backslash && c == '\\')) out += c;
        out += c;
    }
    out += '\'';
    return out;
}

namespace {
// COPY text format: backslash, tab, LF and CR escaped; copied in runs between them.
// Bytes that need an escape; every other byte passes through unchanged.
const std::array<char, 256> kCopyEscape = [] {
    std::array<char, 256> t{};
    t['\\'] = '\\';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\r'] = 'r';
    return t;
}();

// Start of the first byte at or after p that needs an escape, or end.
inline const char* NextCopyEscape(const char* p, const char* end) {
#ifdef __SSE2__
    // Sixteen bytes at a time: most values hold nothing to escape.
    const __m128i bs = _mm_set1_epi8('\\'), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, bs), _mm_cmpeq_epi8(x, tab)),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    while (p < end && !kCopyEscape[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

} // namespace

void AppendCopyText(std::string& out, std::string_view v) {
    const char* p = v.data();
    const char* end = p + v.size();
    const char* start = p;
    for (; (p = NextCopyEscape(p, end)) < end; ++p) {
        const char e = kCopyEscape[static_cast<unsigned char>(*p)];
        if (e) {
            out.append(start, p - start);
            const char pair[2] = {'\\', e};
            out.append(pair, 2);
            start = p + 1;
        }
    }
    out.append(start, end - start);
}

} // namespace quandrel
