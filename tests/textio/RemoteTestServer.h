#pragma once
// Starts tests/textio/remote_server.py on 127.0.0.1 (plain or TLS with a CA made at test time)
// and stops it again. Shared by the download tests and the end-to-end tests.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quandrel::testing {

// QUANDREL_TEST_DATA must be defined at compile time as a string; the script is found one
// directory above it, under textio.
inline std::string RemoteServerScript() {
    return std::string(QUANDREL_TEST_DATA) + "/../textio/remote_server.py";
}

// A test CA and a server certificate for 127.0.0.1 only (not "localhost"), made with openssl.
struct TTestCa {
    std::filesystem::path Dir;
    std::string CaCert, ServerCert, ServerKey;
    explicit TTestCa(const std::filesystem::path& dir) : Dir(dir) {
        std::filesystem::create_directories(dir);
        CaCert = (dir / "ca.pem").string();
        ServerCert = (dir / "server.pem").string();
        ServerKey = (dir / "server.key").string();
        std::string d = dir.string();
        std::string cmd =
            "cd '" + d +
            "' && "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "
            "/CN=QuandrelTestCA "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
            "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 && "
            "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days "
            "2 "
            "-extfile ext.cnf";
        if (std::system(("(" + cmd + ") >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("openssl could not make the test CA");
    }
};

struct TTestServer {
    pid_t Pid = -1;
    int Port = 0;
    std::string Scheme = "http";
    TTestServer(const std::filesystem::path& root, const std::filesystem::path& work,
                const TTestCa* ca = nullptr) {
        // Plain and TLS servers use separate port files, so both can share one work directory.
        // Removing a leftover file first means the wait below only sees a file from this child.
        std::string portfile = (work / (ca ? "https.port" : "http.port")).string();
        std::filesystem::remove(portfile);
        std::string script = RemoteServerScript(), rootS = root.string();
        Pid = fork();
        if (Pid == 0) {
            if (ca)
                execlp("python3", "python3", script.c_str(), rootS.c_str(), portfile.c_str(),
                       ca->ServerCert.c_str(), ca->ServerKey.c_str(), (char*)nullptr);
            else
                execlp("python3", "python3", script.c_str(), rootS.c_str(), portfile.c_str(), (char*)nullptr);
            // The child ends with _exit when exec fails, so it never runs the parent's destructors
            // or atexit handlers. The parent then times out and throws.
            _exit(127);
        }
        if (ca) Scheme = "https";
        // Polls at most 200 times with 25 ms between checks, about 5 seconds in all.
        for (int i = 0; i < 200 && !std::filesystem::exists(portfile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(portfile);
        in >> Port;
        // If the file never appears or holds no number, Port keeps its 0 and start-up counts as
        // failed.
        if (Port <= 0) throw std::runtime_error("test web server did not start");
    }
    ~TTestServer() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            // waitpid reaps the child after SIGTERM, so no zombie process is left behind.
            waitpid(Pid, nullptr, 0);
        }
    }
    std::string Url(const std::string& path) const {
        return Scheme + "://127.0.0.1:" + std::to_string(Port) + "/" + path;
    }
};

} // namespace quandrel::testing
