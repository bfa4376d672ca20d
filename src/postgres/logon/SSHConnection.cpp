/*
 * Opens an SSH session with libssh and forwards a local loopback port through it to DestPort on
 * HostName as the server sees it. Open configures the session, connects, checks the host key
 * against the application's known_hosts file (asking through ConfirmUnknownKey when the key is
 * unknown), authenticates, binds a local port and tests one forwarding channel, then starts a
 * worker thread. The worker, Impl::Pump, accepts local clients and copies bytes between each
 * socket and its own SSH channel until Close sets Stop or the session drops. Impl owns the
 * session, the listening socket and the thread. The destructor and ConfigureClient both call
 * Close, which joins the thread before freeing anything.
 */
#include "postgres/logon/SSHConnection.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "base/Places.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quandrel {

namespace {

// Upper bound on the ports FindFreeLocalPort tries, counting the first one.
const int MaxBusyPorts = 20;

// A listening socket on 127.0.0.1:port, or -1 when the port is taken. Only the loopback address:
// nobody else on the network may reach the database through the user's tunnel.
int BindLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // SO_REUSEADDR lets a port whose earlier connections are still in TIME_WAIT be bound again.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failure of either bind or listen counts as a taken port. Up to 16 pending clients may
    // queue.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Decodes standard base64 and stops at the first character outside the alphabet, such as "="
// padding. bits counts the undecoded bits beyond one byte, starting at -8, so four characters
// yield three bytes. For example, after the second character bits is 4 and the byte (val >> 4) is
// emitted. val keeps shifting left; only its low bits are read, and unsigned wrap drops the rest.
std::vector<unsigned char> Base64Decode(const std::string& in) {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> out;
    unsigned val = 0;
    int bits = -8;
    for (char c : in) {
        auto pos = chars.find(c);
        if (pos == std::string::npos) break;
        val = (val << 6) | static_cast<unsigned>(pos);
        bits += 6;
        if (bits >= 0) {
            out.push_back(static_cast<unsigned char>((val >> bits) & 0xFF));
            bits -= 8;
        }
    }
    return out;
}

// Size in bits of the server key, for the confirmation text.
int KeyBits(ssh_key key) {
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
        return 256;
    case SSH_KEYTYPE_ECDSA_P256:
        return 256;
    case SSH_KEYTYPE_ECDSA_P384:
        return 384;
    case SSH_KEYTYPE_ECDSA_P521:
        return 521;
    default:
        break;
    }
    // RSA and DSA: the public blob is string type, mpint e|p, mpint n|q...; the modulus (RSA) is
    // the second integer, the prime p (DSA) the first.
    char* b64 = nullptr;
    // Any failure to export or parse the key yields 0, which is then shown as the key length.
    if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || !b64) return 0;
    auto blob = Base64Decode(b64);
    ssh_string_free_char(b64);
    size_t pos = 0;
    // Reads one length-prefixed field at pos: a 4-byte big-endian length, then that many bytes. It
    // returns false when the length runs past the blob.
    auto next = [&](std::vector<unsigned char>& item) {
        if (pos + 4 > blob.size()) return false;
        uint32_t len = (uint32_t(blob[pos]) << 24) | (uint32_t(blob[pos + 1]) << 16) |
                       (uint32_t(blob[pos + 2]) << 8) | blob[pos + 3];
        pos += 4;
        if (pos + len > blob.size()) return false;
        item.assign(blob.begin() + pos, blob.begin() + pos + len);
        pos += len;
        return true;
    };
    std::vector<unsigned char> type, a, b;
    if (!next(type) || !next(a)) return 0;
    std::vector<unsigned char>* n = &a;
    if (ssh_key_type(key) == SSH_KEYTYPE_RSA) {
        if (!next(b)) return 0;
        n = &b;
    }
    // Leading zero bytes (mpint sign padding) are skipped before counting. For example, a 257-byte
    // integer 00 80 ... gives i = 1, then (257-1-1)*8 = 2040, plus 8 for 0x80, which makes 2048
    // bits. An all-zero integer gives 0.
    size_t i = 0;
    while (i < n->size() && (*n)[i] == 0)
        ++i;
    if (i == n->size()) return 0;
    int bits = static_cast<int>((n->size() - i - 1) * 8);
    for (unsigned char top = (*n)[i]; top; top >>= 1)
        ++bits;
    return bits;
}

// Returns the SHA-256 fingerprint text from libssh, or empty when the hash cannot be computed.
// Both libssh buffers are freed here.
std::string KeyFingerprint(ssh_key key) {
    unsigned char* hash = nullptr;
    size_t hlen = 0;
    std::string fingerprint;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) == SSH_OK) {
        char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hlen);
        fingerprint = text ? text : "";
        ssh_string_free_char(text);
        ssh_clean_pubkey_hash(&hash);
    }
    return fingerprint;
}

// The private key of a file; a missing file, a missing pass phrase and a wrong one are told apart.
ssh_key LoadPrivateKey(const std::string& file, const std::string& passPhrase) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw Exception("The private key file " + file + " does not exist.");
    // Checked apart from existence, so an unreadable file reports errno's text rather than a key
    // error.
    if (::access(file.c_str(), R_OK) != 0)
        throw Exception("The private key file " + file + " can not be read: " + std::strerror(errno) + ".");
    ssh_key priv = nullptr;
    // An empty pass phrase is passed as null, so an unencrypted key imports without one.
    if (ssh_pki_import_privkey_file(file.c_str(), passPhrase.empty() ? nullptr : passPhrase.c_str(), nullptr,
                                    nullptr, &priv) == SSH_OK)
        return priv;
    // Whether the file holds a key at all: its public half reads without any pass phrase.
    ssh_key pub = nullptr;
    bool isKey = ssh_pki_import_pubkey_file((file + ".pub").c_str(), &pub) == SSH_OK;
    if (pub) ssh_key_free(pub);
    std::ifstream in(file);
    std::string head;
    std::getline(in, head);
    isKey = isKey || head.find("PRIVATE KEY") != std::string::npos;
    if (!isKey) throw Exception("The file " + file + " does not hold a private key libssh can read.");
    // Here the file is a key that failed to import. With no pass phrase given, one is reported as
    // needed; otherwise the given one is reported as wrong.
    if (passPhrase.empty())
        throw Exception("The private key " + file + " is protected by a pass phrase, and none was given.");
    throw Exception("The pass phrase for the private key " + file + " is wrong.");
}

// Sends until every byte is written. MSG_NOSIGNAL makes a closed peer return an error instead of
// raising SIGPIPE, and the throw lets Pump drop that pair.
void SendAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0) throw Exception("forwarded connection closed");
        data += n;
        len -= static_cast<size_t>(n);
    }
}

} // namespace

// Stop is set only by Close. Running is set by Open and cleared by Pump when it ends, including
// when the session drops. DestHost, DestPort and LocalPort are copies taken in Open before the
// thread starts, and the worker reads only these.
struct TSSHConnection::Impl {
    ssh_session Session = nullptr;
    int ListenFd = -1;
    std::thread Worker;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Running{false};
    std::string DestHost;
    int DestPort = 0;
    int LocalPort = 0;

    // One forwarded client: its accepted socket and the channel opened for it. drop frees both.
    struct TPair {
        int Fd;
        ssh_channel Channel;
    };

    void CloseListener() {
        if (ListenFd >= 0) {
            ::close(ListenFd);
            ListenFd = -1;
        }
    }

    // The session is reset to null after freeing, so both Close and a failed Open can call this.
    void FreeSession() {
        if (Session) {
            ssh_disconnect(Session);
            ssh_free(Session);
            Session = nullptr;
        }
    }

    // Moves bytes between the local clients and their SSH channels until stopped.
    void Pump() {
        std::vector<TPair> pairs;
        std::vector<char> buf(64 * 1024);
        auto drop = [&](size_t i) {
            ssh_channel_send_eof(pairs[i].Channel);
            ssh_channel_close(pairs[i].Channel);
            ssh_channel_free(pairs[i].Channel);
            ::close(pairs[i].Fd);
            pairs.erase(pairs.begin() + static_cast<long>(i));
        };
        while (!Stop) {
            std::vector<pollfd> fds;
            // fds[0] is the listener, and fds[1] is the SSH socket, so incoming channel data wakes
            // poll. fds[2 + i] is the client of pairs[i].
            fds.push_back({ListenFd, POLLIN, 0});
            fds.push_back({ssh_get_fd(Session), POLLIN, 0});
            for (auto& p : pairs)
                fds.push_back({p.Fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 50);
            // A lost session ends the loop. The remaining pairs are dropped below and Running goes
            // false, so IsOpen turns false.
            if (!ssh_is_connected(Session)) break;
            if (fds[0].revents & POLLIN) {
                int client = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    ssh_channel ch = ssh_channel_new(Session);
                    if (ch && ssh_channel_open_forward(ch, DestHost.c_str(), DestPort, "127.0.0.1",
                                                       LocalPort) == SSH_OK) {
                        pairs.push_back({client, ch});
                    } else {
                        TLog::GetLogger().Error("SSH tunnel: cannot open forwarding to " + DestHost + ":" +
                                                std::to_string(DestPort) + ": " + ssh_get_error(Session));
                        if (ch) ssh_channel_free(ch);
                        ::close(client);
                    }
                }
            }
            // Walked backwards so that drop(i) erasing only shifts pairs already handled, which
            // keeps pairs[i] aligned with fds[2 + i].
            for (size_t i = pairs.size(); i-- > 0;) {
                bool closed = false;
                size_t fdIndex = 2 + i;
                // A pair accepted in this round has no fds entry yet. The size check skips its
                // socket read, but its channel is still drained below.
                if (fdIndex < fds.size() && (fds[fdIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
                    ssize_t n = ::recv(pairs[i].Fd, buf.data(), buf.size(), 0);
                    // A recv result of 0 (the client closed) or an error ends the pair.
                    if (n <= 0) {
                        closed = true;
                    } else {
                        const char* p = buf.data();
                        size_t left = static_cast<size_t>(n);
                        while (left > 0) {
                            int w = ssh_channel_write(pairs[i].Channel, p, static_cast<uint32_t>(left));
                            if (w <= 0) {
                                closed = true;
                                break;
                            }
                            p += w;
                            left -= static_cast<size_t>(w);
                        }
                    }
                }
                // Channel to client: reads without blocking until nothing is waiting. n == 0 just
                // leaves the loop, unless the channel has reached EOF or closed.
                while (!closed) {
                    int n = ssh_channel_read_nonblocking(pairs[i].Channel, buf.data(),
                                                         static_cast<uint32_t>(buf.size()), 0);
                    if (n > 0) {
                        try {
                            SendAll(pairs[i].Fd, buf.data(), static_cast<size_t>(n));
                        } catch (const std::exception&) {
                            closed = true;
                        }
                        continue;
                    }
                    if (n == SSH_ERROR || ssh_channel_is_eof(pairs[i].Channel) ||
                        ssh_channel_is_closed(pairs[i].Channel))
                        closed = true;
                    break;
                }
                if (closed) drop(i);
            }
        }
        // On stop or session loss, every remaining channel and socket is released before Running
        // is cleared.
        while (!pairs.empty())
            drop(pairs.size() - 1);
        Running = false;
    }
};

TSSHConnection::TSSHConnection() : P(std::make_unique<Impl>()) {}

TSSHConnection::~TSSHConnection() {
    Close();
}

bool TSSHConnection::IsOpen() const {
    // Needs both a session and a running worker. After Pump exits on a lost session, this turns
    // false even before Close is called.
    return P->Session && P->Running;
}

std::string TSSHConnection::GetKnownHostsFile() const {
    // KnownHostsFile overrides the default, which is known_hosts in the application data folder.
    if (!KnownHostsFile.empty()) return KnownHostsFile;
    return (std::filesystem::path(TPlaces::AppDataFolder()) / "known_hosts").string();
}

// A port counts as listening whenever it cannot be bound on loopback, including when no socket can
// be created.
bool TSSHConnection::IsPortListening(int port) {
    int fd = BindLoopback(port);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

// Scans up from LocalPort, keeps the first bound socket as ListenFd and leaves LocalPort on that
// port. For example, with 6000 and 6001 taken the result is 6002. With 6000 to 6019 all taken, the
// twentieth failure throws and LocalPort stays at 6019.
void TSSHConnection::FindFreeLocalPort() {
    P->CloseListener();
    int busy = 0;
    for (;;) {
        // Keep the socket we bound: testing and binding again later would leave a gap for others.
        int fd = BindLoopback(LocalPort);
        if (fd >= 0) {
            P->ListenFd = fd;
            return;
        }
        if (++busy >= MaxBusyPorts) throw Exception("Can not use SSH tunneling: bing listen port error.");
        ++LocalPort;
    }
}

void TSSHConnection::ConfigureClient() {
    // Closing first stops any earlier worker and frees the previous session.
    Close();
    P->Session = ssh_new();
    if (!P->Session) throw Exception("Cannot create an SSH session.");
    ssh_session s = P->Session;
    // libssh reads the timeout option as a long, hence the copy.
    long timeout = TimeoutSeconds;
    // A HostPort of 0 or below falls back to 22.
    int port = HostPort > 0 ? HostPort : 22;
    int no = 0;
    std::string knownHosts = GetKnownHostsFile();
    ssh_options_set(s, SSH_OPTIONS_HOST, HostName.c_str());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    if (!UserName.empty()) ssh_options_set(s, SSH_OPTIONS_USER, UserName.c_str());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
    // Our own key store only; the user's ssh configuration does not change what we trust.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    // The system-wide known hosts list is replaced by an empty file, so only the application's
    // file decides which keys are trusted.
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
}

void TSSHConnection::ValidateServerKey() {
    ssh_session s = P->Session;
    std::string where = HostName + ":" + std::to_string(HostPort);
    std::string store = GetKnownHostsFile();
    // The not-found and unknown states fall through to the confirmation below.
    auto state = ssh_session_is_known_server(s);
    if (state == SSH_KNOWN_HOSTS_OK) return;
    if (state == SSH_KNOWN_HOSTS_CHANGED || state == SSH_KNOWN_HOSTS_OTHER)
        throw Exception("The host key of SSH server " + where +
                        " has changed: it does not match the key stored in " + store +
                        ". The connection was refused. If the server's key was replaced on purpose, " +
                        "remove its old entry from that file and connect again.");
    if (state == SSH_KNOWN_HOSTS_ERROR)
        throw Exception(std::string("Cannot check the host key of SSH server ") + where + ": " +
                        ssh_get_error(s));

    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) != SSH_OK)
        throw Exception(std::string("Cannot read the host key of SSH server ") + where + ": " +
                        ssh_get_error(s));
    // Shown as ssh-keygen -l shows it ("SHA256:" and unpadded base64), so it can be compared.
    std::string fingerprint = KeyFingerprint(key);
    int bits = KeyBits(key);
    const char* keyType = ssh_key_type_to_char(ssh_key_type(key));
    // Set before asking, so the caller can see the key type even when the key is rejected.
    PresentedKeyType = keyType ? keyType : "";
    ssh_key_free(key);

    // With no confirmation callback, an unknown key always fails, and the message gives
    // instructions for adding the key by hand.
    if (!ConfirmUnknownKey) {
        // The line to add, in the file's own form: "[host]:port" for any port but 22.
        std::string entry;
        char* line = nullptr;
        if (ssh_session_export_known_hosts_entry(s, &line) == SSH_OK && line) {
            entry = line;
            ssh_string_free_char(line);
            while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
                entry.pop_back();
        }
        std::string hostField = HostPort == 22 ? HostName : "[" + HostName + "]:" + std::to_string(HostPort);
        throw Exception(
            "The authenticity of SSH server " + where + " can not be verified: its host key (" + fingerprint +
            ") is not in " + store +
            ". Unknown keys are never accepted unattended. To accept it, log on once from the window, "
            "or append the server's key line to that file after checking its fingerprint with the "
            "server's administrator, e.g.: ssh-keyscan -p " +
            std::to_string(HostPort) + " " + HostName + " >> " + store + " (the line starts with " +
            hostField + ")" + (entry.empty() ? std::string(".") : ". The key received was:\n" + entry));
    }
    std::string message =
        "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
        fingerprint + ".\r\nKey length: " + std::to_string(bits) +
        " bits.\r\nAre you sure you want to continue connecting?";
    if (!ConfirmUnknownKey(message))
        throw Exception("The host key of SSH server " + where + " was not accepted.");
    // The folder is created first because ssh_session_update_known_hosts writes to the file inside
    // it.
    TPlaces::ForceFolder(std::filesystem::path(store).parent_path().string());
    if (ssh_session_update_known_hosts(s) != SSH_OK)
        throw Exception("Cannot store the host key of SSH server " + where + " in " + store + ": " +
                        ssh_get_error(s));
}

void TSSHConnection::Open() {
    ConfigureClient();
    ssh_session s = P->Session;
    std::string where = HostName + ":" + std::to_string(HostPort);
    try {
        if (ssh_connect(s) != SSH_OK)
            throw Exception("Cannot connect to SSH server " + where + ": " + ssh_get_error(s));
        // The host key is checked before authentication, so no password or key is offered to a
        // server that was not accepted.
        ValidateServerKey();
        int rc;
        // AuthKind "Password" sends Password itself. Otherwise Password serves as the pass phrase,
        // either for PrivateKeyFile or for libssh's automatic key lookup.
        if (AuthKind == "Password") {
            rc = ssh_userauth_password(s, nullptr, Password.c_str());
        } else if (!PrivateKeyFile.empty()) {
            ssh_key priv = LoadPrivateKey(PrivateKeyFile, Password);
            rc = ssh_userauth_publickey(s, nullptr, priv);
            ssh_key_free(priv);
        } else {
            rc = ssh_userauth_publickey_auto(s, nullptr, Password.empty() ? nullptr : Password.c_str());
        }
        if (rc != SSH_AUTH_SUCCESS)
            throw Exception("SSH authentication of user " + UserName + " at " + where +
                            " failed: " + ssh_get_error(s));

        // LocalPort may change here, so the copies below take the port actually bound.
        FindFreeLocalPort();
        P->DestHost = HostName;
        P->DestPort = DestPort;
        P->LocalPort = LocalPort;
        // Try the forwarding once, so a refused destination is reported here, not at the first query.
        ssh_channel probe = ssh_channel_new(s);
        if (!probe ||
            ssh_channel_open_forward(probe, HostName.c_str(), DestPort, "127.0.0.1", LocalPort) != SSH_OK) {
            std::string err = ssh_get_error(s);
            if (probe) ssh_channel_free(probe);
            throw Exception("SSH server " + where + " refused forwarding to " + HostName + ":" +
                            std::to_string(DestPort) + ": " + err);
        }
        ssh_channel_close(probe);
        ssh_channel_free(probe);
    } catch (...) {
        P->CloseListener();
        P->FreeSession();
        throw;
    }
    // Stop is reset because an earlier Close left it set. Running is set before the thread starts,
    // so IsOpen is true at once.
    P->Stop = false;
    P->Running = true;
    P->Worker = std::thread([this] { P->Pump(); });
    TLog::GetLogger().Debug("SSH tunnel open: 127.0.0.1:" + std::to_string(LocalPort) + " -> " + HostName +
                            ":" + std::to_string(DestPort));
}

void TSSHConnection::Close() {
    // The worker checks Stop at least every 50 ms. The socket and session are freed only after the
    // join, because Pump uses both.
    P->Stop = true;
    if (P->Worker.joinable()) P->Worker.join();
    P->Running = false;
    P->CloseListener();
    P->FreeSession();
}

} // namespace quandrel
