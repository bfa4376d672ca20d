/*
 * Decides whether a session must be offered for saving, and checks the file name typed into the
 * save dialog. IsModified rebuilds a session of the same convert type from the saved file and
 * compares it with the one in memory, model by model, with downloads held off while reading.
 * AskAndSave puts that check before the Yes/No question, so unchanged or empty sessions are never
 * asked about. The text helpers build the question and the dialog caption from the file name, or
 * from the session's description when it has no file yet.
 */
#include "session/SessionManager.h"

#include "base/Exception.h"
#include "base/Places.h"
#include "session/ConvertSession.h"
#include "session/DataConvertModel.h"
#include "session/SessionIni.h"
#include "session/SourceOptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quandrel {

namespace fs = std::filesystem;

bool TSessionSaver::IsModified(const TConvertSession& session) const {
    const std::string& file = session.GetFileName();
    if (file.empty()) return true;
    // The fresh session gets a clone of the convert type, so loading the file into it cannot
    // change the session being checked.
    auto fresh = NewSession(Factory, session.ConvertType->Clone());
    TSessionIni ini(file);
    std::string section = fresh->SectionName();
    // A file saved under another section name is still compared: the section is taken from the
    // file's own text, and when none is found the expected name stays and every key reads as its
    // default.
    if (!ini.SectionExists(section)) {
        std::string found = TDataConvertModel::GetSessionSectionOfText(ini.Text());
        if (!found.empty()) section = found;
    }
    {
        // The block ends the no-download scope before the comparison, and a model with a source
        // URL compares by that URL, so no file has to be fetched for it.
        TFileSourceOptions::TNoDownloadScope noDownload;
        for (auto* m : fresh->Models())
            m->LoadFromIni(ini, section);
    }
    auto mine = session.Models();
    auto theirs = fresh->Models();
    // A differing model count means the file holds another kind of session; otherwise each model
    // of this session is compared with the one at the same position.
    if (mine.size() != theirs.size()) return true;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->SameAs(*theirs[i])) return true;
    return false;
}

std::string TSessionSaver::SaveQuestion(const TConvertSession& session) {
    const std::string& file = session.GetFileName();
    return "Save changed session now?\r\n" + (file.empty() ? session.Describe() : file);
}

std::string TSessionSaver::SaveDialogDescription(const TConvertSession& session) {
    std::string d = session.GetFileName().empty() ? session.Describe() : session.GetFileName();
    // Each pass searches from the start again; a replacement keeps the length, since two
    // characters become two blanks, so "a\r\nb" becomes "a  b".
    for (std::size_t p; (p = d.find("\r\n")) != std::string::npos;)
        d.replace(p, 2, "  ");
    return "Save Session (" + d + ")";
}

std::string TSessionSaver::CheckSessionFileName(const std::string& typed, const std::string& defaultExt) {
    std::string name = TrimText(typed);
    if (name.empty()) throw Exception("Please choose/enter Sessoin file.");
    fs::path path(name);
    // Only a bare name is moved and gets its blanks replaced: "my session" with "rif" becomes
    // <Documents>/Quandrel/my_session.rif, while "dir/my session" keeps its blanks and stays
    // relative to the working folder.
    if (!path.has_parent_path()) {
        for (auto& c : name)
            if (c == ' ') c = '_';
        fs::path folder = fs::path(TPlaces::DocumentsFolder()) / "Quandrel";
        TPlaces::ForceFolder(folder.string());
        path = folder / name;
    }
    if (!path.has_extension()) path += "." + defaultExt;
    std::error_code ec;
    // An existing file is accepted as it is; only a name with no file yet is tested by creating
    // it.
    if (!fs::exists(path, ec)) {
        // Probe that the file can be made, and leave nothing behind.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            throw Exception("Can not create Session file \"" + path.string() + "\": " + std::strerror(errno) +
                            ", please select another file.");
        ::close(fd);
        ::unlink(path.c_str());
    }
    return path.string();
}

bool TSessionManager::AskAndSave(const TConvertSession& session) {
    // IsEmpty is checked first, so an empty session never has its file read.
    if (session.IsEmpty() || !Saver.IsModified(session)) return false;
    if (!AskYesNo) return false;
    return AskYesNo(TSessionSaver::SaveQuestion(session));
}

} // namespace quandrel
