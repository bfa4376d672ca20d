/*
 * Lists a folder's matching files depth-first. ScanFolder reads the entries of one folder and
 * sorts its files and subfolders by path. It then appends the matching files to Files and descends
 * into each subfolder when Recursive is set. Results build up over repeated Scans until Reset
 * clears them.
 */
#include "textio/FolderScanner.h"

#include "base/Log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>

namespace quandrel {

namespace fs = std::filesystem;

// The ".bak" ending is removed first, so "x_bad.csv.bak" matches; the name must be longer than the
// suffix, so a file named just "_bad.txt" does not.
bool IsBadRecordFileName(const std::string& fileName) {
    std::string name = fs::path(fileName).filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) name.resize(name.size() - 4);
    for (const char* end : {"_bad.txt", "_bad.csv"}) {
        const std::size_t n = std::strlen(end);
        if (name.size() > n && name.compare(name.size() - n, n, end) == 0) return true;
    }
    return false;
}

bool IsProgramOutputFile(const std::string& path) {
    return IsBadRecordFileName(path) || IsOpenLogFile(path);
}

void TFolderScanner::SetFolder(const std::string& folder) {
    Folder = folder;
    if (!Folder.empty() && Folder.back() != '/') Folder += '/';
}

void TFolderScanner::Reset() {
    FileCount = 0;
    FirstFile.clear();
    Files.clear();
}

void TFolderScanner::Scan() {
    ScanFolder(Folder);
}

void TFolderScanner::ScanFolder(const std::string& folder) {
    auto dot = Mask.rfind('.');
    std::string maskExt = dot == std::string::npos ? std::string() : Mask.substr(dot);
    std::vector<fs::directory_entry> files, folders;
    std::error_code ec;
    // An error opening or advancing the folder ends the listing silently, and the folder then
    // yields no files or only part of them.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // Links to folders are skipped, but links to regular files pass is_regular_file and are
        // listed.
        if (it->is_symlink(e2) && it->is_directory(e2)) continue;
        if (it->is_directory(e2))
            folders.push_back(*it);
        else if (it->is_regular_file(e2))
            files.push_back(*it);
    }
    auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path() < b.path();
    };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    for (auto& f : files) {
        std::string name = f.path().filename().string();
        if (name.find("DS_Store") != std::string::npos) continue;
        if (IsProgramOutputFile(f.path().string())) continue;
        // "*.*" also takes names without an extension, as users of such masks expect.
        std::string pattern = maskExt == ".*" ? Mask.substr(0, dot) : Mask;
        if (pattern.empty()) pattern = "*";
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        // The mask's extension matches the end of the name as written, letter case counting:
        // "*.nt*" takes x.nt.gz, "*.nt" neither x.nt.gz nor x.NT.
        if (maskExt.empty()) {
            // A mask without a dot takes only names that have no extension.
            if (f.path().has_extension()) continue;
        } else if (maskExt != ".*" && fnmatch(("*" + maskExt).c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        std::string full = folder + name;
        ++FileCount;
        Files.push_back(full);
        std::error_code e3;
        if (FirstFile.empty() && f.file_size(e3) > 0) FirstFile = full;
    }
    if (Recursive)
        for (auto& d : folders)
            ScanFolder(folder + d.path().filename().string() + "/");
}

} // namespace quandrel
