/*
 * Checks local source files, describes each one once in the debug log, and exposes its fields.
 * SetFileName must succeed first, because field names, values and the bad-record name all come
 * from the stored FilePath. The optional FileName column sits at index FieldNames.size(), after
 * the concrete reader's own fields, which come through RawValue. A process-wide set of paths,
 * guarded by a mutex, keeps each file to one description.
 */
#include "engine/FileReader.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "textio/FileUtil.h"
#include "textio/TxtFileLineCounter.h"

#include <filesystem>
#include <mutex>
#include <unordered_set>

namespace fs = std::filesystem;

namespace quandrel {

namespace {

std::mutex DescribedMutex;
// Built on first use and never emptied, so a path stays described for the rest of the process.
std::unordered_set<std::string>& DescribedFiles() {
    static std::unordered_set<std::string> files;
    return files;
}

} // namespace

std::int64_t CountFileLines(const std::string& path) {
    // a large file is estimated rather than read an extra time
    return TFileLineCountCache::GetExtent(path).Lines;
}

bool LogFileDescription(const std::string& path, std::int64_t lineCount, bool withContent) {
    {
        // Paths are compared exactly: on this platform Data.nt and data.nt are two files.
        std::lock_guard lock(DescribedMutex);
        // The path is recorded before anything is logged, so a second caller gets false even while
        // the first one is still writing the description.
        if (!DescribedFiles().insert(path).second) return false;
    }
    auto& log = TLog::GetLogger();
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(path, ec));
    log.Debug(path);
    // A size that cannot be read is logged as 0 instead of failing.
    log.Debug(FileSizeText(ec ? 0 : size));
    if (lineCount >= 0) {
        const bool estimated = !TFileLineCountCache::GetExtent(path).Exact;
        log.Debug((estimated ? "about " : "") + std::to_string(lineCount) + " lines");
    }
    // the preview reads the head and the tail of the file: only for a log that keeps it
    if (withContent && !ec && log.Enabled(llDebug)) log.Debug(FilePreviewText(path, lineCount));
    return true;
}

std::string BadFileNameOf(const std::string& path) {
    const fs::path p(path);
    const std::string ext = p.extension().string();
    // The comparison is exact: "data.xlsx" gives "data_bad.csv", while "data.XLSX", "data.nt" or a
    // name with no extension gives "data_bad.txt".
    const char* badExt = (ext == ".txt" || ext == ".xls" || ext == ".xlsx") ? ".csv" : ".txt";
    const std::string base = path.substr(0, path.size() - ext.size());
    return base + "_bad" + badExt;
}

void TFileReader::SetFileName(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) throw Exception("Can not find file: " + path);
    const auto size = fs::file_size(path, ec);
    // A size error and a zero-byte file both count as empty, and FilePath stays unchanged when
    // either check throws.
    if (ec || size == 0) throw Exception("The file is empty: " + path);
    FilePath = path;
    if (NeedLineCount()) LineCount = CountFileLines(path);
}

void TFileReader::LogFileInfo() {
    LogFileDescription(FilePath, NeedLineCount() ? LineCount : -1, LogFileContent());
}

std::string TFileReader::FileNameValue() const {
    const fs::path p(FilePath);
    std::string name = p.filename().string();
    // Only the final extension goes: "my.ntfile.nt" keeps "my.ntfile".
    if (WithoutFileExt) name.resize(name.size() - p.extension().string().size());
    return name;
}

int TFileReader::FieldCount() {
    // Example: three own fields with FileNameAsColumn give 4, and index 3 is the FileName field.
    return static_cast<int>(FieldNames.size()) + (FileNameAsColumn ? 1 : 0);
}

std::string TFileReader::FieldName(int index) {
    const int k = static_cast<int>(FieldNames.size());
    if (FileNameAsColumn && index == k) return "FileName";
    // A negative or past-the-end index gives an empty name instead of throwing.
    if (index < 0 || index >= k) return {};
    return FieldNames[static_cast<size_t>(index)];
}

std::string TFileReader::Value(int index) {
    // Every other index goes to RawValue as it is.
    if (FileNameAsColumn && index == static_cast<int>(FieldNames.size())) return FileNameValue();
    return RawValue(index);
}

std::string TFileReader::SourceDesc() {
    return "From File: " + FilePath;
}

std::string TFileReader::BadFileName() {
    return BadFileNameOf(FilePath);
}

} // namespace quandrel
