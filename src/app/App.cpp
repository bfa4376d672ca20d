/*
 * Keeps the one application object of the process and runs its life in one of two modes. The
 * arguments and program path live in function-local statics, so SetCommandLine must come before
 * construction, because the constructor takes AppName from the stored path and IsCommandLineMode
 * tests whether any arguments exist. Run calls Initialize, then either runs the command line and
 * reports its failure, or switches to window mode, attaches an exception log file and an in-memory
 * error collector to the global logger, runs the window and detaches them again.
 */
#include "App.h"

#include "base/AppGlobals.h"
#include "base/Exception.h"
#include "base/Places.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sys/utsname.h>

namespace quandrel {

// Null until a TApp is constructed; the destructor clears it only when it still points at that
// object.
TApp* TApp::FInstance = nullptr;
std::function<void(const std::string&)> TApp::ErrorDialog;

namespace {
// Function-local statics exist before first use whatever the order of static initialization; the
// path defaults to "quandrel" until argv[0] is seen.
std::vector<std::string>& ArgList() {
    static std::vector<std::string> args;
    return args;
}
std::string& ProgramPath() {
    static std::string path = "quandrel";
    return path;
}
} // namespace

void TApp::SetCommandLine(int argc, char** argv) {
    ArgList().clear();
    // Clearing first makes a second call replace the list rather than extend it; argv[0] is kept
    // apart, so Args holds only the arguments from index 1.
    if (argc > 0 && argv[0]) ProgramPath() = argv[0];
    for (int i = 1; i < argc; ++i)
        ArgList().emplace_back(argv[i]);
}

const std::vector<std::string>& TApp::Args() {
    return ArgList();
}

std::string TApp::AppNameFromPath(const std::string& programPath) {
    std::string name = std::filesystem::path(programPath).filename().string();
    // The first ".exe" anywhere in the file name is removed, e.g. "a.exe.b" becomes "a.b";
    // directories are already cut off by filename().
    auto pos = name.find(".exe");
    if (pos != std::string::npos) name.erase(pos, 4);
    return name;
}

TApp::TApp() {
    // A second construction throws before FInstance is touched, so the first object stays
    // registered.
    if (FInstance) throw EAbort();
    AppName = AppNameFromPath(ProgramPath());
    FInstance = this;
}

TApp::~TApp() {
    CloseExceptionLog();
    if (FInstance == this) FInstance = nullptr;
    TAppGlobals::SetGuiMode(false);
}

TApp& TApp::Instance() {
    if (!FInstance) throw Exception("TApp not create.");
    return *FInstance;
}

int TApp::Run() {
    TLog::GetLogger().Debug("Start " + AppName);
    Initialize();
    if (IsCommandLineMode()) {
        try {
            RunCommandLine();
        } catch (const std::exception& e) {
            // Nothing else reports a command-line failure: the run log, standard error and the status do.
            TLog::GetLogger().Debug(e.what());
            TLog::GetLogger("cmdline").Error(e.what());
            std::cerr << "quandrel: error: " << e.what() << std::endl;
            // Status 1 replaces any status RunCommandLine had set before it threw.
            ExitStatus = 1;
        }
        return ExitStatus;
    }
    // Set before the log opens so that ReportError shows errors from here on.
    IsGuiMode = true;
    TAppGlobals::SetGuiMode(true);
    OpenExceptionLog();
    try {
        RunGui();
    } catch (const std::exception& e) {
        HandleException(e.what());
        ExitStatus = 1;
    }
    // The destructor closes again; that second call only finds null pointers.
    CloseExceptionLog();
    return ExitStatus;
}

void TApp::HandleException(const std::string& message) {
    TLog::GetLogger().Error(message);
    // ReportError does nothing outside window mode; clearing afterwards makes HasLoggedErrors
    // report only errors logged after this one.
    ReportError(message);
    ClearLoggedErrors();
}

void TApp::ReportError(const std::string& message) {
    if (!IsGuiMode) return;
    if (ErrorDialog)
        ErrorDialog(message);
    else
        std::cerr << "quandrel: error: " << message << std::endl;
}

void TApp::OpenExceptionLog() {
    // Detaching any earlier appenders first keeps a repeated call from registering two of each.
    CloseExceptionLog();
    // A log file that cannot be made is only reported on standard error; the error collector is
    // attached regardless.
    try {
        std::string file = TPlaces::ExceptionLogFile();
        ExceptionLog = std::make_unique<TFileLogAppender>(file);
        ExceptionLog->SetThresholdError();
        TLog::GetLogger().AddAppender(ExceptionLog.get());
    } catch (const std::exception& e) {
        std::cerr << "quandrel: " << e.what() << std::endl;
    }
    ErrorCollector = std::make_unique<TMemoryLogAppender>(1024);
    ErrorCollector->SetThresholdError();
    TLog::GetLogger().AddAppender(ErrorCollector.get());
}

void TApp::CloseExceptionLog() {
    // Each appender is removed from the logger before it is destroyed, so the logger never keeps a
    // pointer to a freed one.
    if (ExceptionLog) TLog::GetLogger().RemoveAppender(ExceptionLog.get());
    if (ErrorCollector) TLog::GetLogger().RemoveAppender(ErrorCollector.get());
    ExceptionLog.reset();
    ErrorCollector.reset();
}

std::string TApp::GetSystemInfoText() const {
    std::string os = "Linux";
    utsname u{};
    // Falls back to "Linux" when uname fails; otherwise system name, release and machine joined by
    // spaces.
    if (::uname(&u) == 0) os = std::string(u.sysname) + " " + u.release + " " + u.machine;
    std::string lang;
    // The first non-empty of LC_ALL, LC_MESSAGES and LANG, in that order; "C" when none is set.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            lang = v;
            break;
        }
    }
    if (lang.empty()) lang = "C";
    // The decimal point of the current C locale, "." when unavailable; the parts are joined with
    // "\r\n".
    const char* sep = std::localeconv() ? std::localeconv()->decimal_point : ".";
    return os + "\r\nSystem Language: " + lang + "\r\nSystem Decimal Separator: " + (sep ? sep : ".");
}

} // namespace quandrel
