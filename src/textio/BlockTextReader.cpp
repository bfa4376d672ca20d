/*
 * Reads a text file, plain or through a compressed input stream, in blocks and hands it out line
 * by line, decoding each block with the chosen charset. Bytes pass through three buffers: Raw
 * holds undecoded bytes cut off at a block end, Pending holds decoded text after the last line
 * break, and Text holds the whole lines that NextLine walks with TextPos. Open reads the byte
 * order mark and sets up the source, and Reset rewinds to StartPosition. Fill refills Text
 * whenever NextLine or HasMoreLines finds it used up. A line longer than MaxLineBytes ends the
 * reading with an exception, and the line of the first invalid bytes is noted.
 */
#include "textio/BlockTextReader.h"

#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Places.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quandrel {

TBlockTextReader::~TBlockTextReader() {
    CloseFile();
}

// The environment variable comes first, then MaxStatementBytes of [Load] in the config file, then
// 256 MiB. A value that is zero, negative or not a number (atoll gives 0) falls through to the
// next source. Any exception while reading the config file is swallowed.
std::int64_t TBlockTextReader::DefaultMaxLineBytes() {
    constexpr std::int64_t fallback = 256LL * 1024 * 1024;
    if (const char* env = std::getenv("QUANDREL_MAX_STATEMENT_BYTES")) {
        const long long v = std::atoll(env);
        if (v > 0) return v;
    }
    try {
        TIniFile ini(TPlaces::ConfigIniFile());
        const std::int64_t v = ini.ReadInteger("Load", "MaxStatementBytes", fallback);
        if (v > 0) return v;
    } catch (...) {
    }
    return fallback;
}

void TBlockTextReader::Open(const std::string& fileName) {
    CloseFile();
    FileName = fileName;
    FirstInvalidLine = 0;
    // The mark is read before the source is opened, so both paths take the charset from it.
    ByteOrderMark = ReadByteOrderMark(fileName);
    if (IsCompressedName(fileName)) {
        Stream = TInputStream::Open(fileName);
        // A compressed source has no known size, so -1 is stored and the end is taken from
        // StreamEnded instead.
        FileSize = -1;
        StartPosition = 0;
        InvalidBytes = 0;
        EncodingName = EncAutoDetect;
        Charset = CharsetFromName(EncodingNameFromBom(ByteOrderMark));
        Reset();
        return;
    }
    Fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(Fd, &st) != 0) {
        int e = errno;
        // The descriptor is closed before the throw, so a failed Open leaves no file open.
        CloseFile();
        throw Exception("Cannot read file \"" + fileName + "\": " + std::strerror(e));
    }
    FileSize = static_cast<std::int64_t>(st.st_size);
    StartPosition = 0;
    InvalidBytes = 0;
    EncodingName = EncAutoDetect;
    Charset = CharsetFromName(EncodingNameFromBom(ByteOrderMark));
    Reset();
}

void TBlockTextReader::SetEncodingName(const std::string& name) {
    // An empty or auto-detect name falls back to the charset the byte order mark names. No Reset
    // follows, so only bytes decoded after this call use the new charset.
    EncodingName = (name.empty() || name == EncAutoDetect) ? EncodingNameFromBom(ByteOrderMark) : name;
    Charset = CharsetFromName(EncodingName);
    TLog::GetLogger().Debug("BlockTextReader EncodingName " + EncodingName);
}

void TBlockTextReader::SetStartPosition(std::int64_t position) {
    // A negative position becomes 0, which Reset then moves past the byte order mark; a non-zero
    // position is used as given.
    StartPosition = position < 0 ? 0 : position;
    Reset();
}

void TBlockTextReader::ClearBuffers() {
    Raw.clear();
    Pending.clear();
    Text.clear();
    TextPos = 0;
    TextHasCR = false;
    PendingScanned = 0;
}

void TBlockTextReader::Reset() {
    ClearBuffers();
    LineNumber = 0;
    FirstInvalidLine = 0;
    CurrentLine.clear();
    ReadPos = StartPosition;
    // The mark never reaches the lines.
    if (ReadPos == 0) ReadPos = static_cast<std::int64_t>(ByteOrderMark.size());
    if (Stream) {
        // The stream is moved to the read position and its end flag is cleared, so a Reset rereads
        // from there.
        Stream->SkipTo(ReadPos);
        StreamEnded = false;
    }
}

void TBlockTextReader::CloseFile() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
    Stream.reset();
}

bool TBlockTextReader::HasMoreLines() {
    if (TextPos < Text.size()) return true;
    // An answer of false comes without a Fill only when every buffer is empty and the source is
    // exhausted; otherwise Fill decides, and it may find only NUL padding left.
    if (Pending.empty() && Raw.empty() && (Stream ? StreamEnded : (Fd < 0 || ReadPos >= FileSize)))
        return false;
    return Fill();
}

// Growing a string zero-fills it: the chunk buffer grows once and is then reused as it is.
void TBlockTextReader::GrowChunk(std::size_t size) {
    if (Chunk.size() < size) Chunk.resize(size);
}

// Decodes the next piece of the file and leaves the whole lines of it in Text. The part after the
// last line break is held back in Pending and joined to the next piece, so a line cut by a block
// end (even one longer than a block) comes out whole. Returns false at the end of the file.
bool TBlockTextReader::Fill() {
    Text.clear();
    TextPos = 0;
    while (true) {
        bool atEnd = Stream ? StreamEnded : (Fd < 0 || ReadPos >= FileSize);
        if (!atEnd && Stream) {
            // Raw, the bytes left undecoded last round such as part of a multi-byte character, is
            // copied to the front of the chunk so the decoder sees those bytes joined to the new
            // block.
            GrowChunk(Raw.size() + static_cast<std::size_t>(BlockSize));
            std::memcpy(Chunk.data(), Raw.data(), Raw.size());
            const std::size_t got =
                Stream->Read(Chunk.data() + Raw.size(), static_cast<std::size_t>(BlockSize));
            ReadPos += static_cast<std::int64_t>(got);
            ChunkLen = Raw.size() + got;
            // A short read marks the end of the stream; a stream whose length is an exact multiple
            // of BlockSize ends on the next, empty, read.
            atEnd = StreamEnded = got < static_cast<std::size_t>(BlockSize);
            const std::int64_t before = InvalidBytes;
            const std::size_t pendingBefore = Pending.size();
            std::size_t used = DecodeAppend(Charset, Chunk.data(), ChunkLen, atEnd, Pending, InvalidBytes);
            // Only the first piece with invalid bytes is located, because later pieces find
            // InvalidBytes already above zero.
            if (before == 0 && InvalidBytes > 0) NoteInvalid(Chunk.data(), used, pendingBefore);
            // Bytes DecodeAppend did not use are kept in Raw for the next round.
            Raw.assign(Chunk.data() + used, ChunkLen - used);
        } else if (!atEnd) {
            // At most BlockSize bytes are read, and fewer near the end of the file.
            std::int64_t want = std::min<std::int64_t>(BlockSize, FileSize - ReadPos);
            GrowChunk(Raw.size() + static_cast<std::size_t>(want));
            std::memcpy(Chunk.data(), Raw.data(), Raw.size());
            std::size_t got = 0;
            while (got < static_cast<std::size_t>(want)) {
                // pread reads at an explicit offset. The loop continues after short reads and
                // retries on EINTR; zero or any other error ends it.
                ssize_t r = ::pread(Fd, Chunk.data() + Raw.size() + got, static_cast<std::size_t>(want) - got,
                                    static_cast<off_t>(ReadPos + static_cast<std::int64_t>(got)));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                got += static_cast<std::size_t>(r);
            }
            // A file that got shorter since Open now ends where the read stopped.
            if (got < static_cast<std::size_t>(want))
                FileSize = ReadPos + static_cast<std::int64_t>(got); // shrunk
            ReadPos += static_cast<std::int64_t>(got);
            ChunkLen = Raw.size() + got;
            atEnd = ReadPos >= FileSize;
            const std::int64_t before = InvalidBytes;
            const std::size_t pendingBefore = Pending.size();
            std::size_t used = DecodeAppend(Charset, Chunk.data(), ChunkLen, atEnd, Pending, InvalidBytes);
            if (before == 0 && InvalidBytes > 0) NoteInvalid(Chunk.data(), used, pendingBefore);
            Raw.assign(Chunk.data() + used, ChunkLen - used);
        } else if (!Raw.empty()) {
            const std::int64_t before = InvalidBytes;
            const std::size_t pendingBefore = Pending.size();
            DecodeAppend(Charset, Raw.data(), Raw.size(), true, Pending, InvalidBytes);
            if (before == 0 && InvalidBytes > 0) NoteInvalid(Raw.data(), Raw.size(), pendingBefore);
            Raw.clear();
        }
        if (Pending.empty()) return false;
        std::size_t cut;
        if (atEnd) {
            cut = Pending.size();
            // Trailing NUL padding after the last line break is not a line.
            std::size_t lastBreak = Pending.find_last_of("\r\n");
            std::size_t tail = lastBreak == std::string::npos ? 0 : lastBreak + 1;
            if (tail < Pending.size() && Pending.find_first_not_of('\0', tail) == std::string::npos)
                cut = tail;
        } else {
            std::size_t n = Pending.size();
            // A piece that ends on LF hands out all of Pending.
            if (Pending[n - 1] == '\n') {
                cut = n;
            } else {
                // A CR at the very end may be the first half of CR LF: keep it back. Bytes
                // searched on an earlier round are not searched again.
                std::size_t i = n - 1;
                cut = 0;
                // The scan starts below the last byte, so a final CR is never a cut by itself, and
                // it goes down to PendingScanned inclusive. Example: "ab\r" gives cut 0 and more
                // is read; "a\nb" gives cut 2, leaving "b" in Pending.
                while (i > PendingScanned) {
                    --i;
                    char c = Pending[i];
                    if (c == '\n' || c == '\r') {
                        cut = i + 1;
                        break;
                    }
                }
            }
            if (cut == 0) { // no line break yet: read more
                // The next round's scan goes down to index n-1, so it also checks the byte held
                // back here.
                PendingScanned = n - 1;
                // Pending with no line break that is already over the limit stops the reading now,
                // before more is read into memory.
                if (static_cast<std::int64_t>(Pending.size()) > MaxLineBytes) LineTooLong(LineNumber + 1);
                continue;
            }
        }
        PendingScanned = 0;
        // The swap moves the decoded text into Text without copying; the part after cut is copied
        // back to Pending, and Text is cut to whole lines.
        Text.swap(Pending);
        Pending.assign(Text, cut, std::string::npos);
        Text.resize(cut);
        // Whether Text holds any CR picks NextLine's scan: a plain LF search when it holds none, a
        // CR, LF and CR LF scan otherwise.
        TextHasCR = std::memchr(Text.data(), '\r', Text.size()) != nullptr;
        if (!Text.empty()) return true;
        // Text can be empty only at the end, when nothing but NUL padding remained.
        if (atEnd) {
            Pending.clear();
            return false;
        }
    }
}

bool TBlockTextReader::NextLine(std::string_view& line) {
    // line points into Text, so it stays valid only until a later call makes Fill replace Text.
    if (TextPos >= Text.size()) {
        if (!Fill()) {
            line = {};
            return false;
        }
    }
    const char* base = Text.data() + TextPos;
    std::size_t rest = Text.size() - TextPos;
    std::size_t len;
    std::size_t skip;
    if (!TextHasCR) {
        const void* nl = std::memchr(base, '\n', rest);
        len = nl ? static_cast<const char*>(nl) - base : rest;
        skip = nl ? len + 1 : len;
    } else {
        len = 0;
        while (len < rest && base[len] != '\n' && base[len] != '\r')
            ++len;
        skip = len;
        if (len < rest) {
            skip = len + 1;
            // CR LF counts as one break, and a lone CR or LF ends a line too. Example: "a\r\nb"
            // gives "a" with skip 3, then "b" with skip 1.
            if (base[len] == '\r' && len + 1 < rest && base[len + 1] == '\n') skip = len + 2;
        }
    }
    // A line over the limit can still arrive here when Fill got it whole in one piece; the check
    // measures the line without its break.
    if (static_cast<std::int64_t>(len) > MaxLineBytes) LineTooLong(LineNumber + 1);
    line = std::string_view(base, len);
    TextPos += skip;
    ++LineNumber;
    return true;
}

// The reader ends at the overlong line: what it holds is let go, and nothing after it is read
// (resuming inside the line would hand out its tail as lines of their own).
void TBlockTextReader::LineTooLong(std::int64_t lineNumber) {
    ClearBuffers();
    // Swapping with empty strings frees their capacity, which clear alone keeps.
    std::string().swap(Pending);
    std::string().swap(Text);
    Raw.clear();
    // The source is marked as exhausted, so HasMoreLines returns false from now on.
    if (Stream)
        StreamEnded = true;
    else
        ReadPos = FileSize;
    throw Exception(TooLongText(FileName, lineNumber, MaxLineBytes));
}

std::string TBlockTextReader::TooLongText(const std::string& fileName, std::int64_t lineNumber,
                                          std::int64_t limit) {
    return fileName + ":" + std::to_string(lineNumber) + ": a statement longer than " +
           std::to_string(limit) +
           " bytes (MaxStatementBytes of [Load] in config.ini, or QUANDREL_MAX_STATEMENT_BYTES); "
           "the rest of the file was not read";
}

// Where the first bytes that are not valid UTF-8 stand: the lines handed out, those decoded
// but not yet cut, and the line breaks before the bad byte in this piece.
void TBlockTextReader::NoteInvalid(const char* data, std::size_t size, std::size_t pendingBefore) {
    // Example: with 10 lines handed out, one unread line break left in Text, none in Pending and
    // two before the bad byte in this piece, the line is 14.
    std::int64_t line = LineNumber + 1;
    if (TextPos < Text.size())
        line += std::count(Text.begin() + static_cast<std::ptrdiff_t>(TextPos), Text.end(), '\n');
    line += std::count(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(pendingBefore), '\n');
    // Only for UTF-8 is the bad byte's offset within the piece found; for other charsets the line
    // is counted up to the start of the piece.
    if (Charset == TCharset::Utf8) {
        const std::size_t at = std::min(FirstInvalidUtf8(data, size), size);
        line += std::count(data, data + at, '\n');
    }
    FirstInvalidLine = line;
    if (LogInvalidBytes)
        TLog::GetLogger().Warn(FileName + ":" + std::to_string(line) + ": bytes that are not valid " +
                               EncodingName + " were read as single-byte characters");
}

void TBlockTextReader::ReadLine() {
    // CurrentLine is a copy, so it stays valid after later refills; at the end of the file it is
    // empty.
    std::string_view line;
    if (NextLine(line))
        CurrentLine.assign(line);
    else
        CurrentLine.clear();
}

} // namespace quandrel
