#pragma once
// Text substitution for SQL scripts: lines with DEFINE name=value set values, and every &&name in
// the script is replaced by its value. Substituting is the purpose of the SQL window's scripts, so
// values go in as written.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TDefinedValuesParser {
public:
    // Asks the user for a value (title, prompt); nothing on Cancel. The window installs it.
    using TValueAsker =
        std::function<std::optional<std::string>(const std::string& title, const std::string& prompt)>;

    // lines: the script about to run; not owned, rewritten by ApplyDefines.
    explicit TDefinedValuesParser(std::vector<std::string>& lines);

    // Rebuilds the name=value list from the DEFINE lines.
    void CollectDefines();
    // Replaces each &&name that has a definition (names compare without regard to letter case).
    void ApplyDefines();
    // The box "Set Value" with the prompt Enter value for "name"; Cancel or no asker gives "".
    std::string AskValue(const std::string& name);

    // name=value texts in definition order.
    const std::vector<std::string>& Defines() const { return FDefines; }
    // The value defined for a name, if any.
    std::optional<std::string> ValueOf(const std::string& name) const;

    TValueAsker ValueAsker;

    // Splits a text into words as a command line is split: blanks separate, a double-quoted part
    // may hold blanks and loses its quotes, a pair of double quotes at the start of a word is skipped.
    static std::vector<std::string> SplitCommandLine(const std::string& text);

private:
    std::vector<std::string>& FLines;
    std::vector<std::string> FDefines;
};

} // namespace quandrel
