// Logon settings (INI sections, recent connections, parameters) and logging on to the test server.
#include "base/IniFile.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "postgres/logon/CryptUtil.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/client/PgConnection.h"
#include "PgTestDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace quandrel;
using quandrel::testing::EnvOr;
using quandrel::testing::TScratchDatabase;
namespace fs = std::filesystem;

namespace {

// Returns one scratch directory per process. The static lambda runs only on the first call, wiping
// anything an earlier process with the same pid left behind and then creating the directory; every
// later call returns the same path.
fs::path TempDir() {
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("qt_pg_logon_" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Key names of one section, in file order.
std::vector<std::string> KeysOf(const std::string& file, const std::string& section) {
    return TIniFile(file).ReadSection(section);
}

// The logon tests connect to this name, so it has to match the database that LogonEnvironment
// creates with the qt_pg_logon prefix.
std::string LogonDbName() { return "qt_pg_logon_" + std::to_string(::getpid()); }

// Logon option aimed at the test server: each field comes from the usual libpq environment
// variable or a local default, and an unset PGPASSWORD leaves the password empty.
struct TServerOption : TPostgresDBLogonOption {
  TServerOption() {
    auto& o = *this;
    o.Server = EnvOr("PGHOST", "127.0.0.1");
    o.Port = EnvOr("PGPORT", "5432");
    o.Username = EnvOr("PGUSER", "postgres");
    o.Password = EnvOr("PGPASSWORD");
    o.Database = LogonDbName();
  }
};

// Global gtest environment: it is set up once before the first test and torn down after the last,
// so the settings paths and the scratch database are shared by every test in the binary.
class LogonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Settings store and application data of the tests, never the user's.
        setenv("QUANDREL_CONFIG_HOME", (TempDir() / "config").c_str(), 1);
        setenv("QUANDREL_DATA_HOME", (TempDir() / "data").c_str(), 1);
        // The scratch database is created after the environment variables are set, and tests such
        // as DatabaseListWithoutADatabaseName expect to find it on the server.
        Db = std::make_unique<TScratchDatabase>("qt_pg_logon");
    }
    void TearDown() override {
        // The scratch database object is destroyed before its temporary directory is removed.
        Db.reset();
        fs::remove_all(TempDir());
    }
    std::unique_ptr<TScratchDatabase> Db;
};
// Registration runs during static initialization and gtest takes ownership of the environment; the
// pointer is kept only so that the call has somewhere to run.
const auto* Env = ::testing::AddGlobalTestEnvironment(new LogonEnvironment);

} // namespace

TEST(LogonOption, ConnectionNameAndValidation) {
    // MakeConnectionName leaves out the database when it is empty, the port when it is zero and
    // the user prefix when the user is empty, so a user with no server still yields "u@".
    EXPECT_EQ(MakeConnectionName("u", "h", 5432, "db"), "u@h:5432:db");
    EXPECT_EQ(MakeConnectionName("u", "h", 5432, ""), "u@h:5432");
    EXPECT_EQ(MakeConnectionName("", "h", 0, ""), "h");
    EXPECT_EQ(MakeConnectionName("u", "", 0, ""), "u@");

    // Validate checks fields in a fixed order and reports only the first one missing, so with
    // Password missing the empty Server and Port go unmentioned. It returns true exactly when
    // ErrorMessage stays empty.
    struct Case {
        const char *User, *Password, *Server, *Port, *Message;
    } cases[] = {
        {"", "p", "s", "1", "Please enter Username."},
        {"u", "", "", "", "Please enter Password."},
        {"u", "p", "", "1", "Please enter Server (hostname or ip)."},
        {"u", "p", "s", "", "Please enter Port."},
        {"u", "p", "s", "1", ""},
    };
    for (auto& c : cases) {
        TPostgresDBLogonOption o;
        o.Username = c.User;
        o.Password = c.Password;
        o.Server = c.Server;
        o.Port = c.Port;
        EXPECT_EQ(o.Validate(), std::string(c.Message).empty());
        EXPECT_EQ(o.ErrorMessage, c.Message);
    }
}

TEST(LogonOption, CommandLineParametersBothWays) {
    TPostgresDBLogonOption o;
    // Each field has a long postgres_ name and a short name. The long one wins unless it is blank
    // after trimming, so "SERVER=ignored" is not taken and the blank postgres_port gives way to
    // port=6543.
    o.LoadFromParams({"postgres_server= db.example ", "SERVER=ignored", "postgres_port= ", "port=6543",
                      "username=alice", "postgres_password= two blanks ", "postgres_database=sales",
                      "unicode=TRUE"});
    EXPECT_EQ(o.Server, "db.example");
    EXPECT_EQ(o.Port, "6543"); // blank long name: the short one is used
    EXPECT_EQ(o.Username, "alice");
    EXPECT_EQ(o.Password, " two blanks "); // passwords are taken as given
    EXPECT_EQ(o.Database, "sales");
    // The unicode value is lowercased, so "TRUE" becomes "true".
    EXPECT_EQ(o.UseUnicode, "true");
    // GetCommandLineParams writes every field back under its long name, quoted and preceded by a
    // blank, in a fixed order that does not depend on the input order.
    EXPECT_EQ(o.GetCommandLineParams(),
              " postgres_username=\"alice\" postgres_password=\" two blanks \" postgres_server=\"db.example\""
              " postgres_database=\"sales\" postgres_port=\"6543\" postgres_unicode=\"true\"");
    // The masked form omits the password text, so it can be written to logs.
    EXPECT_EQ(o.GetMaskedCommandLineParams().find("two blanks"), std::string::npos);
    o.UseSSH = true;
    // UseSSH appears as -1 when it is on.
    EXPECT_EQ(o.GetDescription(), "DBType: PostgreSQL, UseSSH: -1, UseUnicode: true");
}

TEST(LogonOption, IniSectionLayoutAndPasswordPolicy) {
    std::string file = (TempDir() / "session.rif").string();
    fs::remove(file);
    TPostgresDBLogonOption o;
    o.Username = "alice";
    o.Password = "secret";
    o.Server = "db";
    o.Port = "5433";
    o.Database = "sales";
    o.UseUnicode = "True";
    o.SavePassword = false;
    o.SaveToIni(file, "TargetDB");
    // SaveToIni writes keys in this fixed order, with the password keys first and the connection
    // fields last; the test pins the order, so any key added or moved must be updated here.
    EXPECT_EQ(KeysOf(file, "TargetDB"),
              (std::vector<std::string>{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                                        "Server", "Port", "Username", "Database"}));
    TIniFile ini(file);
    // With SavePassword off the Password key is still written but left empty; the "?" default
    // would show if it were missing.
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", "?"), ""); // SavePassword off: not stored
    EXPECT_EQ(ini.ReadString("TargetDB", "DBType", ""), "PostgreSQL");
    // UseUnicode "True" is stored as 1 in the file.
    EXPECT_EQ(ini.ReadString("TargetDB", "UseUnicode", ""), "1");

    // A batch file must log on unattended: the password is written, and the file is private.
    o.UseSSH = true;
    o.SSHOptions->SSHHost = "gate";
    o.SSHOptions->SSHUserName = "tunnel";
    o.SSHOptions->SSHPassword = "sshpw";
    // alwaysWritePassword overrides SavePassword being off, and the stored value equals the
    // "secret" vector from the crypt tests, so the built-in phrase is in use under this
    // environment's data home.
    o.SaveToIni(file, "TargetDB", /*alwaysWritePassword=*/true);
    EXPECT_EQ(TIniFile(file).ReadString("TargetDB", "Password", ""), "d8f639a8c4edae48");
    // Once a password is written, only the owner read and write bits are left on the file.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // With UseSSH on, the SSH keys sit between DBType and Server.
    EXPECT_EQ(KeysOf(file, "TargetDB"),
              (std::vector<std::string>{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                                        "SSHHost", "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted",
                                        "SSHPassword", "Server", "Port", "Username", "Database"}));

    TPostgresDBLogonOption back;
    back.LoadFromIni(file, "TargetDB");
    EXPECT_EQ(back.Password, "secret");
    EXPECT_EQ(back.Server, "db");
    EXPECT_EQ(back.Port, "5433");
    EXPECT_EQ(back.Username, "alice");
    EXPECT_EQ(back.Database, "sales");
    // The file holds 1, and reading maps it back to the text "True".
    EXPECT_EQ(back.UseUnicode, "True");
    EXPECT_TRUE(back.UseSSH);
    EXPECT_EQ(back.SSHOptions->SSHHost, "gate");
    // SSHPort was never set, so 22 is the value written and read back.
    EXPECT_EQ(back.SSHOptions->SSHPort, 22);
    EXPECT_EQ(back.SSHOptions->SSHPassword, "sshpw");
}

TEST(LogonOption, IniWrittenByHandReadsAsBefore) {
    std::string file = (TempDir() / "old.rif").string();
    // A hand-written file with CRLF line ends and most keys absent. PasswordEncrypted=1 makes the
    // stored hex get decrypted, and missing keys take defaults: Port "5432", UseUnicode "False".
    std::ofstream(file) << "[TargetDB]\r\nSavePassword=1\r\nPasswordEncrypted=1\r\nPassword=b401181b4f7b378385c787fa90afdd1b\r\n"
                           "Server=h\r\n[Plain]\r\nPassword=b4a41d7bccba0a12\r\nUseSSH=0\r\n";
    TPostgresDBLogonOption o;
    o.LoadFromIni(file, "TargetDB");
    EXPECT_EQ(o.Password, "abcdefghi");
    EXPECT_EQ(o.Port, "5432");
    EXPECT_EQ(o.UseUnicode, "False");
    o.LoadFromIni(file, "Plain"); // no PasswordEncrypted: the text is the password itself
    EXPECT_EQ(o.Password, "b4a41d7bccba0a12");
    // Loading a second section into the same object replaces the earlier values, including UseSSH,
    // which the Plain section sets to 0.
    EXPECT_FALSE(o.UseSSH);
}

// Recent connections live in TSettings under one fixed key path, with one subkey for each
// connection name.
TEST(LogonOption, RecentConnectionsRoundTrip) {
    TSettings store((TempDir() / "recent.ini").string());
    TPostgresDBLogonOption o;
    o.Store = &store;
    o.Username = "bob";
    o.Password = "pw";
    o.Server = "srv";
    o.Port = "abc"; // not a number: stored as 5432
    o.Database = "a\\b";
    o.SavePassword = true;
    // The connection name uses the port after normalisation, so both the name and the key carry
    // 5432.
    std::string name = o.GetConnectionName();
    EXPECT_EQ(name, "bob@srv:5432:a\\b");
    o.SaveToRegistry(name);
    o.WriteLastName(name, "");
    // A backslash would split the settings key path, so inside the key it is written as "//",
    // while the connection name keeps its backslash.
    EXPECT_TRUE(store.KeyExists("Software\\Zentrilo\\PostgresList\\bob@srv:5432:a//b"));
    EXPECT_EQ(store.ReadInteger("Software\\Zentrilo\\PostgresList\\bob@srv:5432:a//b", "Save Password"), 1);
    // WriteLastName records the name as LastServer in the list key itself.
    EXPECT_EQ(store.ReadString("Software\\Zentrilo\\PostgresList", "LastServer"), name);

    TPostgresDBLogonOption second;
    second.Store = &store;
    second.Username = "carol";
    second.Server = "x";
    second.Port = "1";
    second.Password = "not kept";
    second.SaveToRegistry(second.GetConnectionName());
    // A LastTime subkey is created by hand, and GetRecentNames is expected to leave it out of the
    // list.
    store.CreateKey("Software\\Zentrilo\\PostgresList\\LastTime");

    std::vector<std::string> names;
    o.GetRecentNames(names);
    // Names come back with the backslash restored, and the LastTime key is not among them.
    EXPECT_EQ(names, (std::vector<std::string>{"bob@srv:5432:a\\b", "carol@x:1"}));
    EXPECT_EQ(o.ReadLastName(""), name);

    TPostgresDBLogonOption back;
    back.Store = &store;
    back.LoadFromRegistry(names[0]);
    EXPECT_EQ(back.Password, "pw");
    EXPECT_EQ(back.Database, "a\\b");
    EXPECT_EQ(back.Port, "5432");
    // UseUnicode was never set on o, yet the entry reads back as "True", while a hand-made entry
    // without the value reads as "0".
    EXPECT_EQ(back.UseUnicode, "True");
    back.LoadFromRegistry(names[1]);
    EXPECT_EQ(back.Password, ""); // SavePassword off: stored empty
    EXPECT_EQ(store.ReadString("Software\\Zentrilo\\PostgresList\\carol@x:1", "Password"), "");

    // Entries written by hand: a clear password without the flag; an entry without Port is refused.
    store.WriteString("Software\\Zentrilo\\PostgresList\\hand", "Password", "clear");
    store.WriteInteger("Software\\Zentrilo\\PostgresList\\hand", "Port", 5432);
    back.LoadFromRegistry("hand");
    EXPECT_EQ(back.Password, "clear");
    // A missing UseUnicode value reads as "0" here, unlike the INI path, where it reads as
    // "False".
    EXPECT_EQ(back.UseUnicode, "0");
    store.WriteString("Software\\Zentrilo\\PostgresList\\noport", "Server", "s");
    // Port is required in a registry entry: without it LoadFromRegistry throws instead of falling
    // back to a default.
    EXPECT_THROW(back.LoadFromRegistry("noport"), Exception);
}

// A password holding a character that does not fit in one byte cannot be scrambled, so it is
// stored empty even with SavePassword on; CanScramblePassword refuses the same kind of text in the
// crypt tests.
TEST(LogonOption, PasswordsTheFormatCannotHoldAreNotSaved) {
    TSettings store((TempDir() / "wide.ini").string());
    TPostgresDBLogonOption o;
    o.Store = &store;
    o.Password = "\xE6\x97\xA5pw";
    o.SavePassword = true;
    o.Port = "5432";
    o.SaveToRegistry("wide");
    EXPECT_EQ(store.ReadString("Software\\Zentrilo\\PostgresList\\wide", "Password"), "");
}

// Each test captures the log in memory at debug level. The appender is a fixture member that is
// destroyed with the test while the logger lives on, so it has to be removed in TearDown.
class DBLogonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Memory.SetThresholdDebug();
        TLog::GetLogger().AddAppender(&Memory);
    }
    void TearDown() override { TLog::GetLogger().RemoveAppender(&Memory); }
    TMemoryLogAppender Memory;
};

// The parameter list mixes the long and short names, as the command-line path accepts.
TEST_F(DBLogonTest, FromParametersGoodAndBad) {
    TServerOption o;
    TDBLogon logon;
    EXPECT_TRUE(logon.LogonFromParams({"postgres_server=" + o.Server, "port=" + o.Port, "username=" + o.Username,
                                       "password=" + o.Password, "database=" + LogonDbName(), "unicode=true"}));
    EXPECT_TRUE(logon.IsConnected());
    EXPECT_EQ(logon.GetConnection().Exec("select current_database()").Value(0, 0), LogonDbName());
    EXPECT_EQ(logon.GetConnectionName(), o.Username + "@" + o.Server + ":" + o.Port + ":" + LogonDbName());
    // The log is expected to record the server and client encodings, the system language and the
    // unicode setting.
    std::string log = Memory.GetText();
    for (const char* line : {"server encoding UTF8.", "client encoding UTF8.", "system language ", "use unicode true."})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
    // With an empty password the search uses a byte not expected in the log, because finding an
    // empty string would return 0 and fail the check.
    EXPECT_EQ(log.find(o.Password.empty() ? "\x01" : o.Password), std::string::npos); // never logged

    try {
        logon.LogonFromParams({"server=" + o.Server, "port=" + o.Port, "username=" + o.Username,
                               "password=wrong password", "database=" + LogonDbName()});
        FAIL();
    } catch (const Exception& e) {
        std::string m = e.what();
        // The message starts with a fixed prefix naming the database and the logon path, followed
        // by the server's own text.
        EXPECT_EQ(m.rfind("Can not via cmd login database " + LogonDbName() + ". ", 0), 0u) << m;
        EXPECT_NE(m.find("password authentication failed"), std::string::npos) << m;
    }
    // The failed logon leaves the object disconnected even though the previous logon had
    // succeeded.
    EXPECT_FALSE(logon.IsConnected());
}

TEST_F(DBLogonTest, FromIniGoodAndBad) {
    std::string file = (TempDir() / "logon.rif").string();
    TServerOption o;
    // Saving with alwaysWritePassword set makes the section usable for an unattended logon.
    o.SaveToIni(file, "TargetDB", true);
    TDBLogon logon;
    EXPECT_TRUE(logon.LogonFromIni(file, "TargetDB"));
    EXPECT_EQ(logon.GetPostgresLogonOption().Password, o.Password);
    logon.Logoff();
    EXPECT_FALSE(logon.IsConnected());

    o.Database = "qt_pg_no_such_database";
    o.SaveToIni(file, "TargetDB", true);
    try {
        logon.LogonFromIni(file, "TargetDB");
        FAIL();
    } catch (const Exception& e) {
        std::string m = e.what();
        // "via ini" here and "via cmd" in the parameter test tell the two logon paths apart in the
        // message.
        EXPECT_EQ(m.rfind("Can not via ini login database qt_pg_no_such_database. ", 0), 0u) << m;
        EXPECT_NE(m.find("does not exist"), std::string::npos) << m;
    }
}

// With no password given, the logon depends on libpq finding one by itself, here in PGPASSWORD, so
// the test is skipped when that variable is unset.
TEST_F(DBLogonTest, EmptyPasswordFallsBackToLibpqSources) {
    if (EnvOr("PGPASSWORD").empty())
        GTEST_SKIP() << "PGPASSWORD is not set";
    TServerOption o;
    TDBLogon logon;
    EXPECT_TRUE(logon.LogonFromParams({"server=" + o.Server, "port=" + o.Port, "username=" + o.Username,
                                       "database=" + LogonDbName()}));
}

TEST_F(DBLogonTest, EnsureConnectedReopensADroppedConnection) {
    TServerOption o;
    TDBLogon logon;
    ASSERT_TRUE(logon.LogonFromParams({"server=" + o.Server, "port=" + o.Port, "username=" + o.Username,
                                       "password=" + o.Password, "database=" + LogonDbName()}));
    std::string pid = logon.GetConnection().Exec("select pg_backend_pid()").Value(0, 0);
    EXPECT_TRUE(logon.EnsureConnected());
    TPgConnection admin;
    admin.Open(quandrel::testing::ServerParams());
    // A second connection ends the first one's backend from the server side, so the logon only
    // notices on its next use.
    admin.Exec("select pg_terminate_backend($1::int)", {pid});
    EXPECT_TRUE(logon.EnsureConnected());
    // A different backend pid shows that a new connection was opened, and the client encoding is
    // UTF8 again on it.
    EXPECT_NE(logon.GetConnection().Exec("select pg_backend_pid()").Value(0, 0), pid);
    EXPECT_EQ(logon.GetConnection().Exec("show client_encoding").Value(0, 0), "UTF8");

    // Another database takes effect at the next opening; a closed connection is opened again.
    logon.SetDatabase("postgres");
    // After Logoff, EnsureConnected opens a new connection to the database set just before.
    logon.Logoff();
    EXPECT_TRUE(logon.EnsureConnected());
    EXPECT_EQ(logon.GetConnection().Exec("select current_database()").Value(0, 0), "postgres");
}

// Saving rewrites the whole section, so SSH keys from an earlier save with UseSSH on are gone
// after a save with it off.
TEST(LogonOption, RewritingASectionDropsStaleSshKeys) {
    std::string file = (TempDir() / "rewrite.rif").string();
    TPostgresDBLogonOption o;
    o.UseSSH = true;
    o.SSHOptions->SSHPassword = "sshpw";
    o.SSHOptions->SSHSavePassword = true;
    o.SaveToIni(file, "TargetDB");
    EXPECT_TRUE(TIniFile(file).ValueExists("TargetDB", "SSHPassword"));
    o.UseSSH = false;
    o.SaveToIni(file, "TargetDB");
    EXPECT_FALSE(TIniFile(file).ValueExists("TargetDB", "SSHPassword"));
}

// AfterConnect is called directly on a connection whose client encoding was changed, to check that
// it logs the encoding it found and switches it to UTF8.
TEST_F(DBLogonTest, AfterConnectSwitchesAForeignClientEncodingToUtf8) {
    TServerOption o;
    TPgConnection c;
    c.Open(quandrel::testing::ServerParams(LogonDbName()));
    c.Exec("set client_encoding to 'WIN1252'");
    // Clearing first keeps messages logged during Open out of the text searched below.
    Memory.Clear();
    o.AfterConnect(c);
    EXPECT_EQ(c.Exec("show client_encoding").Value(0, 0), "UTF8");
    std::string log = Memory.GetText();
    EXPECT_NE(log.find("client encoding WIN1252."), std::string::npos) << log;
    EXPECT_NE(log.find("set client_encoding from WIN1252 to UTF8, ok."), std::string::npos) << log;
}

// ListDatabases works with no database name set and leaves the logon disconnected afterwards.
TEST_F(DBLogonTest, DatabaseListWithoutADatabaseName) {
    TDBLogon logon;
    auto& o = logon.GetPostgresLogonOption();
    TServerOption server;
    o.Server = server.Server;
    o.Port = server.Port;
    o.Username = server.Username;
    o.Password = server.Password;
    o.Database = "";
    auto names = logon.ListDatabases();
    EXPECT_NE(std::find(names.begin(), names.end(), LogonDbName()), names.end());
    EXPECT_FALSE(logon.IsConnected());
}

TEST_F(DBLogonTest, DialogConnectRemembersTheEntry) {
    TSettings store((TempDir() / "dialog.ini").string());
    TDBLogon logon;
    auto& o = logon.GetPostgresLogonOption();
    o.Store = &store;
    std::vector<std::string> names;
    EXPECT_EQ(logon.LoadInitialEntry(names), ""); // no recent entries yet
    EXPECT_TRUE(names.empty());

    TServerOption server;
    o.Server = server.Server;
    o.Port = server.Port;
    o.Username = server.Username;
    o.Password = server.Password;
    o.Database = server.Database;
    o.SavePassword = true;
    // A successful connect saves the entry to the recent list and marks it as the last one used.
    ASSERT_TRUE(logon.ConnectAndRemember());
    std::string name = o.GetConnectionName();

    TDBLogon again;
    again.GetPostgresLogonOption().Store = &store;
    // A fresh logon on the same store picks the last entry and loads it, saved password included.
    EXPECT_EQ(again.LoadInitialEntry(names), name);
    EXPECT_EQ(names, std::vector<std::string>{name});
    EXPECT_EQ(again.GetPostgresLogonOption().Password, server.Password);
    EXPECT_EQ(again.GetPostgresLogonOption().Database, server.Database);

    // A failed attempt raises and remembers nothing.
    o.Password = "wrong password";
    o.Database = "qt_pg_other";
    EXPECT_THROW(logon.ConnectAndRemember(), EPgError);
    o.GetRecentNames(names);
    // Still one name: the failed attempt under a new database name added no entry.
    EXPECT_EQ(names.size(), 1u);
}
