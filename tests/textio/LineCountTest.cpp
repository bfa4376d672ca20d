/*
 * Tests line counting, encoding detection, the line-count cache and the preview and size texts,
 * each on small files written into a temporary folder. The cases show the count depends on the
 * file's last bytes and its encoding: a final break adds no line, a trailing NUL is not a line,
 * and UTF-16 is counted in two-byte units with or without a mark.
 */
#include "TextioTestUtil.h"
#include "textio/CharsetUtil.h"
#include "textio/FileUtil.h"
#include "textio/TxtFileLineCounter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quandrel;
using quandrel::testing::TTempDir;

TEST(LineCount, CountsByLastBytesAndEncoding) {
    struct Case {
        std::string Bytes;
        std::int64_t Expected;
    };
    const Case cases[] = {
        {"a\nb\n", 2},
        {"a\nb", 2},
        {"", 0},
        {std::string("a\n\0", 3), 1},
        {std::string("\0", 1), 0},
        {"a\r\nb\r\n", 2},
        {"x", 1},
        {std::string("a\0\n\0b\0", 6), 2}, // UTF-16LE without mark, no final break
        {std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         1},                                       // UTF-16LE with mark and final break
        {std::string("\xFE\xFF\0a\0\n\0b", 8), 2}, // UTF-16BE
    };
    TTempDir dir;
    int i = 0;
    for (const auto& c : cases) {
        std::string f = dir.Write("c" + std::to_string(i++) + ".txt", c.Bytes);
        // The printed case number is taken after the increment, so it counts from 1.
        EXPECT_EQ(TTxtFileLineCounter::CountLines(f), c.Expected) << "case " << i;
    }
}

TEST(LineCount, EncodingDetection) {
    TTempDir dir;
    EXPECT_EQ(DetectEncodingName(dir.Write("a", "\xEF\xBB\xBFx")), "UTF-8");
    EXPECT_EQ(DetectEncodingName(dir.Write("b", "\xFF\xFEx\0")), "Unicode");
    EXPECT_EQ(DetectEncodingName(dir.Write("c", "\xFE\xFF\0x")), "Unicode Big Endian");
    // With no mark, a NUL followed by a letter is taken for big-endian UTF-16.
    EXPECT_EQ(DetectEncodingName(dir.Write("d", std::string("\0a\0b", 4))), "Unicode Big Endian");
    EXPECT_EQ(DetectEncodingName(dir.Write("e", "abc")), "UTF-8");
    // Two plain letters carry no mark, which names the encoding "Ansi".
    EXPECT_EQ(EncodingNameFromBom(ReadByteOrderMark(dir.Write("f", "ab"))), "Ansi");
}

TEST(LineCount, CacheCountsAgainOnlyWhenTheFileChanges) {
    TTempDir dir;
    std::string f = dir.Write("c.txt", "a\nb\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(f), 2);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // Same size and modification time: the stored count is returned even though the text changed.
    dir.Write("c.txt", "a\nbc");
    // Rewriting a same-sized text and putting the old access and modification times back leaves
    // size and time as they were when the count was stored.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(f), 2);
    // A new modification time (even within the same second) makes it count again.
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    EXPECT_EQ(TFileLineCountCache::GetLineCount(f), 2);
    // Six bytes of three lines: the new size alone brings a fresh count.
    dir.Write("c.txt", "a\nb\nc\n");
    EXPECT_EQ(TFileLineCountCache::GetLineCount(f), 3);
}

TEST(FileUtil, PreviewAndSizeText) {
    TTempDir dir;
    std::string text;
    for (int i = 1; i <= 150; ++i)
        text += "line" + std::to_string(i) + "  \n";
    std::string f = dir.Write("p.txt", text);
    std::string expected;
    for (int i = 1; i <= 80; ++i)
        expected += "line" + std::to_string(i) + "\r\n";
    expected += "\r\n\r\n...\r\n\r\n\r\n";
    for (int i = 131; i <= 150; ++i)
        expected += "line" + std::to_string(i) + "  \r\n";
    EXPECT_EQ(FilePreviewText(f), expected);

    std::string small = dir.Write("s.txt", "x\r\ny");
    EXPECT_EQ(FilePreviewText(small), "x\r\ny\r\n");

    std::string huge = dir.Write("h.json", "{\"a\":\"" + std::string(300000, 'q') + "\"}");
    std::string preview = FilePreviewText(huge);
    // A single 300006-byte line gives 100000 bytes plus 13 more, not the whole line.
    EXPECT_EQ(preview.size(), 100000u + 13u);
    EXPECT_EQ(preview.substr(0, 6), "{\"a\":\"");

    EXPECT_EQ(FileSizeText(512), "512 Bytes");
    EXPECT_EQ(FileSizeText(1536), "1.500 KB");
    EXPECT_EQ(FileSizeText(3 * 1048576), "3.000 MB");
    // Gigabytes are padded with three leading blanks; 5 GiB plus 268435456 bytes is 5.250.
    EXPECT_EQ(FileSizeText(5LL * 1073741824 + 268435456), "   5.250 GB");
    EXPECT_EQ(FileSizeOf(f), static_cast<std::int64_t>(text.size()));
}

// A head that holds no whole line still says there is text: the estimate is never 0 lines.
TEST(LineCount, EstimateOfAFileWhoseFirstLineOutrunsTheSampleIsNotZero) {
    TTempDir dir;
    std::string f = dir.Write(
        "wide.nt", std::string(TFileLineCountCache::PlainExtentSampleBytes + 1000, 'w') + "\nshort\n");
    // The first line is longer than the sample, so the extent is only an estimate.
    const TTextExtent e = TFileLineCountCache::GetExtent(f);
    EXPECT_FALSE(e.Exact);
    EXPECT_GE(e.Lines, 1);
}
