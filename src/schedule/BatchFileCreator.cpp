/*
 * Builds and writes the shell script that runs a saved session on a schedule. TBatchOptions checks
 * its three file names, assembles the script text with quoted absolute paths and selected
 * environment variables, and writes it through a temporary file. TLogonBatchOptions first saves
 * the logons into the session file, with the password, before the base class writes the script.
 * TBatchFileCreator carries the logons into a dialog's options and opens the dialog through a hook
 * installed elsewhere.
 */
#include "schedule/BatchFileCreator.h"

#include "app/DBConvertApp.h"
#include "base/Exception.h"
#include "postgres/logon/DBLogonOption.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quandrel {

namespace fs = std::filesystem;

std::string ShellDoubleQuote(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        // Backslash, double quote, dollar and backquote are the only characters still special
        // inside double quotes, so escaping them suffices; e.g. a$b becomes "a\$b".
        if (c == '\\' || c == '"' || c == '$' || c == '`') q += '\\';
        q += c;
    }
    return q + "\"";
}

std::string MaskPasswordParam(const std::string& text) {
    static const std::string key = "password=\"";
    // Only the first password="…" is masked. Without a closing quote everything after the key is
    // replaced, so no part of the value can leak.
    auto at = text.find(key);
    if (at == std::string::npos) return text;
    auto start = at + key.size();
    auto end = text.find('"', start);
    if (end == std::string::npos) return text.substr(0, start) + "******";
    return text.substr(0, start) + "******" + text.substr(end);
}

// ---- TBatchOptions ----

bool TBatchOptions::Validate() {
    if (SessionFile.empty()) {
        ErrorText = "Please enter sessoin file name.";
        return false;
    }
    if (LogFile.empty()) {
        ErrorText = "Please enter log file name.";
        return false;
    }
    if (BatchFile.empty()) {
        ErrorText = "Please enter batch file name.";
        return false;
    }
    ErrorText.clear();
    return true;
}

std::string TBatchOptions::CurrentExecutable() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    // Falls back to the bare program name, found by the script's PATH, when the link cannot be
    // read.
    if (n <= 0) return "quandrel";
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string TBatchOptions::CommandLineText() const {
    const std::string exe = ExecutablePath.empty() ? CurrentExecutable() : ExecutablePath;
    const std::string key = KeyName.empty() ? std::string("session") : KeyName;
    // The session and log paths are made absolute against the current directory because cron
    // starts the script in another directory, where relative names would not resolve.
    return ShellDoubleQuote(exe) + "  " + key + "=" + ShellDoubleQuote(fs::absolute(SessionFile).string()) +
           " logfile=" + ShellDoubleQuote(fs::absolute(LogFile).string());
}

std::string TBatchOptions::BatchText() const {
    std::string text = "#!/bin/sh\n"
                       "# Runs a saved Quandrel session unattended. A scheduler starts it with a bare\n"
                       "# environment, so the locale and the search path are set here.\n"
                       "LANG=C.UTF-8\nLC_ALL=C.UTF-8\nexport LANG LC_ALL\n"
                       "PATH=/usr/local/bin:/usr/bin:/bin\nexport PATH\n";
    // The settings and data folders the program was using when it made the file.
    for (const char* name :
         {"QUANDREL_CONFIG_HOME", "QUANDREL_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        // Only variables that are set and non-empty are copied, with the values they have while
        // the file is written.
        const char* v = std::getenv(name);
        if (v && *v) text += std::string(name) + "=" + ShellDoubleQuote(v) + "\nexport " + name + "\n";
    }
    return text + CommandLineText() + "\n";
}

namespace {
// Writes through a temporary file and a rename, so a failed write leaves the old file as it was.
void WriteExecutable(const std::string& path, const std::string& text) {
    // The temporary name sits next to the target, so the rename below stays on one file system and
    // replaces the file in one step; the process id keeps two writers apart.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
    if (fd < 0) throw Exception("Cannot create \"" + path + "\": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // An interrupted write is simply retried; partial writes advance done until all text
            // is out.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw Exception("Cannot write \"" + path + "\": " + std::strerror(err));
        }
        done += static_cast<std::size_t>(n);
    }
    // umask can only be read by setting it, so it is set to 0 and restored at once. With umask 002
    // the file becomes 0755; with 077 it becomes 0700.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0777 & ~mask & ~static_cast<mode_t>(022)); // rwx for the owner, r-x at most for others
    // errno here comes from whichever of close or rename failed; the temporary file is removed
    // either way.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Exception("Cannot write \"" + path + "\": " + std::strerror(err));
    }
}
} // namespace

void TBatchOptions::WriteBatch() {
    WriteExecutable(BatchFile, BatchText());
}

// ---- TLogonBatchOptions ----

bool TLogonBatchOptions::Validate() {
    // Logons left null are skipped; the first logon that fails gives its message, and the file
    // names are checked only after all logons pass.
    for (TDBLogonOption* logon : {SourceLogon, TargetLogon}) {
        if (logon && !logon->Validate()) {
            ErrorText = logon->ErrorMessage;
            return false;
        }
    }
    return TBatchOptions::Validate();
}

void TLogonBatchOptions::WriteBatch() {
    // The batch run must log on unattended, so the password is written whatever SavePassword says;
    // a section holding one makes the session file (and its backup) owner-only.
    if (SourceLogon) SourceLogon->SaveToIni(SessionFile, "SourceDB", true);
    if (TargetLogon) TargetLogon->SaveToIni(SessionFile, "TargetDB", true);
    std::error_code ec;
    const std::string bak = SessionFile + ".bak";
    // Errors from exists are kept in ec and not raised; a missing backup is simply left alone.
    if (fs::exists(bak, ec)) ::chmod(bak.c_str(), 0600);
    // The session file is written before the script, so a script never refers to logon settings
    // that were not saved.
    TBatchOptions::WriteBatch();
}

std::string TLogonBatchOptions::GetSourceDBType() const {
    return SourceLogon ? SourceLogon->GetDBType() : std::string();
}
std::string TLogonBatchOptions::GetTargetDBType() const {
    return TargetLogon ? TargetLogon->GetDBType() : std::string();
}
std::string TLogonBatchOptions::GetSourceParamText() const {
    return SourceLogon ? SourceLogon->GetMaskedCommandLineParams() : std::string();
}
std::string TLogonBatchOptions::GetTargetParamText() const {
    return TargetLogon ? TargetLogon->GetMaskedCommandLineParams() : std::string();
}

// ---- TBatchFileCreator ----

void TBatchFileCreator::SetupOptions(TLogonBatchOptions& options) const {
    // An empty KeyName leaves the options' own default key in place.
    if (!KeyName.empty()) options.KeyName = KeyName;
    options.SourceLogon = SourceLogon;
    options.TargetLogon = TargetLogon;
}

std::string TBatchFileCreator::ProposedLogFile(const std::string& sessionFile) {
    // replace_extension swaps only the last extension, e.g. "/s/job.ini" gives "/s/job.log"; a
    // name without one gets ".log" appended.
    return fs::path(sessionFile).replace_extension(".log").string();
}
std::string TBatchFileCreator::ProposedBatchFile(const std::string& sessionFile) {
    return fs::path(sessionFile).replace_extension(".sh").string();
}

std::function<bool(TBatchFileCreator&, const std::string&)>& TBatchFileCreator::DialogHook() {
    // One hook for the whole process. It stays empty until the window library assigns it, and
    // ShowForSession then reports that nothing was written.
    static std::function<bool(TBatchFileCreator&, const std::string&)> hook;
    return hook;
}

bool TBatchFileCreator::ShowForSession(const std::string& sessionFile) {
    auto& hook = DialogHook();
    return hook ? hook(*this, sessionFile) : false;
}

TBatchFileCreator TBatchFileCreator::ForApplication() {
    TBatchFileCreator c;
    // Without a running application, or with one of another type, both logons stay null.
    if (auto* app = dynamic_cast<TDBConvertApp*>(TApp::Exists() ? &TApp::Instance() : nullptr)) {
        c.SourceLogon = app->GetSourceLogonOption();
        c.TargetLogon = app->GetTargetLogonOption();
    }
    return c;
}

} // namespace quandrel
