#pragma once
// Field data types shared by the source structure, the column type map, the statement builder and
// the writers. The stored value (one byte) and the names are written into session files and logs,
// so neither the order nor the spelling may change.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quandrel {

enum TFieldType : std::uint8_t {
    ftUnknown = 0,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle
};

inline constexpr int FieldTypeCount = 52;

inline constexpr std::array<std::string_view, FieldTypeCount> FieldTypeNames = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle"};

// "ftString" for ftString; a value outside the enumeration gives "ftUnknown".
inline std::string FieldTypeName(TFieldType type) {
    auto i = static_cast<unsigned>(type);
    return std::string(i < FieldTypeCount ? FieldTypeNames[i] : FieldTypeNames[0]);
}

// Accepts the name with or without the "ft" prefix, in any letter case ("ftMemo", "memo", "MEMO").
inline std::optional<TFieldType> FieldTypeFromName(std::string_view name) {
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (auto& c : r)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return r;
    };
    std::string wanted = lower(name);
    if (wanted.size() > 2 && wanted.compare(0, 2, "ft") == 0) wanted.erase(0, 2);
    for (int i = 0; i < FieldTypeCount; ++i)
        if (lower(FieldTypeNames[i].substr(2)) == wanted) return static_cast<TFieldType>(i);
    return std::nullopt;
}

inline bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp || t == ftTimeStampOffset;
}

// ftFMTBcd, ftLongWord, ftByte, ftExtended and ftSingle are deliberately not numeric here: the
// statement builder quotes them like text, as stored sessions expect.
inline bool IsNumericType(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
        return true;
    default:
        return false;
    }
}

inline bool IsBinaryLobType(TFieldType t) {
    return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob;
}
inline bool IsTextLobType(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}
inline bool IsLobType(TFieldType t) {
    return IsBinaryLobType(t) || IsTextLobType(t);
}

} // namespace quandrel
