#include "textio/BlockTextReader.h"

#include "TextioTestUtil.h"
#include "base/Exception.h"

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
