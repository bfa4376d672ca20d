/*
 * Detects a text file's character set from its first bytes and decodes pieces of bytes into UTF-8.
 * ReadHead peeks at the start of the file, decompressing first when the name is a compressed one.
 * ReadByteOrderMark and GuessEncodingName judge those bytes, and DetectEncodingName prefers a mark
 * over the guess. CharsetFromName turns the resulting name into a TCharset, and DecodeAppend sends
 * each piece to the UTF-8, UTF-16 or single-byte decoder. Each decoder returns how many bytes it
 * consumed, so a caller can hold back a split character until the next piece.
 */
#include "textio/CharsetUtil.h"

#include "base/Exception.h"
#include "textio/InputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quandrel {

namespace {

int OpenOrThrow(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    return fd;
}

// Returns how many bytes it got, which is fewer than n for a short file; end of file or a read
// error ends the loop quietly, so callers must check the count, and the compressed branch makes
// one Read call.
std::size_t ReadHead(const std::string& fileName, unsigned char* buf, std::size_t n) {
    // a compressed file's text starts after decompression
    if (IsCompressedName(fileName))
        return TInputStream::Open(fileName)->Read(reinterpret_cast<char*>(buf), n);
    int fd = OpenOrThrow(fileName);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return got;
}

} // namespace

std::string ReadByteOrderMark(const std::string& fileName) {
    unsigned char b[3];
    std::size_t n = ReadHead(fileName, b, 3);
    // Fewer than two bytes cannot hold any of the marks.
    if (n < 2) return {};
    if (n == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return "\xEF\xBB\xBF";
    // The two-byte marks test only b[0] and b[1], so they also match when only two bytes were
    // read.
    if (b[0] == 0xFE && b[1] == 0xFF) return "\xFE\xFF";
    if (b[0] == 0xFF && b[1] == 0xFE) return "\xFF\xFE";
    return {};
}

std::string EncodingNameFromBom(std::string_view bom) {
    if (bom == "\xEF\xBB\xBF") return EncUtf8;
    if (bom == "\xFF\xFE") return EncUnicode;
    if (bom == "\xFE\xFF") return EncUnicodeBigEndian;
    return EncAnsi;
}

std::string GuessEncodingName(const std::string& fileName) {
    unsigned char b[4];
    std::size_t n = ReadHead(fileName, b, 4);
    if (n >= 4) {
        // Example: "AB" in big-endian UTF-16 is 00 41 00 42, zero at bytes 0 and 2; little-endian
        // is 41 00 42 00, zero at bytes 1 and 3.
        if (b[0] == 0 && b[2] == 0) return EncUnicodeBigEndian;
        if (b[1] == 0 && b[3] == 0) return EncUnicode;
    }
    // Fewer than four bytes, or no zero pattern, falls back to UTF-8.
    return EncUtf8;
}

std::string DetectEncodingName(const std::string& fileName) {
    std::string bom = ReadByteOrderMark(fileName);
    if (!bom.empty()) return EncodingNameFromBom(bom);
    return GuessEncodingName(fileName);
}

TCharset CharsetFromName(std::string_view name) {
    if (name == EncUtf8) return TCharset::Utf8;
    if (name == EncUnicode) return TCharset::Utf16LE;
    if (name == EncUnicodeBigEndian) return TCharset::Utf16BE;
    return TCharset::Ansi;
}

// Example: U+00E9 (233) is below 0x800, so it takes two bytes: 0xC0|(233>>6)=0xC3 and
// 0x80|(233&0x3F)=0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 2);
    } else if (cp < 0x10000) {
        char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 3);
    } else {
        char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(b, 4);
    }
}

std::uint32_t Cp1252ToUnicode(unsigned char b) {
    static const std::uint16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only bytes 0x80..0x9F are looked up; every other byte keeps its own value as the code point.
    if (b >= 0x80 && b < 0xA0) return high[b - 0x80];
    return b;
}

namespace {

// Length of the valid UTF-8 sequence at p (1..4), 0 when invalid, -1 when cut off by the end.
int Utf8SeqLen(const unsigned char* p, std::size_t avail) {
    // Lead bytes C0, C1, F5..FF and stray continuation bytes return 0; lo and hi narrow the second
    // byte, so E0 80 80 is rejected because E0 needs a second byte of at least A0.
    unsigned char c = p[0];
    int len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        // -1 is returned only when every byte present so far was valid, so a real error is never
        // taken for a split.
        if (static_cast<std::size_t>(i) >= avail) return -1;
        unsigned char b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return len;
}

// runStart marks the first byte not yet copied, so valid text is appended in whole runs rather
// than one byte at a time.
std::size_t DecodeUtf8(const char* src, std::size_t n, bool final, std::string& out, std::int64_t& invalid) {
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    std::size_t i = 0, runStart = 0;
    out.reserve(out.size() + n);
    while (i < n) {
        // ASCII fast path, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // Any byte with its high bit set stops the word scan, and the byte-wise path below
            // then handles that byte.
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int len = Utf8SeqLen(p + i, n - i);
        if (len > 0) {
            i += static_cast<std::size_t>(len);
            continue;
        }
        // Returning i leaves the cut-off lead bytes unconsumed for the caller; a piece ending in
        // E2 82 returns n-2.
        if (len < 0 && !final) { // a character split by the end of this piece
            out.append(src + runStart, i - runStart);
            return i;
        }
        // An invalid byte, or a cut-off sequence when final is true, is written as its
        // Windows-1252 reading and counted; the remaining bytes of a cut sequence then fail one by
        // one as leads.
        out.append(src + runStart, i - runStart);
        AppendUtf8(out, Cp1252ToUnicode(p[i]));
        ++invalid;
        ++i;
        runStart = i;
    }
    out.append(src + runStart, n - runStart);
    return n;
}

// Unlike the UTF-8 path, nothing is counted here: unpaired surrogates become U+FFFD.
std::size_t DecodeUtf16(const char* src, std::size_t n, bool final, bool bigEndian, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    std::size_t i = 0;
    out.reserve(out.size() + n);
    auto unit = [&](std::size_t at) -> std::uint32_t {
        return bigEndian ? (p[at] << 8 | p[at + 1]) : (p[at + 1] << 8 | p[at]);
    };
    while (i + 2 <= n) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate at the very end waits for the next piece unless final is true, so a
            // pair split across blocks still decodes.
            if (i + 4 > n) {
                if (!final) return i;
                AppendUtf8(out, 0xFFFD);
                i += 2;
                continue;
            }
            std::uint32_t u2 = unit(i + 2);
            if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
                i += 4;
            } else {
                AppendUtf8(out, 0xFFFD);
                i += 2;
            }
            continue;
        }
        // A low surrogate reaching this point had no high surrogate before it.
        AppendUtf8(out, (u >= 0xDC00 && u <= 0xDFFF) ? 0xFFFD : u);
        i += 2;
    }
    // Without final, an odd trailing byte is left unconsumed for the next piece.
    if (i < n && final) { // a dangling odd byte
        AppendUtf8(out, 0xFFFD);
        i = n;
    }
    return i;
}

} // namespace

// A sequence cut off by the end yields n, the same as no error at all.
std::size_t FirstInvalidUtf8(const char* src, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int len = Utf8SeqLen(p + i, n - i);
        if (len == 0) return i;
        if (len < 0) return n;
        i += static_cast<std::size_t>(len);
    }
    return n;
}

// The Ansi branch consumes every byte and never adds to invalid.
std::size_t DecodeAppend(TCharset cs, const char* p, std::size_t n, bool final, std::string& out,
                         std::int64_t& invalid) {
    switch (cs) {
    case TCharset::Utf8:
        return DecodeUtf8(p, n, final, out, invalid);
    case TCharset::Utf16LE:
        return DecodeUtf16(p, n, final, false, out);
    case TCharset::Utf16BE:
        return DecodeUtf16(p, n, final, true, out);
    case TCharset::Ansi:
        out.reserve(out.size() + n);
        for (std::size_t i = 0; i < n; ++i)
            AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(p[i])));
        return n;
    }
    // Reached only for a value outside the four enumerators.
    return n;
}

} // namespace quandrel
