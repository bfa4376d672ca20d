#pragma once
// Small text helpers shared by the value parsers. Letter-case changes touch ASCII letters only, so
// byte offsets stay valid between a value and its upper-cased copy.
#include <string>
#include <string_view>

namespace quandrel::valuetext {

// Removes the characters with code 32 or below from both ends.
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);
// Position of the first occurrence of needle in s ignoring ASCII case, or npos.
std::size_t IFind(std::string_view s, std::string_view needle, std::size_t from = 0);
bool Contains(std::string_view s, std::string_view needle);
bool IContains(std::string_view s, std::string_view needle);
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);
// Replaces the first occurrence only; ignoring ASCII case when caseless.
std::string ReplaceFirst(std::string s, std::string_view from, std::string_view to, bool caseless = false);
// A value enclosed in the quote character loses it; a doubled quote inside becomes one.
std::string Unquote(std::string_view s, char quote);
// Number of UTF-8 code points (invalid bytes count one each).
std::size_t Utf8Length(std::string_view s);

} // namespace quandrel::valuetext
