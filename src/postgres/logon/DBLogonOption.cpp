/*
 * Loads logon settings from the per-user settings store, ini files and command-line parameters,
 * saves them to the first two, and moves them between the option, the PostgreSQL connection and
 * the SSH tunnel. The class chain TLogonOption, TDBLogonOption and TPostgresDBLogonOption layers
 * the password, then the Unicode and SSH settings, then the server fields. Each level calls the
 * level above before reading or writing its own fields. Passwords go through the scrambling in
 * CryptUtil and are stored only when their save flag or the caller asks for it, and every save
 * writes the encrypted flag as set. AfterConnect runs after a logon and switches the client
 * encoding to a UTF8 server's.
 */
#include "postgres/logon/DBLogonOption.h"

#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "postgres/logon/CryptUtil.h"
#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"
#include "postgres/logon/SSHConnection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace quandrel {

namespace {

std::string Lower(std::string s) {
    // Case is folded byte by byte through unsigned char, so only single-byte letters change.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    // The search resumes after the inserted text, so a replacement is never rescanned: "a\b" with
    // "\" replaced by "//" gives "a//b" once.
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
    return s;
}

bool TextToBool(const std::string& text) {
    bool v = false;
    // Text that cannot be parsed counts as false.
    return TryReadBoolText(TrimText(text), v) && v;
}

// A stored password is scrambled only when its flag says so and it is not empty.
std::string Unscramble(const std::string& stored, bool encrypted) {
    // Decryption errors, such as a value that is not hex, propagate to the caller of the load.
    return encrypted && !stored.empty() ? DecryptPassword(stored) : stored;
}

// What goes into a store for a password that is to be kept. A password the format cannot hold
// (a character above U+00FF) would come back corrupted: it is not saved at all.
std::string ScrambleForStore(const std::string& password, const std::string& what) {
    if (password.empty())
        return {};
    if (!CanScramblePassword(password)) {
        // The warning names only what was dropped, never the password itself.
        TLog::GetLogger().Warn(what + " was not saved: it holds characters that cannot be stored.");
        return {};
    }
    return EncryptPassword(password);
}

void RequireValue(TSettings& store, const std::string& key, const std::string& name) {
    // Raises when the value is missing, so an incomplete entry fails the load instead of reading
    // defaults.
    if (!store.ValueExists(key, name))
        throw Exception("Value \"" + name + "\" not found in \"" + key + "\".");
}

std::string SystemLanguage() {
    // The first non-empty variable among LC_ALL, LC_MESSAGES and LANG wins and is cut before its
    // codeset: "de_DE.UTF-8" gives "de_DE", and none set gives "C".
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* s = std::getenv(v);
        if (s && *s) {
            std::string t = s;
            return t.substr(0, t.find('.'));
        }
    }
    return "C";
}

} // namespace

std::string ParamValue(const TParamList& params, const std::string& name) {
    // Items are "name=value". Names are trimmed and compared without case, values are kept as
    // written, and the first match wins: " Port =5433" answers "port" with "5433". An item without
    // "=", like a missing name, gives an empty value.
    for (auto& item : params) {
        auto eq = item.find('=');
        std::string n = eq == std::string::npos ? item : item.substr(0, eq);
        if (SameText(TrimText(n), name))
            return eq == std::string::npos ? std::string() : item.substr(eq + 1);
    }
    return {};
}

// ---- TSSHConnectionOption ----

void TSSHConnectionOption::ReadFromTunnel(const TSSHConnection& tunnel) {
    SSHHost = tunnel.HostName;
    SSHPort = tunnel.HostPort;
    SSHUserName = tunnel.UserName;
    SSHPassword = tunnel.Password;
    // A key file is kept only for key authentication, so that WriteToTunnel, which derives the
    // kind from the key file, gives back the same kind.
    SSHKeyFile = tunnel.AuthKind == "Password" ? std::string() : tunnel.PrivateKeyFile;
}

void TSSHConnectionOption::WriteToTunnel(TSSHConnection& tunnel) const {
    tunnel.HostName = SSHHost;
    tunnel.HostPort = SSHPort;
    tunnel.UserName = SSHUserName;
    tunnel.Password = SSHPassword;
    tunnel.AuthKind = SSHKeyFile.empty() ? "Password" : "PublicKey";
    tunnel.PrivateKeyFile = SSHKeyFile;
}

void TSSHConnectionOption::LoadFromRegistry(TSettings& store, const std::string& key) {
    // Both values must exist before anything is read, so a broken entry leaves the SSH fields
    // untouched.
    RequireValue(store, key, "SSHPort");
    RequireValue(store, key, "SSHSavePassword");
    SSHHost = store.ReadString(key, "SSHHost");
    SSHPort = static_cast<int>(store.ReadInteger(key, "SSHPort", 22));
    SSHUserName = store.ReadString(key, "SSHUserName");
    SSHSavePassword = store.ReadInteger(key, "SSHSavePassword", 0) != 0;
    SSHPasswordEncrypted = store.ReadInteger(key, "SSHPasswordEncrypted", 0) != 0;
    SSHPassword = Unscramble(store.ReadString(key, "SSHPassword"), SSHPasswordEncrypted);
    // A missing key file reads as empty, which selects password authentication.
    SSHKeyFile = store.ValueExists(key, "SSHKeyFile") ? store.ReadString(key, "SSHKeyFile") : std::string();
}

void TSSHConnectionOption::SaveToRegistry(TSettings& store, const std::string& key) const {
    store.WriteString(key, "SSHHost", SSHHost);
    store.WriteInteger(key, "SSHPort", SSHPort);
    store.WriteString(key, "SSHUserName", SSHUserName);
    store.WriteInteger(key, "SSHSavePassword", SSHSavePassword ? 1 : 0);
    // The flag is always set because the value written below is either scrambled or empty.
    store.WriteInteger(key, "SSHPasswordEncrypted", 1);
    // Without SSHSavePassword an empty password is written, clearing one saved earlier.
    store.WriteString(key, "SSHPassword", SSHSavePassword ? ScrambleForStore(SSHPassword, "The SSH password") : "");
    // An empty key file deletes the stored value, so a later load does not bring back the old
    // file.
    if (!SSHKeyFile.empty())
        store.WriteString(key, "SSHKeyFile", SSHKeyFile);
    else if (store.ValueExists(key, "SSHKeyFile"))
        store.DeleteValue(key, "SSHKeyFile");
}

void TSSHConnectionOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
    SSHHost = ini.ReadString(section, "SSHHost", "");
    // A missing port defaults to 22 here, whereas a registry entry must contain SSHPort.
    SSHPort = static_cast<int>(ini.ReadInteger(section, "SSHPort", 22));
    SSHUserName = ini.ReadString(section, "SSHUserName", "");
    SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
    SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
    SSHPassword = Unscramble(ini.ReadString(section, "SSHPassword", ""), SSHPasswordEncrypted);
    SSHKeyFile = ini.ReadString(section, "SSHKeyFile", "");
}

void TSSHConnectionOption::SaveToIni(TIniFile& ini, const std::string& section, bool writePassword) const {
    ini.WriteString(section, "SSHHost", SSHHost);
    ini.WriteInteger(section, "SSHPort", SSHPort);
    ini.WriteString(section, "SSHUserName", SSHUserName);
    ini.WriteBool(section, "SSHSavePassword", SSHSavePassword);
    ini.WriteBool(section, "SSHPasswordEncrypted", true);
    // writePassword forces the password out even when the user chose not to save it.
    ini.WriteString(section, "SSHPassword",
                    writePassword || SSHSavePassword ? ScrambleForStore(SSHPassword, "The SSH password") : "");
    // Nothing is deleted here: TDBLogonOption::SaveToIni calls this after the base class has
    // erased the section.
    if (!SSHKeyFile.empty())
        ini.WriteString(section, "SSHKeyFile", SSHKeyFile);
}

// ---- TLogonOption ----

TSettings& TLogonOption::GetStore() const { return Store ? *Store : TSettings::CurrentUser(); }

// A backslash would split the settings key into levels, so each one becomes "//": "db\inst" is
// stored as "db//inst".
std::string TLogonOption::EncodeKeyName(const std::string& name) { return ReplaceAll(name, "\\", "//"); }

std::string TLogonOption::DecodeKeyName(const std::string& name) {
    // Both "//" and "_$slash$_" decode to a backslash.
    return ReplaceAll(ReplaceAll(name, "//", "\\"), "_$slash$_", "\\");
}

std::string TLogonOption::GetRegistryKey(const std::string& entryName) const {
    return GetRegistryRoot() + "\\" + EncodeKeyName(entryName);
}

void TLogonOption::GetRecentNames(std::vector<std::string>& names) {
    // The root is created when missing, so a first run lists nothing instead of failing; the
    // "LastTime" subkey is not an entry.
    names.clear();
    TSettings& store = GetStore();
    std::string root = GetRegistryRoot();
    if (!store.KeyExists(root))
        store.CreateKey(root);
    for (auto& n : store.GetKeyNames(root))
        if (!SameText(n, "LastTime"))
            names.push_back(DecodeKeyName(n));
}

std::string TLogonOption::ReadLastName(const std::string& prefix) {
    TSettings& store = GetStore();
    // With an empty prefix the value is named "LastServer"; when it is absent, the result is
    // empty.
    std::string name = "Last" + prefix + "Server";
    return store.ValueExists(GetRegistryRoot(), name) ? store.ReadString(GetRegistryRoot(), name) : std::string();
}

void TLogonOption::WriteLastName(const std::string& name, const std::string& prefix) {
    GetStore().WriteString(GetRegistryRoot(), "Last" + prefix + "Server", name);
}

void TLogonOption::LoadFromRegistry(const std::string& entryName) {
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    // Missing values read as 0 or empty, so an unknown entry loads with no password.
    SavePassword = store.ReadInteger(key, "Save Password", 0) != 0;
    PasswordEncrypted = store.ReadInteger(key, "PasswordEncrypted", 0) != 0;
    Password = Unscramble(store.ReadString(key, "Password"), PasswordEncrypted);
}

void TLogonOption::SaveToRegistry(const std::string& entryName) {
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    store.WriteInteger(key, "Save Password", SavePassword ? 1 : 0);
    store.WriteInteger(key, "PasswordEncrypted", 1);
    // The password is written only with Save Password set; otherwise an empty value replaces any
    // earlier one.
    store.WriteString(key, "Password", SavePassword ? ScrambleForStore(Password, "The password") : "");
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
    // A relative file name is resolved against the current directory before the file is opened.
    TIniFile ini(std::filesystem::absolute(fileName).string());
    LoadFromIni(ini, section);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section, bool alwaysWritePassword) {
    TIniFile ini(std::filesystem::absolute(fileName).string());
    SaveToIni(ini, section, alwaysWritePassword);
    // Only the file-name overload writes the file; the TIniFile overload leaves that to its
    // caller.
    ini.UpdateFile();
}

void TLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
    SavePassword = ini.ReadBool(section, "SavePassword", false);
    PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
    Password = Unscramble(ini.ReadString(section, "Password", ""), PasswordEncrypted);
}

void TLogonOption::SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword) {
    // The section is the logon's alone: rewriting it whole keeps the key order and leaves no stale
    // SSH password behind once the tunnel is switched off.
    ini.EraseSection(section);
    ini.WriteBool(section, "SavePassword", SavePassword);
    ini.WriteBool(section, "PasswordEncrypted", true);
    // Written only when the caller forces it or the user chose to save; a password that cannot be
    // scrambled ends up empty.
    std::string stored = alwaysWritePassword || SavePassword ? ScrambleForStore(Password, "The password") : "";
    ini.WriteString(section, "Password", stored);
    // The file is restricted to its owner once it holds a password.
    if (!stored.empty())
        ini.SetOwnerOnly(true);
}

// ---- TDBLogonOption ----

TDBLogonOption::TDBLogonOption() : SSHOptions(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetRegistryRoot() const {
    std::string type = GetDBType();
    // "PostgreSQL" maps to "PostgresList" and "SQL Server" to "SqlServerList"; any other type gets
    // its own name plus "List", all under the same root.
    std::string word = type == "PostgreSQL" ? "Postgres" : type == "SQL Server" ? "SqlServer" : type;
    return "Software\\Zentrilo\\" + word + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& entryName) {
    TLogonOption::LoadFromRegistry(entryName);
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    // When absent, UseUnicode becomes the text "0"; when present, "True" or "False".
    UseUnicode = store.ValueExists(key, "UseUnicode") ? (store.ReadInteger(key, "UseUnicode", 0) ? "True" : "False")
                                                      : "0";
    UseSSH = store.ReadInteger(key, "UseSSH", 0) != 0;
    // With SSH off, the SSH fields keep whatever they held before.
    if (UseSSH)
        SSHOptions->LoadFromRegistry(store, key);
}

void TDBLogonOption::SaveToRegistry(const std::string& entryName) {
    TLogonOption::SaveToRegistry(entryName);
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    // Normalised to 1 or 0 through TextToBool, whatever text UseUnicode holds.
    store.WriteInteger(key, "UseUnicode", TextToBool(UseUnicode) ? 1 : 0);
    store.WriteInteger(key, "UseSSH", UseSSH ? 1 : 0);
    // With SSH off nothing is written, so SSH values saved earlier stay in the key.
    if (UseSSH)
        SSHOptions->SaveToRegistry(store, key);
}

void TDBLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
    TLogonOption::LoadFromIni(ini, section);
    UseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
    UseSSH = ini.ReadBool(section, "UseSSH", false);
    if (UseSSH)
        SSHOptions->LoadFromIni(ini, section);
}

void TDBLogonOption::SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword) {
    // The base call erases the section, so it must come first, or it would wipe the values written
    // below.
    TLogonOption::SaveToIni(ini, section, alwaysWritePassword);
    ini.WriteBool(section, "UseUnicode", TextToBool(UseUnicode));
    ini.WriteBool(section, "UseSSH", UseSSH);
    // DBType is written, but none of the LoadFromIni overloads here reads it back.
    ini.WriteString(section, "DBType", GetDBType());
    if (UseSSH) {
        SSHOptions->SaveToIni(ini, section, alwaysWritePassword);
        // Applies the same owner-only rule as for the logon password, here to a saved SSH
        // password.
        if (!SSHOptions->SSHPassword.empty() && (alwaysWritePassword || SSHOptions->SSHSavePassword))
            ini.SetOwnerOnly(true);
    }
}

std::string TDBLogonOption::GetDescription() const {
    // Holds no password or server name and is written to the debug log by ConnectAndRemember;
    // UseSSH shows as -1 or 0.
    return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::ReadFrom(const TPgConnection& connection, const TSSHConnection& tunnel) {
    // UseSSH follows whether the tunnel is open now, not a stored setting.
    UseSSH = tunnel.IsOpen();
    SSHOptions->ReadFromTunnel(tunnel);
    ReadFromConnection(connection);
}

void TDBLogonOption::ApplyTo(TPgConnection& connection, TSSHConnection& tunnel) const {
    // The tunnel fields are written even with SSH off; whether the tunnel opens is decided by
    // callers checking UseSSH.
    SSHOptions->WriteToTunnel(tunnel);
    WriteToConnection(connection);
}

std::string TDBLogonOption::GetConnectionName(const TPgConnection& connection) const {
    const auto& p = connection.Params();
    std::int64_t port = 0;
    // A port that cannot be parsed becomes 0 in the name.
    if (!TryReadIntegerText(p.Port, port))
        port = 0;
    return MakeConnectionName(p.User, p.Host, static_cast<int>(port), p.Database);
}

// ---- TPostgresDBLogonOption ----

int TPostgresDBLogonOption::PortNumber() const {
    std::int64_t v = 0;
    // An empty, non-numeric, zero, negative or above-65535 port gives 5432: "70000" yields 5432,
    // and "5433" yields 5433.
    if (!TryReadIntegerText(Port, v) || v <= 0 || v > 65535)
        return 5432;
    return static_cast<int>(v);
}

std::string TPostgresDBLogonOption::GetConnectionName() const {
    return MakeConnectionName(Username, Server, PortNumber(), Database);
}

bool TPostgresDBLogonOption::Validate() {
    // The checks run in a fixed order, and only the first missing field's message is kept.
    ErrorMessage.clear();
    if (Username.empty())
        ErrorMessage = "Please enter Username.";
    else if (Password.empty())
        ErrorMessage = "Please enter Password.";
    else if (Server.empty())
        ErrorMessage = "Please enter Server (hostname or ip).";
    else if (Port.empty())
        ErrorMessage = "Please enter Port.";
    return ErrorMessage.empty();
}

void TPostgresDBLogonOption::LoadFromRegistry(const std::string& entryName) {
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    // Checked before the base load, so an entry without a port raises before any field changes.
    RequireValue(store, key, "Port");
    TDBLogonOption::LoadFromRegistry(entryName);
    Server = store.ReadString(key, "Server");
    // The port is stored as a number and held here as text.
    Port = std::to_string(store.ReadInteger(key, "Port", 5432));
    Username = store.ReadString(key, "Username");
    Database = store.ReadString(key, "Database");
}

void TPostgresDBLogonOption::SaveToRegistry(const std::string& entryName) {
    TDBLogonOption::SaveToRegistry(entryName);
    TSettings& store = GetStore();
    std::string key = GetRegistryKey(entryName);
    store.WriteString(key, "Server", Server);
    // PortNumber normalises the text, so an invalid port is saved as 5432.
    store.WriteInteger(key, "Port", PortNumber());
    store.WriteString(key, "Username", Username);
    store.WriteString(key, "Database", Database);
}

void TPostgresDBLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
    TDBLogonOption::LoadFromIni(ini, section);
    Server = ini.ReadString(section, "Server", "");
    // Kept as written; PortNumber normalises it when it is applied to the connection.
    Port = ini.ReadString(section, "Port", "5432");
    Username = ini.ReadString(section, "Username", "");
    Database = ini.ReadString(section, "Database", "");
}

void TPostgresDBLogonOption::SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword) {
    TDBLogonOption::SaveToIni(ini, section, alwaysWritePassword);
    ini.WriteString(section, "Server", Server);
    ini.WriteString(section, "Port", Port);
    ini.WriteString(section, "Username", Username);
    ini.WriteString(section, "Database", Database);
}

void TPostgresDBLogonOption::LoadFromParams(const TParamList& params) {
    // The long name wins unless it is missing or blank. Passwords are taken as given: a blank
    // at either end may be part of them.
    auto get = [&](const char* longName, const char* shortName, bool trim) {
        std::string v = ParamValue(params, longName);
        // Example: postgres_port=" " together with port=5433 gives "5433".
        if (TrimText(v).empty())
            v = ParamValue(params, shortName);
        // Only the password skips the trim.
        return trim ? TrimText(v) : v;
    };
    Username = get("postgres_username", "username", true);
    Password = get("postgres_password", "password", false);
    Server = get("postgres_server", "server", true);
    Database = get("postgres_database", "database", true);
    Port = get("postgres_port", "port", true);
    // Lower-cased, so "TRUE" is kept as "true".
    UseUnicode = Lower(get("postgres_unicode", "unicode", true));
}

std::string TPostgresDBLogonOption::CommandLine(bool masked) const {
    std::string s;
    // Each value is enclosed in double quotes as it stands.
    auto add = [&](const char* name, const std::string& value) { s += std::string(" ") + name + "=\"" + value + "\""; };
    add("postgres_username", Username);
    // An empty password stays empty when masked, so the mask does not suggest that one was set.
    add("postgres_password", masked && !Password.empty() ? "******" : Password);
    add("postgres_server", Server);
    add("postgres_database", Database);
    add("postgres_port", Port);
    add("postgres_unicode", UseUnicode);
    return s;
}

std::string TPostgresDBLogonOption::GetCommandLineParams() const { return CommandLine(false); }
std::string TPostgresDBLogonOption::GetMaskedCommandLineParams() const { return CommandLine(true); }

void TPostgresDBLogonOption::ReadFromConnection(const TPgConnection& connection) {
    const auto& p = connection.Params();
    Username = p.User;
    // The port is copied as text, without the 5432 fallback.
    Password = p.Password;
    Server = p.Host;
    Database = p.Database;
    Port = p.Port;
    UseUnicode = p.Unicode ? "True" : "False";
}

void TPostgresDBLogonOption::WriteToConnection(TPgConnection& connection) const {
    auto& p = connection.Params();
    p.User = Username;
    p.Password = Password;
    p.Host = Server;
    p.Database = Database;
    // Normalised here, so the connection never receives an empty or out-of-range port.
    p.Port = std::to_string(PortNumber());
    p.Unicode = TextToBool(UseUnicode);
}

void TPostgresDBLogonOption::AfterConnect(TPgConnection& connection) {
    // This runs after logon paths even when opening did not succeed, so a closed connection
    // returns at once.
    if (!connection.IsOpen())
        return;
    auto& log = TLog::GetLogger();
    try {
        std::string server, client;
        try {
            // The database we are connected to, not a name pasted into the statement.
            auto r = connection.Exec("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = $1",
                                     {connection.Exec("select current_database()").Value(0, 0)});
            // An unknown database leaves the server encoding empty, which skips the switch below.
            if (r.RowCount() > 0)
                server = r.Value(0, 0);
        } catch (const std::exception&) {
        }
        log.Debug("server encoding " + server + ".");
        try {
            auto r = connection.Exec("SHOW CLIENT_ENCODING");
            if (r.RowCount() > 0)
                client = r.Value(0, 0);
        } catch (const std::exception&) {
        }
        log.Debug("client encoding " + client + ".");
        log.Debug("system language " + SystemLanguage() + ".");
        log.Debug("use unicode " + UseUnicode + ".");
        // Only a UTF8 server with a different client encoding is switched: server UTF8 with client
        // LATIN1 sets the client to UTF8, and any other server encoding leaves the client as it
        // is.
        if (server == "UTF8" && client != server) {
            std::string outcome = ", ok.";
            try {
                // The encoding name is quoted as a literal rather than pasted into the statement
                // raw.
                connection.Exec("set client_encoding to " + PgQuoteLiteral(server));
            } catch (const std::exception&) {
                outcome = ", failed.";
            }
            log.Debug("set client_encoding from " + client + " to " + server + outcome);
        }
    } catch (...) {
        // The encoding check never fails a logon.
    }
}

} // namespace quandrel
