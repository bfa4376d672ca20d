#pragma once
// Small file helpers: sizes and their display text, modification times, and the text preview of a
// file (its first and last lines) shown on the source page and written to the log.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

// Raises Exception when the file cannot be opened.
std::int64_t FileSizeOf(const std::string& fileName);
// "512 Bytes", "1.500 KB", "3.000 MB", "   1.250 GB" (decimal point always ".").
std::string FileSizeText(std::int64_t size);
// Bytes of text the file holds: its size, or for a compressed file (.gz, .bz2, .xz, .zst) the
// size it decompresses to (counted once and cached with its line count). -1 when unreadable.
std::int64_t TextSizeOf(const std::string& fileName);
std::string FileSizeText(const std::string& fileName);
// The epoch when the file cannot be read.
std::chrono::system_clock::time_point FileLastWriteTime(const std::string& fileName);
// Up to n lines from the start, trailing white space removed.
std::vector<std::string> ReadFirstLines(const std::string& fileName, std::int64_t n,
                                        const std::string& encodingName);
// First 100 lines; or the first 80, "...", and the last 20; or, for a file of one or two huge
// lines, its first 100,000 characters. lineCount < 0 asks the line-count cache.
std::string FilePreviewText(const std::string& fileName, std::int64_t lineCount = -1);

} // namespace quandrel
