/*
 * Saves and loads a convert session through callbacks the wizard supplies, and builds the names
 * the save dialog works with. CloseQuery, Save and Load catch errors and report them through
 * ShowError. SaveAs is the step the save paths share: it takes a name from RunSaveDialog, writes
 * the session and then the target logon into that file, and offers the batch file only when the
 * file exists. The free functions read the recent-session lists from the current user's settings
 * and drop entries from them, propose a file name, and turn a "|"-separated filter into a Qt
 * dialog filter.
 */
#include "wizard/run/SessionSaveAgent.h"

#include "base/Log.h"
#include "base/Places.h"
#include "base/Settings.h"
#include "postgres/logon/DBLogonOption.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"

#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

// Pages are committed before Manager.AskAndSave is called, so it sees their current state. When it
// returns false, the window may close without saving; otherwise the pages are validated before the
// save dialog opens.
bool TSessionSaveLoadAgent::CloseQuery(TConvertSession& session) {
    try {
        if (CommitPages) CommitPages();
        Manager.AskYesNo = AskYesNo;
        if (!Manager.AskAndSave(session)) return true;
        if (ValidatePages && !ValidatePages()) return false;
        SaveAs(session);
        return true;
    } catch (const std::exception& e) {
        // Closing silently would lose the user's changes: say why, and let the user decide.
        TLog::GetLogger().Error(std::string("Can not save session: ") + e.what());
        if (ShowError) ShowError(std::string("Can not save session\n") + e.what());
        // Without an AskYesNo, the window stays open.
        return AskYesNo ? AskYesNo("Close anyway? The changes of this session are not saved.") : false;
    }
}

// Here validation comes before the commit, so a refusing page stops the save before anything is
// committed.
bool TSessionSaveLoadAgent::Save(TConvertSession& session) {
    if (ValidatePages && !ValidatePages()) return false;
    if (CommitPages) CommitPages();
    try {
        return SaveAs(session);
    } catch (const std::exception& e) {
        if (ShowError) ShowError(std::string("Can not save session\n") + e.what());
        return false;
    }
}

bool TSessionSaveLoadAgent::SaveAs(TConvertSession& session) {
    if (!RunSaveDialog) return false;
    const TSaveChoice choice = RunSaveDialog(session);
    if (!choice.Accepted || choice.FileName.empty()) return false;
    session.SaveToFile(choice.FileName);
    // The logon goes into the session file just written, under its TargetDB section.
    if (TargetLogon) TargetLogon->SaveToIni(choice.FileName, "TargetDB");
    // The non-throwing exists overload is used, so an error in the check counts as not saved.
    std::error_code ec;
    const bool saved = fs::exists(choice.FileName, ec);
    if (saved && choice.MakeBatch && MakeBatchFile) MakeBatchFile(choice.FileName);
    return saved;
}

bool TSessionSaveLoadAgent::Load(TConvertSession& session, const std::string& fileName) {
    try {
        session.LoadFromFile(fileName);
        // Pages reload only after a successful read; after a failed read they are left untouched.
        if (ReloadPages) ReloadPages();
        return true;
    } catch (const std::exception& e) {
        if (ShowError) ShowError(std::string("Can not load session\n") + e.what());
        return false;
    }
}

std::vector<std::string> RecentSessions(const std::string& listName) {
    std::vector<std::string> out;
    try {
        for (const auto& f : TSettings::CurrentUser().ReadMruList(ProgramSettingsKey, listName)) {
            std::error_code ec;
            // Entries that are no longer regular files are skipped. A settings error is logged at
            // debug level, and what was collected so far is returned.
            if (fs::is_regular_file(f, ec)) out.push_back(f);
        }
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Recent session list not read: ") + e.what());
    }
    return out;
}

std::string ProposedSessionFile(const TConvertSession& session) {
    if (!session.GetFileName().empty()) return session.GetFileName();
    const auto* dest = dynamic_cast<const TTableDestOptions*>(session.DestSet->Dest.get());
    // Only a table destination with a chosen table name yields a proposal.
    if (!dest || dest->Table.TableName.empty()) return {};
    fs::path folder;
    const auto recent = RecentSessions(session.KindSetting.ListName);
    if (!recent.empty()) folder = fs::path(recent.front()).parent_path();
    if (folder.empty()) folder = fs::path(TPlaces::DocumentsFolder()) / "Quandrel";
    // A table Orders with the extension rif and no recent session gives
    // Documents/Quandrel/Orders.rif.
    return (folder / (dest->Table.TableName + "." + session.KindSetting.DefaultExt)).string();
}

void ForgetRecentSession(const std::string& listName, const std::string& fileName) {
    TSettings::CurrentUser().RemoveMruItem(ProgramSettingsKey, listName, fileName);
}

std::string DialogFilterOf(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on every "|" and keeps empty parts; the <= makes a trailing "|" add an empty last
    // part.
    while (start <= filter.size()) {
        auto bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::string out;
    // Even parts are descriptions and odd parts their patterns: "Session|*.rif|All (*.*)|*.*"
    // gives "Session (*.rif);;All (*.*)". An empty description skips its pair, and an empty filter
    // gives an empty result.
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        if (parts[i].empty()) continue;
        std::string entry = parts[i];
        // A description without its pattern in brackets gets it, so the dialog can filter.
        if (i + 1 < parts.size() && entry.find('(') == std::string::npos) entry += " (" + parts[i + 1] + ")";
        if (!out.empty()) out += ";;";
        out += entry;
    }
    return out;
}

} // namespace quandrel
