/*
 * Lexes SQL text into adjacent spans of code, comments, quoted text and statement-ending
 * semicolons. Script splitting, cursor-to-statement lookup, comment stripping, a rows-returning
 * check and password masking all walk that token list. Offsets are byte offsets into the scanned
 * text, and spans are half-open. Bytes of 0x80 and above count as identifier characters, so UTF-8
 * names stay whole words.
 */
#include "postgres/client/SqlScript.h"

#include "base/Log.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quandrel {

namespace {

// '$' is not included; callers that treat it as part of a name check it themselves.
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A dollar-quote opener at i ("$$" or "$tag$"); returns its length, 0 when there is none.
size_t DollarTagLength(std::string_view s, size_t i) {
    // For "$fn$ body $fn$" at the first '$', the tag runs to the next '$' and the length is 4;
    // "$ab" with no closing '$' gives 0.
    if (s[i] != '$') return 0;
    // "$1" is a parameter, and a "$" inside an identifier (a$b) opens nothing.
    if (i > 0 && IsIdentChar(s[i - 1])) return 0;
    size_t j = i + 1;
    // A digit right after '$' makes a positional parameter such as "$1", not a quote.
    if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) return 0;
    while (j < s.size() && (IsIdentChar(s[j]) && s[j] != '$'))
        ++j;
    if (j < s.size() && s[j] == '$') return j - i + 1;
    return 0;
}

// Just past the block comment that starts at s[i] ("/*"); such comments nest.
size_t BlockCommentEnd(std::string_view s, size_t i) {
    const size_t n = s.size();
    size_t j = i + 2;
    for (int depth = 1; j < n && depth > 0;) {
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
    return j;
}

// Just past the string or quoted identifier that starts at s[i] (the end of s when unclosed).
// E'…' strings take backslash escapes; standard strings and identifiers double the quote.
size_t QuotedEnd(std::string_view s, size_t i) {
    const char q = s[i];
    const size_t n = s.size();
    // E'…' only when the E is not the tail of a longer word: in "type'x'" the 'e' follows 'p', so
    // no escapes apply.
    const bool backslashes =
        q == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !IsIdentChar(s[i - 2]));
    size_t j = i + 1;
    while (j < n) {
        // Skipping two characters keeps E'it\'s' from ending at the escaped quote.
        if (backslashes && s[j] == '\\') {
            j += 2;
            continue;
        }
        if (s[j] == q) {
            // Two quotes in a row stand for one literal quote and do not close the span.
            if (j + 1 < n && s[j + 1] == q) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    // When the closing quote is missing, j may overshoot by one after an escape, so the result is
    // held at n.
    return j < n ? j + 1 : n;
}

} // namespace

// "select 1; -- x" gives Code[0,8), End[8,9), Code[9,10), Comment[10,14); a "--" comment stops
// before its newline, which becomes code.
std::vector<TSqlToken> ScanSql(std::string_view s) {
    std::vector<TSqlToken> out;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        size_t j = i + 1;
        TSqlSpan kind = TSqlSpan::Code;
        if (c == ';') {
            kind = TSqlSpan::End;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            kind = TSqlSpan::Comment;
            j = s.find('\n', i);
            if (j == std::string_view::npos) j = n;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            kind = TSqlSpan::Comment;
            j = BlockCommentEnd(s, i);
        } else if (c == '\'' || c == '"') {
            kind = TSqlSpan::Quoted;
            j = QuotedEnd(s, i);
        } else if (size_t tl = DollarTagLength(s, i)) {
            kind = TSqlSpan::Quoted;
            // The body ends at the next occurrence of exactly the same tag, so "$a$ $$ $a$" stays
            // one quoted span.
            size_t e = s.find(s.substr(i, tl), i + tl);
            j = e == std::string_view::npos ? n : e + tl;
        }
        j = std::min(j, n);
        // Neighbouring code characters are merged into one token; every other kind gets a token of
        // its own.
        if (kind == TSqlSpan::Code && !out.empty() && out.back().Kind == TSqlSpan::Code && out.back().End == i)
            out.back().End = j;
        else
            out.push_back({kind, i, j});
        i = j;
    }
    return out;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// True when [b, e) holds something besides blanks and comments.
bool Meaningful(std::string_view s, const std::vector<TSqlToken>& tokens, size_t first, size_t last) {
    // A quoted token alone makes the range count, even if it is empty; comments never do.
    for (size_t t = first; t < last; ++t) {
        if (tokens[t].Kind == TSqlSpan::Quoted) return true;
        if (tokens[t].Kind != TSqlSpan::Code) continue;
        for (size_t k = tokens[t].Begin; k < tokens[t].End; ++k)
            if (!IsBlank(s[k])) return true;
    }
    return false;
}

// Offsets of the statement ends (";" outside quotes and comments).
std::vector<size_t> StatementEnds(std::string_view text) {
    std::vector<size_t> ends;
    for (const TSqlToken& t : ScanSql(text))
        if (t.Kind == TSqlSpan::End) ends.push_back(t.Begin);
    return ends;
}

} // namespace

// Tokens are grouped between End tokens and each group is trimmed of outer blanks; the semicolons
// are dropped, but comments stay. "a; ;-- c\nb" yields "a" and "-- c\nb", because the blank middle
// group is skipped.
std::vector<std::string> SplitSqlScript(const std::string& s) {
    std::vector<std::string> out;
    const std::vector<TSqlToken> tokens = ScanSql(s);
    size_t first = 0;
    // Using <= also visits the last group, which has no ';' after it.
    while (first <= tokens.size()) {
        size_t last = first;
        while (last < tokens.size() && tokens[last].Kind != TSqlSpan::End)
            ++last;
        if (first < last && Meaningful(s, tokens, first, last)) {
            size_t b = tokens[first].Begin, e = tokens[last - 1].End;
            while (b < e && IsBlank(s[b]))
                ++b;
            while (e > b && IsBlank(s[e - 1]))
                --e;
            out.push_back(s.substr(b, e - b));
        }
        if (last >= tokens.size()) break;
        first = last + 1;
    }
    return out;
}

// Returns the statement around pos as [start, end), where end is its ';' or the end of the text. A
// ';' exactly at pos belongs to the statement before it.
std::pair<size_t, size_t> SqlStatementAt(std::string_view text, size_t pos) {
    const std::vector<size_t> ends = StatementEnds(text);
    pos = std::min(pos, text.size());
    size_t start = 0, end = text.size();
    for (size_t e : ends) {
        if (e < pos) {
            start = e + 1;
        } else {
            end = e;
            break;
        }
    }
    auto blank = [](std::string_view v) {
        for (char c : v)
            if (!IsBlank(c)) return false;
        return true;
    };
    const std::string_view before = text.substr(start, pos - start);
    // When the cursor's statement is blank, or only blanks lie between the previous ';' and pos on
    // that line, the previous statement is taken instead. For "select 1;  " with pos 11, this
    // gives {0, 8}.
    if (start > 0 && (blank(text.substr(start, end - start)) ||
                      (blank(before) && before.find('\n') == std::string_view::npos))) {
        end = start - 1;
        start = 0;
        for (size_t e : ends)
            if (e < end) start = e + 1;
    }
    return {start, end};
}

// Comment tokens are skipped and leading blanks of code are stepped over. A quoted or ';' token is
// returned from its own start, and text with only comments and blanks gives an empty view.
std::string_view StripLeadingSqlComments(std::string_view statement) {
    for (const TSqlToken& t : ScanSql(statement)) {
        if (t.Kind == TSqlSpan::Comment) continue;
        size_t k = t.Begin;
        while (k < t.End && t.Kind == TSqlSpan::Code && IsBlank(statement[k]))
            ++k;
        if (k < t.End) return statement.substr(k);
    }
    return {};
}

bool ReturnsRows(std::string_view statement) {
    const std::vector<TSqlToken> tokens = ScanSql(statement);
    // The words of the code, lower-cased, in order, up to the first statement end.
    std::vector<std::string> words;
    for (const TSqlToken& t : tokens) {
        if (t.Kind == TSqlSpan::End) break;
        if (t.Kind != TSqlSpan::Code) continue;
        std::string word;
        // Running one step past the token end with a blank flushes the last word, so words never
        // join across tokens.
        for (size_t k = t.Begin; k <= t.End; ++k) {
            const char c = k < t.End ? statement[k] : ' ';
            if (IsIdentChar(c) && c != '$') {
                word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            } else {
                if (!word.empty()) words.push_back(word);
                word.clear();
                // Before the first word, only '(' and blanks are allowed; any other code character
                // such as '*' or '$' means no rows. Quoted tokens are ignored entirely.
                if (c != '(' && !IsBlank(c) && words.empty()) return false;
            }
        }
    }
    if (words.empty()) return false;
    const std::string& first = words.front();
    // The first word decides. A WITH counts unless insert, update, delete or merge appears
    // anywhere among its words.
    if (first == "select" || first == "values" || first == "table" || first == "pragma") return true;
    if (first != "with") return false;
    for (const std::string& w : words)
        if (w == "insert" || w == "update" || w == "delete" || w == "merge") return false;
    return true;
}

namespace {

// Position of the word "password" (any case, not part of a longer name) in [b, e), or npos.
size_t FindPasswordWord(const std::string& s, size_t b, size_t e) {
    // Case-insensitive, and the match must not touch identifier characters or '$': "PASSWORD" in
    // "ALTER ROLE r PASSWORD 'x'" matches, "password_hash" does not.
    static const std::string word = "password";
    for (size_t i = b; i + word.size() <= e; ++i) {
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(s[i + k])) == word[k];
        if (!same) continue;
        const bool before = i > 0 && (IsIdentChar(s[i - 1]) || s[i - 1] == '$');
        const bool after =
            i + word.size() < s.size() && (IsIdentChar(s[i + word.size()]) || s[i + word.size()] == '$');
        if (!before && !after) return i;
    }
    return std::string::npos;
}

// Where the statement made of tokens [first, last) must be cut, or npos when it mentions no password.
size_t CutPoint(const std::string& s, const std::vector<TSqlToken>& tokens, size_t first, size_t last) {
    for (size_t t = first; t < last; ++t) {
        const TSqlToken& k = tokens[t];
        // In code the cut falls just after the eight letters of the word; in a quoted or comment
        // token, at the token's start.
        size_t at = FindPasswordWord(s, k.Begin, k.End);
        if (at == std::string::npos) continue;
        // In code the keyword itself may stay; inside quotes or a comment the whole token goes.
        return k.Kind == TSqlSpan::Code ? at + 8 : k.Begin;
    }
    return std::string::npos;
}

} // namespace

// Searches the whole text, including quoted strings and comments.
bool SetsPassword(const std::string& statement) {
    return FindPasswordWord(statement, 0, statement.size()) != std::string::npos;
}

// In each statement that mentions the word, everything from the cut to its ';' becomes " ******".
// "alter role r password 'x';\nselect 1" becomes "alter role r password ******;\nselect 1".
std::string MaskSqlSecrets(const std::string& script) {
    const std::vector<TSqlToken> tokens = ScanSql(script);
    std::string out;
    size_t first = 0;
    while (first < tokens.size()) {
        size_t last = first;
        while (last < tokens.size() && tokens[last].Kind != TSqlSpan::End)
            ++last;
        const size_t begin = tokens[first].Begin;
        // The last group runs to the end of the text, since no ';' closes it.
        const size_t end = last < tokens.size() ? tokens[last].Begin : script.size();
        const size_t cut = first < last ? CutPoint(script, tokens, first, last) : std::string::npos;
        if (cut == std::string::npos) {
            out.append(script, begin, end - begin);
        } else {
            out.append(script, begin, cut - begin);
            out += " ******";
            // Keep the statement's line breaks, so later lines keep their numbers.
            out.append(static_cast<size_t>(std::count(script.begin() + cut, script.begin() + end, '\n')),
                       '\n');
        }
        // Restores the ';' that the group excluded, so offsets of later statements only shift
        // within masked statements.
        if (last < tokens.size()) out += ';';
        first = last + 1;
    }
    // Connection strings and addresses elsewhere in the text.
    return MaskSecrets(out);
}

// The cut is taken over the whole statement text, not statement by statement. Every piece of the
// hidden tail is then replaced in the server's message.
std::string MaskSqlError(const std::string& statement, const std::string& message) {
    const std::vector<TSqlToken> tokens = ScanSql(statement);
    const size_t cut = tokens.empty() ? std::string::npos : CutPoint(statement, tokens, 0, tokens.size());
    if (cut == std::string::npos) return MaskSecrets(message);
    // Every piece of the hidden part: words as written, without their quotes, and runs of letters
    // and digits, so the server's "at or near" quote of any of it is hidden too.
    const std::string hidden = statement.substr(cut);
    std::vector<std::string> pieces;
    auto add = [&](std::string p) {
        if (!p.empty()) pieces.push_back(std::move(p));
    };
    std::string word, run;
    // Words split at blanks, commas, parentheses and ';' are added both as written and without
    // quote and '$' characters. For " 'secret1'" this gives "'secret1'", "secret1" and the run
    // "secret1".
    for (size_t i = 0; i <= hidden.size(); ++i) {
        const char c = i < hidden.size() ? hidden[i] : ' ';
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '(' || c == ')' || c == ';') {
            add(word);
            std::string bare;
            for (char w : word)
                if (w != '\'' && w != '"' && w != '$') bare += w;
            add(bare);
            word.clear();
        } else {
            word += c;
        }
        // Only runs of three or more letters and digits are kept, so short fragments do not blank
        // out ordinary words.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            run += c;
        } else {
            if (run.size() >= 3) add(run);
            run.clear();
        }
    }
    // Longest first, so a whole word is replaced before any shorter piece inside it could split
    // it.
    std::sort(pieces.begin(), pieces.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string out;
    size_t start = 0;
    bool dropCaret = false;
    while (start <= message.size()) {
        size_t e = message.find('\n', start);
        std::string line = message.substr(start, e == std::string::npos ? std::string::npos : e - start);
        start = e == std::string::npos ? message.size() + 1 : e + 1;
        std::string trimmed = line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
        // Lines where the server echoes the statement text are dropped whole, since they could
        // quote the secret in any form.
        const bool echo = trimmed.rfind("LINE ", 0) == 0 || trimmed.rfind("QUERY:", 0) == 0 ||
                          trimmed.rfind("CONTEXT:", 0) == 0 || trimmed.rfind("STATEMENT:", 0) == 0;
        if (echo) {
            dropCaret = true;
            continue;
        }
        // A line of only '^' after an echo line is the caret pointing into the dropped text, so it
        // goes too.
        if (dropCaret && trimmed.find_first_not_of("^\r") == std::string::npos && !trimmed.empty()) continue;
        dropCaret = false;
        // Each search resumes past the inserted "******" rather than rescanning it.
        for (const auto& p : pieces)
            for (size_t at = line.find(p); at != std::string::npos; at = line.find(p, at + 6))
                line.replace(at, p.size(), "******");
        if (!out.empty()) out += '\n';
        out += line;
    }
    // A message ending in a newline leaves an empty final line; trailing line breaks are trimmed
    // here.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return MaskSecrets(out);
}

} // namespace quandrel
