/*
 * Text helpers that work on bytes: case changes and case-insensitive comparison map ASCII letters
 * only, so every result keeps the byte length of its input. IFind builds on IEquals, and IContains
 * and caseless ReplaceFirst build on IFind. Utf8Length is the only function that reads UTF-8
 * structure.
 */
#include "values/ValueText.h"

namespace quandrel::valuetext {

namespace {
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// Every byte from 0 to 32 counts as blank, control characters included; the cast makes bytes of
// 0x80 and above count as not blank rather than negative.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
} // namespace

// Trims from both ends; an input that is all blank ends with b equal to e and gives an empty
// string.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(0, e));
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = UpperChar(c);
    return r;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        c = LowerChar(c);
    return r;
}

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

// An empty needle matches at from while from is within s, and never past its end. Otherwise each
// start position is tried with a needle-sized window, so IFind("abCd", "cD") returns 2; a from
// beyond the last possible start gives npos.
std::size_t IFind(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= s.size() ? from : std::string_view::npos;
    if (needle.size() > s.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i)
        if (IEquals(s.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

bool Contains(std::string_view s, std::string_view needle) {
    return s.find(needle) != std::string_view::npos;
}
bool IContains(std::string_view s, std::string_view needle) {
    return IFind(s, needle) != std::string_view::npos;
}
bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the size of s, so a prefix longer than s compares unequal rather than
    // throwing.
    return s.substr(0, prefix.size()) == prefix;
}
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// An empty from would match everywhere without advancing, so s is returned unchanged. The search
// resumes after each hit in the original text, so the inserted text is never searched again:
// ReplaceAll("aaa", "aa", "b") gives "ba".
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    std::string r;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        r.append(s, pos, hit - pos);
        r.append(to);
        pos = hit + from.size();
    }
    r.append(s, pos, std::string::npos);
    return r;
}

std::string ReplaceFirst(std::string s, std::string_view from, std::string_view to, bool caseless) {
    if (from.empty()) return s;
    // IFind's match is always from.size() bytes long, so the replaced span is the matched text in
    // both modes.
    std::size_t hit = caseless ? IFind(s, from) : s.find(from);
    if (hit != std::string::npos) s.replace(hit, from.size(), to);
    return s;
}

// Values shorter than two bytes or not enclosed on both sides are returned as given. For "'it''s'"
// the inner text is it''s; the first quote is kept and the second skipped, giving it's. An
// unpaired quote inside is kept.
std::string Unquote(std::string_view s, char quote) {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return std::string(s);
    std::string r;
    std::string_view inner = s.substr(1, s.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        r += inner[i];
        if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
    }
    return r;
}

std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the expected sequence length: below 0x80 one, 110xxxxx two, 1110xxxx
        // three, 11110xxx four, anything else one.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        std::size_t j = 1;
        // Only continuation bytes (10xxxxxx) are taken, up to the expected length, so a cut-short
        // sequence counts as one code point and a stray continuation byte counts as one by itself.
        while (j < len && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80)
            ++j;
        i += j;
    }
    return n;
}

} // namespace quandrel::valuetext
