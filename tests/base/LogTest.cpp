#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace quandrel;

namespace {
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct CaptureAppender : TLogAppender {
    std::vector<std::string> Got;
    void Append(const std::string& text) override { Got.push_back(text); }
};
} // namespace

TEST(Logging, FileLineHasTimestampLevelTabAndLf) {
    auto path = (std::filesystem::temp_directory_path() / "quandrel_logline_test.log").string();
    std::remove(path.c_str());
    {
        TFileLogAppender appender(path);
        appender.SetThresholdInfo();
        auto& logger = TLog::GetLogger("logline-test");
        logger.AddAppender(&appender);
        logger.Debug("hidden");
        logger.Error("Can not logon Target DB, no cmd params, no ini values.");
        // A message of several lines keeps its breaks, as LF.
        logger.Info("select x\r\nERROR: column \"x\" does not exist");
        logger.RemoveAppender(&appender);
    }
    std::string text = ReadAll(path);
    const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )";
    std::regex lines("^" + stamp + R"(\[error\]\tCan not logon Target DB, no cmd params, no ini values\.\n)" +
                     stamp + R"(\[info\]\tselect x\nERROR: column "x" does not exist\n$)");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    std::remove(path.c_str());
}

TEST(Logging, ThresholdsAndPrefixes) {
    CaptureAppender errorsOnly, everything;
    errorsOnly.SetThresholdError();
    auto& logger = TLog::GetLogger("threshold-test");
    logger.AddAppender(&errorsOnly);
    logger.AddAppender(&everything);
    logger.Debug("d");
    logger.Info("i");
    logger.Log(7, "odd");
    logger.Error("e");
    logger.RemoveAppender(&errorsOnly);
    logger.RemoveAppender(&everything);
    // An unknown level is compared by its value but written with the debug prefix.
    EXPECT_EQ(errorsOnly.Got, (std::vector<std::string>{"[debug]\todd", "[error]\te"}));
    EXPECT_EQ(everything.Got, (std::vector<std::string>{"[debug]\td", "[info]\ti", "[debug]\todd", "[error]\te"}));
}

TEST(Logging, LoggerNamesIgnoreCase) { EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &TLog::GetLogger()); }

TEST(Logging, EmptyFileNameWritesNothing) {
    TFileLogAppender appender("");
    appender.Append("[info]\tx");
    EXPECT_FALSE(appender.WriteFailed());
}

TEST(Logging, UnwritableFileIsReportedNotThrown) {
    TFileLogAppender appender("/nonexistent-dir/quandrel.log");
    EXPECT_NO_THROW(appender.Append("[info]\tx"));
    EXPECT_TRUE(appender.WriteFailed());
    EXPECT_THROW(WriteLogLine("/nonexistent-dir/quandrel.log", "x"), std::exception);
}

TEST(Logging, MemoryAppenderCutsOnThe1001stAppend) {
    TMemoryLogAppender mem(1024);
    for (int i = 0; i < 1000; ++i) mem.Append("0123456789");
    EXPECT_GT(mem.GetText().size(), 1024u); // unchecked between cuts
    mem.Append("0123456789");
    std::string text = mem.GetText();
    // "......" + the last 1018 characters, re-split into lines (each given back its LF)
    EXPECT_EQ(text.substr(0, 6), "......");
    EXPECT_LE(text.size(), 1024u + 1);
    EXPECT_EQ(text.substr(text.size() - 11), "0123456789\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Logging, SecretsAreMasked) {
    EXPECT_EQ(MaskSecrets("alter role x password 'abc'"), "alter role x password ******");
    EXPECT_EQ(MaskSecrets("From https://bob:s3cret@host/x.nt"), "From https://******@host/x.nt");
}

TEST(Logging, AddressPasswordsNeverReachALogFile) {
    struct Case {
        std::string Text, Masked;
        bool HasPassword;
    };
    const std::vector<Case> cases = {
        {"Load http://user:S3cretPw@host/x.ttl (S-P-O)", "Load http://******@host/x.ttl (S-P-O)", true},
        {"a https://a:b@h/p and ftp://c:d@e/ b", "a https://******@h/p and ftp://******@e/ b", true},
        {"SourceUrl=http://u:@h/x", "SourceUrl=http://******@h/x", true},
        {"http://user@host/x", "http://user@host/x", false}, // a user, no password
        {"http://host/a:b@c", "http://host/a:b@c", false},   // the "@" is in the path
        {"mail me: ops@example.org", "mail me: ops@example.org", false},
        {"no address at all", "no address at all", false},
    };
    auto path = (std::filesystem::temp_directory_path() / "quandrel_mask_test.log").string();
    std::remove(path.c_str());
    {
        TFileLogAppender appender(path);
        for (const auto& c : cases) {
            EXPECT_EQ(MaskUrlPasswords(c.Text), c.Masked);
            EXPECT_EQ(HasUrlPassword(c.Text), c.HasPassword) << c.Text;
            appender.Append("[info]\t" + c.Text);
        }
    }
    // Whoever writes the line, the file holds it masked.
    const std::string text = ReadAll(path);
    for (const auto& c : cases)
        EXPECT_NE(text.find("[info]\t" + c.Masked + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("S3cretPw"), std::string::npos);
    std::remove(path.c_str());
}

TEST(Logging, MemoryAppenderCutIsExactAndOnlyEvery1001Appends) {
    TMemoryLogAppender mem(1024);
    for (int i = 0; i < 1001; ++i) mem.Append("0123456789");
    std::string cut = mem.GetText();
    EXPECT_EQ(cut.size(), 1024u);
    EXPECT_EQ(mem.AppendCount, 0);
    // Between checks the buffer grows unchecked; the next 1000 appends do not cut.
    for (int i = 0; i < 1000; ++i) mem.Append("x");
    EXPECT_GT(mem.GetText().size(), 1024u);
    mem.Append("x");
    EXPECT_EQ(mem.GetText().size(), 1024u);
    // Clear keeps the count; no cap means no cut at all.
    mem.Clear();
    EXPECT_TRUE(mem.GetText().empty());
    TMemoryLogAppender unlimited;
    for (int i = 0; i < 3000; ++i) unlimited.Append("0123456789");
    EXPECT_EQ(unlimited.Lines.size(), 3000u);
}

TEST(Logging, AnAppenderAddedTwiceWritesTwice) {
    CaptureAppender a;
    auto& logger = TLog::GetLogger("twice-test");
    logger.AddAppender(&a);
    logger.AddAppender(&a);
    logger.Info("x");
    logger.RemoveAppender(&a);
    EXPECT_EQ(a.Got, (std::vector<std::string>{"[info]\tx", "[info]\tx"}));
}
