/*
 * Collects DEFINE settings from a script's lines and substitutes &&name references in those same
 * lines. CollectDefines fills the name=value list that ValueOf and ApplyDefines read, so it has to
 * run before ApplyDefines. ApplyDefines joins the lines, replaces in one pass and writes the split
 * result back into the caller's vector. AskValue only forwards to the installed ValueAsker
 * callback.
 */
#include "values/DefinedValuesParser.h"

#include "values/Regex.h"
#include "values/ValueText.h"

namespace quandrel {

using namespace valuetext;

TDefinedValuesParser::TDefinedValuesParser(std::vector<std::string>& lines) : FLines(lines) {}

std::vector<std::string> TDefinedValuesParser::SplitCommandLine(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0, n = text.size();
    // Every character code up to 32 counts as blank, control characters included.
    auto blank = [&](std::size_t k) { return static_cast<unsigned char>(text[k]) <= 32; };
    while (i < n) {
        while (i < n && blank(i))
            ++i;
        if (i >= n) break;
        // Example: a word written as ""abc starts at a, giving abc.
        if (i + 1 < n && text[i] == '"' && text[i + 1] == '"') i += 2;
        std::string word;
        bool quoted = false;
        // Quote marks toggle the quoted state and are never copied: a "b c" d gives a, b c and d.
        while (i < n && (quoted || !blank(i))) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                word += text[i];
            ++i;
        }
        words.push_back(word);
    }
    return words;
}

void TDefinedValuesParser::CollectDefines() {
    FDefines.clear();
    static const TRegex define("DEFINE.*");
    static const TRegex aroundEquals(R"(\s*=\s*)");
    for (const auto& line : FLines) {
        TRegexMatch m;
        std::size_t start = 0;
        // The match runs from DEFINE to the end of the line, so a line gives at most one match;
        // advancing by at least one character keeps a zero-length match from looping forever.
        while (start <= line.size() && define.Search(line, &m, start)) {
            std::string text = m.Text(0);
            start = m.Groups[0].first + std::max<std::size_t>(m.Groups[0].second, 1);
            // Blanks around "=" belong to neither side.
            std::string joined;
            TRegexMatch eq;
            std::size_t pos = 0;
            // Example: "DEFINE a = 1" becomes "DEFINE a=1", so the pair stays one word for
            // SplitCommandLine.
            while (aroundEquals.Search(text, &eq, pos)) {
                joined.append(text, pos, eq.Groups[0].first - pos);
                joined += '=';
                pos = eq.Groups[0].first + eq.Groups[0].second;
            }
            joined.append(text, pos, std::string::npos);
            auto words = SplitCommandLine(joined);
            // Word 0 is the DEFINE keyword; each later word is one entry, so "DEFINE a=1 b=2"
            // defines two names.
            for (std::size_t w = 1; w < words.size(); ++w)
                FDefines.push_back(words[w]);
        }
    }
}

std::optional<std::string> TDefinedValuesParser::ValueOf(const std::string& name) const {
    for (const auto& entry : FDefines) {
        auto eq = entry.find('=');
        std::string n = eq == std::string::npos ? entry : entry.substr(0, eq);
        // The first matching entry wins when a name is defined twice; an entry without "=" defines
        // the name with an empty value.
        if (IEquals(n, name)) return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    }
    return std::nullopt;
}

void TDefinedValuesParser::ApplyDefines() {
    if (FDefines.empty()) return;
    std::string script;
    // Joined with newlines so the single pass covers the whole script; splitting back gives the
    // same lines unless a value holds a newline.
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (i) script += '\n';
        script += FLines[i];
    }
    // One pass over the original text: a name is a whole word (so &&ab never becomes the value of
    // a followed by b), and inserted values are not scanned again.
    static const TRegex reference(R"(&&(\w+))");
    std::string out;
    std::size_t pos = 0;
    TRegexMatch m;
    while (reference.Search(script, &m, pos)) {
        out.append(script, pos, m.Groups[0].first - pos);
        auto value = ValueOf(m.Text(1));
        // A name with no definition is left in the text as written, &&name included.
        out += value ? *value : m.Text(0);
        pos = m.Groups[0].first + m.Groups[0].second;
    }
    out.append(script, pos, std::string::npos);

    std::vector<std::string> lines;
    std::size_t b = 0;
    // Empty lines survive the split, including a trailing one when the text ends in a newline.
    for (;;) {
        auto e = out.find('\n', b);
        lines.push_back(out.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    FLines = std::move(lines);
}

std::string TDefinedValuesParser::AskValue(const std::string& name) {
    if (!ValueAsker) return "";
    auto value = ValueAsker("Set Value", "Enter value for \"" + name + "\"");
    return value ? *value : "";
}

} // namespace quandrel
