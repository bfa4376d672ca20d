#pragma once
// The SSH tunnel a logon may go through: one SSH session and a local port on 127.0.0.1 whose
// connections are forwarded to DestPort on the SSH host. Server host keys are checked against a
// known_hosts file in the application data folder.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quandrel {

class TSSHConnection {
public:
    TSSHConnection();
    ~TSSHConnection();
    TSSHConnection(const TSSHConnection&) = delete;
    TSSHConnection& operator=(const TSSHConnection&) = delete;

    std::string HostName;
    int HostPort = 22;
    std::string UserName;
    std::string AuthKind = "Password"; // anything else: public key
    std::string Password;              // the password, or the private key's pass phrase
    std::string PrivateKeyFile;        // public-key authentication; empty: agent and default keys
    int LocalPort = 4217;
    int DestPort = 0;
    int TimeoutSeconds = 15;
    // The key store; empty means known_hosts in the application data folder.
    std::string KnownHostsFile;
    // Asked to confirm an unknown server key (the window sets it). Without it an unknown key
    // is refused: command-line runs never prompt.
    std::function<bool(const std::string& message)> ConfirmUnknownKey;
    // The type of the key ConfirmUnknownKey is asked about ("ssh-ed25519", "ssh-rsa", ...).
    std::string PresentedKeyType;

    // Connects, authenticates, finds a free local port and starts forwarding. Raises on failure.
    void Open();
    // Stops forwarding, then ends the SSH session.
    void Close();
    bool IsOpen() const;

    // Counts busy ports from LocalPort upwards; fails after the 20th busy port.
    void FindFreeLocalPort();
    // True when 127.0.0.1:port cannot be bound (someone listens there).
    static bool IsPortListening(int port);
    std::string GetKnownHostsFile() const;

    struct Impl;

private:
    std::unique_ptr<Impl> P;
    void ConfigureClient();
    void ValidateServerKey();
};

} // namespace quandrel
