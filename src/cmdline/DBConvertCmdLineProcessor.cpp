/*
 * The command-line run. It first checks every parameter name against the parameter table. It then
 * refuses mixed or source-database requests, logs on, and runs exactly one task: a one-command
 * load, a workspace, a session or an SQL script. Each task reports through the "cmdline" logger.
 * Results from handlers are folded into the exit status with NotePartly and NoteFailure. A stop
 * signal received during the run turns a clean run into "Partly". The help text and the
 * unknown-name check both come from CmdLineParamTable, so they always agree with each other.
 */
#include "cmdline/DBConvertCmdLineProcessor.h"

#include "cmdline/CmdLineParams.h"
#include "cmdline/LoadCmdHandler.h"
#include "base/Exception.h"
#include "base/IniFile.h"
#include "base/StopSignals.h"
#include "postgres/client/SqlScript.h"
#include "rdf/syntax/RdfFormats.h"
#include "session/DBObjectFactory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace quandrel {

namespace {

// Uses the error_code overloads, so a path that cannot be examined counts as missing instead of
// throwing. A folder is not a file here.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

// The file is read in binary so that CR LF pairs reach SplitTextLines unchanged. A file that
// cannot be opened raises an Exception with its path.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + path + "\"");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Drops a leading UTF-8 byte order mark, so the first workspace path or script statement does
    // not begin with it.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

// The unsigned char cast keeps std::tolower away from negative values, which bytes above 127 would
// give as plain char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

// The three parameter sections come from CmdLineParamHelp. So this text lists exactly the names
// the parser accepts.
std::string CmdLineUsage() {
    return "Usage: quandrel source=FILE|URL|FOLDER table=[SCHEMA.]NAME [choices] [logon] logfile=FILE\n"
           "       quandrel source=FILE|URL|FOLDER schema=NAME datamode=Tables [classes=IRI,IRI] [fk=1] ...\n"
           "       quandrel session=FILE.rif|FILE.rin [logon] logfile=FILE\n"
           "       quandrel workspace=FILE.xtw | dest_sql=FILE.sql | sql=FILE.sql [logon] logfile=FILE\n"
           "       quandrel                      (no arguments: the main window)\n"
           "\n"
           "Load a file in one command. The table is created from the source when it does not exist\n"
           "(names cleaned, types from a sample of the rows, the key as primary key); an existing table\n"
           "receives the source columns whose names match its columns. datamode=Tables loads the whole\n"
           "graph into a schema instead: a table per class, made from a profile of the source, in one\n"
           "transaction.\n" +
           CmdLineParamHelp(TCmdLineParamGroup::Load) +
           "\n"
           "Run saved work:\n" +
           CmdLineParamHelp(TCmdLineParamGroup::SavedWork) +
           "\n"
           "Log and logon:\n" +
           CmdLineParamHelp(TCmdLineParamGroup::LogAndLogon) +
           "  --help, -h                    show this text\n"
           "  --version                     show the version\n"
           "\n"
           "Parameter names ignore letter case; the first of a repeated name counts; an unknown name is\n"
           "refused. See quandrel(1) for the session file keys.\n"
           "Ctrl+C, SIGTERM or SIGHUP stop a load as the Stop button does (the rows written so far are\n"
           "kept and counted); a second one ends at once.\n"
           "Exit status: 0 when everything ran without error, 1 on failure, 2 when a run ended partly\n"
           "(rows rejected, stopped, or the log file could not be written).\n";
}

// Built once, on first use. It holds each table name and each non-empty alias, so server= is
// accepted as well as postgres_server=.
const std::vector<std::string>& CmdLineParamNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& p : CmdLineParamTable()) {
            n.push_back(p.Name);
            if (!p.Alias.empty()) n.push_back(p.Alias);
        }
        return n;
    }();
    return names;
}

// Compares the lower-cased name with the known names, but reports it as it was typed. For example,
// "Sourse=a.ttl" is reported as "Sourse".
std::vector<std::string> UnknownParamNames(const std::vector<std::string>& params) {
    std::vector<std::string> unknown;
    const auto& known = CmdLineParamNames();
    for (const auto& p : params) {
        auto eq = p.find('=');
        // An argument without "=" names no parameter; it only selects the command line.
        if (eq == std::string::npos) continue;
        std::string name = Lower(p.substr(0, eq));
        if (std::find(known.begin(), known.end(), name) == known.end()) unknown.push_back(p.substr(0, eq));
    }
    return unknown;
}

// Blank lines in the middle are kept. For example, "a\r\nb\rc\n\nd" gives "a", "b", "c", "", "d".
// An empty text gives no lines.
std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t e = text.find_first_of("\r\n", start);
        if (e == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, e - start));
        start = e + 1;
        // After a CR, one LF that follows is skipped, so CR LF counts as a single break and not as
        // two.
        if (text[e] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

// The checks are made in order, and the first failure is logged and ends the check. So only the
// first unknown name is reported, even when several are misspelt.
bool TDBConvertCmdLineProcessor::CheckParams() {
    // A misspelt name would otherwise log on and do nothing.
    for (const auto& name : UnknownParamNames(Params)) {
        Logger->Error("Unknown parameter \"" + name + "\" (quandrel --help lists the parameters).");
        return false;
    }
    // This program reads its sources from files: there is no source database to run a script on.
    if (!SourceDBObjects && HasParam(Params, "source_sql")) {
        Logger->Error("source_sql= is refused: it runs a script on a source database, and this program's "
                      "sources are files. Give the script as dest_sql= (or sql=) to run it on the target "
                      "database.");
        return false;
    }
    const bool load = HasParam(Params, "source");
    // Without source=, any load-group parameter is refused. That includes save_session=, table=
    // and datamode=, since they would otherwise be ignored without notice.
    if (!load) {
        for (const auto& name : TLoadCmdHandler::ParamNames())
            if (HasParam(Params, name)) {
                Logger->Error(name + "= belongs to a one-command load: add source=FILE (or leave it out).");
                return false;
            }
        return true;
    }
    // A load may not be mixed with any other task, so later dispatch never has to choose between
    // them.
    for (const char* other : {"session", "workspace", "source_sql", "dest_sql", "sql"})
        if (HasParam(Params, other)) {
            Logger->Error(std::string("source= loads a file by itself; it cannot be combined with ") + other +
                          "=.");
            return false;
        }
    // ReadParams fills LoadChoices and SaveSessionFile. It returns the first problem it finds as
    // text, or an empty text.
    std::string error = TLoadCmdHandler::ReadParams(Params, LoadChoices, SaveSessionFile);
    if (!error.empty()) {
        Logger->Error(error);
        return false;
    }
    // Set only after every check has passed; Process takes the load branch on it.
    LoadSource = true;
    return true;
}

bool TDBConvertCmdLineProcessor::Process() {
    // Still accepted, as batch files rely on it; but every local user sees the process's arguments.
    if (!ParamValue("postgres_password").empty() || !ParamValue("password").empty())
        std::cerr << "quandrel: warning: a password given on the command line is visible to other users "
                     "in the process list; prefer the PGPASSWORD environment variable or the ~/.pgpass "
                     "file."
                  << std::endl;
    // Read before the checks and the logon, because Logon looks for the [SourceDB] and [TargetDB]
    // sections of this file.
    SessionFile = ParamValue("session");
    // Ctrl+C, SIGTERM and SIGHUP stop a load the way the window's Stop button does: the rows
    // written so far are kept and counted, and the run ends "Partly".
    TStopSignals::Install();
    // Parameters are checked before the logon: a refused command touches nothing.
    if (!CheckParams()) {
        NoteFailure();
        return false;
    }
    // From here on, Process returns true: the failures of the tasks below reach the exit status
    // through NoteFailure, NotePartly or an error line.
    bool logon = Logon();
    if (!logon) {
        NoteFailure();
        return false;
    }
    WorkspaceFile = ParamValue("workspace");
    // A load excludes the other tasks, as CheckParams has ensured. Among the rest, workspace=
    // takes precedence over session=, and both take precedence over a script.
    if (LoadSource) {
        RunLoad();
    } else if (!WorkspaceFile.empty()) {
        RunWorkspace();
    } else if (!SessionFile.empty()) {
        RunSession();
    } else {
        static const std::pair<const char*, const char*> scripts[] = {
            {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
        // The first non-empty script parameter wins, in this order: source_sql, dest_sql, sql. For
        // example, dest_sql=a.sql together with sql=b.sql runs only a.sql.
        for (auto [name, target] : scripts) {
            std::string v = ParamValue(name);
            if (!v.empty()) {
                SqlFile = v;
                SqlTarget = target;
                RunScript();
                break;
            }
        }
        // Arguments without "=" are quoted in the message. For example, "quandrel x.ttl" adds: Not
        // name=value parameters: "x.ttl". The error line makes the exit status non-zero.
        if (SqlFile.empty()) {
            // Logging on and doing nothing is no success: the command was most likely mistyped.
            std::string words;
            for (const auto& p : Params)
                if (p.find('=') == std::string::npos) words += " \"" + p + "\"";
            Logger->Error(
                "Nothing to run: give source=, session=, workspace= or an SQL script (quandrel --help "
                "lists the parameters)." +
                (words.empty() ? std::string() : " Not name=value parameters:" + words + "."));
        }
    }
    // A stop signal at any point makes an otherwise clean run end "Partly". NotePartly leaves a
    // failed status as it is.
    if (TStopSignals::Received() != 0) NotePartly();
    return logon;
}

// Any parameter whose name contains "database" or "server" switches the logon to parameters. For
// example, server=, postgres_database= or database= do this. Port, user name or password alone do
// not; the logon then comes from the session file.
bool TDBConvertCmdLineProcessor::HasDatabaseParams() const {
    return std::any_of(Params.begin(), Params.end(), [](const std::string& p) {
        auto eq = p.find('=');
        if (eq == std::string::npos) return false;
        std::string name = Lower(p.substr(0, eq));
        return name.find("database") != std::string::npos || name.find("server") != std::string::npos;
    });
}

// Returns false when there is no session file or the file is missing, so Logon falls through to
// its error branch.
bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
    if (SessionFile.empty() || !FileExists(SessionFile)) return false;
    TIniFile ini(SessionFile);
    auto sections = ini.ReadSections();
    // Section names compare exactly here: the logon reads the section the file spells.
    return std::find(sections.begin(), sections.end(), section) != sections.end();
}

// With no factories there is nothing to log on to, so this succeeds. The source logs on from
// parameters first, then from [SourceDB]. When source and target are the same factory, it can also
// log on from [TargetDB].
bool TDBConvertCmdLineProcessor::Logon() {
    if (!SourceDBObjects && !TargetDBObjects) return true;
    bool dbParams = HasDatabaseParams();
    try {
        bool result = true;
        if (SourceDBObjects) {
            if (dbParams)
                result = SourceDBObjects->LogonFromParams(Params);
            else if (SessionHasSection("SourceDB"))
                result = SourceDBObjects->LogonFromIni(SessionFile, "SourceDB");
            else if (TargetDBObjects == SourceDBObjects && SessionHasSection("TargetDB"))
                result = SourceDBObjects->LogonFromIni(SessionFile, "TargetDB");
            else {
                Logger->Error("Can not logon Source DB, no cmd params, no ini values.");
                return false;
            }
            if (!result) return false;
        }
        // A target that is the very same factory as the source is already logged on, and a missing
        // target needs no logon.
        if (TargetDBObjects == SourceDBObjects || !TargetDBObjects) return result;
        if (dbParams) return TargetDBObjects->LogonFromParams(Params);
        if (SessionHasSection("TargetDB")) return TargetDBObjects->LogonFromIni(SessionFile, "TargetDB");
        Logger->Error("Can not logon Target DB, no cmd params, no ini values.");
        return false;
    } catch (const std::exception& e) {
        Logger->Error(e.what());
        return false;
    }
}

// Each line of the workspace is run in turn as one session path, with the same logon and log file.
void TDBConvertCmdLineProcessor::RunWorkspace() {
    if (!FileExists(WorkspaceFile)) {
        Logger->Error("workspace file: " + WorkspaceFile + " not exists.");
        return;
    }
    Logger->Info(WorkspaceFile);
    std::vector<std::string> lines;
    try {
        lines = SplitTextLines(ReadTextFile(WorkspaceFile));
    } catch (const std::exception& e) {
        Logger->Error(e.what());
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A stop signal ends the workspace: the sessions not yet started are not run.
        if (TStopSignals::Received() != 0) {
            // Counts the current line and every line after it. For example, a stop seen before the
            // third of five lines (i = 2) reports 3 sessions not run.
            Logger->Warn("Stopped: " + std::to_string(lines.size() - i) + " session(s) of " + WorkspaceFile +
                         " not run.");
            break;
        }
        // Lines are used untrimmed: blanks around a path are part of its name.
        SessionFile = line;
        // One session that cannot be loaded or run must not cancel the rest of the workspace.
        try {
            // An error from this session is logged, which makes the exit status "failed". The loop
            // still goes on with the next line.
            RunSession();
        } catch (const std::exception& e) {
            Logger->Error(e.what());
        }
    }
}

// Uses the handed-in handler, or else a local one with no factory, which then checks the extension
// itself. Errors raised by loading the session leave this method. RunWorkspace catches them; for
// session= they reach Execute, which logs them.
void TDBConvertCmdLineProcessor::RunSession() {
    if (!FileExists(SessionFile)) {
        Logger->Error("session file: " + SessionFile + " not exists.");
        return;
    }
    Logger->Info(SessionFile);
    TConvertSessionCmdHandler fallback;
    TConvertSessionCmdHandler* handler = SessionHandler ? SessionHandler : &fallback;
    if (!handler->IsSessionFile(SessionFile)) {
        Logger->Error("invalid session file: " + SessionFile);
        return;
    }
    // esPartly keeps a clean run partly done. Any other non-zero result marks the run failed.
    int result = handler->RunSessionFile(SessionFile, LogFileName);
    if (result == esPartly)
        NotePartly();
    else if (result != esOk)
        NoteFailure();
}

// The load writes only to the target database, using the choices CheckParams read before the
// logon. Its result is mapped the same way as a session's.
void TDBConvertCmdLineProcessor::RunLoad() {
    TLoadCmdHandler handler(*Logger, TargetDBObjects);
    int result = handler.Run(LoadChoices, SaveSessionFile, LogFileName);
    if (result == esPartly)
        NotePartly();
    else if (result != esOk)
        NoteFailure();
}

// "source" and "dest" pick that factory. "check", which comes from sql=, prefers the source
// factory and otherwise uses the target.
void TDBConvertCmdLineProcessor::RunScript() {
    TDBObjectFactory* db = nullptr;
    if (SqlTarget == "source")
        db = SourceDBObjects;
    else if (SqlTarget == "dest")
        db = TargetDBObjects;
    else
        db = SourceDBObjects ? SourceDBObjects : TargetDBObjects;
    if (!db) {
        Logger->Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
        return;
    }
    Logger->Info("start execute sql.");
    try {
        std::string text = ReadTextFile(SqlFile);
        // The script is logged before it runs, with its secrets masked.
        Logger->Info(MaskSqlSecrets(text));
        db->ExecuteScript(text);
    } catch (const std::exception& e) {
        Logger->Error(std::string("exception: ") + e.what());
    }
    Logger->Info("end execute sql.");
}

} // namespace quandrel
