#pragma once
// Source sets: a single source (1-to-1), or a folder of files read one after another through one
// template source options object (N-to-1).
#include "session/DataConvertModel.h"
#include "session/SourceOptions.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TConvertSessionObjectFactory;

// Which items of a set are converted.
class TSourceSetChoiceOptions : public TDataConvertModel {
public:
    virtual std::string ToRelative(const std::string& path) const { return path; }
    virtual std::string ToFullPath(const std::string& name) const { return name; }
    virtual std::string GetFirstItem() const = 0;
    virtual int GetItemCount() const = 0;
    virtual void SetupItem(TSourceOptions& source, int index) = 0;
    virtual int IndexOfItem(const std::string& name) const = 0;
    virtual std::vector<std::string> GetItemNames() const = 0;
    virtual std::string GetDataFolder() const = 0;
    virtual std::string GetItemDisplayName(const std::string& name) const { return name; }
    virtual void AfterConvertItems(const std::vector<std::string>& files) {}
};

// The files of a folder matching a mask, optionally with its subfolders.
class TFolderChoiceOptions : public TSourceSetChoiceOptions {
public:
    std::string DataFolder;
    bool Recursive = false;
    std::string Filter;              // "*.ttl"; several masks separated by ";"
    bool AddFileNameColumn = false;  // not stored
    bool FileNameWithoutExt = false; // not stored
    bool MoveFiles = false;
    std::string MoveToFolder;
    std::vector<std::string> ItemNames; // relative to DataFolder
    std::string FirstFile;              // full path of the first non-empty file found

    // DataFolder, Recursive, Filter (older files: Ext), MoveFiles, MoveToFolder; loading rescans.
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string Describe() const override;
    std::string ClassName() const override { return "FolderChoiceOptions"; }

    std::string ToRelative(const std::string& path) const override;
    std::string ToFullPath(const std::string& name) const override;
    std::string GetFirstItem() const override;
    int GetItemCount() const override { return static_cast<int>(ItemNames.size()); }
    void SetupItem(TSourceOptions& source, int index) override;
    int IndexOfItem(const std::string& name) const override;
    std::vector<std::string> GetItemNames() const override { return ItemNames; }
    std::string GetDataFolder() const override { return DataFolder; }
    std::string GetItemDisplayName(const std::string& path) const override;
    // Moves the converted files into MoveToFolder when MoveFiles; never over an existing file.
    void AfterConvertItems(const std::vector<std::string>& files) override;

    void Rescan();
};

class TSourceSetOptions : public TDataConvertModel {
public:
    TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType);
    std::string SourceType;
    std::unique_ptr<TSourceOptions> Source;

    virtual void AfterConvertItems(const std::vector<std::string>& itemFiles) {}
    virtual void SelectItem(int index) = 0;
    virtual int GetItemCount() const = 0;
    virtual std::string GetSourceDescription() const = 0;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;
    void SaveToIni(TSessionIni& ini, const std::string& section) override { Source->SaveToIni(ini, section); }
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    void AfterLoad() override { Source->ReadStructure(); }
    std::string Describe() const override { return Source->Describe(); }
    std::string ClassName() const override { return "1ItemSourceSetOptions"; }
    void SelectItem(int) override {}
    int GetItemCount() const override { return 1; }
    std::string GetSourceDescription() const override { return Source->GetSourceDescription(); }
};

class TNItemSourceSetOptions : public TSourceSetOptions {
public:
    TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType,
                           std::string setType);
    std::string SetType; // "SetTypeNTo1" or "SetTypeNToN"
    std::unique_ptr<TSourceSetChoiceOptions> Choice;

    // The choice first, then the template source.
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    // Points the template at the first file and reads its structure.
    void AfterLoad() override;
    std::string Describe() const override;
    std::string ClassName() const override { return "NItemSourceSetOptions"; }
    void AfterConvertItems(const std::vector<std::string>& itemFiles) override;
    void SelectItem(int index) override;
    int GetItemCount() const override { return Choice->GetItemCount(); }
    std::string GetSourceDescription() const override { return Choice->GetDataFolder(); }

    int IndexOfItem(const std::string& name) const { return Choice->IndexOfItem(name); }
    std::vector<std::string> GetItemNames() const { return Choice->GetItemNames(); }
    std::string GetItemDisplayName(const std::string& name) const { return Choice->GetItemDisplayName(name); }

private:
    bool TemplateLoaded = true;
};

// Lists the files of a folder: names matching one of the ";"-separated masks (a mask's extension
// other than ".*" must match exactly, letter case included), never ".DS_Store" files nor the
// program's own bad-record and log files (IsProgramOutputFile), a folder's
// own files (sorted by name) before its subfolders; symlinked folders are not followed.
std::vector<std::string> ScanFolder(const std::string& folder, const std::string& filter, bool recursive);

// Moves a file into a folder without replacing anything there: a file of the same name gets a
// numbered name ("a_1.ttl", "a_2.ttl", ...). Crosses file systems by copy and delete.
// Returns the target path, or empty when the move failed (reason in `error`).
std::string MoveFileToFolder(const std::string& file, const std::string& folder, std::string& error);

} // namespace quandrel
