/*
 * Saves, reloads, compares and describes the small per-session option objects, and loads the two
 * process-wide convert settings. Each options class writes its fields under a section the caller
 * names in a TSessionIni, and reads them back with defaults. It compares itself to another model
 * through a dynamic cast, so a model of another class never counts as equal, and it appends its
 * own fields to the base description. LoadConvertSettings fills the static settings from
 * config.ini, and only the import setting has a save here.
 */
#include "session/ConvertMiscOptions.h"

#include <filesystem>

namespace quandrel {

// Lower-cases a copy one byte at a time, so "Part", "PART" and "part" all select a row range. The
// cast to unsigned char keeps tolower defined for bytes above 127.
bool TConvertRowsSelectOptions::IsPart() const {
    std::string t = LoadRowsType;
    for (auto& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "part";
}

void TConvertRowsSelectOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteString(section, "LoadRowsType", LoadRowsType);
    ini.WriteInteger(section, "LoadRows", LoadRows);
    ini.WriteInteger(section, "SkipRows", SkipRows);
}

// A missing LoadRows or SkipRows reads as 0. LoadRowsType takes whatever ReadString returns when
// no default is given.
void TConvertRowsSelectOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    LoadRowsType = ini.ReadString(section, "LoadRowsType");
    LoadRows = ini.ReadInteger(section, "LoadRows", 0);
    SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

// When other is not a TConvertRowsSelectOptions, the cast yields null and the result is false, so
// models of different classes never compare equal.
bool TConvertRowsSelectOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
    return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

std::string TConvertRowsSelectOptions::Describe() const {
    return TDataConvertModel::Describe() + " LoadRowsType: " + LoadRowsType +
           ", LoadRows: " + std::to_string(LoadRows) + ", SkipRows: " + std::to_string(SkipRows);
}

void TConvertMiscOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    // A missing key falls back to the class default of 50, not to the value the field held before
    // loading.
    ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", DefaultErrorsToAllow);
    // The stored path goes through ToPlatformPath before it is kept.
    LogFile = ToPlatformPath(ini.ReadString(section, "LogFile"));
}

bool TConvertMiscOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
    return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile;
}

std::string TConvertMiscOptions::Describe() const {
    return TDataConvertModel::Describe() + " ErrorsToAllow: " + std::to_string(ErrorsToAllow) +
           ", LogFile: " + LogFile;
}

// Copies only the two switches and nothing of the base model.
void TLobConvertOptions::Assign(const TLobConvertOptions& other) {
    ExportClob = other.ExportClob;
    ExportBlob = other.ExportBlob;
}

void TLobConvertOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    ini.WriteBool(section, "ExportBlob", ExportBlob);
    ini.WriteBool(section, "ExportClob", ExportClob);
}

void TLobConvertOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    // Absent keys turn both switches off.
    ExportBlob = ini.ReadBool(section, "ExportBlob", false);
    ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TLobConvertOptions*>(&other);
    return o && ExportBlob == o->ExportBlob && ExportClob == o->ExportClob;
}

// These are shared by every session in the process. They keep these defaults (an empty field type,
// export files always made) until LoadConvertSettings runs.
std::string TDBImportSettings::DefaultFieldType;
bool TDBExportSettings::NotCreateEmptyExportFile = false;

void TDBImportSettings::LoadFromFile(const std::string& configIni) {
    TSessionIni ini(configIni);
    DefaultFieldType = ini.ReadString("DBImport", "DefaultFieldType");
}

void TDBImportSettings::SaveToFile(const std::string& configIni) {
    // The folder is created first because the ini file cannot be written into a missing directory.
    // A failure to create it is only recorded in ec, and the write is still tried.
    std::filesystem::path dir = std::filesystem::path(configIni).parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    TSessionIni ini(configIni);
    ini.WriteString("DBImport", "DefaultFieldType", DefaultFieldType);
    ini.UpdateFile();
}

void TDBExportSettings::LoadFromFile(const std::string& configIni) {
    TSessionIni ini(configIni);
    NotCreateEmptyExportFile = ini.ReadBool("DBExport", "NotCreateEmptyExportFile", false);
}

// Import is read before export, and each one opens config.ini on its own.
void LoadConvertSettings(const std::string& configIni) {
    TDBImportSettings::LoadFromFile(configIni);
    TDBExportSettings::LoadFromFile(configIni);
}

} // namespace quandrel
