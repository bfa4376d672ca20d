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

} // namespace quandrel
