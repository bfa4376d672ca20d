#include "Quandrel.h"

#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/Places.h"
#include "base/Settings.h"
#include "engine/GridDataConverter.h"
#include "postgres/PostgresClasses.h"
#include "session/ConvertMiscOptions.h"
#include "session/SessionObjectFactory.h"
#include "values/ValuesClasses.h"

#include <iostream>

namespace quandrel {

TQuandrel* TQuandrel::Instance() {
    if (FInstance) return dynamic_cast<TQuandrel*>(FInstance);
    TQuandrel* app = nullptr;
    try {
        app = new TQuandrel();
        app->AfterConstruction();
        return app;
    } catch (const EAbort&) {
        delete app;
        return nullptr;
    } catch (const std::exception& e) {
        bool commandLine = !Args().empty();
        delete app;
        // A command-line run never opens a dialog: it may be unattended or headless.
        if (commandLine || !ErrorDialog)
            std::cerr << "quandrel: error: " << e.what() << std::endl;
        else
            ErrorDialog(e.what());
        return nullptr;
    }
}

TMemoryLogAppender& GlobalLogMemory() {
    static auto* mem = new TMemoryLogAppender(524288);
    return *mem;
}

namespace {
// "NotShowLaunch": -1 (or any text reading as true) hides the launch dialog; missing or unreadable shows it.
bool ReadShowLaunchDialog() {
    try {
        std::string text =
            TSettings::CurrentUser().ReadString("Software\\Zentrilo\\Quandrel", "NotShowLaunch");
        bool notShow = false;
        return !(TryReadBoolText(text, notShow) && notShow);
    } catch (const std::exception&) {
        return true;
    }
}
} // namespace

void RunModuleStartup() {
    static bool done = false;
    if (done) return;
    done = true;
    TLog::GetLogger().AddAppender(&GlobalLogMemory());
    // Only the window shows the launch dialog; a command-line run leaves the settings store alone.
    if (TApp::Args().empty()) TAppGlobals::SetShowLaunchDialog(ReadShowLaunchDialog());
    // config.ini: a missing file keeps the defaults; an unreadable one must not stop the program.
    try {
        LoadConvertSettings(TPlaces::ConfigIniFile());
        TGridDataConverter::SetNotCreateEmptyExportFile(TDBExportSettings::NotCreateEmptyExportFile);
    } catch (const std::exception& e) {
        TLog::GetLogger().Error(e.what());
    }
    RegisterValuesClasses();
    RegisterPostgresClasses();
    RegisterSessionClasses();
}

int RunQuandrel(int argc, char** argv) {
    TApp::SetCommandLine(argc, argv);
    RunModuleStartup();
    TQuandrel* app = TQuandrel::Instance();
    if (!app) return 1;
    return app->Run();
}

} // namespace quandrel
