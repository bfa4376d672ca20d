// The application object: single instance, product set-up, what it publishes, freeing at the end.
#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "app/Quandrel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace quandrel;

namespace {
void SetArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/quandrel/bin/quandrel");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    TApp::SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

template <class F> std::string ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}
} // namespace

TEST(App, NameDropsTheFirstExeCaseSensitively) {
    struct Case {
        const char* Path;
        const char* Name;
    };
    for (auto c : {Case{"C:/Apps/Quandrel.exe", "Quandrel"}, Case{"/usr/bin/Other.EXE", "Other.EXE"},
                   Case{"/usr/bin/quandrel", "quandrel"}, Case{"x.exe.exe", "x.exe"}})
        EXPECT_EQ(TApp::AppNameFromPath(c.Path), c.Name) << c.Path;
}

TEST(App, LifeOfTheSingleInstance) {
    EXPECT_EQ(ErrorOf([] { TApp::Instance(); }), "TApp not create.");
    EXPECT_EQ(ErrorOf([] { TConvertApp::Instance(); }), "TConvertApp not create.");
    EXPECT_EQ(ErrorOf([] { TDBConvertApp::Instance(); }), "TDBConvertApp not create.");
    EXPECT_FALSE(TAppGlobals::IsGuiMode());

    SetArgs({"--version"});
    RunModuleStartup();
    TQuandrel* app = TQuandrel::Instance();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(TQuandrel::Instance(), app);
    EXPECT_EQ(&TDBConvertApp::Instance(), app);
    EXPECT_EQ(app->AppName, "quandrel");
    EXPECT_TRUE(app->IsCommandLineMode());

    // No source database in this product; the target is PostgreSQL.
    EXPECT_EQ(app->SourceKind, "");
    EXPECT_EQ(app->TargetKind, "Postgres");
    EXPECT_EQ(app->SourceDBObjects, nullptr);
    ASSERT_NE(app->TargetDBObjects, nullptr);
    EXPECT_EQ(app->TargetDBObjects->KindName(), "Postgres");
    ASSERT_NE(app->SourceConvertObjects, nullptr);
    EXPECT_EQ(app->SourceConvertObjects->GetConnection(), nullptr);
    EXPECT_EQ(app->TargetConvertObjects->GetConnection(), app->TargetDBObjects->GetConnection());
    EXPECT_EQ(app->GetSourceLogonOption(), nullptr);
    EXPECT_NE(app->GetTargetLogonOption(), nullptr);
    EXPECT_EQ(app->GetSourceDBInfo(), "");
    EXPECT_EQ(app->GetTargetDBInfo(), ""); // not connected yet
    EXPECT_EQ(TAppGlobals::SourceDBObjects(), nullptr);
    EXPECT_EQ(TAppGlobals::TargetDBObjects(), app->TargetDBObjects);
    EXPECT_NE(app->GetSystemInfoText().find("\r\nSystem Decimal Separator: "), std::string::npos);

    EXPECT_EQ(app->Run(), 0); // prints the version, then frees the application
    EXPECT_EQ(ErrorOf([] { TApp::Instance(); }), "TApp not create.");
    EXPECT_EQ(TAppGlobals::TargetDBObjects(), nullptr);
    EXPECT_EQ(TAppGlobals::ProgressStepCap(), 1000);
    SetArgs({});
}

namespace {
// A window run whose "window" logs a few lines and raises an unhandled error.
class TScriptedGuiApp : public TApp {
public:
    TScriptedGuiApp() = default;
    std::vector<std::string> Shown;
    bool CollectorHadErrors = false;
    void RunGui() override {
        TLog::GetLogger().Info("opened");
        TLog::GetLogger().Error("first failure");
        CollectorHadErrors = HasLoggedErrors();
        HandleException("unhandled failure");
        TLog::GetLogger().Log(llFatal, "fatal failure");
    }
};
} // namespace

TEST(App, WindowRunKeepsErrorsInTheExceptionLog) {
    auto dir = std::filesystem::temp_directory_path() / ("quandrel_apptest_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ::setenv("QUANDREL_DATA_HOME", dir.c_str(), 1);
    SetArgs({});
    std::vector<std::string> dialogs;
    TApp::ErrorDialog = [&](const std::string& m) { dialogs.push_back(m); };
    {
        TScriptedGuiApp app;
        EXPECT_FALSE(app.IsCommandLineMode());
        EXPECT_EQ(app.Run(), 0);
        EXPECT_TRUE(app.IsGuiMode);
        EXPECT_TRUE(app.CollectorHadErrors);
        EXPECT_FALSE(app.HasLoggedErrors()); // closed with the run
    }
    TApp::ErrorDialog = nullptr;
    ::unsetenv("QUANDREL_DATA_HOME");
    EXPECT_EQ(dialogs, (std::vector<std::string>{"unhandled failure"}));
    // One data folder for everything the program keeps, the exception log included.
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, (std::vector<std::string>{"Quandrel"}));
    std::ifstream in(dir / "Quandrel" / "exception.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    EXPECT_EQ(log.find("opened"), std::string::npos) << log;
    for (auto m :
         {"] [error]\tfirst failure\n", "] [error]\tunhandled failure\n", "] [fatal]\tfatal failure\n"})
        EXPECT_NE(log.find(m), std::string::npos) << m << log;
    EXPECT_FALSE(TAppGlobals::IsGuiMode()); // the application object is gone
    std::filesystem::remove_all(dir);
}
