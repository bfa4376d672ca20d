#pragma once
// The one SQL scanner of the program: everything that looks into SQL text (the script runner, the
// SQL window's statement under the cursor and its choice of path, the statement builder's
// parameter references, the masking of passwords) finds quoted text and comments by these rules.
// A script runs statement by statement: each statement commits on its own (CREATE DATABASE,
// VACUUM and the like can stand in a script), and the first failing one stops the run with the
// statements before it applied.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quandrel {

// A stretch of SQL text: code, quoted text ('…', E'…' with backslash escapes, "…", dollar quotes
// $tag$…$tag$), a comment (-- to the line end, nested /* … */) or a statement end (";" outside
// all of those). Offsets are bytes; an unclosed quote or comment runs to the end of the text.
enum class TSqlSpan { Code, Quoted, Comment, End };
struct TSqlToken {
    TSqlSpan Kind;
    std::size_t Begin, End;
};
// The text cut into tokens; consecutive code is one token, so a keyword is found whole.
std::vector<TSqlToken> ScanSql(std::string_view text);

// Statements end at ";" outside quotes, dollar quotes and comments. Statements holding only
// blanks and comments are dropped; each statement keeps its own text without the ";".
std::vector<std::string> SplitSqlScript(const std::string& script);

// The statement the cursor at byte offset pos stands in, as [begin, end) of text (end at its ";"
// or the end of the text). A cursor just after a statement's ";" (only blanks between, on the same
// line), or in an empty stretch after it, means that statement.
std::pair<std::size_t, std::size_t> SqlStatementAt(std::string_view text, std::size_t pos);

// The statement without the blanks and comments it begins with.
std::string_view StripLeadingSqlComments(std::string_view statement);

// True when the statement gives rows that can be read through a cursor: it begins (after comments
// and opening brackets) with SELECT, VALUES, TABLE or PRAGMA, or with WITH when none of its
// parts writes (INSERT, UPDATE, DELETE, MERGE). Anything else runs as a command.
bool ReturnsRows(std::string_view statement);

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
