#pragma once
// Counting the lines of a whole file without decoding it, and a process-wide cache of the counts.
#include <cstdint>
#include <string>

namespace quandrel {

class TTxtFileLineCounter {
public:
    explicit TTxtFileLineCounter(std::string fileName) : FileName(std::move(fileName)) {}
    // Line breaks (LF, or the LF code unit of UTF-16), plus one for an unterminated last line.
    std::int64_t CountLines() const;
    static std::int64_t CountLines(const std::string& fileName) {
        return TTxtFileLineCounter(fileName).CountLines();
    }
    const std::string FileName;
};

class TFileLineCountCache {
public:
    // Counts again only when the file at that exact path changed size or modification time.
    // Safe to call from several threads.
    static std::int64_t GetLineCount(const std::string& fileName);
    static void Clear();
};

} // namespace quandrel
