/*
 * Keeps a conversion source's column selection and sample, and stores it in the session file.
 * ReadStructure opens the reader, records the column names and the first SampleRowCount rows, and
 * PrepareConvert follows it by checking the selection, selecting every column when none is left,
 * and guessing field types from the sample. The selection is two parallel lists, column indexes
 * held zero-based as text and column names; SelectByNames rebuilds the indexes from the names
 * before a reader is wrapped. TFileSourceOptions adds a local file or a URL: loading a session may
 * download the URL into a claimed file, and a path written on Windows is converted and kept as
 * written for the error message.
 */
#include "session/SourceOptions.h"

#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "base/Log.h"
#include "engine/DataReader.h"
#include "engine/FileReader.h"
#include "engine/TableStruct.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/FileDownloader.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

std::string ExtractFileName(const std::string& path) {
    // Both separators count, so a Windows path written in a session file also yields its last
    // part.
    std::size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string FileNameWithoutExtension(const std::string& path) {
    // x.nt.gz is named x, like x.nt
    std::string name(WithoutCompressionExtension(ExtractFileName(path)));
    std::size_t dot = name.rfind('.');
    // A dot at position 0 keeps the whole name, so ".nt" stays ".nt" instead of becoming empty;
    // "dir/x.nt.gz" gives "x".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

TSourceOptions::TSourceOptions() {
    // Creating the table structure here means TableStruct is never null when ClearStructure or
    // GuessTypes use it.
    CreateTableStruct();
}

void TSourceOptions::CreateTableStruct() {
    TableStruct = std::make_unique<TTableStruct>();
}

void TSourceOptions::GuessTypes() {
    TableStruct->SetFieldNames(SelectedNames);
}
TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    std::vector<std::string> oneBased;
    for (const auto& s : SelectedIndexes) {
        std::int64_t n;
        // Indexes are kept zero-based but written one-based: "0","2" are saved as "1,3". An entry
        // that is not a whole number is written unchanged.
        oneBased.push_back(ParseWholeNumber(s, n) ? std::to_string(n + 1) : s);
    }
    ini.WriteString(section, "Columns", JoinList(oneBased));
    ini.WriteString(section, "SelectedColumnNames", JoinList(SelectedNames));
    ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    // A missing MapColumns key reads as false.
    MapColumns = ini.ReadBool(section, "MapColumns", false);
    SelectedIndexes.clear();
    SelectedNames.clear();
    for (const auto& part : SplitList(ini.ReadString(section, "Columns"))) {
        std::int64_t n;
        // The reverse of SaveToIni: "1,3" becomes "0","2". The lists are cleared first, so keys
        // missing from the file leave an empty selection.
        SelectedIndexes.push_back(ParseWholeNumber(part, n) ? std::to_string(n - 1) : part);
    }
    SelectedNames = SplitList(ini.ReadString(section, "SelectedColumnNames"));
}

bool TSourceOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TSourceOptions*>(&other);
    // The lists are compared as joined text, so the order of the selection counts.
    return o && JoinList(SelectedIndexes) == JoinList(o->SelectedIndexes) &&
           JoinList(SelectedNames) == JoinList(o->SelectedNames) && MapColumns == o->MapColumns;
}

std::string TSourceOptions::Describe() const {
    return TDataConvertModel::Describe() + "\r\nSource:" + GetSourceDescription();
}

void TSourceOptions::ClearStructure() {
    ColumnNames.clear();
    SampleRows.clear();
    TableStruct->Clear();
}

void TSourceOptions::OpenReader() {
    if (!Reader) CreateReader();
    PrepareReader();
}

void TSourceOptions::ReadStructure() {
    // Columns and sample left over from an earlier read are dropped first, so a failed read leaves
    // no stale structure.
    ClearStructure();
    OpenReader();
    TDataReader& r = *Reader;
    r.OpenFirst(SampleRowCount);
    try {
        const std::int64_t rows = r.RecordCount();
        const int cols = r.FieldCount();
        for (int c = 0; c < cols; ++c)
            ColumnNames.push_back(r.FieldName(c));
        // No more than SampleRowCount rows are taken: with 3 records and SampleRowCount 100 the
        // sample holds 3 rows.
        const std::int64_t take = std::min<std::int64_t>(rows, SampleRowCount);
        // A reader that is not streamed is moved to its first record explicitly before the sample
        // is taken.
        if (take > 0 && !r.IsStreamed()) r.GotoIndex(1);
        for (std::int64_t i = 0; i < take && r.HasNext(); ++i) {
            // The first pass reads the current record; each later pass advances before reading.
            if (i > 0) r.Next();
            if (!r.HasNext()) break;
            std::vector<std::string> row;
            row.reserve(cols);
            for (int c = 0; c < cols; ++c)
                row.push_back(r.Value(c));
            SampleRows.push_back(std::move(row));
        }
    } catch (...) {
        // The reader is closed before the exception moves on, just as on the normal path below.
        r.Close();
        throw;
    }
    r.Close();
}

TDataReader* TSourceOptions::GetDataReader() {
    // With every column selected the reader is handed out as it is; otherwise the indexes are
    // rebuilt from the names, so a column that moved in the source is still found by its name.
    if (IsAllSelected()) return Reader.get();
    SelectByNames();
    return ColumnAdapter.Wrap(Reader.get(), SelectedIndexes);
}

void TSourceOptions::CheckSelection() {
    if (SelectedIndexes.empty()) return;
    for (const auto& s : SelectedIndexes) {
        std::int64_t n;
        // One index that is not a number, or is at or past the column count, drops the whole
        // selection, and PrepareConvert then selects every column.
        if (!ParseWholeNumber(s, n) || n >= GetColumnCount()) {
            ClearSelection();
            return;
        }
    }
}

int TSourceOptions::IndexOfColumn(const std::string& name) const {
    auto it = std::find(ColumnNames.begin(), ColumnNames.end(), name);
    return it == ColumnNames.end() ? -1 : static_cast<int>(it - ColumnNames.begin());
}

std::vector<std::string> TSourceOptions::GetSelectedSourceNames() const {
    std::vector<std::string> names;
    for (const auto& s : SelectedIndexes) {
        std::int64_t n;
        // An index outside the columns gives an empty name at its position, so the result stays
        // aligned with SelectedIndexes.
        names.push_back(ParseWholeNumber(s, n) && n >= 0 && n < GetColumnCount()
                            ? ColumnNames[static_cast<std::size_t>(n)]
                            : std::string());
    }
    return names;
}

void TSourceOptions::PrepareConvert() {
    BeforeRead();
    // The structure must be read first, since CheckSelection and SelectAll depend on the column
    // count and names.
    ReadStructure();
    CheckSelection();
    if (SelectedIndexes.empty()) SelectAll();
    GuessTypes();
    PrepareReader();
}

void TSourceOptions::SelectAll() {
    SelectedIndexes.clear();
    for (int i = 0; i < GetColumnCount(); ++i)
        SelectedIndexes.push_back(std::to_string(i));
    SelectedNames = ColumnNames;
}

void TSourceOptions::SelectByNames() {
    if (SelectedNames.empty()) return;
    SelectedIndexes.clear();
    for (const auto& name : SelectedNames)
        SelectedIndexes.push_back(std::to_string(IndexOfColumn(name)));
}

bool TSourceOptions::IsAllSelected() const {
    // When comparing by names, the joined lists are compared after trimming, so the same names in
    // another order are not all selected; otherwise only the counts are compared.
    if (CompareByNames() && !SelectedNames.empty())
        return TrimText(JoinList(SelectedNames, '\n')) == TrimText(JoinList(ColumnNames, '\n'));
    return SelectedIndexes.size() == ColumnNames.size();
}

int TSourceOptions::IndexOfSelected(int index) const {
    // The selection holds indexes as text, so the index is looked up as its decimal text; the
    // result is its position in the selection, or -1.
    const std::string key = std::to_string(index);
    auto it = std::find(SelectedIndexes.begin(), SelectedIndexes.end(), key);
    return it == SelectedIndexes.end() ? -1 : static_cast<int>(it - SelectedIndexes.begin());
}

void TSourceOptions::ClearSelection() {
    SelectedIndexes.clear();
    SelectedNames.clear();
}

void TSourceOptions::AddSelected(int index, const std::string& name) {
    SelectedIndexes.push_back(std::to_string(index));
    SelectedNames.push_back(name);
}

// ---- TFileSourceOptions ----

bool TFileSourceOptions::CommandLineMode = false;

void TFileSourceOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    TSourceOptions::SaveToIni(ini, section);
    ini.WriteString(section, "SourceFile", SourceFile);
    ini.WriteString(section, "SourceUrl", SourceUrl);
}

void TFileSourceOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    TSourceOptions::LoadFromIni(ini, section);
    std::string file = ini.ReadString(section, "SourceFile");
    // Uses the DataFile key when SourceFile is missing or empty.
    if (file.empty()) file = ini.ReadString(section, "DataFile");
    SetSourceFile(ToPlatformPath(file));
    // The path is also kept exactly as the session file wrote it, for the error message in
    // PrepareReader.
    WrittenSourceFile = file;
    SourceUrl = ini.ReadString(section, "SourceUrl");
    // A command-line run always fetches again, so a scheduled run sees the current data.
    if (!SourceUrl.empty() && NoDownload == 0 &&
        (CommandLineMode || !TAppGlobals::IsGuiMode() || !fs::exists(SourceFile)))
        Download();
}

bool TFileSourceOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFileSourceOptions*>(&other);
    if (!o) return false;
    // The source is compared only for 1-to-1 sessions, and there the URL, when set, takes the
    // place of the file path.
    if (SetType == "SetType1To1") {
        if (!SourceUrl.empty()) {
            if (SourceUrl != o->SourceUrl) return false;
        } else if (SourceFile != o->SourceFile) {
            return false;
        }
    }
    return TSourceOptions::SameAs(other);
}

void TFileSourceOptions::PrepareReader() {
    // A session made on Windows names a path that cannot exist here; say so instead of a bare
    // "file not found" for a path the user never typed.
    if (IsWindowsStylePath(WrittenSourceFile) && !fs::exists(SourceFile))
        throw Exception("Can not find file: " + SourceFile + " (the session file names the Windows path " +
                        WrittenSourceFile + ")");
    auto* fileReader = dynamic_cast<TFileReader*>(Reader.get());
    // Readers that are not file readers get no file-name options.
    if (!fileReader) return;
    fileReader->FileNameAsColumn = AddFileNameColumn;
    fileReader->WithoutFileExt = FileNameWithoutExt;
}

void TFileSourceOptions::Refresh() {
    // Types are guessed over every column, as for a new source.
    SelectAll();
    TableStruct->SetFieldNames(ColumnNames);
    TableStruct->ReadSourceSampleForFieldTypes(SampleRows);
}

void TFileSourceOptions::GuessTypes() {
    // The sample rows hold every column, so the field names are first set to all columns to line
    // the sample up for type guessing, and only then narrowed to the selection.
    TableStruct->SetFieldNames(ColumnNames);
    TableStruct->ReadSourceSampleForFieldTypes(SampleRows);
    TableStruct->SetFieldNames(SelectedNames.empty() ? ColumnNames : SelectedNames);
}

std::string TFileSourceOptions::GetSourceDescription() const {
    return SourceUrl.empty() ? SourceFile : SourceUrl;
}

std::string TFileSourceOptions::GetItemFileName() const {
    return ExtractFileName(SourceFile);
}

void TFileSourceOptions::SetItemFile(const std::string& path) {
    SourceFile = path;
    WrittenSourceFile = path;
    ItemName = FileNameWithoutExtension(path);
    ItemTitle = ItemName;
}

namespace {
std::string LowerText(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

void TFileSourceOptions::SetOption(const std::string& key, const std::string& value) {
    // Only "url" is taken, in any letter case; other keys are ignored.
    if (LowerText(key) == "url") SourceUrl = value;
}

std::string TFileSourceOptions::GetOption(const std::string& key) const {
    std::string k = LowerText(key);
    if (k == "url") return SourceUrl;
    if (k == "datafile") return SourceFile;
    return "";
}

void TFileSourceOptions::Download() {
    TLogger& log = TLog::GetLogger("cmdline");
    log.Info("Start download");
    log.Info("From " + MaskSecrets(SourceUrl));
    std::string reason;
    try {
        // The claimed file is kept while it still matches SourceFile; otherwise a new claim is
        // taken and SourceFile becomes the claimed path.
        if (!DownloadClaim || DownloadClaim->Path != SourceFile) {
            DownloadClaim.reset();
            DownloadClaim = TDownloadClaim::Claim(SourceFile);
            SourceFile = DownloadClaim->Path;
        }
        log.Info("To " + SourceFile);
        TFileDownloader downloader;
        downloader.Download(SourceUrl, SourceFile);
    } catch (const std::exception& e) {
        // Only std::exception is caught; its message is held so "End download" is logged before
        // the error is raised again, and an empty message becomes "unknown error".
        reason = e.what();
        if (reason.empty()) reason = "unknown error";
    }
    log.Info("End download");
    if (!reason.empty()) throw Exception("Download exception: " + reason);
    // Relative IRIs in the document resolve against the address it came from, not the local copy.
    SetDocumentAddress(SourceFile, SourceUrl);
}

} // namespace quandrel
