#pragma once
// Adds the database sides (kinds and object factories) and the command-line run.
#include "app/ConvertApp.h"
#include "session/DBObjectFactory.h"

#include <memory>
#include <string>

namespace quandrel {

class TDBLogonOption;

class TDBConvertApp : public TConvertApp {
public:
    ~TDBConvertApp() override;
    // Raises "TDBConvertApp not create." when no instance (of this class) exists.
    static TDBConvertApp& Instance();

    bool RunCommandLine() override;
    std::string GetSystemInfoText() const override;
    void CreateDatabaseObjects() override;
    void FreeDatabaseObjects() override;

    virtual void ResolveSourceKind() { SourceKind = TRttiUtil::ExpandKindCode(SourceKindCode()); }
    virtual void ResolveTargetKind() { TargetKind = TRttiUtil::ExpandKindCode(TargetKindCode()); }
    virtual bool SourceIsTarget() const { return false; }
    // The product's kind codes, expanded by ExpandKindCode ("PG" gives "Postgres").
    virtual std::string SourceKindCode() const { return {}; }
    virtual std::string TargetKindCode() const { return "Postgres"; }

    // The logon settings of each side; none when that side has no database.
    TDBLogonOption* GetSourceLogonOption() const;
    TDBLogonOption* GetTargetLogonOption() const;

    // "DB Type: <kind>" CR LF "Version: <server version>" when that side is connected, else empty.
    std::string GetSourceDBInfo() const;
    std::string GetTargetDBInfo() const;

    std::string SourceKind;
    std::string TargetKind;
    TDBObjectFactory* SourceDBObjects = nullptr; // owned
    TDBObjectFactory* TargetDBObjects = nullptr; // owned unless SourceIsTarget
    std::unique_ptr<TDBConvertObjectFactory> SourceConvertObjects;
    std::unique_ptr<TDBConvertObjectFactory> TargetConvertObjects;

    // Builds the object factory of one side; the database layer binds its logon and executor here.
    static std::unique_ptr<TDBObjectFactory> CreateDBObjectFactory(const std::string& kind);
};

} // namespace quandrel
