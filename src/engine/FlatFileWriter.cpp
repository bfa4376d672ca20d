/*
 * Owns the stdio stream of one output file. OpenFile starts a fresh file after moving any previous
 * one aside and writes the byte-order mark, and OpenFileForAppend continues an existing file.
 * WriteText converts and writes text, and FlushFile and CloseFile finish the file. Each failure
 * throws an Exception naming the file and the system error text.
 */
#include "engine/FlatFileWriter.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

TFlatFileWriter::~TFlatFileWriter() {
    // Closes without checking the result, because a destructor must not throw; CloseFile is where
    // close errors surface.
    if (Stream) std::fclose(Stream);
}

void TFlatFileWriter::OpenFile() {
    // A stream left open by an earlier call is closed first, so at most one file is held at a
    // time.
    CloseFile();
    EnsureFolder();
    std::error_code ec;
    if (fs::exists(FileNameInUse, ec)) {
        std::string bak = FileNameInUse + ".bak";
        // Any older .bak is removed, so only the most recent previous file is kept; an error here
        // is not reported because rename reuses ec.
        fs::remove(bak, ec);
        fs::rename(FileNameInUse, bak, ec);
        if (ec)
            throw Exception("Cannot rename \"" + FileNameInUse + "\" to \"" + bak + "\": " + ec.message());
    }
    Stream = std::fopen(FileNameInUse.c_str(), "wb");
    if (!Stream) throw Exception("Cannot create file \"" + FileNameInUse + "\": " + std::strerror(errno));
    const char* bom = nullptr;
    std::size_t len = 0;
    if (Encoding == "UTF-8 + BOM")
        bom = "\xEF\xBB\xBF", len = 3;
    else if (Encoding == "Unicode")
        bom = "\xFF\xFE", len = 2;
    else if (Encoding == "Unicode Big Endian")
        bom = "\xFE\xFF", len = 2;
    if (bom && std::fwrite(bom, 1, len, Stream) != len)
        throw Exception("Cannot write file \"" + FileNameInUse + "\": " + std::strerror(errno));
}

void TFlatFileWriter::OpenFileForAppend() {
    CloseFile();
    EnsureFolder();
    Stream = std::fopen(FileNameInUse.c_str(), "ab");
    if (!Stream) throw Exception("Cannot open file \"" + FileNameInUse + "\": " + std::strerror(errno));
}

void TFlatFileWriter::WriteText(const std::string& text) {
    if (!Stream) throw Exception("File \"" + FileNameInUse + "\" is not open.");
    std::string bytes;
    const std::string* out = &text;
    // An encoding name that contains "UTF-8", equals "ANSI" or "Ansi", or is empty is written
    // unchanged. Any other name, not only "Unicode", gives UTF-16, which is big-endian only for
    // "Unicode Big Endian".
    bool utf8 = Encoding.find("UTF-8") != std::string::npos || Encoding == "ANSI" || Encoding == "Ansi" ||
                Encoding.empty();
    if (!utf8) {
        bytes = Utf8ToUtf16Bytes(text, Encoding == "Unicode Big Endian");
        out = &bytes;
    }
    if (std::fwrite(out->data(), 1, out->size(), Stream) != out->size())
        throw Exception("Cannot write file \"" + FileNameInUse + "\": " + std::strerror(errno));
}

void TFlatFileWriter::FlushFile() {
    if (Stream && std::fflush(Stream) != 0)
        throw Exception("Cannot write file \"" + FileNameInUse + "\": " + std::strerror(errno));
}

void TFlatFileWriter::CloseFile() {
    if (!Stream) return;
    std::FILE* s = Stream;
    // The pointer is cleared before fclose, so a failed close is not tried again by a later
    // CloseFile or by the destructor.
    Stream = nullptr;
    if (std::fclose(s) != 0)
        throw Exception("Cannot close file \"" + FileNameInUse + "\": " + std::strerror(errno));
}

std::string Utf8ToUtf16Bytes(const std::string& text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](unsigned u) {
        if (bigEndian) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        } else {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned c = p[i];
        unsigned cp = 0xFFFD;
        std::size_t len = 1;
        // Lead bytes are told apart by their high bits, and each continuation byte must match
        // 10xxxxxx. A bad or truncated sequence yields U+FFFD and moves on one byte, so the next
        // byte is tried as a lead.
        if (c < 0x80)
            cp = c;
        else if ((c >> 5) == 6 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80)
            cp = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F), len = 2;
        else if ((c >> 4) == 14 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80)
            cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F), len = 3;
        else if ((c >> 3) == 30 && i + 3 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80 &&
                 (p[i + 3] & 0xC0) == 0x80)
            cp =
                ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F),
            len = 4;
        i += len;
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives D83D and then DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

} // namespace quandrel
