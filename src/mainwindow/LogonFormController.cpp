/*
 * Converts between the logon dialog's plain fields and the Postgres logon option held by TDBLogon,
 * and runs the connection actions on that option. Start picks the first fields: the recent entry
 * that the logon loads, or else the PG* environment, and the environment's server wins when the
 * two disagree. Each action that reaches the server first writes the fields into the option and
 * sets the connect timeout, so the dialog's current input is what gets used.
 */
#include "mainwindow/LogonFormController.h"

#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quandrel {

namespace {
// A variable that is unset and one set to the empty string both give "", and callers treat them
// alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string LoginName() {
    // The passwd entry of the effective user; USER is used only when that lookup finds nothing.
    if (const passwd* pw = getpwuid(geteuid())) return pw->pw_name;
    return Env("USER");
}
} // namespace

TLogonFields TLogonFormController::EnvironmentFields() {
    TLogonFields f;
    f.Server = Env("PGHOST").empty() ? "localhost" : Env("PGHOST");
    try {
        // std::stoi takes the leading digits ("5433x" gives 5433) and throws when there are none
        // or the value is out of int range; Port then keeps its 5432 default.
        if (!Env("PGPORT").empty()) f.Port = std::stoi(Env("PGPORT"));
    } catch (const std::exception&) {
    }
    f.Username = Env("PGUSER").empty() ? LoginName() : Env("PGUSER");
    f.Database = Env("PGDATABASE").empty() ? "postgres" : Env("PGDATABASE");
    return f;
}

TLogonFormController::TStart TLogonFormController::Start() {
    TStart start;
    start.Chosen = Logon.LoadInitialEntry(start.RecentNames);
    start.Fields = start.Chosen.empty() ? EnvironmentFields() : OptionToFields();
    // A server the environment names (./run.sh names its private one) comes before a recent entry
    // that points elsewhere: that entry may hold an address the server has left since.
    if (!start.Chosen.empty() && !Env("PGHOST").empty()) {
        const TLogonFields env = EnvironmentFields();
        // Example: a recent entry of localhost:5432 with PGHOST=db gives the environment fields.
        // With PGPORT unset, env.Port is the 5432 default, so a recent entry for the same host on
        // 5433 is replaced too.
        if (env.Server != start.Fields.Server || (env.Port > 0 && env.Port != start.Fields.Port)) {
            start.Chosen.clear();
            start.Fields = env;
        }
    }
    return start;
}

TLogonFields TLogonFormController::LoadEntry(const std::string& name) {
    Logon.GetPostgresLogonOption().LoadFromRegistry(name);
    return OptionToFields();
}

std::string TLogonFormController::Validate(const TLogonFields& fields) {
    if (TrimText(fields.Server).empty()) return "Please input Server.";
    return {};
}

TLogonFields TLogonFormController::OptionToFields() const {
    auto& o = Logon.GetPostgresLogonOption();
    TLogonFields f;
    f.Username = o.Username;
    f.Password = o.Password;
    f.SavePassword = o.SavePassword;
    f.Server = o.Server;
    f.Port = o.PortNumber();
    f.Database = o.Database;
    // Stored as text: "True", "true", "1" and "-1" mean on, and anything else, the empty string
    // included, means off.
    f.UseUnicode =
        o.UseUnicode == "True" || o.UseUnicode == "true" || o.UseUnicode == "1" || o.UseUnicode == "-1";
    f.UseSSH = o.UseSSH;
    const TSSHConnectionOption& s = *o.SSHOptions;
    f.SSHHost = s.SSHHost;
    f.SSHPort = s.SSHPort;
    f.SSHUserName = s.SSHUserName;
    f.SSHPassword = s.SSHPassword;
    f.SSHSavePassword = s.SSHSavePassword;
    f.SSHKeyFile = s.SSHKeyFile;
    // The public-key choice is not stored. A non-empty key file path stands for it, and
    // FieldsToOption mirrors this by clearing the path when the choice is off.
    f.SSHPublicKey = !s.SSHKeyFile.empty();
    return f;
}

void TLogonFormController::FieldsToOption(const TLogonFields& f) {
    auto& o = Logon.GetPostgresLogonOption();
    o.Username = TrimText(f.Username);
    // A password may begin or end with blanks; it is taken as typed.
    o.Password = f.Password;
    o.Server = TrimText(f.Server);
    o.Database = TrimText(f.Database);
    o.Port = std::to_string(f.Port);
    o.SavePassword = f.SavePassword;
    o.UseUnicode = f.UseUnicode ? "True" : "False";
    o.UseSSH = f.UseSSH;
    TSSHConnectionOption& s = *o.SSHOptions;
    s.SSHHost = TrimText(f.SSHHost);
    s.SSHPort = f.SSHPort;
    s.SSHUserName = TrimText(f.SSHUserName);
    s.SSHPassword = f.SSHPassword;
    s.SSHSavePassword = f.SSHSavePassword;
    s.SSHKeyFile = f.SSHPublicKey ? TrimText(f.SSHKeyFile) : std::string();
}

bool TLogonFormController::Connect(const TLogonFields& fields) {
    FieldsToOption(fields);
    Logon.GetConnection().Params().ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    return Logon.ConnectAndRemember();
}

void TLogonFormController::Test(const TLogonFields& fields) {
    FieldsToOption(fields);
    // Drops any open connection first, so the test opens a new one with the settings just written.
    Logon.Logoff();
    Logon.GetLogonOption().ApplyTo(Logon.GetConnection(), Logon.GetTunnel());
    Logon.GetConnection().Params().ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    try {
        Logon.Connect();
    } catch (...) {
        Logon.Logoff();
        throw;
    }
    Logon.Logoff();
}

std::vector<std::string> TLogonFormController::ListDatabases(const TLogonFields& fields) {
    FieldsToOption(fields);
    Logon.GetConnection().Params().ConnectTimeoutSeconds = ConnectTimeoutSeconds;
    return Logon.ListDatabases();
}

} // namespace quandrel
