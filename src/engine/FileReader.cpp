#include "engine/FileReader.h"

#include "app/Exception.h"
#include "app/Log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace quandrel {

namespace {

struct TFileStamp {
    std::int64_t Size = -1;
    std::int64_t MTime = 0; // nanoseconds of the file clock
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::string& path)
{
    std::error_code ec;
    TFileStamp s;
    const auto size = fs::file_size(path, ec);
    if (ec)
        return s;
    s.Size = static_cast<std::int64_t>(size);
    const auto t = fs::last_write_time(path, ec);
    if (!ec)
        s.MTime = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return s;
}

struct TFileCloser {
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

// Reads at most `count` bytes from `offset`.
std::string ReadBytes(const std::string& path, std::int64_t offset, std::int64_t count)
{
    TFilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f || count <= 0)
        return {};
    if (offset > 0 && fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return {};
    std::string buf(static_cast<size_t>(count), '\0');
    const size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    buf.resize(n);
    return buf;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < to && i < lines.size(); ++i) {
        if (i > from)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

constexpr std::int64_t PreviewWindow = 1048576;
const char* const PreviewGap = "\r\n\r\n...\r\n\r\n\r\n";

std::string PreviewText(const std::string& path, std::int64_t size, std::int64_t lines)
{
    if (lines <= 2 && size > 100000)
        return ReadBytes(path, 0, 100000) + PreviewGap;
    const auto head = SplitLines(ReadBytes(path, 0, std::min(size, PreviewWindow)));
    if (lines > 100) {
        auto tail = SplitLines(ReadBytes(path, std::max<std::int64_t>(0, size - PreviewWindow), PreviewWindow));
        const size_t from = tail.size() > 20 ? tail.size() - 20 : 0;
        return JoinLines(head, 0, 80) + PreviewGap + JoinLines(tail, from, tail.size());
    }
    return JoinLines(head, 0, 100);
}

std::mutex DescribedMutex;
std::unordered_set<std::string>& DescribedFiles()
{
    static std::unordered_set<std::string> files;
    return files;
}

std::mutex LineCountMutex;
struct TLineCountEntry {
    TFileStamp Stamp;
    std::int64_t Lines = 0;
};
std::unordered_map<std::string, TLineCountEntry>& LineCounts()
{
    static std::unordered_map<std::string, TLineCountEntry> counts;
    return counts;
}

std::int64_t CountLinesNow(const std::string& path)
{
    TFilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return 0;
    std::vector<char> buf(1 << 20);
    std::int64_t lines = 0;
    char last = '\n';
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        const char* p = buf.data();
        const char* e = p + n;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p))))) {
            ++lines;
            ++p;
        }
        last = buf[n - 1];
    }
    if (last != '\n')
        ++lines;
    return lines;
}

} // namespace

std::int64_t CountFileLines(const std::string& path)
{
    const TFileStamp stamp = StampOf(path);
    {
        std::lock_guard lock(LineCountMutex);
        auto it = LineCounts().find(path);
        if (it != LineCounts().end() && it->second.Stamp == stamp)
            return it->second.Lines;
    }
    const std::int64_t lines = CountLinesNow(path);
    std::lock_guard lock(LineCountMutex);
    LineCounts()[path] = TLineCountEntry{stamp, lines};
    return lines;
}

std::string FileSizeText(std::int64_t size)
{
    char buf[64];
    if (size < 1024)
        return std::to_string(size) + " Bytes";
    if (size <= 1048575)
        std::snprintf(buf, sizeof buf, "%3.3f KB", static_cast<double>(size) / 1024.0);
    else if (size > 1073741823)
        std::snprintf(buf, sizeof buf, "%8.3f GB", static_cast<double>(size) / 1073741824.0);
    else
        std::snprintf(buf, sizeof buf, "%3.3f MB", static_cast<double>(size) / 1048576.0);
    return buf;
}

bool LogFileDescription(const std::string& path, std::int64_t lineCount, bool withContent)
{
    {
        // Paths are compared exactly: on this platform Data.nt and data.nt are two files.
        std::lock_guard lock(DescribedMutex);
        if (!DescribedFiles().insert(path).second)
            return false;
    }
    auto& log = TLog::GetLogger();
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(path, ec));
    log.Debug(path);
    log.Debug(FileSizeText(ec ? 0 : size));
    if (lineCount >= 0)
        log.Debug(std::to_string(lineCount) + " lines");
    if (withContent && !ec)
        log.Debug(PreviewText(path, size, lineCount >= 0 ? lineCount : CountFileLines(path)));
    return true;
}

std::string BadFileNameOf(const std::string& path)
{
    const fs::path p(path);
    const std::string ext = p.extension().string();
    const char* badExt = (ext == ".txt" || ext == ".xls" || ext == ".xlsx") ? ".csv" : ".txt";
    const std::string base = path.substr(0, path.size() - ext.size());
    return base + "_bad" + badExt;
}

void TFileReader::SetFileName(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        throw Exception("Can not find file: " + path);
    const auto size = fs::file_size(path, ec);
    if (ec || size == 0)
        throw Exception("The file is empty: " + path);
    FilePath = path;
    if (NeedLineCount())
        LineCount = CountFileLines(path);
}

void TFileReader::LogFileInfo()
{
    LogFileDescription(FilePath, NeedLineCount() ? LineCount : -1, LogFileContent());
}

std::string TFileReader::FileNameValue() const
{
    const fs::path p(FilePath);
    std::string name = p.filename().string();
    // Only the final extension goes: "my.ntfile.nt" keeps "my.ntfile".
    if (WithoutFileExt)
        name.resize(name.size() - p.extension().string().size());
    return name;
}

int TFileReader::FieldCount()
{
    return static_cast<int>(FieldNames.size()) + (FileNameAsColumn ? 1 : 0);
}

std::string TFileReader::FieldName(int index)
{
    const int k = static_cast<int>(FieldNames.size());
    if (FileNameAsColumn && index == k)
        return "FileName";
    if (index < 0 || index >= k)
        return {};
    return FieldNames[static_cast<size_t>(index)];
}

std::string TFileReader::Value(int index)
{
    if (FileNameAsColumn && index == static_cast<int>(FieldNames.size()))
        return FileNameValue();
    return RawValue(index);
}

std::string TFileReader::SourceDesc() { return "From File: " + FilePath; }

std::string TFileReader::BadFileName() { return BadFileNameOf(FilePath); }

} // namespace quandrel
