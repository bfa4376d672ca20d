#pragma once
// Base of the command-line processor: name=value parameters, the "cmdline" logger and its log file.
#include "base/Log.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

// Process exit statuses of a command-line run.
enum TExitStatus : int { esOk = 0, esFailed = 1, esPartly = 2 };

// The value of the first argument whose name (text before the first "=") equals name without
// regard to case, trimmed; empty when there is none. Arguments without "=" match no name.
std::string GetParamValue(const std::vector<std::string>& params, const std::string& name);
bool HasParam(const std::vector<std::string>& params, const std::string& name);

class TCmdLineProcessor {
public:
    explicit TCmdLineProcessor(std::vector<std::string> args);
    virtual ~TCmdLineProcessor();
    TCmdLineProcessor(const TCmdLineProcessor&) = delete;
    TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

    // ParseParams, then Process. An error escaping Process is logged at error level to "cmdline".
    bool Execute();
    bool ParseParams();
    virtual bool Process() { return false; }

    std::string ParamValue(const std::string& name) const { return GetParamValue(Params, name); }

    // esOk only when everything asked for was done without an error line.
    int ExitStatus() const;
    void NoteFailure() { Status = esFailed; }
    void NotePartly() {
        if (Status == esOk) Status = esPartly;
    }

    std::vector<std::string> Params;
    std::string LogFileName;
    TLogger* Logger;
    std::unique_ptr<TFileLogAppender> LogAppender;

private:
    class TErrorMirror;
    std::vector<std::string> Args;
    std::unique_ptr<TErrorMirror> Mirror;
    int Status = esOk;
};

} // namespace quandrel
