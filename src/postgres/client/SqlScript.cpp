#include "postgres/client/SqlScript.h"

#include <cctype>

namespace quandrel {

namespace {

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A dollar-quote opener at i ("$$" or "$tag$"); returns its length, 0 when there is none.
size_t DollarTagLength(const std::string& s, size_t i) {
    if (s[i] != '$') return 0;
    // "$1" is a parameter, and a "$" inside an identifier (a$b) opens nothing.
    if (i > 0 && IsIdentChar(s[i - 1])) return 0;
    size_t j = i + 1;
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) return 0;
    while (j < s.size() && (IsIdentChar(s[j]) && s[j] != '$')) ++j;
    if (j < s.size() && s[j] == '$') return j - i + 1;
    return 0;
}

} // namespace

std::vector<std::string> SplitSqlScript(const std::string& s) {
    std::vector<std::string> out;
    std::string current;
    bool meaningful = false; // the statement holds more than blanks and comments
    auto finish = [&] {
        if (meaningful) {
            size_t b = current.find_first_not_of(" \t\r\n");
            size_t e = current.find_last_not_of(" \t\r\n");
            out.push_back(current.substr(b, e - b + 1));
        }
        current.clear();
        meaningful = false;
    };
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        char c = s[i];
        if (c == ';') {
            finish();
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            size_t e = s.find('\n', i);
            if (e == std::string::npos) e = n;
            current.append(s, i, e - i);
            i = e;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t j = i + 2;
            int depth = 1;
            while (j < n && depth > 0) {
                if (s[j] == '/' && j + 1 < n && s[j + 1] == '*') {
                    ++depth;
                    j += 2;
                } else if (s[j] == '*' && j + 1 < n && s[j + 1] == '/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            }
            current.append(s, i, j - i);
            i = j;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) meaningful = true;
        if (c == '\'' || c == '"') {
            // E'…' strings take backslash escapes; standard strings and identifiers double the quote.
            bool backslashes = c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') &&
                               (i < 2 || !IsIdentChar(s[i - 2]));
            size_t j = i + 1;
            while (j < n) {
                if (backslashes && s[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = j < n ? j + 1 : n;
            current.append(s, i, j - i);
            i = j;
            continue;
        }
        if (size_t tl = DollarTagLength(s, i)) {
            std::string tag = s.substr(i, tl);
            size_t e = s.find(tag, i + tl);
            e = e == std::string::npos ? n : e + tl;
            current.append(s, i, e - i);
            i = e;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    finish();
    return out;
}

} // namespace quandrel
