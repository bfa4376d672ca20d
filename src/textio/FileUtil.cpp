/*
 * Answers display questions about files: sizes, size text, write times, and a preview of a file's
 * text. A compressed file is judged by the text it holds: its size and line count come from the
 * line-count cache's extent, and it is read through TInputStream, which decompresses from the
 * start. FilePreviewText picks one of three forms from the line count and text size. It reads the
 * head through TBlockTextReader in the detected encoding and the tail by direct reads near the end
 * of the file.
 */
#include "textio/FileUtil.h"

#include "base/Exception.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"
#include "textio/TxtFileLineCounter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quandrel {

// Throws instead of returning -1, unlike TextSizeOf, and the message carries strerror's text for
// the failed stat.
std::int64_t FileSizeOf(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    return static_cast<std::int64_t>(st.st_size);
}

// For a compressed file the size comes from the cache, which may decompress the whole file on
// first use; any failure there gives -1 instead of an exception.
std::int64_t TextSizeOf(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return -1;
    if (!IsCompressedName(fileName)) return static_cast<std::int64_t>(st.st_size);
    try {
        return TFileLineCountCache::GetExtent(fileName).TextSize;
    } catch (const std::exception&) {
        return -1;
    }
}

std::string FileSizeText(std::int64_t size) {
    char buf[64];
    const double d = static_cast<double>(size);
    if (size < 1024)
        std::snprintf(buf, sizeof buf, "%lld Bytes", static_cast<long long>(size));
    else if (size < 1048576)
        std::snprintf(buf, sizeof buf, "%3.3f KB", d / 1024.0);
    else if (size < 1073741824)
        std::snprintf(buf, sizeof buf, "%3.3f MB", d / 1048576.0);
    else
        std::snprintf(buf, sizeof buf, "%8.3f GB", d / 1073741824.0);
    return buf;
}

std::string FileSizeText(const std::string& fileName) {
    return FileSizeText(FileSizeOf(fileName));
}

// A failed stat gives a default time point, the clock's epoch; the modification time's seconds and
// nanoseconds are added, then truncated to the system clock's tick.
std::chrono::system_clock::time_point FileLastWriteTime(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return {};
    auto d = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(d));
}

namespace {

// Drops trailing bytes up to 32 (space, tab, "\r" and other control bytes); the unsigned cast
// keeps bytes above 127, which would otherwise compare as negative.
std::string TrimRight(std::string s) {
    std::size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32)
        --n;
    s.resize(n);
    return s;
}

// Up to n bytes of the file's text from offset (decompressed for a compressed file).
std::string ReadTextAt(const std::string& fileName, std::int64_t offset, std::size_t n) {
    std::string raw(n, '\0');
    // A compressed file cannot be read at an offset, so the stream decompresses and discards
    // everything before it, and the cost grows with the offset.
    if (IsCompressedName(fileName)) {
        auto in = TInputStream::Open(fileName);
        in->SkipTo(offset);
        raw.resize(in->Read(raw.data(), raw.size()));
        return raw;
    }
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    // A single pread: a short read, or a failed one, gives a shorter or empty string instead of an
    // exception.
    ssize_t r = ::pread(fd, raw.data(), raw.size(), static_cast<off_t>(offset));
    ::close(fd);
    raw.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
    return raw;
}

} // namespace

std::vector<std::string> ReadFirstLines(const std::string& fileName, std::int64_t n,
                                        const std::string& encodingName) {
    std::vector<std::string> lines;
    TBlockTextReader reader(fileName);
    reader.BlockSize = 60 * 1024; // a few lines are wanted, not a block of megabytes
    reader.SetEncodingName(encodingName);
    std::string_view line;
    while (static_cast<std::int64_t>(lines.size()) < n && reader.NextLine(line))
        lines.push_back(TrimRight(std::string(line)));
    return lines;
}

std::string FilePreviewText(const std::string& fileName, std::int64_t lineCount) {
    // the text's size: a compressed file is previewed by what it holds
    const TTextExtent extent = IsCompressedName(fileName) ? TFileLineCountCache::GetExtent(fileName)
                                                          : TTextExtent{lineCount, FileSizeOf(fileName), true};
    // A negative count is resolved here, from the extent already read for a compressed file or
    // from the line-count cache for a plain one.
    if (lineCount < 0) lineCount = IsCompressedName(fileName) ? extent.Lines : TFileLineCountCache::GetLineCount(fileName);
    const std::int64_t size = extent.TextSize;
    const std::string sep = "\r\n\r\n...\r\n\r\n\r\n";
    // A 5 MB file of two lines takes this branch; a 5 MB file of 50,000 lines goes on to the
    // head-and-tail form.
    if (lineCount < 3 && size > 100000) {
        // Only the head is read: 100,000 characters take at most 400,000 bytes in any encoding.
        std::string bom = ReadByteOrderMark(fileName);
        TCharset cs = bom.empty() ? TCharset::Ansi : CharsetFromName(EncodingNameFromBom(bom));
        std::string raw = ReadTextAt(fileName, static_cast<std::int64_t>(bom.size()), 400004);
        std::string text;
        std::int64_t invalid = 0;
        DecodeAppend(cs, raw.data(), raw.size(), false, text, invalid);
        // Keep 100,000 characters (not bytes).
        std::size_t chars = 0, i = 0;
        // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "é" as C3 A9 moves i
        // by 2 and chars by 1, so the cut never splits a character.
        while (i < text.size() && chars < 100000) {
            ++chars;
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
        }
        text.resize(i);
        return text + sep;
    }
    const std::string enc = DetectEncodingName(fileName);
    std::string out;
    if (lineCount <= 100) {
        for (auto& l : ReadFirstLines(fileName, 100, enc))
            out += l + "\r\n";
        return out;
    }
    for (auto& l : ReadFirstLines(fileName, 80, enc))
        out += l + "\r\n";
    out += sep;
    // The tail of a large compressed file would cost decompressing all of it: the head only.
    if (!extent.Exact) return out;
    // The tail: the last 1 MiB, cut into lines; its first (possibly partial) line is dropped
    // unless the whole file fits.
    const std::int64_t tailSize = std::min<std::int64_t>(size, 1048576);
    std::string raw = ReadTextAt(fileName, size - tailSize, static_cast<std::size_t>(tailSize));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at "\r", "\n" or "\r\n", the pair counting once; the pass runs one past the end so a
    // last line without a terminator is kept. For example, "a\r\nb\n" gives "a" and "b".
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        if (i == raw.size() || raw[i] == '\n' || raw[i] == '\r') {
            if (i < raw.size() || start < i) lines.emplace_back(raw, start, i - start);
            if (i < raw.size() && raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // When the tail starts inside the file, its first line is probably cut, so it is dropped.
    if (size > tailSize && !lines.empty()) lines.erase(lines.begin());
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t from = lines.size() > 20 ? lines.size() - 20 : 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        out += lines[i] + "\r\n";
    return out;
}

} // namespace quandrel
