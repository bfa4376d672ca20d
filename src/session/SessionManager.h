#pragma once
// Offering to save a changed session, and the checks of the session save dialog, without any window:
// the window supplies the question (AskYesNo) and shows the messages this raises.
#include <functional>
#include <memory>
#include <string>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;

class TSessionSaver {
public:
    explicit TSessionSaver(TConvertSessionObjectFactory& factory) : Factory(factory) {}

    // True when the session differs from its file: it has none yet, or a session of the same kind
    // read from the file (keys only: no sample reading, no download, no recent-list entry) is not
    // the same model by model.
    bool IsModified(const TConvertSession& session) const;

    // "Save changed session now?" + CR LF + the file name, or the session's From/To description.
    static std::string SaveQuestion(const TConvertSession& session);

    // The save dialog's caption line: "Save Session (" + description with CR LF as two blanks + ")".
    static std::string SaveDialogDescription(const TConvertSession& session);

    // The file a name typed into the save dialog stands for: a bare name (blanks made "_") goes to
    // the Quandrel folder of the user's documents, a missing extension becomes defaultExt.
    // Raises "Please choose/enter Sessoin file." for an empty name and "Can not create Session
    // file "<file>": <reason>, please select another file." when a new file cannot be created.
    static std::string CheckSessionFileName(const std::string& typed, const std::string& defaultExt);

private:
    TConvertSessionObjectFactory& Factory;
};

class TSessionManager {
public:
    explicit TSessionManager(TConvertSessionObjectFactory& factory) : Saver(factory) {}

    // Asks with Yes/No; the window sets it. Without it nothing is asked and nothing saved.
    std::function<bool(const std::string& question)> AskYesNo;

    // True when the user wants the changed session saved. Untouched new sessions and unchanged
    // sessions are not asked about.
    bool AskAndSave(const TConvertSession& session);

    TSessionSaver Saver;
};

} // namespace quandrel
