/*
 * Owns one PostgreSQL connection, the SSH tunnel it may run through, the logon option and a
 * helper, and opens them along several paths: the dialog, an ini section or command-line
 * parameters. Most paths first clear the previous session with Logoff, load the option and copy it
 * onto the connection and the tunnel with ApplyTo before opening. With a tunnel, the tunnel is
 * opened first and the connection is pointed at its local end, overriding the host and port that
 * ApplyTo wrote. After opening, AfterConnect checks the client encoding. The destructor closes the
 * connection before the tunnel it runs through.
 */
#include "postgres/logon/DBLogon.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"
#include "postgres/logon/SSHConnection.h"

namespace quandrel {

TDBLogon::TDBLogon(const std::string& kindName)
    : DBTypeName(kindName), Connection(std::make_unique<TPgConnection>()),
      Tunnel(std::make_unique<TSSHConnection>()), Option(std::make_unique<TPostgresDBLogonOption>()),
      Helper(std::make_unique<TPostgresDBHelper>()) {
    // Lets the option set up the connection once, before any logon path applies settings to it.
    Option->PrepareConnection(*Connection);
}

TDBLogon::~TDBLogon() {
    // Connection first, then the tunnel it runs through.
    Connection->Close();
    Tunnel->Close();
}

void TDBLogon::Connect() {
    if (Option->UseSSH) {
        // The tunnel forwards to the server's port as normalised by PortNumber (5432 when unset or
        // invalid), and the connection then talks to the tunnel's local end on 127.0.0.1. ApplyTo
        // must run before this step, or it would reset the host and port.
        Tunnel->DestPort = Option->PortNumber();
        Tunnel->Open();
        Connection->Params().Host = "127.0.0.1";
        Connection->Params().Port = std::to_string(Tunnel->LocalPort);
    }
    Connection->Open();
}

bool TDBLogon::ConnectAndRemember() {
    // Closes any earlier connection and tunnel so the new settings start from a closed state.
    Logoff();
    Option->ApplyTo(*Connection, *Tunnel);
    Connect();
    if (!Connection->IsOpen())
        return false;
    // The name comes from the option, not from the connection, so a tunnelled logon is remembered
    // under the server's name rather than under 127.0.0.1.
    std::string name = Option->GetConnectionName();
    Option->SaveToRegistry(name);
    Option->WriteLastName(name, "");
    TLog::GetLogger().Debug(Option->GetDescription());
    return true;
}

std::string TDBLogon::LoadInitialEntry(std::vector<std::string>& recentNames) {
    Option->GetRecentNames(recentNames);
    if (recentNames.empty())
        return {};
    // The last name wins only while it is still among the recent entries; otherwise the first
    // entry is loaded.
    std::string last = Option->ReadLastName("");
    std::string chosen = recentNames.front();
    for (auto& n : recentNames)
        if (n == last)
            chosen = n;
    Option->LoadFromRegistry(chosen);
    return chosen;
}

std::vector<std::string> TDBLogon::ListDatabases() {
    Logoff();
    Option->ApplyTo(*Connection, *Tunnel);
    if (Connection->Params().Database.empty())
        Connection->Params().Database = "postgres";
    std::vector<std::string> names;
    try {
        Connect();
        TPostgresDBDictionary dict;
        dict.SetConnection(Connection.get());
        names = dict.GetDatabases();
    } catch (...) {
        Logoff();
        throw;
    }
    // Closed on success too: the list is read on a temporary session, and the logon is left
    // closed.
    Logoff();
    return names;
}

bool TDBLogon::LogonWithForm() {
    // With no dialog set, this only runs the encoding check on whatever state the connection is
    // in.
    if (LogonDialog)
        LogonDialog(*this);
    // AfterConnect returns at once when the connection is closed, so calling it after a cancelled
    // dialog is harmless.
    Option->AfterConnect(*Connection);
    return Connection->IsOpen();
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
    Logoff();
    Option->LoadFromIni(fileName, section);
    Option->ApplyTo(*Connection, *Tunnel);
    if (Option->UseSSH) {
        try {
            Tunnel->DestPort = Option->PortNumber();
            Tunnel->Open();
            Connection->Params().Host = "127.0.0.1";
            Connection->Params().Port = std::to_string(Tunnel->LocalPort);
        } catch (const std::exception& e) {
            // The tunnel error is wrapped with the database name; the connection has not been
            // tried yet.
            throw Exception("Can not via ini login database " + Option->Database + ". At SSH connect: " + e.what());
        }
    }
    try {
        Connection->Open();
    } catch (const std::exception& e) {
        // Closes the tunnel opened above, so a failed connection leaves no tunnel running.
        Tunnel->Close();
        throw Exception("Can not via ini login database " + Option->Database + ". " + e.what());
    }
    Option->AfterConnect(*Connection);
    return Connection->IsOpen();
}

bool TDBLogon::LogonFromParams(const TParamList& params) {
    Logoff();
    Option->LoadFromParams(params);
    // ApplyTo still writes the SSH fields to the tunnel, but nothing on this path opens it.
    Option->UseSSH = false; // no tunnel on this path
    Option->ApplyTo(*Connection, *Tunnel);
    try {
        Connection->Open();
    } catch (const std::exception& e) {
        throw Exception("Can not via cmd login database " + Option->Database + ". " + e.what());
    }
    Option->AfterConnect(*Connection);
    return Connection->IsOpen();
}

void TDBLogon::Logoff() {
    Connection->Close();
    Tunnel->Close();
}

bool TDBLogon::IsConnected() const { return Connection->IsOpen(); }

bool TDBLogon::EnsureConnected() {
    bool connected = false;
    // With a probe statement, a query must succeed; without one, only the open flag is checked.
    std::string probe = Helper->GetProbeSQL();
    if (!probe.empty()) {
        try {
            Connection->Exec(probe);
            connected = true;
        } catch (const std::exception&) {
            connected = false;
        }
    } else {
        connected = Connection->IsOpen();
    }
    if (!connected) {
        try {
            // A dropped tunnel is reopened with the connection.
            if (Option->UseSSH && !Tunnel->IsOpen())
                Connect();
            else
                Connection->Open();
            // The encoding check runs again on the fresh session.
            Option->AfterConnect(*Connection);
        } catch (const std::exception& e) {
            // Reopen errors are shown or logged, not raised; the caller learns the outcome from
            // the return value.
            if (ShowError)
                ShowError(e.what());
            else
                TLog::GetLogger().Error(e.what());
        }
    }
    return Connection->IsOpen();
}

void TDBLogon::SetDatabase(const std::string& name) {
    // Takes effect at the next opening.
    Connection->Params().Database = name;
    // The option and the connection get the same name, so a later ApplyTo does not bring back the
    // old database.
    Option->Database = name;
}

std::string TDBLogon::GetConnectionName() const {
    // The name of the logical connection, not of the tunnel's local end.
    return Option->GetConnectionName();
}

} // namespace quandrel
