/*
 * Resolves per-user folders from environment variables, falling back to paths under the home
 * folder, and from the desktop user-dirs.dirs file for the documents folder. HomeFolder is the
 * root most other lookups fall back on. AppDataFolder creates its folder through ForceFolder on
 * every call, so asking for ExceptionLogFile or ConfigIniFile also makes sure their folder exists.
 */
#include "Places.h"

#include "Exception.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quandrel {

namespace {

// A variable that is unset gives an empty string, so callers treat an empty variable the same as a
// missing one.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string Join(const std::string& a, const std::string& b) {
    return (fs::path(a) / b).string();
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in user-dirs.dirs; "$HOME" is the only variable allowed there.
std::string DocumentsFromUserDirs(const std::string& home) {
    // Same fallback as UserConfigFolder, except that QUANDREL_CONFIG_HOME is not consulted here.
    std::string configHome = Env("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = Join(home, ".config");
    std::ifstream in(Join(configHome, "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // rfind at position 0 is a prefix test, so indented or commented lines are skipped; a
        // missing file makes getline fail at once and the result is empty.
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // With home "/home/u", "$HOME/Documents" becomes "/home/u/Documents".
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        // Only absolute results are accepted; otherwise the search goes on to later lines.
        if (!v.empty() && v[0] == '/') return v;
    }
    return {};
}

} // namespace

std::string TPlaces::HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    // Used when HOME is unset or empty.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

void TPlaces::ForceFolder(const std::string& folder) {
    std::error_code ec;
    // The error_code overload keeps create_directories from throwing, and an existing folder is
    // not an error; success is judged by is_directory, so a plain file at that path raises.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) throw Exception("Cannot create \"" + folder + "\"");
}

std::string TPlaces::UserDataFolder() {
    std::string base = Env("QUANDREL_DATA_HOME");
    if (base.empty()) base = Env("XDG_DATA_HOME");
    if (base.empty()) base = Join(HomeFolder(), ".local/share");
    return base;
}

std::string TPlaces::AppDataFolder() {
    std::string folder = Join(UserDataFolder(), "Quandrel");
    ForceFolder(folder);
    return folder;
}

std::string TPlaces::ExceptionLogFile() {
    return Join(AppDataFolder(), "exception.log");
}

std::string TPlaces::ConfigIniFile() {
    return Join(AppDataFolder(), "config.ini");
}

std::string TPlaces::UserConfigFolder() {
    std::string base = Env("QUANDREL_CONFIG_HOME");
    if (base.empty()) base = Env("XDG_CONFIG_HOME");
    if (base.empty()) base = Join(HomeFolder(), ".config");
    return base;
}

std::string TPlaces::DocumentsFolder() {
    std::string docs = Env("XDG_DOCUMENTS_DIR");
    if (!docs.empty()) return docs;
    std::string home = HomeFolder();
    docs = DocumentsFromUserDirs(home);
    if (!docs.empty()) return docs;
    std::error_code ec;
    // ~/Documents is used only if it already exists as a directory; it is never created.
    if (fs::is_directory(Join(home, "Documents"), ec)) return Join(home, "Documents");
    return home;
}

} // namespace quandrel
