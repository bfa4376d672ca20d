#pragma once
// Per-user folders: where settings, config.ini, exception logs and saved sessions live.
#include <string>

namespace quandrel {

class TPlaces {
public:
    // Base of per-user application data: $QUANDREL_DATA_HOME, else $XDG_DATA_HOME, else ~/.local/share.
    static std::string UserDataFolder();
    // The folder "Quandrel" under UserDataFolder(), created on demand.
    // Raises "Cannot create \"<folder>\"" when it cannot be created.
    static std::string AppDataFolder();
    // exception.log in AppDataFolder(): the program keeps all its data in that one folder.
    static std::string ExceptionLogFile();
    // config.ini in AppDataFolder().
    static std::string ConfigIniFile();
    // Base of per-user configuration: $QUANDREL_CONFIG_HOME, else $XDG_CONFIG_HOME, else ~/.config.
    static std::string UserConfigFolder();
    // The user's documents folder: XDG_DOCUMENTS_DIR (environment or user-dirs.dirs), else ~/Documents
    // when it exists, else the home folder.
    static std::string DocumentsFolder();
    static std::string HomeFolder();
    // Creates folder and its parents; raises "Cannot create \"<folder>\"" on failure.
    static void ForceFolder(const std::string& folder);
};

} // namespace quandrel
