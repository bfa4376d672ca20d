/*
 * Quotes PostgreSQL identifiers and literals by copying each character and doubling the ones that
 * would end the quote.
 */
#include "base/SqlQuote.h"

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
        // Example: it's a\b becomes E'it''s a\\b', while it's becomes 'it''s'.
        if (c == '\'' || (backslash && c == '\\')) out += c;
        out += c;
    }
    out += '\'';
    return out;
}

} // namespace quandrel
