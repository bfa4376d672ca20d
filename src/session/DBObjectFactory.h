#pragma once
// The database objects of one side (source or target): kind, logon with its connection, dictionary
// and SQL executor. Database-specific classes are found through the class registry by kind and role.
#include "base/RttiUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TPgConnection;
class TDBLogon;
class TDBDictionary;
class TUniSqlExecutor;

// Owns the side's logon (and through it the one connection of that side) and its dictionary, found
// through the class registry (the database classes must be registered first), and the SQL executor
// bound to that connection.
class TDBObjectFactory {
public:
    explicit TDBObjectFactory(const std::string& kind);
    virtual ~TDBObjectFactory();
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string KindName() const { return Kind; }
    virtual TDBDictionary* GetDictionary() const { return Dictionary.get(); }
    virtual TDBLogon* GetLogon() const { return Logon.get(); }
    virtual TUniSqlExecutor* GetSqlExecutor() const { return SqlExecutor.get(); }
    TPgConnection* GetConnection() const;

    // Logon by command-line parameters / by a logon section of an INI file. Both raise an error with
    // a message when the connection cannot be opened.
    virtual bool LogonFromParams(const std::vector<std::string>& params);
    virtual bool LogonFromIni(const std::string& iniFile, const std::string& section);
    // Runs a script text on this side's connection, statement by statement; the first failing
    // statement raises the server's message.
    virtual void ExecuteScript(const std::string& sqlText);
    bool IsConnected() const;
    // Server version text, empty when not connected.
    std::string ServerVersionText() const;

    // Class-level role lookups through the registry.
    static std::unique_ptr<TObject> CreateDBHelper(const std::string& kindOrProvider);
    static std::unique_ptr<TComponent> CreateLogonForm(const std::string& kind);
    static std::unique_ptr<TObject> CreateDBLogonOption(const std::string& kind);
    static std::unique_ptr<TObject> CreateTableCreator(const std::string& kind);

protected:
    std::string Kind;
    std::unique_ptr<TDBLogon> Logon;
    std::unique_ptr<TDBDictionary> Dictionary;
    std::unique_ptr<TUniSqlExecutor> SqlExecutor;
};

// One per side, even when the side has no database: creates the side's writer and date format parser.
class TDBConvertObjectFactory {
public:
    explicit TDBConvertObjectFactory(TPgConnection* connection = nullptr) : Connection(connection) {}
    virtual ~TDBConvertObjectFactory() = default;

    TPgConnection* GetConnection() const { return Connection; }
    // The kind of the side's connection ("Postgres"), empty without a connection.
    std::string Kind() const;
    // Registry role "Writer" of the side's kind; the caller binds it to GetConnection().
    std::unique_ptr<TObject> CreateWriter() const;
    // Registry role "DateFormatParser" of the kind.
    static std::unique_ptr<TObject> CreateDateFormatParser(const std::string& kind);

private:
    TPgConnection* Connection = nullptr;
};

} // namespace quandrel
