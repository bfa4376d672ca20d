/*
 * Maps load types to their names and stored codes both ways; names are found by a linear search
 * over the four types.
 */
#include "engine/LoadType.h"

#include <cctype>

namespace quandrel {

namespace {

// Indexed by the enum's value, so the order must stay that of TLoadType.
constexpr std::string_view Names[] = {"Append", "Replace", "Update", "Upsert"};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char keep std::tolower defined for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

std::string LoadTypeName(TLoadType type) {
    return std::string(Names[static_cast<std::size_t>(type)]);
}

std::optional<TLoadType> LoadTypeOfName(std::string_view name) {
    for (TLoadType t : AllLoadTypes)
        if (Names[static_cast<std::size_t>(t)] == name) return t;
    return std::nullopt;
}

std::optional<TLoadType> ParseLoadType(std::string_view text) {
    for (TLoadType t : AllLoadTypes)
        if (EqualNoCase(Names[static_cast<std::size_t>(t)], text)) return t;
    return std::nullopt;
}

int LoadTypeCode(TLoadType type) {
    return static_cast<int>(type);
}

std::optional<TLoadType> LoadTypeOfCode(std::int64_t code) {
    // Codes outside 0 to 3 give none, e.g. 4 or -1.
    if (code < 0 || code >= static_cast<std::int64_t>(AllLoadTypes.size())) return std::nullopt;
    return AllLoadTypes[static_cast<std::size_t>(code)];
}

bool NameNeedsKey(std::string_view name) {
    const auto t = LoadTypeOfName(name);
    // An unknown name gives false, not an error.
    return t && NeedsKey(*t);
}

} // namespace quandrel
