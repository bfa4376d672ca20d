#pragma once
// Reads a text file of any size line by line while holding only about one 1 MiB block of it.
// Lines come out in UTF-8 whatever the file's character set, without their line breaks
// (CR LF, LF or a lone CR), untrimmed.
#include "textio/CharsetUtil.h"
#include "textio/InputStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quandrel {

class TBlockTextReader {
public:
    static constexpr std::int64_t DefaultBlockSize = 1024 * 1024;
    // Bytes read at a time; a short look at a file (its first lines) takes a small block.
    std::int64_t BlockSize = DefaultBlockSize;

    TBlockTextReader() = default;
    explicit TBlockTextReader(const std::string& fileName) { Open(fileName); }
    ~TBlockTextReader();
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;

    // Opens the file (Exception when it cannot be opened) and selects the decoder from its
    // byte-order mark ("Auto Detect"). A compressed file (.gz, .bz2, .xz, .zst) is read
    // decompressed, as a stream; its FileSize is then -1 (not known before the end).
    void Open(const std::string& fileName);
    // "" or "Auto Detect" take the name from the byte-order mark read at Open.
    void SetEncodingName(const std::string& name);
    void SetStartPosition(std::int64_t position);
    void Reset();
    // Exact: decodes the next block when the current one is used up.
    bool HasMoreLines();
    // Next line into CurrentLine; CurrentLine becomes empty when nothing is left.
    void ReadLine();
    // The allocation-free form: a view of the next line, valid until the next call.
    bool NextLine(std::string_view& line);
    void CloseFile();

    std::string FileName;
    std::string CurrentLine;
    std::int64_t LineNumber = 0;
    std::int64_t FileSize = 0;
    std::int64_t StartPosition = 0;
    std::string EncodingName = EncAutoDetect;
    std::string ByteOrderMark;
    // Bytes that were not valid in the chosen character set (taken in their single-byte reading).
    std::int64_t InvalidBytes = 0;
    // The line that held the first of them (UTF-8 files), 0 while there was none.
    std::int64_t FirstInvalidLine = 0;
    // When false, the first invalid bytes are not logged here: the caller reports them itself.
    bool LogInvalidBytes = true;
    // A line longer than this is an Exception naming the file and line, raised before more of it
    // is held: memory stays bounded whatever the file holds.
    std::int64_t MaxLineBytes = DefaultMaxLineBytes();
    // QUANDREL_MAX_STATEMENT_BYTES, else MaxStatementBytes of [Load] in config.ini, else 256 MiB.
    static std::int64_t DefaultMaxLineBytes();
    // The error of a statement past that limit, at the given line of the file.
    static std::string TooLongText(const std::string& fileName, std::int64_t lineNumber, std::int64_t limit);

private:
    bool Fill();
    void GrowChunk(std::size_t size);
    void ClearBuffers();
    void NoteInvalid(const char* data, std::size_t size, std::size_t pendingBefore);
    [[noreturn]] void LineTooLong(std::int64_t lineNumber);

    int Fd = -1;
    std::unique_ptr<TInputStream> Stream; // compressed files
    bool StreamEnded = false;
    TCharset Charset = TCharset::Ansi;
    std::int64_t ReadPos = 0;
    std::string Raw;     // bytes read but not yet decoded (a split character)
    std::string Pending; // decoded text not yet cut into whole lines
    std::string Text;    // decoded whole lines being handed out
    std::size_t TextPos = 0;
    // Leading bytes of Pending already searched for a line break without finding one, so a long
    // line is searched once, not once per block.
    std::size_t PendingScanned = 0;
    bool TextHasCR = false;
    std::string Chunk; // grown once, never shrunk: ChunkLen bytes of it are in use
    std::size_t ChunkLen = 0;
};

} // namespace quandrel
