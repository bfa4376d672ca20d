// Compressed files (.gz, .bz2, .xz, .zst) read as the text they hold: the stream itself, the
// block reader, line counts, the preview, stdio and istream access, and the folder mask.
#include "Compress.h"
#include "TextioTestUtil.h"
#include "base/Exception.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"
#include "textio/FileUtil.h"
#include "textio/FolderScanner.h"
#include "textio/InputStream.h"
#include "textio/TxtFileLineCounter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quandrel;
using namespace quandrel::testing;
using quandrel::testdata::CompressFile;

namespace {

// Each compression test repeats its checks once per extension in this list, naming the packed file
// with it.
const std::vector<std::string> kCompressions = {"gz", "bz2", "xz", "zst"};

// Lines of varied length, long enough to cross the decoders' and the reader's buffers.
std::string SampleText(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i) {
        s += "line " + std::to_string(i) + " \xC3\xA4\xE2\x82\xAC ";
        s.append(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
        s += i % 5 == 0 ? "\r\n" : "\n";
    }
    return s;
}

// Reads in 7777-byte pieces until Read returns 0; the odd size keeps reads out of step with the
// decoders' buffers, and an exception from Read passes straight to the caller, which the damage
// test relies on.
std::string ReadAllOf(TInputStream& in) {
    std::string out, buf(7777, '\0');
    while (std::size_t n = in.Read(buf.data(), buf.size()))
        out.append(buf, 0, n);
    return out;
}

// Every line the block reader yields, with no encoding set, so packed and plain files can be
// compared line for line.
std::vector<std::string> Lines(const std::string& file) {
    TBlockTextReader r(file);
    std::vector<std::string> out;
    std::string_view line;
    while (r.NextLine(line))
        out.emplace_back(line);
    return out;
}

TEST(CompressedInput, NamesSelectTheDecoderAndTheSyntaxBeforeIt) {
    struct Case {
        const char* Name;
        TCompression Kind;
        const char* Plain;
    } cases[] = {{"x.nt.gz", TCompression::Gzip, "x.nt"},
                 {"dir.v2/x.ttl.BZ2", TCompression::Bzip2, "dir.v2/x.ttl"},
                 {"x.rdf.xz", TCompression::Xz, "x.rdf"},
                 {"x.nt.zst", TCompression::Zstd, "x.nt"},
                 {"x.nt", TCompression::None, "x.nt"},
                 {"gz", TCompression::None, "gz"},
                 {"dir.gz/x", TCompression::None, "dir.gz/x"},
                 {"x.tgz", TCompression::None, "x.tgz"}};
    // Only the last extension picks a decoder, matched without regard to case (.BZ2); a dot in a
    // folder name, a bare "gz" or "x.tgz" leaves the name as it is.
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CompressionOf(c.Name), c.Kind);
        EXPECT_EQ(WithoutCompressionExtension(c.Name), c.Plain);
    }
}

TEST(CompressedInput, EveryFormatGivesTheTextBackAndRewinds) {
    TTempDir dir;
    const std::string text = SampleText(60000); // several MiB: many decoder and reader blocks
    const std::string plain = dir.Write("t.txt", text);
    for (const auto& ext : kCompressions) {
        SCOPED_TRACE(ext);
        const std::string packed = dir.Path + "/t.txt." + ext;
        CompressFile(plain, packed);
        auto in = TInputStream::Open(packed);
        EXPECT_EQ(ReadAllOf(*in), text);
        // Position counts bytes of the decompressed text, not of the packed file.
        EXPECT_EQ(in->Position(), static_cast<std::int64_t>(text.size()));
        in->Rewind();
        // After Rewind, SkipTo(1000) moves forward through the decompressed text, so the next ten
        // bytes must equal the text at offset 1000.
        in->SkipTo(1000);
        std::string head(10, '\0');
        ASSERT_EQ(in->Read(head.data(), head.size()), 10u);
        EXPECT_EQ(head, text.substr(1000, 10));

        // the block reader cuts the same lines as from the plain file, across its blocks
        EXPECT_EQ(Lines(packed), Lines(plain));
        // Counting a packed file gives the lines of the text it holds, 60000 here, and the
        // instance call stores the decompressed size in its argument.
        EXPECT_EQ(TTxtFileLineCounter::CountLines(packed), 60000);
        std::int64_t size = 0;
        TTxtFileLineCounter(packed).CountLines(size);
        EXPECT_EQ(size, static_cast<std::int64_t>(text.size()));
        EXPECT_EQ(FilePreviewText(packed), FilePreviewText(plain));
    }
}

TEST(CompressedInput, ConcatenatedStreamsAreReadToTheEnd) {
    // gzip, bzip2, xz and zstd all allow several streams one after another (cat a.gz b.gz)
    TTempDir dir;
    const std::string a = dir.Write("a.txt", "first part\n"), b = dir.Write("b.txt", "second part\n");
    for (const auto& ext : kCompressions) {
        SCOPED_TRACE(ext);
        CompressFile(a, a + "." + ext);
        CompressFile(b, b + "." + ext);
        // Both packed files are read raw and joined byte for byte, as cat would do.
        std::ifstream pa(a + "." + ext, std::ios::binary), pb(b + "." + ext, std::ios::binary);
        std::string both((std::istreambuf_iterator<char>(pa)), {});
        both.append((std::istreambuf_iterator<char>(pb)), {});
        const std::string joined = dir.Write("ab.txt." + ext, both);
        // Only the whole joined text passes; stopping after the first stream would give "first
        // part\n" alone.
        EXPECT_EQ(ReadAllOf(*TInputStream::Open(joined)), "first part\nsecond part\n");
    }
}

TEST(CompressedInput, DamagedOrCutDataIsAnErrorNotAShortText) {
    TTempDir dir;
    const std::string plain = dir.Write("t.txt", SampleText(20000));
    for (const auto& ext : kCompressions) {
        SCOPED_TRACE(ext);
        const std::string packed = plain + "." + ext;
        CompressFile(plain, packed);
        std::ifstream in(packed, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Half of the packed bytes must raise an Exception, not yield a shorter text.
        const std::string cut = dir.Write("cut.txt." + ext, bytes.substr(0, bytes.size() / 2));
        EXPECT_THROW(ReadAllOf(*TInputStream::Open(cut)), Exception);
        std::string flipped = bytes;
        // Sixty-four bytes starting a third of the way in are XORed with 0x5A to damage the middle
        // of the stream.
        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
            flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
        const std::string bad = dir.Write("bad.txt." + ext, flipped);
        EXPECT_THROW(ReadAllOf(*TInputStream::Open(bad)), Exception);
        // the block reader reports it too instead of ending early
        EXPECT_THROW(Lines(cut), Exception);
    }
    // A missing packed file already throws at Open, before any Read.
    EXPECT_THROW(TInputStream::Open(dir.Path + "/missing.nt.gz"), Exception);
}

TEST(CompressedInput, ByteOrderMarkAndCharsetComeFromTheDecompressedText) {
    TTempDir dir;
    const std::string plain = dir.Write("bom.txt", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\x65\nzwei\n");
    CompressFile(plain, plain + ".gz");
    // The mark and the charset come from the first decompressed bytes, and Lines drops the mark
    // from the first line.
    EXPECT_EQ(ReadByteOrderMark(plain + ".gz"), "\xEF\xBB\xBF");
    EXPECT_EQ(DetectEncodingName(plain + ".gz"), EncUtf8);
    EXPECT_EQ(Lines(plain + ".gz"), (std::vector<std::string>{"gr\xC3\xBC\xC3\x9F\x65", "zwei"}));
}

TEST(CompressedInput, StdioAndIstreamAccessRewind) {
    TTempDir dir;
    const std::string plain = dir.Write("t.txt", "alpha\nbeta\ngamma\n");
    CompressFile(plain, plain + ".xz");
    // The FILE* gives decompressed bytes and accepts rewind; 17 is the full length of
    // "alpha\nbeta\ngamma\n".
    std::FILE* f = OpenInputFile(plain + ".xz");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    ASSERT_EQ(std::fread(buf, 1, 5, f), 5u);
    EXPECT_EQ(std::string(buf, 5), "alpha");
    std::rewind(f);
    ASSERT_EQ(std::fread(buf, 1, sizeof buf, f), 17u);
    EXPECT_EQ(std::string(buf, 17), "alpha\nbeta\ngamma\n");
    std::fclose(f);
    // A missing file gives nullptr here rather than an exception.
    EXPECT_EQ(OpenInputFile(dir.Path + "/none.gz"), nullptr);

    // TInputFileStream works as a std::istream: getline and seekg(0) act on the decompressed text.
    TInputFileStream in(plain + ".xz");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "alpha");
    in.seekg(0);
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "beta");
}

TEST(CompressedInput, FolderMaskMatchesNamesAsWritten) {
    TTempDir dir;
    for (const char* name : {"a.nt", "b.nt.gz", "c.NT", "d.ntx", "e.ttl.bz2"})
        dir.Write(name, "x\n");
    auto scan = [&](const std::string& mask) {
        TFolderScanner s;
        s.SetFolder(dir.Path);
        s.Mask = mask;
        s.Scan();
        std::vector<std::string> names;
        for (auto& f : s.Files)
            names.push_back(f.substr(f.rfind('/') + 1));
        return names;
    };
    // The mask is matched against the whole name as written and with case: "*.nt" leaves out c.NT
    // and b.nt.gz, while "*.nt*" takes the .gz and .ntx names.
    EXPECT_EQ(scan("*.nt"), (std::vector<std::string>{"a.nt"}));
    EXPECT_EQ(scan("*.nt*"), (std::vector<std::string>{"a.nt", "b.nt.gz", "d.ntx"}));
    EXPECT_EQ(scan("*.gz"), (std::vector<std::string>{"b.nt.gz"}));
    EXPECT_EQ(scan("*.*").size(), 5u);
}

} // namespace
