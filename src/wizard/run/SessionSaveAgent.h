#pragma once
// Saving and loading the wizard's session: the close question for a changed session, "save" and
// "load", and the recent-session lists. The agent holds no window; the wizard plugs in its pages
// (commit, validate, reload) and the dialogs, so every path can be tested without one.
#include "session/SessionManager.h"

#include <functional>
#include <string>
#include <vector>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;
class TDBLogonOption;

// What the save dialog answered.
struct TSaveChoice {
    bool Accepted = false;
    bool MakeBatch = false; // "Save && Make Batch File"
    std::string FileName;   // checked: folder, extension and creatability (TSessionSaver)
};

class TSessionSaveLoadAgent {
public:
    explicit TSessionSaveLoadAgent(TConvertSessionObjectFactory& factory) : Manager(factory) {}

    // The wizard's pages.
    std::function<void()> CommitPages;
    std::function<bool()> ValidatePages; // false: a page refused (it showed why)
    std::function<void()> ReloadPages;
    // The user.
    std::function<bool(const std::string& question)> AskYesNo;
    std::function<void(const std::string& message)> ShowError;
    std::function<TSaveChoice(const TConvertSession& session)> RunSaveDialog;
    // The batch-file dialog for a saved session.
    std::function<void(const std::string& sessionFile)> MakeBatchFile;
    // The target's logon, written into every saved session as its [TargetDB] section (server,
    // port, database and user; the password only when the user chose to keep it), so the command
    // line runs the session without logon arguments. Not owned; none: no section.
    TDBLogonOption* TargetLogon = nullptr;

    // The window is being closed: true when it may close. A changed session is offered for saving;
    // a failed save is shown and the user decides whether to close anyway.
    bool CloseQuery(TConvertSession& session);
    // "Save": validate all pages, commit them, show the save dialog and save. True when saved.
    bool Save(TConvertSession& session);
    // The save dialog and the save itself; true when the file exists afterwards.
    bool SaveAs(TConvertSession& session);
    // "Load": the session reads the file and every page shows it again. False (shown) on failure.
    bool Load(TConvertSession& session, const std::string& fileName);

    TSessionManager Manager;
};

// The recent sessions of a kind ("1To1SessionList", "NTo1SessionList"), newest first; entries whose
// file is gone are left out.
std::vector<std::string> RecentSessions(const std::string& listName);
void ForgetRecentSession(const std::string& listName, const std::string& fileName);

// The file the save dialog starts from: the session's own file, else the target table's name with
// the kind's extension in the folder of the newest recent session of that kind (the Quandrel
// folder of the documents when there is none); empty when no table is chosen yet.
std::string ProposedSessionFile(const TConvertSession& session);

// "1 To 1 Rdf Import Session (*.rif)|*.rif" as a file dialog filter: "1 To 1 Rdf Import Session
// (*.rif)"; pairs separated by "|" become ";;"-separated entries.
std::string DialogFilterOf(const std::string& filter);

} // namespace quandrel
