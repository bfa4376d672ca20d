#pragma once
// Adds the session services shared by both modes.
#include "cmdline/ConvertSessionCmdHandler.h"
#include "app/DataApp.h"

#include <memory>

namespace quandrel {

class TConvertSessionObjectFactory;

class TConvertApp : public TDataApp {
public:
    ~TConvertApp() override;
    // Raises "TConvertApp not create." when no instance (of this class) exists.
    static TConvertApp& Instance();

    // Runs the process life, then frees the application object (this object is gone afterwards).
    int Run() override;

    virtual void CreateDatabaseObjects() = 0;
    virtual void FreeDatabaseObjects() = 0;
    // The session object factory of the product; none until the session layer provides one.
    virtual std::shared_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
    virtual bool UsesStandardDateTimeText() const { return false; }

    std::shared_ptr<TConvertSessionObjectFactory> SessionObjectFactory;
    // Runs session files for the command line.
    std::unique_ptr<TConvertSessionCmdHandler> SessionCmdHandler;

protected:
    // The creation steps that need the finished object (virtual calls): factories, publication.
    virtual void AfterConstruction();
    friend class TQuandrel;
};

} // namespace quandrel
