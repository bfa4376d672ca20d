#pragma once
// What the logon dialog decides, free of widgets: the fields it starts with (the last recent
// connection, else the PG* environment as the client library reads it), fields to and from the
// logon settings, the input check, and connecting.
#include <string>
#include <vector>

namespace quandrel {

class TDBLogon;

struct TLogonFields {
    std::string Server;
    int Port = 5432;
    std::string Username;
    std::string Password;
    bool SavePassword = false;
    std::string Database = "postgres";
    bool UseUnicode = true;
    bool UseSSH = false;
    std::string SSHHost;
    int SSHPort = 22;
    std::string SSHUserName;
    bool SSHPublicKey = false;
    std::string SSHPassword;
    bool SSHSavePassword = false;
    std::string SSHKeyFile;
};

class TLogonFormController {
public:
    explicit TLogonFormController(TDBLogon& logon) : Logon(logon) {}

    // Seconds a connection attempt may take before it fails.
    int ConnectTimeoutSeconds = 10;

    // The recent connection names and the fields to show first; Chosen is the recent entry shown
    // (empty when the fields come from the environment).
    struct TStart {
        std::vector<std::string> RecentNames;
        std::string Chosen;
        TLogonFields Fields;
    };
    TStart Start();
    // The fields of a recent connection.
    TLogonFields LoadEntry(const std::string& name);
    // PGHOST, PGPORT, PGUSER, PGDATABASE (or "localhost", 5432, the login name, "postgres"). The
    // password stays empty: the client library then uses PGPASSWORD or the password file.
    static TLogonFields EnvironmentFields();

    // The message for invalid input ("Please input Server."), empty when the input is fine.
    static std::string Validate(const TLogonFields& fields);
    // Into the logon settings: server, user and database trimmed; the password as typed.
    void FieldsToOption(const TLogonFields& fields);
    TLogonFields OptionToFields() const;

    // Opens the connection with the fields and remembers them as a recent connection. Raises the
    // client's error. Safe to run off the window's thread (touches no widget).
    bool Connect(const TLogonFields& fields);
    // Opens and closes a connection with the fields; raises the client's error.
    void Test(const TLogonFields& fields);
    // The database names of the server (connects to "postgres" when no database is typed).
    std::vector<std::string> ListDatabases(const TLogonFields& fields);

private:
    TDBLogon& Logon;
};

} // namespace quandrel
