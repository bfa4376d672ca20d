/*
 * Turns a convert-type name into its source and destination item types and classifies the pairing
 * by whether each side is a "Set" type. It also moves the four keys to and from a session section.
 * CreateFromFile finds that section by searching the file's text, loads it, and rejects a result
 * with an empty SourceType or DestType. Clone keeps stored types and derives only missing ones
 * from ConvertType.
 */
#include "session/ConvertTypeOptions.h"

namespace quandrel {

void TConvertTypeOptions::FillTypesFromConvertType() {
    // The split is at the first "To": "RdfSetToTable" gives p = 6, so SourceType is "RdfSet" and
    // DestType is "Table". A name without "To" clears both types.
    std::size_t p = ConvertType.find("To");
    if (p == std::string::npos) {
        SourceType.clear();
        DestType.clear();
        return;
    }
    SourceType = ConvertType.substr(0, p);
    // p + 2 skips the two letters of "To" itself.
    DestType = ConvertType.substr(p + 2);
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateForType(const std::string& convertType) {
    auto o = std::make_unique<TConvertTypeOptions>();
    o->ConvertType = convertType;
    o->FillTypesFromConvertType();
    return o;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromFile(const std::string& fileName) {
    TSessionIni ini(fileName);
    std::string section = GetSessionSectionOfText(ini.Text());
    if (section.empty()) return nullptr;
    auto o = std::make_unique<TConvertTypeOptions>();
    o->LoadFromIni(ini, section);
    // A section holding only ConvertType is rejected here, even though the types could be derived
    // from it.
    if (o->SourceType.empty() || o->DestType.empty()) return nullptr;
    return o;
}

void TConvertTypeOptions::ReadSourceStoreType(const std::string& fileName) {
    TSessionIni ini(fileName);
    std::string section = GetSessionSectionOfText(ini.Text());
    // Only SourceStoreType is read; a file without a session section leaves it unchanged.
    if (!section.empty()) SourceStoreType = ini.ReadString(section, "SourceStoreType");
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const {
    auto o = std::make_unique<TConvertTypeOptions>(*this);
    // Only empty fields are filled; stored types are kept even when they disagree with
    // ConvertType.
    if (o->SourceType.empty() || o->DestType.empty()) {
        auto filled = CreateForType(ConvertType);
        if (o->SourceType.empty()) o->SourceType = filled->SourceType;
        if (o->DestType.empty()) o->DestType = filled->DestType;
    }
    return o;
}

bool TConvertTypeOptions::IsSetType(const std::string& itemType) {
    // Matches "Set" anywhere in the name, so "RdfSet" and "TableSet" both count.
    return itemType.find("Set") != std::string::npos;
}

std::string TConvertTypeOptions::StripSet(const std::string& itemType) {
    // Without "Set", find returns npos and the whole name is kept; "RdfSet" becomes "Rdf".
    return itemType.substr(0, itemType.find("Set"));
}

std::string TConvertTypeOptions::ItemsNoun(const std::string& itemType) {
    // Only the exact name "TableSet" gives "tables"; every other type, including "Table", gives
    // "files".
    return itemType == "TableSet" ? "tables" : "files";
}

// A non-Set source with a Set destination makes all three tests false.
bool TConvertTypeOptions::Is1To1() const {
    return !IsSetType(SourceType) && !IsSetType(DestType);
}
bool TConvertTypeOptions::IsNTo1() const {
    return IsSetType(SourceType) && !IsSetType(DestType);
}
bool TConvertTypeOptions::IsNToN() const {
    return IsSetType(SourceType) && IsSetType(DestType);
}

std::string TConvertTypeOptions::GetDescription() const {
    return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
           ", SourceStoreType: " + SourceStoreType;
}

void TConvertTypeOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteString(section, "ConvertType", ConvertType);
    ini.WriteString(section, "SourceType", SourceType);
    ini.WriteString(section, "DestType", DestType);
    ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    ConvertType = ini.ReadString(section, "ConvertType");
    SourceType = ini.ReadString(section, "SourceType");
    DestType = ini.ReadString(section, "DestType");
    SourceStoreType = ini.ReadString(section, "SourceStoreType");
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& other) const {
    // A model of another class casts to null and compares unequal.
    auto* o = dynamic_cast<const TConvertTypeOptions*>(&other);
    return o && ConvertType == o->ConvertType && SourceType == o->SourceType && DestType == o->DestType &&
           SourceStoreType == o->SourceStoreType;
}

} // namespace quandrel
