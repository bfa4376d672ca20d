#pragma once
// Reading a file's bytes in order, decompressed on the fly when its name ends in .gz, .bz2, .xz or
// .zst, so every reader sees the text the file holds and no temporary copy is made. The syntax of
// such a file is that of the extension before the compression one (x.nt.gz is N-Triples).
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

enum class TCompression : std::uint8_t { None, Gzip, Bzip2, Xz, Zstd };

// The name endings read decompressed (lower case, without the dot).
struct TCompressionSuffix {
    std::string_view Suffix;
    TCompression Kind;
};
inline constexpr TCompressionSuffix CompressionSuffixes[] = {{"gz", TCompression::Gzip},
                                                             {"bz2", TCompression::Bzip2},
                                                             {"xz", TCompression::Xz},
                                                             {"zst", TCompression::Zstd}};

// By the name's last extension, letter case ignored.
TCompression CompressionOf(std::string_view fileName);
inline bool IsCompressedName(std::string_view fileName) {
    return CompressionOf(fileName) != TCompression::None;
}
// The compression extensions read, lower case without the dot: "gz", "bz2", "xz", "zst".
const std::vector<std::string>& CompressionExtensions();
// The name without its compression extension ("x.nt.gz" -> "x.nt"); other names unchanged.
std::string_view WithoutCompressionExtension(std::string_view fileName);

class TInputStream {
public:
    // Exception "Cannot open file ..." when the file cannot be opened.
    static std::unique_ptr<TInputStream> Open(const std::string& fileName);
    virtual ~TInputStream();
    TInputStream(const TInputStream&) = delete;
    TInputStream& operator=(const TInputStream&) = delete;

    // Up to n bytes of the (decompressed) text; fewer only at its end, 0 once it is over.
    // Exception when the compressed data is damaged or cut short.
    std::size_t Read(char* buf, std::size_t n);
    // Back to the first byte.
    void Rewind();
    // Moves forward to the given position of the text (reads and drops what lies before it).
    void SkipTo(std::int64_t position);
    std::int64_t Position() const { return Pos; }
    // Bytes of the file itself read so far (ahead of Position's text when decoding ahead).
    virtual std::int64_t RawPosition() const { return RawPos; }
    const std::string& FileName() const { return Name; }

protected:
    TInputStream(std::string fileName, int fd) : Name(std::move(fileName)), Fd(fd) {}
    // One step of the decoder: at most n bytes; 0 at the end of the data.
    virtual std::size_t Decode(char* buf, std::size_t n) = 0;
    virtual void ResetDecoder() = 0;
    // Raw bytes of the file for the decoders.
    std::size_t ReadRaw(char* buf, std::size_t n);
    [[noreturn]] void Damaged(const std::string& what) const;
    std::string Name;
    int Fd;
    std::int64_t Pos = 0;
    std::int64_t RawPos = 0;
};

// A stdio stream over TInputStream (plain files are opened with fopen). Supports reading, rewind
// and fseek to an absolute position at or after the current one. nullptr with errno set on failure.
std::FILE* OpenInputFile(const std::string& fileName);

// For C parsers that read through callbacks (libxml2's xmlReaderForIO, xmlReadIO): the context
// is a TInputStream released from OpenForCallbacks; the close callback frees it. Read gives -1 on
// damaged data.
void* OpenForCallbacks(const std::string& fileName);
int InputStreamReadCallback(void* context, char* buf, int len);
int InputStreamCloseCallback(void* context);

// A std::istream over TInputStream for readers written against streams; seekg(0) rewinds.
class TInputFileStream : public std::istream {
public:
    TInputFileStream();
    explicit TInputFileStream(const std::string& fileName, std::ios::openmode = std::ios::in);
    ~TInputFileStream() override;
    void open(const std::string& fileName, std::ios::openmode = std::ios::in);
    bool is_open() const;
    void close();

private:
    class TBuf;
    std::unique_ptr<TBuf> Buf;
};

} // namespace quandrel
