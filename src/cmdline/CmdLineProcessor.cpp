#include "cmdline/CmdLineProcessor.h"

#include "base/StrUtil.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace quandrel {

namespace {
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}
} // namespace

std::string GetParamValue(const std::vector<std::string>& params, const std::string& name) {
    for (const auto& p : params) {
        auto eq = p.find('=');
        if (eq != std::string::npos && SameText(p.substr(0, eq), name)) return TrimText(p.substr(eq + 1));
    }
    return {};
}

bool HasParam(const std::vector<std::string>& params, const std::string& name) {
    return std::any_of(params.begin(), params.end(), [&](const std::string& p) {
        auto eq = p.find('=');
        return eq != std::string::npos && SameText(p.substr(0, eq), name);
    });
}

// Warning and error lines of a command-line run go to standard error too (a run without a usable
// log file still says why it failed), and any error line makes the exit status non-zero.
class TCmdLineProcessor::TErrorMirror : public TStdErrLogAppender {
public:
    explicit TErrorMirror(TCmdLineProcessor& owner) : Owner(owner) { Threshold = llWarn; }
    void Append(const std::string& text) override {
        if (text.rfind(LogLevelPrefix(llWarn), 0) != 0) Owner.NoteFailure();
        TStdErrLogAppender::Append(text);
    }

private:
    TCmdLineProcessor& Owner;
};

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> args)
    : Logger(&TLog::GetLogger("cmdline")), Args(std::move(args)) {
    Mirror = std::make_unique<TErrorMirror>(*this);
    Logger->AddAppender(Mirror.get());
}

TCmdLineProcessor::~TCmdLineProcessor() {
    Logger->RemoveAppender(Mirror.get());
    if (LogAppender) Logger->RemoveAppender(LogAppender.get());
}

bool TCmdLineProcessor::ParseParams() {
    if (Args.empty()) return false;
    Params = Args;
    LogFileName = ParamValue("logfile");
    LogAppender = std::make_unique<TFileLogAppender>(LogFileName);
    LogAppender->SetThresholdInfo();
    Logger->AddAppender(LogAppender.get());
    return true;
}

bool TCmdLineProcessor::Execute() {
    if (!ParseParams()) {
        NoteFailure();
        return false;
    }
    try {
        return Process();
    } catch (const std::exception& e) {
        Logger->Error(e.what());
        return false;
    }
}

int TCmdLineProcessor::ExitStatus() const {
    // A log that could not be written did not stop the work, but the record of it is incomplete.
    if (Status == esOk && LogAppender && LogAppender->WriteFailed()) return esPartly;
    return Status;
}

} // namespace quandrel
