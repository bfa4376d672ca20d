#include "textio/TxtFileLineCounter.h"

#include "base/Exception.h"
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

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
    const TCharset cs = CharsetFromName(DetectEncodingName(FileName));
    textSize = 0;
    // a compressed file is counted on its decompressed text
    std::unique_ptr<TInputStream> stream;
    int fd = -1;
    if (IsCompressedName(FileName))
        stream = TInputStream::Open(FileName);
    else
        fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && !stream) return 0; // it existed a moment ago (DetectEncodingName opened it)
    // The counting chunk size only bounds memory; counts do not depend on it.
    constexpr std::size_t ChunkSize = 4 * 1024 * 1024;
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

} // namespace

std::int64_t TFileLineCountCache::GetLineCount(const std::string& fileName) {
    return Get(fileName).first;
}

std::int64_t TFileLineCountCache::GetTextSize(const std::string& fileName) {
    return Get(fileName).second;
}

std::pair<std::int64_t, std::int64_t> TFileLineCountCache::Get(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    const std::int64_t size = st.st_size;
    const std::int64_t mtime =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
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

void TFileLineCountCache::Clear() {
    std::lock_guard<std::mutex> lock(CacheMutex);
    Cache().clear();
}

} // namespace quandrel
