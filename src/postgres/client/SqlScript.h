#pragma once
// Splits an SQL script into its statements, so that a script runs statement by statement: each
// statement commits on its own (CREATE DATABASE, VACUUM and the like can stand in a script), and
// the first failing one stops the run with the statements before it applied.
#include <string>
#include <vector>

namespace quandrel {

// Statements end at ";" outside quotes ('…', E'…' with backslash escapes, "…"), dollar quotes
// ($tag$…$tag$) and comments (-- to the line end, nested /* … */). Statements holding only blanks
// and comments are dropped; each statement keeps its own text without the ";".
std::vector<std::string> SplitSqlScript(const std::string& script);

// True when the statement mentions a password anywhere (CREATE/ALTER ROLE … PASSWORD, user
// mappings, connection strings, a DO block that builds such a statement, even a comment).
bool SetsPassword(const std::string& statement);

// The script as it may be logged: every statement that mentions a password is cut at that point
// and ends in "******", whatever quoting follows ('…', E'…', doubled quotes, $$…$$, no closing
// quote at all). Other statements are unchanged.
std::string MaskSqlSecrets(const std::string& script);

// A server message about `statement` as it may be logged: for a statement that mentions a
// password, the lines that echo the statement (LINE, QUERY, CONTEXT) are dropped and every piece
// of the masked part of the statement is replaced by "******". Other messages are unchanged.
std::string MaskSqlError(const std::string& statement, const std::string& message);

} // namespace quandrel
