#pragma once
// Small options of every session (row selection, error limit, log file), the large-object
// switches of database readers, and the two process-wide settings kept in config.ini.
#include "session/DataConvertModel.h"

#include <cstdint>
#include <string>

namespace quandrel {

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
    std::string LoadRowsType; // "All" or "Part" (any case); empty converts every row
    std::int64_t LoadRows = 0;
    std::int64_t SkipRows = 0;

    bool IsPart() const; // LoadRowsType is "part" without regard to case

    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string Describe() const override;
    std::string ClassName() const override { return "ConvertRowsSelectOptions"; }
};

class TConvertMiscOptions : public TDataConvertModel {
public:
    static constexpr std::int64_t DefaultErrorsToAllow = 50;
    std::int64_t ErrorsToAllow = DefaultErrorsToAllow; // 0 means no limit
    std::string LogFile;

    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string Describe() const override;
    std::string ClassName() const override { return "ConvertMiscOptions"; }
};

class TLobConvertOptions : public TDataConvertModel {
public:
    bool ExportClob = false;
    bool ExportBlob = false;

    void Assign(const TLobConvertOptions& other);
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string ClassName() const override { return "LobConvertOptions"; }
};

// [DBImport] DefaultFieldType: the type given to text columns when set.
class TDBImportSettings {
public:
    static std::string DefaultFieldType;
    // Reads config.ini; a missing file keeps the defaults and creates nothing.
    static void LoadFromFile(const std::string& configIni);
    // Writes DefaultFieldType back, creating the file (and its folder) when missing.
    static void SaveToFile(const std::string& configIni);
};

// [DBExport] NotCreateEmptyExportFile: no export file is made for an empty result.
class TDBExportSettings {
public:
    static bool NotCreateEmptyExportFile;
    static void LoadFromFile(const std::string& configIni);
};

// Start-up hook: reads both settings from the given config.ini.
void LoadConvertSettings(const std::string& configIni);

} // namespace quandrel
