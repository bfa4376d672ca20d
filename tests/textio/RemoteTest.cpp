// Downloads against a local web server (plain and TLS with a test CA) and folder scans.
#include "RemoteTestServer.h"
#include "base/Exception.h"
#include "textio/FileDownloader.h"
#include "textio/FolderScanner.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace quandrel;
using namespace quandrel::testing;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Done starts at -1 so a missing Finished call shows; OnProgress lets a test act in the middle of
// a transfer.
struct TRecordingMonitor : TProgressMonitor {
    std::vector<std::int64_t> Positions;
    std::int64_t Total = 0, Done = -1;
    std::string Message;
    std::function<void()> OnProgress;
    void SetTotal(std::int64_t n) override { Total = n; }
    void Progress(std::int64_t n) override {
        Positions.push_back(n);
        if (OnProgress) OnProgress();
    }
    void Finished(std::int64_t n) override { Done = n; }
    void Reset() override { Message.clear(); }
    void ShowMessage(const std::string& t) override { Message = t; }
    void ShowStatus(const std::string&) override {}
};

// The servers, the CA and the body are built once per suite and shared by every test; SetUp only
// empties the out folder, so each test starts with no target and no .part file.
class Remote : public ::testing::Test {
protected:
    static inline fs::path Work, Root;
    static inline std::unique_ptr<TTestCa> Ca;
    static inline std::unique_ptr<TTestServer> Http, Https;
    static inline std::string Body;

    static void SetUpTestSuite() {
        // The process id keeps test programs running side by side in separate folders.
        Work = fs::temp_directory_path() / ("quandrel-remote-" + std::to_string(getpid()));
        Root = Work / "www";
        fs::create_directories(Root);
        // Thirty thousand lines make the body long enough for many reads and progress calls.
        for (int i = 0; i < 30000; ++i)
            Body += "<http://ex.org/s" + std::to_string(i) + "> <http://ex.org/p> \"v\" .\n";
        std::ofstream(Root / "data.nt", std::ios::binary) << Body;
        Ca = std::make_unique<TTestCa>(Work / "ca");
        Http = std::make_unique<TTestServer>(Root, Work);
        // Only Https gets the test CA; Http serves the same Root in plain text.
        Https = std::make_unique<TTestServer>(Root, Work, Ca.get());
    }
    static void TearDownTestSuite() {
        // The servers are stopped before the folder they serve from is removed.
        Http.reset();
        Https.reset();
        fs::remove_all(Work);
    }
    fs::path Target() { return Work / "out" / "data.rdf"; }
    void SetUp() override {
        fs::remove_all(Work / "out");
        fs::create_directories(Work / "out");
    }
};

} // namespace

TEST_F(Remote, DownloadsStreamToTheFile) {
    struct Case {
        std::string Name;
        std::string Url;
        bool UseCa;
    } cases[] = {
        {"http", Http->Url("data.nt"), false},
        {"https with the test CA", Https->Url("data.nt"), true},
        {"redirect http to https", Http->Url("redirect/" + Https->Url("data.nt")), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileDownloader d;
        TRecordingMonitor m;
        d.SetMonitor(&m);
        // Without the test CA the https cases cannot verify the server, as the failure test shows.
        if (c.UseCa) d.CaFile = Ca->CaCert;
        d.Download(c.Url, Target().string());
        EXPECT_EQ(ReadAll(Target()), Body);
        EXPECT_EQ(m.Message, "Download Complete.");
        EXPECT_EQ(m.Total, static_cast<std::int64_t>(Body.size()));
        EXPECT_EQ(m.Done, static_cast<std::int64_t>(Body.size()));
        EXPECT_FALSE(fs::exists(Target().string() + ".part"));
    }
}

// A chunked answer gives no length, so the total is 100 and positions rise in steps of 5 from 5,
// never above 95; the twentieth position is checked only when more than twenty were reported.
TEST_F(Remote, ChunkedAnswerShowsPseudoProgress) {
    TFileDownloader d;
    TRecordingMonitor m;
    d.SetMonitor(&m);
    d.Download(Http->Url("chunked/data.nt"), Target().string());
    EXPECT_EQ(ReadAll(Target()), Body);
    EXPECT_EQ(m.Total, 100);
    EXPECT_EQ(m.Done, 100);
    ASSERT_GE(m.Positions.size(), 3u);
    EXPECT_EQ(m.Positions[0], 5);
    EXPECT_EQ(m.Positions[1], 10);
    for (auto p : m.Positions)
        EXPECT_LE(p, 95);
    if (m.Positions.size() > 20) {
        EXPECT_EQ(m.Positions[19], 85) << "above 90 it falls back to 80 and climbs by 5";
    }
}

TEST_F(Remote, FailuresLeaveTheOldFileAndNoPartialFile) {
    struct Case {
        std::string Name;
        std::string Url;
        bool UseCa;
        std::string Expect; // part of the message
    } cases[] = {
        {"not found", Http->Url("status/404"), false, "404"},
        {"untrusted certificate", Https->Url("data.nt"), false, "certificate"},
        {"host name not in the certificate", "https://localhost:" + std::to_string(Https->Port) + "/data.nt",
         true, ""},
        {"https to http redirect", Https->Url("redirect/" + Http->Url("data.nt")), true, "refused"},
        {"no server", "http://127.0.0.1:1/x.nt", false, ""},
        {"not a web address", "ftp://127.0.0.1/x.nt", false, "http or https"},
    };
    // With SSL_CERT_FILE unset, the untrusted-certificate case depends only on CaFile.
    unsetenv("SSL_CERT_FILE");
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case first writes "old" to the target; a failure must leave it untouched and no
        // .part beside it. An empty Expect matches any message, since find("") returns 0.
        std::ofstream(Target()) << "old";
        TFileDownloader d;
        TRecordingMonitor m;
        d.SetMonitor(&m);
        if (c.UseCa) d.CaFile = Ca->CaCert;
        try {
            d.Download(c.Url, Target().string());
            ADD_FAILURE() << "download succeeded";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << e.what();
        }
        EXPECT_EQ(m.Message, "Download Failed.");
        EXPECT_EQ(ReadAll(Target()), "old");
        EXPECT_FALSE(fs::exists(Target().string() + ".part"));
    }
}

TEST_F(Remote, StopEndsTheTransfer) {
    TFileDownloader d;
    TRecordingMonitor m;
    m.OnProgress = [&] {
        // Stop is called from inside the third Progress call; Download then throws, the message is
        // "Download Stopped." and neither target nor .part remains.
        if (m.Positions.size() == 3) d.Stop();
    };
    d.SetMonitor(&m);
    EXPECT_THROW(d.Download(Http->Url("slow"), Target().string()), Exception);
    EXPECT_EQ(m.Message, "Download Stopped.");
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(fs::exists(Target().string() + ".part"));
}

// The name is the folder plus the last path segment without its query, with the extension set by
// the kind; leading dots are removed, escapes stay undecoded, and a segment that is empty or all
// dots becomes "a".
TEST(DownloadName, ProposedFromTheAddress) {
    struct Case {
        std::string Url, Kind, Expect;
    } cases[] = {
        {"http://ex.org/", "Rdf", "/data/a.rdf"},
        {"http://ex.org/dir/people.ttl?x=1&y=/2", "Rdf", "/data/people.rdf"},
        {"http://ex.org/report.xlsx", "Excel", "/data/report.xls"},
        {"http://ex.org/..%2f..", "Rdf", "/data/%2f.rdf"},
        {"http://ex.org/.hidden", "Rdf", "/data/hidden.rdf"},
        {"http://ex.org/...", "Rdf", "/data/a.rdf"},
    };
    for (auto& c : cases)
        EXPECT_EQ(ProposedDownloadFileName("/data", c.Url, c.Kind), c.Expect) << c.Url;
}

TEST(FolderScan, MasksFirstFileAndRecursion) {
    fs::path dir = fs::temp_directory_path() / ("quandrel-scan-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // a.ttl is empty, so FirstFile is b.ttl, the first matching file with content; the link under
    // sub points back to the folder, and the recursive result lists no path through it.
    std::ofstream(dir / "a.ttl"); // empty: not the first file
    std::ofstream(dir / "b.ttl") << "x";
    std::ofstream(dir / "c.TTL") << "x";
    std::ofstream(dir / "d.ttlx") << "x";
    std::ofstream(dir / "e.DS_Store.ttl") << "x";
    std::ofstream(dir / "README") << "x";
    std::ofstream(dir / "sub" / "f.ttl") << "x";
    fs::create_directory_symlink(dir, dir / "sub" / "loop");

    struct Case {
        std::string Mask;
        bool Recursive;
        std::vector<std::string> Expect;
    } cases[] = {
        {"*.ttl", false, {"a.ttl", "b.ttl"}},
        {"*.ttl", true, {"a.ttl", "b.ttl", "sub/f.ttl"}},
        {"*.*", false, {"README", "a.ttl", "b.ttl", "c.TTL", "d.ttlx"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Mask);
        TFolderScanner s;
        s.SetFolder(dir.string());
        s.SetMask(c.Mask);
        s.SetRecursive(c.Recursive);
        s.Reset();
        s.Scan();
        std::vector<std::string> got;
        for (auto& f : s.Files)
            got.push_back(f.substr(dir.string().size() + 1));
        EXPECT_EQ(got, c.Expect);
        EXPECT_EQ(s.FileCount, static_cast<std::int64_t>(c.Expect.size()));
        EXPECT_EQ(s.FirstFile, c.Mask == "*.*" ? dir.string() + "/README" : dir.string() + "/b.ttl");
    }
    TFolderScanner missing;
    missing.SetFolder((dir / "nope").string());
    // A missing folder scans to zero files without throwing.
    missing.Scan();
    EXPECT_EQ(missing.FileCount, 0);
    fs::remove_all(dir);
}

TEST_F(Remote, ASilentServerTimesOut) {
    // One server never answers the request, the other stops in the middle of the body.
    for (std::string path : {"hang", "stall"}) {
        SCOPED_TRACE(path);
        std::ofstream(Target()) << "old";
        TFileDownloader d;
        // Two seconds of silence end both the request that is never answered and the body that
        // stops halfway, well inside the 20-second bound.
        d.StallSeconds = 2;
        TRecordingMonitor m;
        d.SetMonitor(&m);
        auto start = std::chrono::steady_clock::now();
        try {
            d.Download(Http->Url(path), Target().string());
            ADD_FAILURE() << "download succeeded";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("timed out: nothing received for 2 seconds"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(m.Message, "Download Failed.");
        EXPECT_EQ(ReadAll(Target()), "old");
        EXPECT_FALSE(fs::exists(Target().string() + ".part"));
    }
    // The environment sets StallSeconds for each downloader built afterwards.
    setenv("QUANDREL_DOWNLOAD_STALL_SECONDS", "7", 1);
    EXPECT_EQ(TFileDownloader().StallSeconds, 7);
    unsetenv("QUANDREL_DOWNLOAD_STALL_SECONDS");
}
