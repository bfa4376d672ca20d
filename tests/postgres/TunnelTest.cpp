// The SSH tunnel against a throwaway sshd on 127.0.0.1, started here with its own configuration
// and host key. Skipped (with the reason) only where sshd cannot be started.
#include "PgTestDb.h"
#include "base/Exception.h"
#include "postgres/client/PgConnection.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/logon/SSHConnection.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so sshd starts with the test's environment.
extern char** environ;

using namespace quandrel;
using quandrel::testing::EnvOr;
namespace fs = std::filesystem;

namespace {

// If this file is missing, Prepare fails and the tunnel tests are skipped.
const char* Sshd = "/usr/sbin/sshd";

// Binds port 0 on the loopback address so the kernel picks a port, reads the number back, and
// closes the socket, leaving the port unused.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// True when something accepts a connection on the loopback port. Start uses it to wait for sshd to
// listen.
bool CanConnect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Returns std::system's raw status, which the callers compare with 0.
int Run(const std::string& command) {
    return std::system(command.c_str());
}

// Collects the command's standard output, or an empty string when popen fails.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// A listening socket on 127.0.0.1:port, or -1.
int Occupy(int port) {
    // Binding and listening makes the port busy for any other bind on it. The caller owns the
    // descriptor and closes it to free the port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs a private sshd in a folder named after this process. Prepare makes the keys and picks the
// port once; Start may be called again with another host key on the same port; Stop ends the
// server. Error keeps the reason for the last failure.
class TSshServer {
public:
    fs::path Dir;
    int Port = 0;
    pid_t Pid = -1;
    std::string Error;

    TSshServer() {
        Dir = fs::temp_directory_path() / ("qt_pg_sshd_" + std::to_string(::getpid()));
        // Leftovers from an earlier run with the same process id are cleared first.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    ~TSshServer() {
        Stop();
        // Session processes of the server may still be finishing their log lines.
        for (int i = 0; i < 20; ++i) {
            std::error_code ec;
            fs::remove_all(Dir, ec);
            if (!ec) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string Path(const char* name) const { return (Dir / name).string(); }

    bool Prepare() {
        if (!fs::exists(Sshd)) return Fail("sshd is not installed");
        // A root sshd wants its privilege-separation folder.
        if (::geteuid() == 0 && !fs::exists("/run/sshd")) {
            std::error_code ec;
            fs::create_directories("/run/sshd", ec);
            if (ec) return Fail("cannot create /run/sshd");
        }
        // Two host keys and one client key, all without a pass phrase. The client's public key
        // becomes the only authorised key.
        for (const char* k : {"host_a", "host_b", "client"})
            if (Run("ssh-keygen -q -t ed25519 -N '' -f " + Path(k) + " >/dev/null 2>&1") != 0)
                return Fail("ssh-keygen failed");
        fs::copy_file(Path("client.pub"), Path("authorized_keys"));
        // The port is chosen once, so a restart with the other host key presents a new key at the
        // same host and port.
        Port = FreePort();
        return true;
    }

    bool Start(const char* hostKey) {
        // Stopping first lets a test restart the server with another host key.
        Stop();
        std::ofstream(Path("sshd_config"))
            << "Port " << Port << "\nListenAddress 127.0.0.1\nHostKey " << Path(hostKey) << "\nPidFile "
            << Path("sshd.pid") << "\nAuthorizedKeysFile " << Path("authorized_keys")
            << "\nStrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\n"
               "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "AllowTcpForwarding yes\nLogLevel ERROR\n";
        std::string config = Path("sshd_config");
        // -D keeps sshd in the foreground, so Pid is the server itself and Stop can end it. -E
        // sends its log to the file read on failure.
        std::vector<std::string> args = {Sshd, "-D", "-e", "-f", config, "-E", Path("sshd.log")};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, Sshd, nullptr, nullptr, argv.data(), environ) != 0)
            return Fail("cannot start sshd");
        // Up to 100 checks 50 ms apart, about five seconds. If the child has already exited, its
        // log becomes the error.
        for (int i = 0; i < 100; ++i) {
            if (CanConnect(Port)) return true;
            int status;
            if (::waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = -1;
                std::ifstream log(Path("sshd.log"));
                std::string text((std::istreambuf_iterator<char>(log)), {});
                return Fail("sshd exited: " + text);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Fail("sshd did not listen");
    }

    void Stop() {
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
            Pid = -1;
        }
    }

private:
    bool Fail(const std::string& why) {
        Error = why;
        return false;
    }
};

std::string UserName() {
    std::string u = EnvOr("USER");
    // When USER is unset and the process runs as root, "root" is used.
    if (u.empty() && ::geteuid() == 0) u = "root";
    return u;
}

class TunnelTest : public ::testing::Test {
protected:
    // One server serves the whole suite. The data and config homes point into its folder, so the
    // known_hosts file the tests remove and check lives there.
    static void SetUpTestSuite() {
        Server = new TSshServer;
        setenv("QUANDREL_DATA_HOME", (Server->Dir / "data").c_str(), 1);
        setenv("QUANDREL_CONFIG_HOME", (Server->Dir / "config").c_str(), 1);
        // If sshd cannot start, every test of the suite skips in SetUp with this reason instead of
        // failing.
        if (!Server->Prepare() || !Server->Start("host_a"))
            SkipReason = "sshd cannot be started here: " + Server->Error;
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override {
        if (!SkipReason.empty()) GTEST_SKIP() << SkipReason;
    }

    // Sets a direct tunnel to the test sshd with the client key. The destination port comes from
    // PGPORT, or 5432 when it is unset.
    void Configure(TSSHConnection& t) const {
        t.HostName = "127.0.0.1";
        t.HostPort = Server->Port;
        t.UserName = UserName();
        t.AuthKind = "PublicKey";
        t.PrivateKeyFile = Server->Path("client");
        t.DestPort = std::atoi(EnvOr("PGPORT", "5432").c_str());
    }

    // A session file whose [TargetDB] goes through the tunnel.
    std::string WriteSession() const {
        std::string file = Server->Path("tunnel.rif");
        TPostgresDBLogonOption o;
        o.Server = "127.0.0.1";
        o.Port = EnvOr("PGPORT", "5432");
        o.Username = EnvOr("PGUSER", "postgres");
        o.Password = EnvOr("PGPASSWORD");
        o.Database = "postgres";
        o.UseSSH = true;
        o.SSHOptions->SSHHost = "127.0.0.1";
        o.SSHOptions->SSHPort = Server->Port;
        o.SSHOptions->SSHUserName = UserName();
        o.SSHOptions->SSHKeyFile = Server->Path("client");
        o.SaveToIni(file, "TargetDB", true);
        return file;
    }

    static TSshServer* Server;
    static std::string SkipReason;
};
TSshServer* TunnelTest::Server = nullptr;
std::string TunnelTest::SkipReason;

} // namespace

// The steps depend on each other: with known_hosts removed the key is unknown and refused, then
// one connection accepts and stores it, then one that must not ask proves it was stored, and only
// then does the ini logon succeed.
TEST_F(TunnelTest, UnknownKeyRefusedUnattendedThenAcceptedAndUsed) {
    fs::remove(fs::path(EnvOr("QUANDREL_DATA_HOME")) / "Quandrel" / "known_hosts");
    std::string session = WriteSession();
    {
        // No ConfirmUnknownKey is set here, so the unknown key cannot be confirmed and the logon
        // throws.
        TDBLogon logon; // command line: nobody to ask
        try {
            logon.LogonFromIni(session, "TargetDB");
            FAIL() << "unknown host key accepted";
        } catch (const Exception& e) {
            std::string m = e.what();
            EXPECT_EQ(m.rfind("Can not via ini login database postgres. At SSH connect: ", 0), 0u) << m;
            EXPECT_NE(m.find("can not be verified"), std::string::npos) << m;
            // The fingerprint as ssh-keygen -l prints it, and how to accept the key without the window.
            std::string keygen = Capture("ssh-keygen -l -f " + Server->Path("host_a.pub"));
            // ssh-keygen -l prints the fingerprint as a field starting with "SHA256:", so it is
            // taken from there up to the next blank.
            std::string fp = keygen.substr(keygen.find("SHA256:"));
            fp = fp.substr(0, fp.find(' '));
            EXPECT_NE(m.find("(" + fp + ")"), std::string::npos) << m << "\n" << keygen;
            const std::string port = std::to_string(Server->Port);
            EXPECT_NE(m.find("ssh-keyscan -p " + port + " 127.0.0.1 >> "), std::string::npos) << m;
            EXPECT_NE(m.find("[127.0.0.1]:" + port), std::string::npos) << m;
            EXPECT_NE(m.find("known_hosts"), std::string::npos) << m;
        }
        // The failed logon leaves no tunnel open.
        EXPECT_FALSE(logon.GetTunnel().IsOpen());
    }
    {
        // The window asks the user, who accepts; the key is stored.
        TSSHConnection t;
        Configure(t);
        std::string asked;
        t.ConfirmUnknownKey = [&](const std::string& message) {
            asked = message;
            return true;
        };
        t.Open();
        EXPECT_TRUE(t.IsOpen());
        EXPECT_EQ(asked.rfind("The authenticity of server can not be verified.\r\n"
                              "Fingerprint for the key received from server: ",
                              0),
                  0u)
            << asked;
        EXPECT_NE(asked.find(".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?"),
                  std::string::npos)
            << asked;
        t.Close();
        EXPECT_FALSE(t.IsOpen());
    }
    {
        TSSHConnection t;
        Configure(t);
        // Throwing from the callback would fail Open, so passing proves the stored key was matched
        // without asking.
        t.ConfirmUnknownKey = [](const std::string&) -> bool {
            throw Exception("must not ask for a known key");
        };
        EXPECT_NO_THROW(t.Open());
    }

    TDBLogon logon;
    ASSERT_TRUE(logon.LogonFromIni(session, "TargetDB"));
    EXPECT_TRUE(logon.GetTunnel().IsOpen());
    EXPECT_EQ(logon.GetConnection().Params().Host, "127.0.0.1");
    EXPECT_EQ(logon.GetConnection().Params().Port, std::to_string(logon.GetTunnel().LocalPort));
    EXPECT_EQ(logon.GetConnectionName(),
              EnvOr("PGUSER", "postgres") + "@127.0.0.1:" + EnvOr("PGPORT", "5432") + ":postgres");
    // Enough data both ways to take many trips through the pump.
    auto& c = logon.GetConnection();
    EXPECT_EQ(c.Exec("select length(repeat('x', 3000000))").Value(0, 0), "3000000");
    EXPECT_EQ(c.Exec("select length($1)", {std::string(2000000, 'y')}).Value(0, 0), "2000000");
    EXPECT_EQ(c.Exec("select count(*) from generate_series(1, 100000)").Value(0, 0), "100000");
    // A second connection through the same tunnel.
    TPgConnection second;
    // The same parameters reach the same local port, so the second connection goes through the
    // open tunnel.
    second.Open(c.Params());
    EXPECT_EQ(second.Exec("select 1").Value(0, 0), "1");
    second.Close();
    // Logoff closes both the connection and the tunnel.
    logon.Logoff();
    EXPECT_FALSE(logon.GetTunnel().IsOpen());
    EXPECT_FALSE(logon.IsConnected());
}

TEST_F(TunnelTest, ChangedHostKeyIsRefused) {
    {
        TSSHConnection t;
        Configure(t);
        t.ConfirmUnknownKey = [](const std::string&) { return true; };
        // The block closes this connection when it ends; only the stored key matters to what
        // follows.
        t.Open(); // stores host_a's key (or finds it stored)
    }
    // Same port, other host key, so the stored entry no longer matches.
    ASSERT_TRUE(Server->Start("host_b")) << Server->Error;
    TSSHConnection t;
    Configure(t);
    bool asked = false;
    // The assignment sets the flag and returns true, which would accept the key if the callback
    // were called.
    t.ConfirmUnknownKey = [&](const std::string&) { return asked = true; };
    try {
        t.Open();
        FAIL() << "changed host key accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("has changed"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(asked); // a changed key is never offered for confirmation
    EXPECT_FALSE(t.IsOpen());
    // Restarts with host_a so later tests find the key they stored.
    ASSERT_TRUE(Server->Start("host_a")) << Server->Error;
}

TEST_F(TunnelTest, WrongKeyFailsAuthenticationClearly) {
    TSSHConnection t;
    Configure(t);
    t.ConfirmUnknownKey = [](const std::string&) { return true; };
    // The host_b private key has no entry in authorized_keys, so authentication fails.
    t.PrivateKeyFile = Server->Path("host_b"); // a key the server does not authorise
    // A known free port is set so the check below looks at exactly the port the tunnel would have
    // used.
    t.LocalPort = FreePort();
    try {
        t.Open();
        FAIL() << "unauthorised key accepted";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("SSH authentication of user"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.IsOpen());
    // Nothing listens on the local port after a failed opening.
    EXPECT_FALSE(TSSHConnection::IsPortListening(t.LocalPort));
}

// Needs no sshd. It holds twenty consecutive ports and checks that FindFreeLocalPort tries the
// given port and the nineteen after it, twenty in all.
TEST(TunnelPorts, BusyLocalPortsAreSkippedUpToTwenty) {
    // Twenty consecutive free ports to play with.
    int base = 0;
    std::vector<int> held;
    // Up to 50 random bases between 20000 and 39999. If any of a base's twenty ports is taken, the
    // ports already held are released and another base is tried.
    for (int attempt = 0; attempt < 50 && held.empty(); ++attempt) {
        base = 20000 + (std::rand() % 20000);
        for (int p = base; p < base + 20; ++p) {
            int fd = Occupy(p);
            if (fd < 0) {
                for (int h : held)
                    ::close(h);
                held.clear();
                break;
            }
            held.push_back(fd);
        }
    }
    ASSERT_EQ(held.size(), 20u);
    TSSHConnection t;
    t.LocalPort = base;
    try {
        t.FindFreeLocalPort();
        FAIL() << "twenty busy ports accepted";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Can not use SSH tunneling: bing listen port error.");
    }
    ::close(held.back()); // the 20th port is free again
    t.LocalPort = base;
    // Only base+19 is free, so the search takes it and listens there.
    t.FindFreeLocalPort();
    EXPECT_EQ(t.LocalPort, base + 19);
    EXPECT_TRUE(TSSHConnection::IsPortListening(base + 19)); // held by the tunnel now
    // The other nineteen are released; the tunnel keeps base+19 until it is destroyed.
    for (size_t i = 0; i + 1 < held.size(); ++i)
        ::close(held[i]);
}

// Three key-file problems must each give their own message: a missing file, a locked key with no
// pass phrase, and a wrong pass phrase.
TEST_F(TunnelTest, KeyFileProblemsAreToldApart) {
    // A key protected by a pass phrase, beside the plain one the server accepts.
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N 'right phrase' -f " + Server->Path("locked") +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Case {
        std::string File, Phrase, Expect;
    } cases[] = {
        {Server->Path("no-such-key"), "", "does not exist"},
        {Server->Path("locked"), "", "is protected by a pass phrase, and none was given"},
        {Server->Path("locked"), "wrong phrase", "pass phrase for the private key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expect);
        TSSHConnection t;
        Configure(t);
        t.ConfirmUnknownKey = [](const std::string&) { return true; };
        t.PrivateKeyFile = c.File;
        // Password carries the key's pass phrase here, empty in the first two cases.
        t.Password = c.Phrase;
        // Each case gets its own free local port.
        t.LocalPort = FreePort();
        try {
            t.Open();
            FAIL() << "opened";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expect), std::string::npos) << e.what();
        }
        EXPECT_FALSE(t.IsOpen());
    }
}
