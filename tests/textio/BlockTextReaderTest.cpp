#include "textio/BlockTextReader.h"

#include "TextioTestUtil.h"
#include "base/Exception.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quandrel;
using quandrel::testing::TTempDir;

namespace {

std::vector<std::string> ReadAll(const std::string& file, const std::string& encoding) {
    TBlockTextReader r(file);
    if (encoding != "-") r.SetEncodingName(encoding);
    std::vector<std::string> lines;
    while (r.HasMoreLines()) {
        r.ReadLine();
        lines.push_back(r.CurrentLine);
    }
    EXPECT_EQ(r.LineNumber, static_cast<std::int64_t>(lines.size()));
    return lines;
}

std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian) {
            out.push_back('\0');
            out.push_back(c);
        } else {
            out.push_back(c);
            out.push_back('\0');
        }
    }
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(BlockTextReader, SmallFilesLineEndsEncodingsAndMarks) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Encoding; // "-" leaves the reader on Auto Detect
        Lines Expected;
    };
    const Case cases[] = {
        {"mixed line ends", "a\r\nb\nc\rd", "UTF-8", {"a", "b", "c", "d"}},
        {"final break adds no line", "a\nb\n", "UTF-8", {"a", "b"}},
        {"empty lines kept", "a\n\n\r\n\rb", "UTF-8", {"a", "", "", "", "b"}},
        {"empty file", "", "UTF-8", {}},
        {"only a break", "\n", "UTF-8", {""}},
        {"utf-8 mark removed", "\xEF\xBB\xBFx y\nz", "UTF-8", {"x y", "z"}},
        {"utf-8 mark, auto detect", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9", "-", {"\xC3\xA9t\xC3\xA9"}},
        {"no mark, auto detect is single-byte", "caf\xE9 \x80", "-", {"caf\xC3\xA9 \xE2\x82\xAC"}},
        {"utf-16le with mark", "\xFF\xFE" + Utf16("ab\r\ncd\n", false), "-", {"ab", "cd"}},
        {"utf-16be with mark", "\xFE\xFF" + Utf16("ab\ncd", true), "-", {"ab", "cd"}},
        {"one invalid byte keeps the rest",
         "\xC3\xA9 \xFF \xC3\xA9",
         "UTF-8",
         {"\xC3\xA9 \xC3\xBF \xC3\xA9"}},
        {"tabs and blanks untrimmed", " \ta \t\n", "UTF-8", {" \ta \t"}},
        {"trailing NUL is not a line", std::string("a\n\0", 3), "UTF-8", {"a"}},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        std::string f = dir.Write("case.txt", c.Bytes);
        EXPECT_EQ(ReadAll(f, c.Encoding), c.Expected) << c.Name;
    }
}

TEST(BlockTextReader, BlockBoundaries) {
    const std::size_t B = TBlockTextReader::DefaultBlockSize;
    struct Case {
        const char* Name;
        std::string Bytes;
        Lines Expected;
    };
    std::vector<Case> cases;
    {
        // Lines of 100 bytes (with the LF): the 4 MiB cut lands in the middle of one of them, and
        // the file is exactly two blocks long.
        std::string bytes;
        Lines lines;
        for (std::size_t i = 0; bytes.size() + 100 <= 2 * B; ++i) {
            std::string l = std::to_string(i);
            l.resize(99, 'x');
            lines.push_back(l);
            bytes += l + "\n";
        }
        std::string last(2 * B - bytes.size() - 1, 'z');
        bytes += last + "\n";
        lines.push_back(last);
        EXPECT_EQ(bytes.size(), 2 * B);
        cases.push_back({"exact multiple of 4 MiB, straddling lines", bytes, lines});
    }
    {
        std::string huge(B + B / 2 + 7, 'h');
        huge[B] = 'M'; // a marker at the cut
        cases.push_back({"line longer than a block", "first\n" + huge + "\nlast", {"first", huge, "last"}});
    }
    {
        // "é" (C3 A9) with its first byte at B-1 and the second at B.
        std::string l1(B - 1, 'a');
        std::string bytes = l1 + "\xC3\xA9" + "b\nc";
        cases.push_back({"utf-8 character across the cut", bytes, {l1 + "\xC3\xA9" + "b", "c"}});
    }
    {
        // CR as the last byte of the block, its LF the first of the next: one break, not two.
        std::string l1(B - 1, 'a');
        cases.push_back({"CR LF across the cut", l1 + "\r\nb\r\n", {l1, "b"}});
    }
    {
        // UTF-16LE: the cut falls on an odd line length inside "x\r\n"-ended lines of 3 code units.
        std::string bytes = "\xFF\xFE";
        Lines lines;
        while (bytes.size() < B + 4096) {
            std::string l = "l" + std::to_string(lines.size());
            lines.push_back(l);
            bytes += Utf16(l + "\r\n", false);
        }
        cases.push_back({"utf-16 lines across the cut", bytes, lines});
    }
    TTempDir dir;
    for (const auto& c : cases) {
        std::string f = dir.Write("big.txt", c.Bytes);
        Lines got = ReadAll(f, c.Bytes.substr(0, 2) == "\xFF\xFE" ? "-" : "UTF-8");
        ASSERT_EQ(got.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], c.Expected[i]) << c.Name << " line " << i + 1;
    }
}

TEST(BlockTextReader, ResetStartPositionAndErrors) {
    TTempDir dir;
    std::string f = dir.Write("r.txt", "\xEF\xBB\xBFone\ntwo\nthree\n");
    TBlockTextReader r(f);
    r.SetEncodingName("UTF-8");
    r.ReadLine();
    r.ReadLine();
    EXPECT_EQ(r.CurrentLine, "two");
    r.Reset();
    EXPECT_EQ(r.LineNumber, 0);
    r.ReadLine();
    EXPECT_EQ(r.CurrentLine, "one"); // the mark is skipped again
    r.SetStartPosition(3 + 4);
    r.ReadLine();
    EXPECT_EQ(r.CurrentLine, "two");
    r.ReadLine();
    r.ReadLine();
    EXPECT_EQ(r.CurrentLine, "");
    EXPECT_FALSE(r.HasMoreLines());

    EXPECT_THROW(TBlockTextReader(dir.Path + "/missing.txt"), Exception);
}

// A line of many blocks is searched for its end once: 16 MB in 4 KiB blocks reads in well under
// a second (searching all of it again at every block took minutes).
TEST(BlockTextReader, LongLinesReadInLinearTimeAndStopAtTheLimit) {
    TTempDir dir;
    const std::string big(16 * 1024 * 1024, 'x');
    std::string f = dir.Write("long.txt", "head\n" + big + "\ntail\n");
    {
        TBlockTextReader r(f);
        r.BlockSize = 4096;
        const auto start = std::chrono::steady_clock::now();
        Lines lines;
        std::string_view line;
        while (r.NextLine(line))
            lines.emplace_back(line);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].size(), big.size());
        EXPECT_EQ(lines[2], "tail");
        EXPECT_LT(seconds, 2.0);
    }
    // Past the limit: an error naming file and line, whether the line ends inside one block or
    // grows over many; the reader then holds nothing and reads nothing more.
    f = dir.Write("over.txt", "short\n" + std::string(5000, 'y') + "\nafter\n");
    for (std::int64_t block : {std::int64_t{256}, std::int64_t{1 << 20}}) {
        SCOPED_TRACE(block);
        TBlockTextReader r(f);
        r.BlockSize = block;
        r.MaxLineBytes = 1000;
        std::string_view line;
        ASSERT_TRUE(r.NextLine(line));
        EXPECT_EQ(line, "short");
        try {
            r.NextLine(line);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      f + ":2: a statement longer than 1000 bytes (MaxStatementBytes of [Load] in "
                          "config.ini, or QUANDREL_MAX_STATEMENT_BYTES); the rest of the file was "
                          "not read");
        }
        EXPECT_FALSE(r.HasMoreLines());
    }
    // The limit comes from the environment first.
    ::setenv("QUANDREL_MAX_STATEMENT_BYTES", "12345", 1);
    EXPECT_EQ(TBlockTextReader::DefaultMaxLineBytes(), 12345);
    ::unsetenv("QUANDREL_MAX_STATEMENT_BYTES");
}

// The first line holding bytes that are not UTF-8 is known, wherever blocks cut the file.
TEST(BlockTextReader, FirstInvalidUtf8LineIsNoted) {
    TTempDir dir;
    std::string text;
    for (int i = 1; i <= 300; ++i)
        text += i == 217 ? "caf\xE9 au lait\n" : "line " + std::to_string(i) + " \xC3\xA9t\xC3\xA9\n";
    std::string f = dir.Write("latin.txt", text);
    for (std::int64_t block : {std::int64_t{7}, std::int64_t{100}, std::int64_t{1 << 20}}) {
        SCOPED_TRACE(block);
        TBlockTextReader r(f);
        r.SetEncodingName("UTF-8");
        r.BlockSize = block;
        std::string_view line;
        while (r.NextLine(line)) {
        }
        EXPECT_EQ(r.FirstInvalidLine, 217);
        EXPECT_EQ(r.InvalidBytes, 1);
    }
}
