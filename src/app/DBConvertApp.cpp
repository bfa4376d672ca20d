#include "DBConvertApp.h"

#include "cmdline/DBConvertCmdLineProcessor.h"
#include "base/Exception.h"
#include "postgres/logon/DBLogon.h"

#include <algorithm>
#include <iostream>

#ifndef QUANDREL_VERSION
// The text --version prints when the build defines no version.
#define QUANDREL_VERSION "0.0.0"
#endif

namespace quandrel {

TDBConvertApp::~TDBConvertApp() {
    // FreeDatabaseObjects nulls every pointer, so this call after an earlier free deletes nothing
    // twice.
    FreeDatabaseObjects();
}

TDBConvertApp& TDBConvertApp::Instance() {
    auto* app = FInstance ? dynamic_cast<TDBConvertApp*>(FInstance) : nullptr;
    if (!app) throw Exception("TDBConvertApp not create.");
    return *app;
}

// Owns the source and target database factories and runs the command line with them.
// CreateDatabaseObjects resolves both kinds, makes a factory for each non-empty kind, shares one
// when the source is the target, wraps each connection in a convert-object factory and publishes
// all four globally. FreeDatabaseObjects unpublishes before deleting and deletes a shared factory
// once; RunCommandLine hands the objects to the processor and afterwards logs off both servers.
std::unique_ptr<TDBObjectFactory> TDBConvertApp::CreateDBObjectFactory(const std::string& kind) {
    return std::make_unique<TDBObjectFactory>(kind);
}

void TDBConvertApp::CreateDatabaseObjects() {
    ResolveSourceKind();
    ResolveTargetKind();
    // Raw pointers owned by this object; an empty kind leaves null, and its convert factory then
    // gets a null connection.
    SourceDBObjects = SourceKind.empty() ? nullptr : CreateDBObjectFactory(SourceKind).release();
    if (SourceIsTarget())
        TargetDBObjects = SourceDBObjects;
    else
        TargetDBObjects = TargetKind.empty() ? nullptr : CreateDBObjectFactory(TargetKind).release();
    SourceConvertObjects = std::make_unique<TDBConvertObjectFactory>(
        SourceDBObjects ? SourceDBObjects->GetConnection() : nullptr);
    TargetConvertObjects = std::make_unique<TDBConvertObjectFactory>(
        TargetDBObjects ? TargetDBObjects->GetConnection() : nullptr);
    TAppGlobals::PublishDBObjects(SourceDBObjects, TargetDBObjects, SourceConvertObjects.get(),
                                  TargetConvertObjects.get());
}

void TDBConvertApp::FreeDatabaseObjects() {
    // Unpublished first so nothing reached through the globals points at deleted factories.
    TAppGlobals::PublishDBObjects(nullptr, nullptr, nullptr, nullptr);
    if (TargetDBObjects != SourceDBObjects) delete TargetDBObjects;
    delete SourceDBObjects;
    SourceDBObjects = TargetDBObjects = nullptr;
    SourceConvertObjects.reset();
    TargetConvertObjects.reset();
}

bool TDBConvertApp::RunCommandLine() {
    const auto& args = Args();
    // Whole arguments are matched anywhere in the list, so "--help" after other arguments still
    // only prints usage and skips processing.
    auto has = [&](const char* a) { return std::find(args.begin(), args.end(), a) != args.end(); };
    if (has("--help") || has("-h")) {
        std::cout << CmdLineUsage();
        ExitStatus = 0;
        return true;
    }
    if (has("--version")) {
        std::cout << "quandrel " << QUANDREL_VERSION << std::endl;
        ExitStatus = 0;
        return true;
    }
    TDBConvertCmdLineProcessor processor(args);
    processor.SourceDBObjects = SourceDBObjects;
    processor.TargetDBObjects = TargetDBObjects;
    processor.SourceConvertObjects = SourceConvertObjects.get();
    processor.TargetConvertObjects = TargetConvertObjects.get();
    processor.SessionHandler = SessionCmdHandler.get();
    bool result = processor.Execute();
    // The exit status comes from the processor, not from the result returned.
    ExitStatus = processor.ExitStatus();
    // Leave the server and the SSH host properly (terminate message, SSH disconnect) rather
    // than by the process ending.
    for (TDBObjectFactory* db : {TargetDBObjects, SourceDBObjects})
        if (db && db->GetLogon()) db->GetLogon()->Logoff();
    return result;
}

TDBLogonOption* TDBConvertApp::GetSourceLogonOption() const {
    // Null when there is no source factory, as for a product whose source kind is empty.
    return SourceDBObjects ? &SourceDBObjects->GetLogon()->GetLogonOption() : nullptr;
}

TDBLogonOption* TDBConvertApp::GetTargetLogonOption() const {
    return TargetDBObjects ? &TargetDBObjects->GetLogon()->GetLogonOption() : nullptr;
}

std::string TDBConvertApp::GetSourceDBInfo() const {
    // Empty text when there is no factory or no connection; otherwise two lines joined with
    // "\r\n".
    if (!SourceDBObjects || !SourceDBObjects->IsConnected()) return {};
    return "DB Type: " + SourceKind + "\r\nVersion: " + SourceDBObjects->ServerVersionText();
}

std::string TDBConvertApp::GetTargetDBInfo() const {
    if (!TargetDBObjects || !TargetDBObjects->IsConnected()) return {};
    return "DB Type: " + TargetKind + "\r\nVersion: " + TargetDBObjects->ServerVersionText();
}

std::string TDBConvertApp::GetSystemInfoText() const {
    // Server versions are appended only for the sides that are connected.
    std::string text = TConvertApp::GetSystemInfoText();
    if (SourceDBObjects && SourceDBObjects->IsConnected())
        text += "\r\nSource DB Version: " + SourceDBObjects->ServerVersionText();
    if (TargetDBObjects && TargetDBObjects->IsConnected())
        text += "\r\nDest DB Version: " + TargetDBObjects->ServerVersionText();
    return text;
}

} // namespace quandrel
