#pragma once
// Which column type a new table gets for a field type, per destination database kind.
#include "engine/FieldType.h"

#include <map>
#include <optional>
#include <string>

namespace quandrel {

class TColumnTypeMap {
public:
    TColumnTypeMap();
    // The map used by table creation.
    static TColumnTypeMap& Instance();

    // Any kind name containing "postgres" selects the PostgreSQL list; a kind without a list
    // leaves the selection as it was.
    void SelectDatabaseKind(const std::string& kindName);
    const std::string& SelectedKind() const { return Kind; }
    // By name, with or without "ft" ("ftMemo", "memo"); empty text while no kind is selected.
    std::string MapFieldType(const std::string& fieldTypeName) const;
    std::string MapFieldType(TFieldType type) const { return MapFieldType(FieldTypeName(type)); }

    // config.ini [DBImport] DefaultFieldType replaces the type of "string" fields when not empty.
    // Set to override the file (tests, callers that already read the configuration).
    std::optional<std::string> DefaultFieldType;

private:
    std::map<std::string, std::map<std::string, std::string>> Lists; // kind (lower case) -> key -> column type
    const std::map<std::string, std::string>* Selected = nullptr;
    std::string Kind;
    std::string ReadDefaultFieldType() const;
};

} // namespace quandrel
