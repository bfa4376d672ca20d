/*
 * Chooses the column type a new table gets for a source field type. The constructor fills one
 * list, for PostgreSQL. SelectDatabaseKind points the selection at a list by kind name.
 * MapFieldType normalizes the field type name, lets a configured default replace the type of
 * string fields, and falls back to the list's "unknown" entry. Instance returns one shared map,
 * created on first use.
 */
#include "postgres/catalog/ColumnTypeMap.h"

#include "base/IniFile.h"
#include "base/Places.h"
#include "base/RttiUtil.h"

#include <algorithm>
#include <cctype>

namespace quandrel {

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
} // namespace

// Keys are lower case without "ft", the same form that MapFieldType reduces a name to.
TColumnTypeMap::TColumnTypeMap() {
    // Text is text: a length limit chosen from a few sample rows would refuse the longer values
    // that come later. A zone offset is kept by the type that stores it.
    Lists["postgres"] = {
        {"integer", "integer"},     {"largeint", "bigint"},
        {"bytes", "bit(127)"},      {"boolean", "boolean"},
        {"string", "text"},         {"datetime", "timestamp"},
        {"date", "date"},           {"time", "time"},
        {"timestamp", "timestamp"}, {"timestampoffset", "timestamp with time zone"},
        {"float", "numeric"},       {"blob", "bytea"},
        {"widestring", "text"},     {"memo", "text"},
        {"unknown", "text"},
    };
}

TColumnTypeMap& TColumnTypeMap::Instance() {
    static TColumnTypeMap map;
    return map;
}

// The kind is normalized and lowercased. An unknown kind leaves both Selected and Kind as they
// were.
void TColumnTypeMap::SelectDatabaseKind(const std::string& kindName) {
    std::string kind = Lower(TRttiUtil::NormalizeKind(kindName));
    auto it = Lists.find(kind);
    if (it == Lists.end())
        return;
    Selected = &it->second;
    Kind = kind;
}

// An explicit DefaultFieldType wins. Otherwise the configuration file is read on every call, and
// any error while reading gives empty text, meaning no override.
std::string TColumnTypeMap::ReadDefaultFieldType() const {
    if (DefaultFieldType)
        return *DefaultFieldType;
    try {
        return TIniFile(TPlaces::ConfigIniFile()).ReadString("DBImport", "DefaultFieldType", "");
    } catch (const std::exception&) {
        return {};
    }
}

std::string TColumnTypeMap::MapFieldType(const std::string& fieldTypeName) const {
    if (!Selected)
        return {};
    std::string key = Lower(fieldTypeName);
    // Every "ft" is removed, not only a leading one: "ftWideString" becomes "widestring".
    for (size_t pos; (pos = key.find("ft")) != std::string::npos;)
        key.erase(pos, 2);
    // Only the exact key "string" is replaced; "widestring" and "memo" keep their listed types.
    if (key == "string") {
        std::string def = ReadDefaultFieldType();
        if (!def.empty())
            return def;
    }
    auto it = Selected->find(key);
    // An unlisted type maps to the "unknown" entry, which is "text" in the PostgreSQL list.
    return it != Selected->end() ? it->second : Selected->at("unknown");
}

} // namespace quandrel
