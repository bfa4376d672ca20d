#pragma once
// How the rows of a load reach an existing table. The names are the texts sessions, the command
// line and messages use; session files store a number (LoadTypeCode).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quandrel {

enum class TLoadType : std::uint8_t { Append, Replace, Update, Upsert };

inline constexpr std::array<TLoadType, 4> AllLoadTypes = {TLoadType::Append, TLoadType::Replace,
                                                          TLoadType::Update, TLoadType::Upsert};

// "Append", "Replace", "Update" or "Upsert".
std::string LoadTypeName(TLoadType type);
// The type named exactly so; none for any other text (letter case counts).
std::optional<TLoadType> LoadTypeOfName(std::string_view name);
// The same with letter case ignored; blanks count, so callers trim first where they allow them.
std::optional<TLoadType> ParseLoadType(std::string_view text);
// The number session files store: Append 0, Replace 1, Update 2, Upsert 3.
int LoadTypeCode(TLoadType type);
// The type stored as code; none for any other number.
std::optional<TLoadType> LoadTypeOfCode(std::int64_t code);
// Update and Upsert find the rows they change by a key column.
constexpr bool NeedsKey(TLoadType type) {
    return type == TLoadType::Update || type == TLoadType::Upsert;
}
// The same for a text: true only for a name LoadTypeOfName knows.
bool NameNeedsKey(std::string_view name);

} // namespace quandrel
