#include "rdf/syntax/JsonValue.h"

#include "base/Exception.h"

#include <algorithm>
#include <simdjson.h>

namespace quandrel {

namespace od = simdjson::ondemand;

namespace {

struct JsonFailure {
    simdjson::error_code Code;
};

void Check(simdjson::error_code e) {
    if (e) throw JsonFailure{e};
}

std::string_view TrimToken(std::string_view raw) {
    while (!raw.empty() &&
           (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' || raw.back() == '\t'))
        raw.remove_suffix(1);
    return raw;
}

// Converts into out, reusing the storage a previous value left there: members and items are
// overwritten in place and only the surplus is dropped.
void Convert(od::value v, TJsonValue& out) {
    od::json_type type;
    Check(v.type().get(type));
    out.Text.clear();
    switch (type) {
    case od::json_type::object: {
        out.Kind = TJsonKind::Object;
        out.Items.clear();
        od::object obj;
        Check(v.get_object().get(obj));
        std::size_t n = 0;
        for (auto field : obj) {
            std::string_view key;
            Check(field.unescaped_key().get(key));
            if (n == out.Members.size()) out.Members.emplace_back();
            TJsonMember& m = out.Members[n++];
            m.first.assign(key);
            od::value child;
            Check(field.value().get(child));
            Convert(child, m.second);
        }
        out.Members.resize(n);
        break;
    }
    case od::json_type::array: {
        out.Kind = TJsonKind::Array;
        out.Members.clear();
        od::array arr;
        Check(v.get_array().get(arr));
        std::size_t n = 0;
        for (auto item : arr) {
            od::value child;
            Check(item.get(child));
            if (n == out.Items.size()) out.Items.emplace_back();
            Convert(child, out.Items[n++]);
        }
        out.Items.resize(n);
        break;
    }
    case od::json_type::string: {
        out.Kind = TJsonKind::String;
        out.Members.clear();
        out.Items.clear();
        std::string_view s;
        Check(v.get_string().get(s));
        out.Text.assign(s);
        break;
    }
    case od::json_type::number: {
        out.Kind = TJsonKind::Number;
        out.Members.clear();
        out.Items.clear();
        double d;
        // validates the number; the source text is what is kept
        auto e = v.get_double().get(d);
        if (e && e != simdjson::NUMBER_OUT_OF_RANGE) Check(e);
        out.Text.assign(TrimToken(v.raw_json_token()));
        break;
    }
    case od::json_type::boolean: {
        out.Kind = TJsonKind::Bool;
        out.Members.clear();
        out.Items.clear();
        bool b;
        Check(v.get_bool().get(b));
        out.Text = b ? "true" : "false";
        break;
    }
    case od::json_type::null: {
        bool isNull = false;
        Check(v.is_null().get(isNull));
        if (!isNull) throw JsonFailure{simdjson::INCORRECT_TYPE};
        out.Kind = TJsonKind::Null;
        out.Members.clear();
        out.Items.clear();
        out.Text = "null";
        break;
    }
    default:
        throw JsonFailure{simdjson::INCORRECT_TYPE};
    }
}

// Deeper documents are refused before the tree is built: the conversion and every walk over the
// tree recurse once per level, and 40,000 levels would overflow the stack.
constexpr int kMaxJsonDepth = 1000;

// The line at which the brackets first nest deeper than kMaxJsonDepth, or 0 (strings skipped).
std::int64_t TooDeepAt(std::string_view text) {
    // a text of no more bytes than the limit cannot hold more brackets than that
    if (text.size() <= static_cast<std::size_t>(kMaxJsonDepth)) return 0;
    // a text with no more opening brackets than the limit cannot pass it: one vectorised count
    // instead of the scan below for nearly every text
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '{')) +
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '[')) <=
        static_cast<std::size_t>(kMaxJsonDepth))
        return 0;
    int depth = 0;
    bool inString = false;
    std::int64_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return line;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

std::int64_t LineAt(std::string_view text, const char* at) {
    if (!at || at < text.data() || at > text.data() + text.size()) return 0;
    return 1 + std::count(text.data(), at, '\n');
}

} // namespace

const TJsonValue* TJsonValue::Member(std::string_view name) const {
    for (auto& [k, v] : Members)
        if (k == name) return &v;
    return nullptr;
}

std::string TJsonValue::ValueText() const {
    return std::string(ValueView());
}

std::string_view TJsonValue::ValueView() const {
    if (Kind == TJsonKind::Absent) return "undefined";
    if (!IsScalar()) throw Exception("Not a value");
    return Text;
}

TJsonValue ParseJson(std::string_view text, const std::string& name) {
    TJsonValue out;
    ParseJsonInto(text, out, name);
    return out;
}

void ParseJsonInto(std::string_view text, TJsonValue& out, const std::string& baseName,
                   std::int64_t nameLine) {
    // the name is only put together for a message
    auto name = [&] { return nameLine > 0 ? baseName + ":" + std::to_string(nameLine) : baseName; };
    if (const std::int64_t line = TooDeepAt(text))
        throw Exception(name() + ": JSON nesting is too deep (more than " + std::to_string(kMaxJsonDepth) +
                        " levels) at line " + std::to_string(line));
    static thread_local od::parser parser;
    // the parser reads past the end: one padded buffer per thread instead of a copy per text
    static thread_local std::string buffer;
    buffer.assign(text);
    buffer.resize(text.size() + simdjson::SIMDJSON_PADDING, '\0');
    simdjson::padded_string_view padded(buffer.data(), text.size(), buffer.size());
    od::document doc;
    const char* location = nullptr;
    bool started = false; // a document that never started has no position to ask for
    try {
        Check(parser.iterate(padded).get(doc));
        started = true;
        od::json_type type;
        Check(doc.type().get(type));
        if (type != od::json_type::object && type != od::json_type::array) {
            out.Members.clear();
            out.Items.clear();
        }
        if (type == od::json_type::object || type == od::json_type::array) {
            od::value v;
            Check(doc.get_value().get(v));
            Convert(v, out);
        } else if (type == od::json_type::string) {
            std::string_view s;
            Check(doc.get_string().get(s));
            out.Kind = TJsonKind::String;
            out.Text = s;
        } else if (type == od::json_type::number) {
            double d;
            auto e = doc.get_double().get(d);
            if (e && e != simdjson::NUMBER_OUT_OF_RANGE) Check(e);
            std::string_view raw;
            Check(doc.raw_json_token().get(raw));
            out.Kind = TJsonKind::Number;
            out.Text = TrimToken(raw);
        } else if (type == od::json_type::boolean) {
            bool b;
            Check(doc.get_bool().get(b));
            out.Kind = TJsonKind::Bool;
            out.Text = b ? "true" : "false";
        } else {
            bool isNull = false;
            Check(doc.is_null().get(isNull));
            if (!isNull) throw JsonFailure{simdjson::INCORRECT_TYPE};
            out.Kind = TJsonKind::Null;
            out.Text = "null";
        }
        const char* rest = nullptr;
        if (doc.current_location().get(rest) == simdjson::SUCCESS)
            throw JsonFailure{simdjson::TRAILING_CONTENT};
    } catch (const JsonFailure& f) {
        const char* loc = nullptr;
        if (started && doc.current_location().get(loc) == simdjson::SUCCESS) location = loc;
        std::string msg = name() + ": " + simdjson::error_message(f.Code);
        std::int64_t line = LineAt(std::string_view(buffer.data(), text.size()), location);
        if (line > 0) msg += " at line " + std::to_string(line);
        throw Exception(msg);
    }
}

} // namespace quandrel
