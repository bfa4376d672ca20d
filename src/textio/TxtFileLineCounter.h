#pragma once
// Counting the lines of a whole file without decoding it, and a process-wide cache of the counts.
#include <cstdint>
#include <string>
#include <utility>

namespace quandrel {

class TTxtFileLineCounter {
public:
    explicit TTxtFileLineCounter(std::string fileName) : FileName(std::move(fileName)) {}
    // Line breaks (LF, or the LF code unit of UTF-16), plus one for an unterminated last line.
    // A compressed file (.gz, .bz2, .xz, .zst) is counted on its decompressed text.
    std::int64_t CountLines() const;
    // Also the number of bytes of text read (the decompressed size of a compressed file).
    std::int64_t CountLines(std::int64_t& textSize) const;
    // At most about maxText bytes of text (all when negative); complete tells whether the text
    // ended within them, rawRead the bytes of the file read for them.
    std::int64_t CountLines(std::int64_t& textSize, std::int64_t maxText, bool& complete,
                            std::int64_t& rawRead) const;
    static std::int64_t CountLines(const std::string& fileName) {
        return TTxtFileLineCounter(fileName).CountLines();
    }
    const std::string FileName;
};

// Lines and bytes of a file's text, counted, or estimated for a large compressed file.
struct TTextExtent {
    std::int64_t Lines = 0;
    std::int64_t TextSize = 0;
    bool Exact = true;
};

class TFileLineCountCache {
public:
    // GetExtent counts a file's head of PlainExtentSampleBytes; a compressed file whose head
    // does not show a text of at least four times ExtentSampleBytes is counted up to
    // ExtentSampleBytes exactly. (Just over 20 MiB: whether a compressed file's text is larger
    // than that decides whether it is loaded whole.)
    static constexpr std::int64_t ExtentSampleBytes = 20LL * 1024 * 1024 + 1;
    static constexpr std::int64_t PlainExtentSampleBytes = 4LL * 1024 * 1024;
    // Exact for files whose text ends within the sample; beyond it, the lines (and a compressed
    // file's text size) are extrapolated from the head by the share of the file it took. Cheap
    // to ask again; an exact count made meanwhile is preferred.
    static TTextExtent GetExtent(const std::string& fileName);
    // Counts again only when the file at that exact path changed size or modification time.
    // Safe to call from several threads.
    static std::int64_t GetLineCount(const std::string& fileName);
    // Bytes of text in the file: its size, or the decompressed size of a compressed file.
    static std::int64_t GetTextSize(const std::string& fileName);
    static void Clear();

private:
    static std::pair<std::int64_t, std::int64_t> Get(const std::string& fileName);
};

} // namespace quandrel
