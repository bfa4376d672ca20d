#pragma once
// A small JSON value tree built with simdjson. Strings are decoded; numbers keep their source
// text (so 12345678901234567890 and 0.10 stay exactly as written); members keep file order.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quandrel {

enum class TJsonKind : std::uint8_t { Absent, Null, Bool, Number, String, Object, Array };

struct TJsonMember; // name and value of an object member (first, second)

struct TJsonValue {
    TJsonKind Kind = TJsonKind::Absent;
    std::string Text; // string value, number text, "true"/"false", "null"
    std::vector<TJsonMember> Members;
    std::vector<TJsonValue> Items;

    bool IsObject() const { return Kind == TJsonKind::Object; }
    bool IsArray() const { return Kind == TJsonKind::Array; }
    bool IsScalar() const { return Kind != TJsonKind::Object && Kind != TJsonKind::Array; }
    // The member with the given name, or nullptr.
    const TJsonValue* Member(std::string_view name) const;
    // Scalar text; "undefined" for an absent value; objects and arrays throw "Not a value".
    std::string ValueText() const;
    // The same as a view into the value (no copy).
    std::string_view ValueView() const;
};

struct TJsonMember {
    std::string first;
    TJsonValue second;
};

// Parses a JSON text. A syntax error throws Exception("<name>: <message> at line L").
TJsonValue ParseJson(std::string_view text, const std::string& name = "JSON text");
// The same into a value the caller reuses: its strings and lists keep their storage, so a
// sequence of similar objects is parsed without allocating. With line > 0 the name in a message
// is "<name>:<line>".
void ParseJsonInto(std::string_view text, TJsonValue& out, const std::string& name, std::int64_t line = 0);

} // namespace quandrel
