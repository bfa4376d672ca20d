#include "textio/TxtFileLineCounter.h"

#include "base/Exception.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quandrel {

std::int64_t TTxtFileLineCounter::CountLines() const {
    std::int64_t size = 0;
    return CountLines(size);
}

std::int64_t TTxtFileLineCounter::CountLines(std::int64_t& textSize) const {
    bool complete = true;
    std::int64_t raw = 0;
    return CountLines(textSize, -1, complete, raw);
}

std::int64_t TTxtFileLineCounter::CountLines(std::int64_t& textSize, std::int64_t maxText, bool& complete,
                                             std::int64_t& rawRead) const {
    const TCharset cs = CharsetFromName(DetectEncodingName(FileName));
    textSize = 0;
    complete = true;
    rawRead = 0;
    // a compressed file is counted on its decompressed text
    std::unique_ptr<TInputStream> stream;
    int fd = -1;
    if (IsCompressedName(FileName))
        stream = TInputStream::Open(FileName);
    else
        fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !stream) return 0; // it existed a moment ago (DetectEncodingName opened it)
    // The counting chunk size only bounds memory; counts do not depend on it.
    // A bounded count reads in pieces under 64 KiB, which the decompressing stream serves without
    // decoding ahead, so the raw bytes read match the text counted.
    const std::size_t ChunkSize = stream && maxText >= 0 ? 65535 : 4 * 1024 * 1024;
    struct stat st {};
    const std::size_t bufSize = !stream && ::fstat(fd, &st) == 0 && st.st_size >= 0 &&
                                        static_cast<std::uint64_t>(st.st_size) < ChunkSize
                                    ? static_cast<std::size_t>(st.st_size) + 1
                                    : ChunkSize;
    std::vector<unsigned char> buf(bufSize);
    std::int64_t count = 0, total = 0;
    unsigned char last2[2] = {0, 0}; // the file's last two bytes
    bool odd = false;                // UTF-16: a code unit split between two reads
    unsigned char pendingByte = 0;
    while (true) {
        if (maxText >= 0 && total >= maxText) {
            complete = false;
            break;
        }
        ssize_t r = stream
                        ? static_cast<ssize_t>(stream->Read(reinterpret_cast<char*>(buf.data()), buf.size()))
                        : ::read(fd, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        std::size_t n = static_cast<std::size_t>(r);
        if (cs == TCharset::Utf16LE || cs == TCharset::Utf16BE) {
            std::size_t i = 0;
            if (odd) {
                unsigned char a = pendingByte, b = buf[0];
                if (cs == TCharset::Utf16LE ? (a == 0x0A && b == 0) : (a == 0 && b == 0x0A)) ++count;
                i = 1;
            }
            for (; i + 1 < n; i += 2) {
                if (cs == TCharset::Utf16LE ? (buf[i] == 0x0A && buf[i + 1] == 0)
                                            : (buf[i] == 0 && buf[i + 1] == 0x0A))
                    ++count;
            }
            odd = i < n;
            if (odd) pendingByte = buf[i];
        } else {
            const unsigned char* p = buf.data();
            const unsigned char* end = p + n;
            while ((p = static_cast<const unsigned char*>(std::memchr(p, '\n', end - p)))) {
                ++count;
                ++p;
            }
        }
        if (n >= 2) {
            last2[0] = buf[n - 2];
            last2[1] = buf[n - 1];
        } else {
            last2[0] = last2[1];
            last2[1] = buf[0];
        }
        total += static_cast<std::int64_t>(n);
    }
    if (fd >= 0) ::close(fd);
    textSize = total;
    if (stream) rawRead = stream->RawPosition();
    if (!complete) return count;
    if (total == 0) return 0;
    if (cs == TCharset::Utf16LE || cs == TCharset::Utf16BE) {
        bool brk = total >= 2 && (cs == TCharset::Utf16LE ? (last2[0] == 0x0A && last2[1] == 0)
                                                          : (last2[0] == 0 && last2[1] == 0x0A));
        return brk ? count : count + 1;
    }
    if (last2[1] == '\n') return count;
    if (last2[1] == 0 && (total == 1 || last2[0] == '\n')) return count;
    return count + 1;
}

namespace {

struct TCountEntry {
    std::int64_t Size = 0;
    std::int64_t MtimeNs = 0;
    std::int64_t Count = 0;
    std::int64_t TextSize = 0;
};

std::mutex CacheMutex;
std::unordered_map<std::string, TCountEntry>& Cache() {
    static std::unordered_map<std::string, TCountEntry> cache;
    return cache;
}
std::unordered_map<std::string, TCountEntry>& Estimates() {
    static std::unordered_map<std::string, TCountEntry> estimates;
    return estimates;
}

// A file's size and modification time: a cached count holds while both are unchanged.
std::pair<std::int64_t, std::int64_t> Stamp(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    return {static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

} // namespace

std::int64_t TFileLineCountCache::GetLineCount(const std::string& fileName) {
    return Get(fileName).first;
}

std::int64_t TFileLineCountCache::GetTextSize(const std::string& fileName) {
    return Get(fileName).second;
}

std::pair<std::int64_t, std::int64_t> TFileLineCountCache::Get(const std::string& fileName) {
    const auto [size, mtime] = Stamp(fileName);
    {
        std::lock_guard<std::mutex> lock(CacheMutex);
        auto it = Cache().find(fileName);
        if (it != Cache().end() && it->second.Size == size && it->second.MtimeNs == mtime)
            return {it->second.Count, it->second.TextSize};
    }
    std::int64_t textSize = 0;
    std::int64_t count = TTxtFileLineCounter(fileName).CountLines(textSize);
    std::lock_guard<std::mutex> lock(CacheMutex);
    Cache()[fileName] = TCountEntry{size, mtime, count, textSize};
    return {count, textSize};
}

TTextExtent TFileLineCountCache::GetExtent(const std::string& fileName) {
    const auto [size, mtime] = Stamp(fileName);
    {
        std::lock_guard<std::mutex> lock(CacheMutex);
        auto it = Cache().find(fileName);
        if (it != Cache().end() && it->second.Size == size && it->second.MtimeNs == mtime)
            return {it->second.Count, it->second.TextSize, true};
        auto e = Estimates().find(fileName);
        if (e != Estimates().end() && e->second.Size == size && e->second.MtimeNs == mtime)
            return {e->second.Count, e->second.TextSize, false};
    }
    // Counting a large file before loading it is a pass over it of its own (decompressing a
    // compressed one twice): the head is counted and the rest extrapolated by the share of the
    // file it took.
    std::int64_t textSize = 0, raw = 0;
    bool complete = true;
    // A plain file's size is known: its head only has to show how long its lines are. A
    // compressed file's head of a few MiB shows whether its text is far beyond the whole-load
    // limit; only a file that may be near it is counted up to just past the limit.
    const bool packed = IsCompressedName(fileName);
    std::int64_t count =
        TTxtFileLineCounter(fileName).CountLines(textSize, PlainExtentSampleBytes, complete, raw);
    if (packed && !complete && raw > 0 &&
        static_cast<double>(textSize) * static_cast<double>(size) / static_cast<double>(raw) <
            4.0 * static_cast<double>(ExtentSampleBytes))
        count = TTxtFileLineCounter(fileName).CountLines(textSize, ExtentSampleBytes, complete, raw);
    if (!packed) raw = textSize;
    std::lock_guard<std::mutex> lock(CacheMutex);
    if (complete) {
        Cache()[fileName] = TCountEntry{size, mtime, count, textSize};
        return {count, textSize, true};
    }
    const double scale = raw > 0 ? static_cast<double>(size) / static_cast<double>(raw) : 1.0;
    // Text goes on past the head, so there is at least one line more than the head ended, even
    // when no line ended within it (a first line longer than the sample).
    TCountEntry e{size, mtime, std::max<std::int64_t>(static_cast<std::int64_t>(count * scale), count + 1),
                  packed ? std::max(static_cast<std::int64_t>(textSize * scale), textSize + 1) : size};
    Estimates()[fileName] = e;
    return {e.Count, e.TextSize, false};
}

void TFileLineCountCache::Clear() {
    std::lock_guard<std::mutex> lock(CacheMutex);
    Cache().clear();
    Estimates().clear();
}

} // namespace quandrel
