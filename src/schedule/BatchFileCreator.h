#pragma once
// Batch files that run a saved session unattended. On this platform a batch file is a POSIX shell
// script: it sets what the program needs itself (cron starts it with a bare environment) and then
// runs the one command line "<program>"  session="<file>" logfile="<file>". The logon settings go
// into the session file's [TargetDB] section, so the command line needs no password.
#include <functional>
#include <string>

namespace quandrel {

class TDBLogonOption;

// Quotes a text for a POSIX shell inside double quotes: \, ", $ and the backquote are escaped with a
// backslash, so no character of the text is interpreted (a line end inside double quotes is kept
// as it is).
std::string ShellDoubleQuote(const std::string& text);

// A parameter text with the value of password="…" replaced by six asterisks (for texts that come
// from elsewhere; the logon's own text is built masked).
std::string MaskPasswordParam(const std::string& text);

class TBatchOptions {
public:
    virtual ~TBatchOptions() = default;
    std::string KeyName = "session";
    std::string SessionFile;
    std::string LogFile;
    std::string BatchFile;
    std::string ErrorText;
    // The program the batch file runs; the running executable when empty.
    std::string ExecutablePath;

    virtual bool Validate();
    // Raises Exception with the file system's message when a file cannot be written.
    virtual void WriteBatch();
    // The text of the batch file.
    std::string BatchText() const;
    // The command line the batch file runs (the quoted program, two blanks, session=…, logfile=…).
    std::string CommandLineText() const;

    // The running program's full path.
    static std::string CurrentExecutable();
};

class TLogonBatchOptions : public TBatchOptions {
public:
    TDBLogonOption* SourceLogon = nullptr; // not owned; none in this product
    TDBLogonOption* TargetLogon = nullptr; // not owned

    bool Validate() override;
    void WriteBatch() override;
    std::string GetSourceDBType() const;
    std::string GetTargetDBType() const;
    // The logon's settings as command-line parameters with the password shown as "******".
    std::string GetSourceParamText() const;
    std::string GetTargetParamText() const;
};

// Opens the "Create Batch File" dialog; the window library installs the dialog, so callers without
// a window reference (the session saver) can ask for it.
class TBatchFileCreator {
public:
    std::string KeyName; // empty: "session"
    TDBLogonOption* SourceLogon = nullptr;
    TDBLogonOption* TargetLogon = nullptr;

    // Options for a dialog, with the logons and key name set.
    void SetupOptions(TLogonBatchOptions& options) const;
    // The log and batch files proposed for a session: its path with ".log" and ".sh" (the batch
    // file is a POSIX shell script) in place of its extension.
    static std::string ProposedLogFile(const std::string& sessionFile);
    static std::string ProposedBatchFile(const std::string& sessionFile);

    // The dialog: given this creator and a session file (empty for an empty dialog); returns whether
    // a batch file was written.
    static std::function<bool(TBatchFileCreator&, const std::string& sessionFile)>& DialogHook();
    bool Show() { return ShowForSession({}); }
    bool ShowForSession(const std::string& sessionFile);

    // The creator of the running application: the target logon of its database side.
    static TBatchFileCreator ForApplication();
};

} // namespace quandrel
