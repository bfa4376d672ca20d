#pragma once
// Logon settings: the base with the password, the database level with Unicode and SSH tunnel
// settings, and the SSH settings themselves. They travel between the per-user store (recent
// connections), INI sections of session and batch files, command-line parameters and a connection.
#include "base/RttiUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TIniFile;
class TSettings;
class TPgConnection;
class TSSHConnection;

// Command-line parameters as "name=value" items (names compare without regard to case).
using TParamList = std::vector<std::string>;
// The value of the first item named `name`; empty when there is none.
std::string ParamValue(const TParamList& params, const std::string& name);

class TSSHConnectionOption {
public:
    std::string SSHHost;
    int SSHPort = 22;
    std::string SSHUserName;
    bool SSHSavePassword = false;
    std::string SSHPassword;
    bool SSHPasswordEncrypted = false;
    // Private key for public-key authentication; empty means password authentication.
    // Kept under "SSHKeyFile", written only when set, so files without it read as before.
    std::string SSHKeyFile;

    void ReadFromTunnel(const TSSHConnection& tunnel);
    void WriteToTunnel(TSSHConnection& tunnel) const;
    void LoadFromRegistry(TSettings& store, const std::string& key);
    void SaveToRegistry(TSettings& store, const std::string& key) const;
    void LoadFromIni(const TIniFile& ini, const std::string& section);
    void SaveToIni(TIniFile& ini, const std::string& section, bool writePassword) const;
};

class TLogonOption : public TObject {
public:
    std::string Password;
    bool SavePassword = false;
    bool PasswordEncrypted = false;
    std::string ErrorMessage;
    // The store for recent connections; the current user's when null.
    TSettings* Store = nullptr;

    virtual std::string GetRegistryRoot() const = 0;
    virtual bool Validate() = 0;
    virtual void LoadFromRegistry(const std::string& entryName);
    virtual void SaveToRegistry(const std::string& entryName);
    // By file name: reads or rewrites that file. The TIniFile forms let a caller that holds the
    // file open (session saving) add the section to its own copy.
    void LoadFromIni(const std::string& fileName, const std::string& section);
    void SaveToIni(const std::string& fileName, const std::string& section, bool alwaysWritePassword = false);
    virtual void LoadFromIni(const TIniFile& ini, const std::string& section);
    // The password is written when SavePassword is set, or always when alwaysWritePassword is set
    // (batch files, which must log on unattended). A file receiving a password is made owner-only.
    virtual void SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword = false);
    virtual std::string GetKindName() const = 0;
    virtual void LoadFromParams(const TParamList& params) {}
    virtual std::string GetCommandLineParams() const { return {}; }
    // The same text with the password replaced by "******", for display and logs.
    virtual std::string GetMaskedCommandLineParams() const { return {}; }
    virtual std::string GetDescription() const { return {}; }

    std::string GetRegistryKey(const std::string& entryName) const;
    static std::string EncodeKeyName(const std::string& name);
    static std::string DecodeKeyName(const std::string& name);
    void GetRecentNames(std::vector<std::string>& names);
    std::string ReadLastName(const std::string& prefix);
    void WriteLastName(const std::string& name, const std::string& prefix);
    TSettings& GetStore() const;
};

class TDBLogonOption : public TLogonOption {
public:
    TDBLogonOption();
    ~TDBLogonOption() override;
    std::string UseUnicode = "True";
    bool UseSSH = false;
    std::unique_ptr<TSSHConnectionOption> SSHOptions;

    std::string GetRegistryRoot() const override;
    void LoadFromRegistry(const std::string& entryName) override;
    void SaveToRegistry(const std::string& entryName) override;
    using TLogonOption::LoadFromIni;
    using TLogonOption::SaveToIni;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword = false) override;
    std::string GetDescription() const override;

    virtual void ReadFromConnection(const TPgConnection& connection) = 0;
    virtual void WriteToConnection(TPgConnection& connection) const = 0;
    virtual std::string GetDBType() const = 0;
    void ReadFrom(const TPgConnection& connection, const TSSHConnection& tunnel);
    void ApplyTo(TPgConnection& connection, TSSHConnection& tunnel) const;
    virtual void PrepareConnection(TPgConnection& connection) {}
    virtual void AfterConnect(TPgConnection& connection) {}
    virtual std::string GetConnectionName(const TPgConnection& connection) const;
};

class TPostgresDBLogonOption : public TDBLogonOption {
public:
    std::string Username;
    std::string Server;
    std::string Database;
    std::string Port;

    bool Validate() override;
    void LoadFromRegistry(const std::string& entryName) override;
    void SaveToRegistry(const std::string& entryName) override;
    using TDBLogonOption::LoadFromIni;
    using TDBLogonOption::SaveToIni;
    void LoadFromIni(const TIniFile& ini, const std::string& section) override;
    void SaveToIni(TIniFile& ini, const std::string& section, bool alwaysWritePassword = false) override;
    std::string GetKindName() const override { return "PostgreSQL"; }
    void LoadFromParams(const TParamList& params) override;
    std::string GetCommandLineParams() const override;
    std::string GetMaskedCommandLineParams() const override;
    void ReadFromConnection(const TPgConnection& connection) override;
    void WriteToConnection(TPgConnection& connection) const override;
    std::string GetDBType() const override { return "PostgreSQL"; }
    void AfterConnect(TPgConnection& connection) override;

    // The port as a number: 5432 when the text is empty or not a number.
    int PortNumber() const;
    // user@server:port:database, parts left out when empty.
    std::string GetConnectionName() const;
    using TDBLogonOption::GetConnectionName;

private:
    std::string CommandLine(bool masked) const;
};

} // namespace quandrel
