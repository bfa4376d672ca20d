#pragma once
// Named loggers with appenders: "Global" for the program, "cmdline" for the user of a command-line run.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quandrel {

enum TLogLevel : int { llDebug = 0, llInfo = 1, llWarn = 2, llError = 3, llFatal = 4 };

// "[debug]\t", "[info]\t", ...; any value other than 1..4 gets the debug prefix.
std::string LogLevelPrefix(int level);

// "yyyy-mm-dd hh:mm:ss:zzz", local time, a colon before the milliseconds.
std::string LogTimestamp();

class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    virtual void Append(const std::string& text) = 0;
    int Threshold = llDebug;
    void SetThresholdDebug() { Threshold = llDebug; }
    void SetThresholdInfo() { Threshold = llInfo; }
    void SetThresholdError() { Threshold = llError; }
};

class TLogger {
public:
    explicit TLogger(std::string name) : Name(std::move(name)) {}
    void AddAppender(TLogAppender* appender);
    void RemoveAppender(TLogAppender* appender);
    void Debug(const std::string& message) { Log(llDebug, message); }
    void Info(const std::string& message) { Log(llInfo, message); }
    void Warn(const std::string& message) { Log(llWarn, message); }
    void Error(const std::string& message) { Log(llError, message); }
    void Fatal(const std::string& message) { Log(llFatal, message); }
    void Log(int level, const std::string& message);
    // Some appender writes lines of this level: a costly message need not be made otherwise.
    bool Enabled(int level);
    const std::string Name;

private:
    std::mutex Mutex;
    std::vector<TLogAppender*> Appenders; // not owned
};

class TLog {
public:
    static TLogger& GetLogger();                        // "Global"
    static TLogger& GetLogger(const std::string& name); // created on first use; name compared without case
};

// A log file kept open while anyone holds it; every line is flushed when written.
// Lines of all log files are written under one process-wide lock.
class TLogFile {
public:
    explicit TLogFile(const std::string& fileName);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;
    // Writes "[" + timestamp + "] " + text + LF (line breaks inside text as LF too). Raises Exception when
    // the file cannot be written.
    void WriteLine(const std::string& text);
    // As WriteLine, but a line that cannot be written is only reported: the first failure of each
    // file on standard error (once per process, whoever writes to the file). False on failure.
    bool TryWriteLine(const std::string& text);
    const std::string& FileName() const { return Name; }
    struct State;

private:
    std::string Name;
    std::shared_ptr<State> Shared;
};

// True when a log file of this process (a TLogFile held now) is the file at path.
bool IsOpenLogFile(const std::string& path);

// Appends one line to a log file; nothing happens for an empty name.
// Uses the open handle when a TLogFile holds the file, else opens and closes it.
void WriteLogLine(const std::string& fileName, const std::string& text);

class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(const std::string& fileName);
    ~TFileLogAppender() override;
    void Append(const std::string& text) override;
    const std::string FileName;
    // True once a line could not be written; the first failure is reported on standard error.
    bool WriteFailed() const { return Failed; }

private:
    std::unique_ptr<TLogFile> File;
    bool Failed = false;
};

// Writes lines to standard error (command-line runs mirror their errors there).
class TStdErrLogAppender : public TLogAppender {
public:
    void Append(const std::string& text) override;
};

class TMemoryLogAppender : public TLogAppender {
public:
    explicit TMemoryLogAppender(std::int64_t maxChars = 0) : MaxChars(maxChars) {}
    void Append(const std::string& text) override;
    std::string GetText() const;
    void Clear() { Lines.clear(); }
    std::vector<std::string> Lines;
    std::int64_t MaxChars = 0;
    int AppendCount = 0;
};

// Masks password literals and URL user info before text reaches a log.
std::string MaskSecrets(const std::string& text);
// True when the text holds an address with a password in its user info ("http://user:pw@host").
bool HasUrlPassword(const std::string& text);
// Masks only the user info of addresses: cheap for text without any, so every log line can pass.
std::string MaskUrlPasswords(const std::string& text);

// Reports on standard error, once per file, that a log file cannot be written.
void ReportLogWriteFailure(const std::string& fileName, const std::string& reason);

} // namespace quandrel
