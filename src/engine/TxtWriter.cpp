/*
 * BeforeWork opens the file and writes the header when asked. Each record is then built in Line:
 * BeginRecord empties it, SetValue appends one column with its separator, and Write sends it with
 * CR LF. Quoted shapes header names and values alike.
 */
#include "engine/TxtWriter.h"

namespace quandrel {

std::string TTxtWriter::Quoted(const std::string& text) const {
    if (QuoteOnlyWhenNeeded && text.find_first_of("\r\n") == std::string::npos &&
        text.find(Quote) == std::string::npos && text.find(Separator) == std::string::npos)
        return text;
    std::string v;
    v.reserve(text.size() + 2);
    v += Quote;
    for (char c : text) {
        // A double quote inside the text is doubled only when it is the quote character, so a"b
        // becomes "a""b". With RemoveLineBreaks a CR LF pair turns into one blank.
        if (c == '"' && Quote == '"')
            v += "\"\"";
        else if (RemoveLineBreaks && c == '\r')
            v += ' ';
        else if (RemoveLineBreaks && c == '\n')
            continue;
        else
            v += c;
    }
    v += Quote;
    return v;
}

std::string TTxtWriter::HeaderLine() const {
    std::string line;
    for (std::size_t i = 0; i < OutputFieldNames.size(); ++i) {
        // Names are quoted like values: a name holding a quote must not break the file.
        line += Quoted(OutputFieldNames[i]);
        if (i + 1 < OutputFieldNames.size() || EndWithSeparator) line += Separator;
    }
    return line + "\r\n";
}

void TTxtWriter::BeforeWork() {
    OpenFile();
    if (WriteHeader) WriteText(HeaderLine());
}

void TTxtWriter::SetValue(std::int64_t column, const std::string& text) {
    // Number fields go out bare unless QuoteEveryValue is set. With three fields, columns 0 and 1
    // get a separator, and column 2 gets one only with EndWithSeparator.
    if (!QuoteEveryValue && IsNumberField(static_cast<std::size_t>(column)))
        Line += text;
    else
        Line += Quoted(text);
    std::int64_t count = static_cast<std::int64_t>(OutputFieldNames.size());
    if (column + 1 < count || EndWithSeparator) Line += Separator;
}

} // namespace quandrel
