#pragma once
// Character sets of text files: byte-order marks, the encoding names the rest of the system passes
// around, and decoders into UTF-8 (the one text form used inside the program).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quandrel {

inline constexpr const char* EncUtf8 = "UTF-8";
inline constexpr const char* EncUnicode = "Unicode"; // UTF-16 little-endian
inline constexpr const char* EncUnicodeBigEndian = "Unicode Big Endian";
inline constexpr const char* EncAnsi = "Ansi"; // Windows-1252 here
inline constexpr const char* EncAutoDetect = "Auto Detect";

// EF BB BF, FF FE or FE FF when the file starts with one of them, else empty. Raises Exception when
// the file cannot be opened.
std::string ReadByteOrderMark(const std::string& fileName);
// "UTF-8", "Unicode", "Unicode Big Endian", or "Ansi" for anything else (also no mark).
std::string EncodingNameFromBom(std::string_view bom);
// For files without a mark: "UTF-8" unless the first 4 bytes look like UTF-16.
std::string GuessEncodingName(const std::string& fileName);
std::string DetectEncodingName(const std::string& fileName);

enum class TCharset : std::uint8_t { Utf8, Utf16LE, Utf16BE, Ansi };
// "Ansi" and unknown names select the single-byte code page.
TCharset CharsetFromName(std::string_view name);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, std::uint32_t cp);
// The Windows-1252 reading of one byte as a code point (undefined bytes map to the C1 control).
std::uint32_t Cp1252ToUnicode(unsigned char b);

// Decodes bytes into UTF-8 appended to out. Returns the number of bytes consumed: a sequence cut
// off by the end of the input stays unconsumed unless final is true. Invalid UTF-8 bytes are taken
// one by one in their single-byte reading, so nothing is lost; invalid counts them.
// Offset of the first byte of p that does not start a valid UTF-8 sequence (a sequence cut off
// by the end counts as valid); n when there is none.
std::size_t FirstInvalidUtf8(const char* p, std::size_t n);
std::size_t DecodeAppend(TCharset cs, const char* p, std::size_t n, bool final, std::string& out,
                         std::int64_t& invalid);

} // namespace quandrel
