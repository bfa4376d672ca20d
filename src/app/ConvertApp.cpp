/*
 * Ties session services to the application life: AfterConstruction makes the session factory and
 * database objects and publishes them, and Run tears them down after the base run. Run ends with
 * delete this, so the object must be heap-allocated and unused afterwards.
 */
#include "ConvertApp.h"

#include "base/Exception.h"

namespace quandrel {

TConvertApp::~TConvertApp() {
    TAppGlobals::PublishSessionObjectFactory(nullptr);
}

TConvertApp& TConvertApp::Instance() {
    // An instance of another TApp class gives the same error as no instance.
    auto* app = FInstance ? dynamic_cast<TConvertApp*>(FInstance) : nullptr;
    if (!app) throw Exception("TConvertApp not create.");
    return *app;
}

void TConvertApp::AfterConstruction() {
    SessionObjectFactory = CreateSessionObjectFactory();
    CreateDatabaseObjects();
    TAppGlobals::PublishSessionObjectFactory(SessionObjectFactory.get());
    TAppGlobals::SetUsesStandardDateTimeText(UsesStandardDateTimeText());
    SessionCmdHandler = std::make_unique<TConvertSessionCmdHandler>(SessionObjectFactory.get());
}

int TConvertApp::Run() {
    int status = TDataApp::Run();
    SessionCmdHandler.reset();
    TAppGlobals::PublishSessionObjectFactory(nullptr);
    SessionObjectFactory.reset();
    FreeDatabaseObjects();
    delete this;
    return status;
}

} // namespace quandrel
