#pragma once
// The quoting of names and texts in PostgreSQL statements: every layer that builds SQL text (the
// client, the table creators, the tables made from a graph) quotes through these two.
#include <string>

namespace quandrel {

// "name" with inner double quotes doubled; always quoted.
std::string PgQuoteIdent(const std::string& name);
// A string literal that reads the same whatever standard_conforming_strings says:
// 'text' with ' doubled, or E'text' with ' and \ doubled when the text holds a backslash.
std::string PgQuoteLiteral(const std::string& text);

} // namespace quandrel
