// The application object: single instance, product set-up, what it publishes, freeing at the end.
#include "app/AppGlobals.h"
#include "app/Exception.h"
#include "app/Quandrel.h"

#include <gtest/gtest.h>

using namespace quandrel;

namespace {
void SetArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/quandrel/bin/quandrel");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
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
