#pragma once
// The single application object: process life, the choice between window and command line, and the
// exception log of a window run.
#include "base/Log.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TApp {
public:
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    // The process arguments (without the program path); set by the program entry before the instance
    // is created.
    static void SetCommandLine(int argc, char** argv);
    static const std::vector<std::string>& Args();

    virtual bool IsCommandLineMode() const { return !Args().empty(); }
    virtual void Initialize() {}
    // Raises "TApp not create." when no instance exists.
    static TApp& Instance();
    static bool Exists() { return FInstance != nullptr; }
    // The process life; returns the exit status (0 when everything asked for succeeded).
    virtual int Run();
    virtual bool RunCommandLine() { return false; }
    virtual void RunGui() = 0;
    virtual std::string GetSystemInfoText() const;

    // Unhandled errors of the window run: logged, shown, and the error collector cleared.
    void HandleException(const std::string& message);
    void ReportError(const std::string& message);
    void OpenExceptionLog();
    void CloseExceptionLog();
    // Whether errors were logged to "Global" since the last reported error (window run only).
    bool HasLoggedErrors() const { return ErrorCollector && !ErrorCollector->GetText().empty(); }
    void ClearLoggedErrors() {
        if (ErrorCollector) ErrorCollector->Clear();
    }

    std::unique_ptr<TFileLogAppender> ExceptionLog;
    std::unique_ptr<TMemoryLogAppender> ErrorCollector;
    bool IsGuiMode = false;
    std::string AppName;
    int ExitStatus = 0;

    // The window layer plugs in here (the core libraries do not link a GUI toolkit).
    static std::function<void(const std::string&)> ErrorDialog;

    // "Quandrel.exe" gives "Quandrel"; the match is case-sensitive, so "Other.EXE" stays as it is.
    static std::string AppNameFromPath(const std::string& programPath);

protected:
    TApp();
    static TApp* FInstance;
};

// Raised when a second application object is created; ends the creation without a message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace quandrel
