/*
 * Scrambles and unscrambles passwords with DES, one 8-byte block at a time, under a key made from
 * an MD5 of a pass phrase, and writes the result as hex. EncryptPassword and DecryptPassword chain
 * GetPasswordKeyPhrase, MakePasswordKey and the DES text functions, so the same phrase must be in
 * effect when a password is read back as when it was written. Text comes in as UTF-8, is narrowed
 * to one byte per character, padded with zero bytes to whole blocks, and comes back as UTF-8 built
 * from those bytes. Only characters up to U+00FF survive this, which CanScramblePassword checks.
 */
#include "postgres/logon/CryptUtil.h"

#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Places.h"

#include <nettle/des.h>
#include <nettle/md5.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace quandrel {

namespace {

// Decodes UTF-8 into code points; a byte that starts no valid sequence stands for itself.
std::vector<std::uint32_t> CodePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and
        // 11110xxx 4; a continuation byte or a byte from 0xF8 up gives 0, which the fallback below
        // turns into a single code point.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        // Example: C3 A9 starts with cp = 0x03, and its one continuation byte makes it (0x03 << 6)
        // | 0x29 = 0xE9.
        std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // A bad or truncated sequence, or a two-byte form of an ASCII value, emits only its lead
        // byte and resumes at the next byte, so every input byte is consumed.
        if (!ok || (len == 2 && cp < 0x80)) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

// Each byte becomes the code point of the same value, so 0xE9 is written as C3 A9; this undoes the
// narrowing in DesEncryptText.
std::string Utf8FromLatin1(const std::vector<unsigned char>& bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

void SetKey(des_ctx& ctx, const std::string& key) {
    std::vector<std::uint32_t> k = CodePoints(key);
    // Only the first eight characters count, each by its low byte, and a shorter key is padded
    // with zero bytes. With a key from MakePasswordKey these are the first eight hex digits of the
    // digest.
    std::uint8_t raw[8] = {0};
    for (size_t i = 0; i < 8 && i < k.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(k[i] & 0xFF);
    // The parity bits are ignored and a weak key still yields a schedule; the format needs that key.
    des_set_key(&ctx, raw);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string MD5HexUpper(const std::string& bytes) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    std::string out;
    char buf[3];
    for (auto b : digest) {
        // Two upper-case digits per byte give 32 characters for the 16-byte digest; buf holds the
        // two digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

std::string MakePasswordKey(const std::string& phrase) {
    std::vector<std::uint32_t> cps = CodePoints(phrase);
    std::string utf16;
    for (auto cp : cps) { // characters of the basic plane; others are not used in a pass phrase
        // Low byte first (UTF-16LE). Example: "ab" gives 61 00 62 00, of which the first two
        // bytes, 61 00, are digested.
        utf16 += static_cast<char>(cp & 0xFF);
        utf16 += static_cast<char>((cp >> 8) & 0xFF);
    }
    // Only the first n bytes are digested, n being the length in characters.
    return MD5HexUpper(utf16.substr(0, cps.size()));
}

std::string GetPasswordKeyPhrase() {
    const std::string def = "73958";
    try {
        TIniFile ini(TPlaces::ConfigIniFile());
        std::string v = ini.ReadString("Security", "PasswordKeyPhrase", def);
        // An empty setting, a missing file or a read error all fall back to the default phrase.
        return v.empty() ? def : v;
    } catch (const std::exception&) {
        return def;
    }
}

std::string DesEncryptText(const std::string& text, const std::string& key) {
    std::vector<std::uint32_t> cps = CodePoints(text);
    // A text ending in U+0000 is refused because decryption strips trailing zero bytes and could
    // not give that character back.
    if (!cps.empty() && cps.back() == 0)
        throw Exception("Error: the last char is NULL char.");
    std::vector<std::uint8_t> data;
    for (auto cp : cps)
        data.push_back(static_cast<std::uint8_t>(cp & 0xFF));
    // Zero bytes fill the last block: a 10-character text is padded to 16 bytes and gives 32 hex
    // digits, and an empty text gives an empty string.
    while (data.size() % 8)
        data.push_back(0);
    des_ctx ctx;
    SetKey(ctx, key);
    std::vector<std::uint8_t> enc(data.size());
    if (!data.empty())
        des_encrypt(&ctx, data.size(), enc.data(), data.data());
    std::string out;
    char buf[3];
    for (auto b : enc) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

std::string DesDecryptText(const std::string& hexText, const std::string& key) {
    std::vector<std::uint8_t> data;
    // A trailing odd hex digit is ignored, and any other non-hex character raises.
    for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
        int hi = HexDigit(hexText[i]), lo = HexDigit(hexText[i + 1]);
        if (hi < 0 || lo < 0)
            throw Exception("Error: not a Hex String");
        data.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // Bytes beyond the last whole block are dropped before decrypting.
    data.resize(data.size() / 8 * 8);
    des_ctx ctx;
    SetKey(ctx, key);
    std::vector<unsigned char> dec(data.size());
    if (!data.empty())
        des_decrypt(&ctx, data.size(), dec.data(), data.data());
    // Removes the padding, along with any zero bytes that ended the text itself.
    while (!dec.empty() && dec.back() == 0)
        dec.pop_back();
    return Utf8FromLatin1(dec);
}

std::string EncryptPassword(const std::string& text) {
    return DesEncryptText(text, MakePasswordKey(GetPasswordKeyPhrase()));
}

std::string DecryptPassword(const std::string& hexText) {
    return DesDecryptText(hexText, MakePasswordKey(GetPasswordKeyPhrase()));
}

bool CanScramblePassword(const std::string& text) {
    // Code points come from CodePoints, so an invalid byte counts as its own value, at most 0xFF,
    // and passes.
    for (auto cp : CodePoints(text))
        if (cp > 0xFF)
            return false;
    return true;
}

} // namespace quandrel
