/*
 * Builds one side's database objects. The logon is created from the kind, the dictionary class is
 * looked up from the logon's provider name, and both dictionary and executor are bound to the
 * logon's connection. The static creators and the convert factory join a kind with a role name and
 * create that class through the registry.
 */
#include "DBObjectFactory.h"

#include "base/Exception.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/client/PgConnection.h"
#include "postgres/client/UniSqlExecutor.h"

namespace quandrel {

// Logon is declared before Dictionary and SqlExecutor, so it is destroyed after them and its
// connection outlives both bound pointers.
TDBObjectFactory::TDBObjectFactory(const std::string& kind)
    : Kind(kind), Logon(std::make_unique<TDBLogon>(kind)) {
    // The dictionary class comes from the provider name, not from Kind.
    Dictionary = TRttiUtil::CreateObject<TDBDictionary>(
        TRttiUtil::QualifiedClassName(Logon->ProviderName(), "DBDictionary"));
    Dictionary->SetConnection(&Logon->GetConnection());
    SqlExecutor = std::make_unique<TUniSqlExecutor>();
    SqlExecutor->SetConnection(&Logon->GetConnection());
}

// Defined here, where the owned types are complete, because unique_ptr needs them to delete.
TDBObjectFactory::~TDBObjectFactory() = default;

TPgConnection* TDBObjectFactory::GetConnection() const {
    return &Logon->GetConnection();
}

bool TDBObjectFactory::LogonFromParams(const std::vector<std::string>& params) {
    return Logon->LogonFromParams(params);
}

bool TDBObjectFactory::LogonFromIni(const std::string& iniFile, const std::string& section) {
    return Logon->LogonFromIni(iniFile, section);
}

void TDBObjectFactory::ExecuteScript(const std::string& sqlText) {
    // Fails with an error rather than returning, so callers cannot ignore the lost connection.
    if (!IsConnected()) throw Exception("Not connected to the " + Kind + " database.");
    SqlExecutor->ExecuteScript(sqlText);
}

bool TDBObjectFactory::IsConnected() const {
    TPgConnection* c = GetConnection();
    return c && c->IsOpen();
}

std::string TDBObjectFactory::ServerVersionText() const {
    // A side that is not connected yields empty text instead of an error.
    if (!IsConnected()) return {};
    return GetConnection()->ParameterStatus("server_version");
}

std::unique_ptr<TObject> TDBObjectFactory::CreateDBHelper(const std::string& kindOrProvider) {
    return TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName(kindOrProvider, "DBHelper"));
}

std::unique_ptr<TComponent> TDBObjectFactory::CreateLogonForm(const std::string& kind) {
    return TRttiUtil::CreateComponent(TRttiUtil::QualifiedClassName(kind, "LogonForm"));
}

std::unique_ptr<TObject> TDBObjectFactory::CreateDBLogonOption(const std::string& kind) {
    return TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName(kind, "DBLogonOption"));
}

std::unique_ptr<TObject> TDBObjectFactory::CreateTableCreator(const std::string& kind) {
    return TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName(kind, "TableCreator"));
}

std::string TDBConvertObjectFactory::Kind() const {
    // With any connection set the kind is always "Postgres".
    return Connection ? std::string("Postgres") : std::string();
}

std::unique_ptr<TObject> TDBConvertObjectFactory::CreateWriter() const {
    // The check comes first, so the registry lookup never runs with the empty kind.
    if (!Connection) throw Exception("No database connection to write to.");
    return TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName(Kind(), "Writer"));
}

std::unique_ptr<TObject> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& kind) {
    return TRttiUtil::CreateObject(TRttiUtil::QualifiedClassName(kind, "DateFormatParser"));
}

} // namespace quandrel
