#pragma once
// The source side of a session: which file is read, which of its columns are taken and under
// which names, and the sample rows from which column types are guessed.
#include "engine/PartColumnDataReader.h"
#include "session/DataConvertModel.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TDataReader;
class TTableStruct;

class TSourceOptions : public TDataConvertModel {
public:
    TSourceOptions();
    ~TSourceOptions() override;

    std::string SetType = "SetType1To1"; // "SetType1To1", "SetTypeNTo1" or "SetTypeNToN"
    std::string ItemName;
    std::string ItemTitle;
    bool MapColumns = false;
    std::vector<std::string> SelectedIndexes; // 0-based, decimal text, in output order
    std::vector<std::string> SelectedNames;   // source names of the taken columns
    std::vector<std::string> ColumnNames;     // all columns of the source
    std::vector<std::vector<std::string>> SampleRows;
    std::unique_ptr<TDataReader> Reader;
    std::unique_ptr<TTableStruct> TableStruct; // column types guessed from the sample
    TPartColumnDataReaderAdapter ColumnAdapter;

    // Keys Columns (1-based, "|"), SelectedColumnNames, MapColumns.
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    void AfterLoad() override { ReadStructure(); }
    std::string Describe() const override;

    virtual void ReadStructure();
    virtual void CreateTableStruct();
    // The structure takes the selected columns as its fields.
    virtual void GuessTypes();
    virtual void Refresh() { GuessTypes(); }
    virtual TDataReader* GetDataReader();
    virtual void CreateReader() = 0;
    virtual void PrepareReader() = 0;
    virtual void OpenReader();
    virtual void CheckSelection();
    virtual bool CompareByNames() const { return true; }
    virtual void BeforeRead() {}
    virtual int IndexOfColumn(const std::string& name) const;
    virtual std::string GetSourceDescription() const = 0;
    virtual std::string GetItemFileName() const = 0;
    virtual void SetItemFile(const std::string& path) = 0;
    virtual void SetOption(const std::string& key, const std::string& value) = 0;
    virtual std::string GetOption(const std::string& key) const = 0;
    std::vector<std::string> GetSelectedSourceNames() const;

    // Before a conversion: read the sample, drop a selection that no longer fits, take every
    // column when none is taken, and prepare the reader.
    void PrepareConvert();
    void ClearStructure();
    void SelectAll();
    void SelectByNames();
    bool IsAllSelected() const;
    int GetSelectedCount() const { return static_cast<int>(SelectedIndexes.size()); }
    int GetColumnCount() const { return static_cast<int>(ColumnNames.size()); }
    bool IsSelected(int index) const { return IndexOfSelected(index) >= 0; }
    int IndexOfSelected(int index) const;
    void ClearSelection();
    void AddSelected(int index, const std::string& name);

    static constexpr int SampleRowCount = 10;
};

class TDownloadClaim;

class TFileSourceOptions : public TSourceOptions {
public:
    std::string SourceFile;
    std::string SourceUrl;
    bool AddFileNameColumn = false;
    bool FileNameWithoutExt = false;
    // SourceFile as the session file wrote it (before separators were made the platform's).
    std::string WrittenSourceFile;

    // Base keys, then SourceFile (older files: DataFile) and SourceUrl.
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;

    void PrepareReader() override;
    void CheckSelection() override {}
    // Every column is taken and its type guessed from the sample rows.
    void Refresh() override;
    // Types of all columns from the sample, then the selected columns as the fields.
    void GuessTypes() override;
    std::string GetSourceDescription() const override;
    std::string GetItemFileName() const override;
    void SetItemFile(const std::string& path) override;
    void SetOption(const std::string& key, const std::string& value) override;
    std::string GetOption(const std::string& key) const override;
    virtual std::string GetSourceFile() const { return SourceFile; }
    virtual void SetSourceFile(const std::string& path) { SetItemFile(path); }

    // Fetches SourceUrl into SourceFile; raises "Download exception: " + reason. While another
    // run holds that name, SourceFile becomes a name of this run's own (see TDownloadClaim).
    void Download();
    // The name this run downloaded into, held until the options go.
    std::shared_ptr<TDownloadClaim> DownloadClaim;

    // Set by command-line runs; outside the window (TAppGlobals::IsGuiMode false) it holds anyway.
    static bool CommandLineMode;
    // While one lives, loading never downloads (comparing a session with its file must not fetch).
    struct TNoDownloadScope {
        TNoDownloadScope() { ++NoDownload; }
        ~TNoDownloadScope() { --NoDownload; }
    };
    static inline int NoDownload = 0;
};

// The file part of a path, and that without its extension (and without a compression extension
// before it: x.nt.gz gives x).
std::string ExtractFileName(const std::string& path);
std::string FileNameWithoutExtension(const std::string& path);

} // namespace quandrel
