#pragma once
// The one connection of the target database and everything needed to open it: the logon
// settings, the SSH tunnel and, in the window, the logon dialog (supplied by the window as a
// callback so this library stays free of the user interface).
#include "postgres/logon/DBLogonOption.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TPgConnection;
class TSSHConnection;
class TDBHelper;

class TDBLogon {
public:
    // kindName "Postgres" (any name containing "postgres" selects PostgreSQL).
    explicit TDBLogon(const std::string& kindName = "Postgres");
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    const std::string DBTypeName;
    // The client provider name, "PostgreSQL".
    std::string ProviderName() const { return "PostgreSQL"; }

    // Shows the dialog (LogonDialog) and returns whether the connection is open.
    bool LogonWithForm();
    // Raise "Can not via ini login database ..." on failure.
    bool LogonFromIni(const std::string& fileName, const std::string& section);
    // Raise "Can not via cmd login database ..." on failure.
    bool LogonFromParams(const TParamList& params);
    void Logoff();
    bool IsConnected() const;
    // Probes the connection ("select now()") and reopens it when the probe fails.
    bool EnsureConnected();
    void SetDatabase(const std::string& name);
    std::string GetConnectionName() const;
    TDBLogonOption& GetLogonOption() { return *Option; }
    TPostgresDBLogonOption& GetPostgresLogonOption() { return *Option; }
    TPgConnection& GetConnection() { return *Connection; }
    TSSHConnection& GetTunnel() { return *Tunnel; }

    // Opens the tunnel when the settings ask for it, then the connection. Used by the dialog too.
    void Connect();
    // The steps of the dialog's Connect button once the form is in the option: open the
    // connection (through the tunnel when asked) and, when it is open, remember the settings as a
    // recent connection and as the last one used. Raises the client's error.
    bool ConnectAndRemember();
    // The dialog's start: the recent connection names, and the entry to show (the last one used
    // when listed, else the first), already loaded into the option. Empty when there is none.
    std::string LoadInitialEntry(std::vector<std::string>& recentNames);

    // The databases of the server the logon settings name, for the dialog's database list.
    // Connects to "postgres" when no database is set (an empty name would mean the user's name,
    // which often does not exist), and closes the connection again.
    std::vector<std::string> ListDatabases();

    // The window's logon dialog; returns after the user closed it.
    std::function<void(TDBLogon&)> LogonDialog;
    // Shows an error to the user (a message box in the window); logged when not set.
    std::function<void(const std::string&)> ShowError;

private:
    std::unique_ptr<TPgConnection> Connection;
    std::unique_ptr<TSSHConnection> Tunnel;
    std::unique_ptr<TPostgresDBLogonOption> Option;
    std::unique_ptr<TDBHelper> Helper;
};

} // namespace quandrel
