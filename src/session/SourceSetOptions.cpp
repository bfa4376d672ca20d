/*
 * Lists and moves the files of a source folder and binds them to the session's source sets. A
 * folder choice rescans its folder on loading and keeps the names relative to DataFolder. An
 * N-item set loads the choice first, then perhaps the template source, and points the template at
 * the first item; AfterLoad then checks the folder and reads the template's structure. For each
 * converted item, SelectItem points the template at that file and reads its structure again, and
 * AfterConvertItems hands the finished files back to the choice to be moved.
 */
#include "session/SourceSetOptions.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "session/SessionObjectFactory.h"
#include "textio/FolderScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <set>
#include <sys/stat.h>

namespace quandrel {

namespace fs = std::filesystem;

// ---- folder scan and file moves ----

namespace {

bool MatchesMask(const std::string& name, const std::string& mask) {
    // fnmatch with no flags matches with letter case, so "*.TTL" does not take "a.ttl".
    if (::fnmatch(mask.c_str(), name.c_str(), 0) != 0) return false;
    // The mask's extension must equal the file's exactly; ".*" takes any.
    std::size_t dot = mask.rfind('.');
    if (dot == std::string::npos) return true;
    std::string maskExt = mask.substr(dot);
    if (maskExt == ".*" || maskExt.find_first_of("*?[") != std::string::npos) return true;
    std::size_t ndot = name.rfind('.');
    return ndot != std::string::npos && name.substr(ndot) == maskExt;
}

void ScanInto(const fs::path& folder, const std::vector<std::string>& masks, bool recursive,
              std::set<std::pair<dev_t, ino_t>>& visited, std::vector<std::string>& out) {
    struct stat st {};
    // stat follows symlinks, so the set of (device, inode) pairs stops a folder reached twice from
    // being scanned again.
    if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<fs::path> files, folders;
    std::error_code ec;
    // An error opening or stepping through the folder ends its listing quietly instead of
    // throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& e = *it;
        std::error_code ec2;
        if (e.is_directory(ec2)) {
            // is_directory follows links, so the is_symlink test is what leaves linked folders
            // out; linked regular files are still listed.
            if (recursive && !e.is_symlink(ec2)) folders.push_back(e.path());
        } else if (e.is_regular_file(ec2)) {
            files.push_back(e.path());
        }
    }
    // Sorting fixes the order: all files of a folder by path first, then each subfolder in turn,
    // depth first.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& f : files) {
        std::string name = f.filename().string();
        // Any name containing "DS_Store" is skipped, whatever the masks.
        if (name.find("DS_Store") != std::string::npos) continue;
        // The program's own bad-record and log files are never read back as sources.
        if (IsProgramOutputFile(f.string())) continue;
        // The first matching mask adds the file, and the break keeps a file that matches several
        // masks from being listed twice.
        for (const auto& m : masks)
            if (MatchesMask(name, m)) {
                out.push_back(f.string());
                break;
            }
    }
    for (const auto& d : folders)
        ScanInto(d, masks, recursive, visited, out);
}

} // namespace

std::vector<std::string> ScanFolder(const std::string& folder, const std::string& filter, bool recursive) {
    std::vector<std::string> masks;
    // "*.ttl; *.csv" gives the masks "*.ttl" and "*.csv"; empty pieces are dropped, and with none
    // left every file matches.
    for (auto& m : SplitList(filter, ';')) {
        std::string t = TrimText(m);
        if (!t.empty()) masks.push_back(t);
    }
    if (masks.empty()) masks.push_back("*");
    std::vector<std::string> out;
    // An empty folder name yields no files rather than a scan of the current directory.
    if (folder.empty()) return out;
    std::set<std::pair<dev_t, ino_t>> visited;
    ScanInto(fs::path(folder), masks, recursive, visited, out);
    return out;
}

std::string MoveFileToFolder(const std::string& file, const std::string& folder, std::string& error) {
    fs::path src(file);
    fs::path dir(folder);
    std::string stem = src.stem().string(), ext = src.extension().string();
    fs::path target = dir / src.filename();
    std::error_code ec;
    // symlink_status also counts a dangling link as taken; if a.ttl is taken the name becomes
    // a_1.ttl, then a_2.ttl if that exists too.
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n)
        target = dir / (stem + "_" + std::to_string(n) + ext);
    // link() refuses to replace an existing name, so a file appearing meanwhile is never lost.
    if (::link(src.c_str(), target.c_str()) == 0) {
        // If the original cannot be removed, the new link is dropped so the file is not left in
        // both folders.
        if (::unlink(src.c_str()) != 0) {
            error = std::strerror(errno);
            ::unlink(target.c_str());
            return "";
        }
        return target.string();
    }
    // EXDEV means another file system, and EPERM or ENOTSUP a file system without hard links; only
    // these fall through to copying.
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) {
        error = std::strerror(errno);
        return "";
    }
    // Another file system (or no hard links there): copy, then delete the original.
    if (!fs::copy_file(src, target, fs::copy_options::none, ec)) {
        error = ec.message();
        return "";
    }
    // If the original cannot be deleted, the copy is removed and the move is reported as failed.
    if (!fs::remove(src, ec)) {
        error = ec.message();
        fs::remove(target, ec);
        return "";
    }
    return target.string();
}

// ---- TFolderChoiceOptions ----

void TFolderChoiceOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    // AddFileNameColumn and FileNameWithoutExt are not written.
    ini.WriteString(section, "DataFolder", DataFolder);
    ini.WriteBool(section, "Recursive", Recursive);
    ini.WriteString(section, "Filter", Filter);
    ini.WriteBool(section, "MoveFiles", MoveFiles);
    ini.WriteString(section, "MoveToFolder", MoveToFolder);
}

void TFolderChoiceOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    DataFolder = ToPlatformPath(ini.ReadString(section, "DataFolder"));
    Recursive = ini.ReadBool(section, "Recursive", false);
    Filter = ini.ReadString(section, "Filter");
    // For older files, Ext "ttl" gives "*.ttl", and an empty Ext or "all" gives "*.*".
    if (Filter.empty()) {
        std::string ext = ini.ReadString(section, "Ext");
        Filter = !ext.empty() && ext != "all" ? "*." + ext : "*.*";
    }
    MoveFiles = ini.ReadBool(section, "MoveFiles", false);
    MoveToFolder = ToPlatformPath(ini.ReadString(section, "MoveToFolder"));
    // ItemNames come from the folder as it is now, not from the session file.
    Rescan();
}

bool TFolderChoiceOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TFolderChoiceOptions*>(&other);
    // The move settings are left out; only what picks the files counts.
    return o && DataFolder == o->DataFolder && Filter == o->Filter && Recursive == o->Recursive;
}

std::string TFolderChoiceOptions::Describe() const {
    return TDataConvertModel::Describe() + " DataFolder: " + DataFolder + ", Filter: " + Filter +
           ", Recursive: " + (Recursive ? "1" : "0") + ", Files: " + std::to_string(ItemNames.size());
}

void TFolderChoiceOptions::Rescan() {
    ItemNames.clear();
    FirstFile.clear();
    for (const auto& path : ScanFolder(DataFolder, Filter, Recursive)) {
        ItemNames.push_back(ToRelative(path));
        std::error_code ec;
        // FirstFile is the first file in scan order that holds data; a file whose size cannot be
        // read (ec set) is passed over.
        if (FirstFile.empty() && fs::file_size(path, ec) > 0 && !ec) FirstFile = path;
    }
}

namespace {
std::string StripLeadingSeparators(std::string s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == '/' || s[i] == '\\'))
        ++i;
    return s.substr(i);
}
} // namespace

std::string TFolderChoiceOptions::ToRelative(const std::string& path) const {
    if (DataFolder.empty()) return path;
    // DataFolder is looked for anywhere in the path: with DataFolder "/d", "/d/sub/a.ttl" gives
    // "sub/a.ttl", and a path that does not contain it is returned whole.
    std::size_t p = path.find(DataFolder);
    if (p == std::string::npos) return path;
    return StripLeadingSeparators(path.substr(p + DataFolder.size()));
}

std::string TFolderChoiceOptions::ToFullPath(const std::string& name) const {
    // A name that already contains DataFolder is taken as full; otherwise "sub/a.ttl" with
    // DataFolder "/d" gives "/d/sub/a.ttl".
    if (!DataFolder.empty() && name.find(DataFolder) != std::string::npos) return name;
    std::string folder = DataFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + StripLeadingSeparators(name);
}

std::string TFolderChoiceOptions::GetFirstItem() const {
    // The first non-empty file comes first, so the template's structure is read from a file with
    // data; the result is empty when there are no items.
    if (!FirstFile.empty()) return ToRelative(FirstFile);
    return ItemNames.empty() ? std::string() : ItemNames.front();
}

void TFolderChoiceOptions::SetupItem(TSourceOptions& source, int index) {
    if (index < 0 || index >= GetItemCount())
        throw Exception("Index out range. Index: " + std::to_string(index) +
                        ", Total: " + std::to_string(GetItemCount()));
    // The file-name column flags are not stored in the session, so they are copied onto each file
    // source here.
    if (auto* file = dynamic_cast<TFileSourceOptions*>(&source)) {
        file->AddFileNameColumn = AddFileNameColumn;
        file->FileNameWithoutExt = FileNameWithoutExt;
    }
    source.SetItemFile(ToFullPath(ItemNames[static_cast<std::size_t>(index)]));
}

int TFolderChoiceOptions::IndexOfItem(const std::string& name) const {
    auto it = std::find(ItemNames.begin(), ItemNames.end(), name);
    return it == ItemNames.end() ? -1 : static_cast<int>(it - ItemNames.begin());
}

std::string TFolderChoiceOptions::GetItemDisplayName(const std::string& path) const {
    std::string rel = StripLeadingSeparators(ToRelative(path));
    // The first occurrence of the last extension is removed: "sub/a.ttl" gives "sub/a".
    std::string ext = fs::path(rel).extension().string();
    if (!ext.empty())
        if (std::size_t p = rel.find(ext); p != std::string::npos) rel.erase(p, ext.size());
    return rel;
}

void TFolderChoiceOptions::AfterConvertItems(const std::vector<std::string>& files) {
    if (!MoveFiles) return;
    TLogger& log = TLog::GetLogger();
    std::error_code ec;
    // Errors creating the folder are ignored here; a missing folder then shows up as failed moves.
    if (!MoveToFolder.empty()) fs::create_directories(MoveToFolder, ec);
    for (const auto& file : files) {
        std::string error;
        std::string target = MoveFileToFolder(file, MoveToFolder, error);
        // A failed move is logged as a warning, and the remaining files are still moved.
        if (target.empty()) {
            log.Warn("Can not move file " + file + " to " + MoveToFolder + ": " + error);
            continue;
        }
        log.Debug("Move file " + file + " to " + target);
    }
}

// ---- source sets ----

TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType)
    : SourceType(std::move(sourceType)), Source(factory.NewSourceOptions(SourceType)) {}

void T1ItemSourceSetOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    // A single source reads the section's keys directly.
    Source->LoadFromIni(ini, section);
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const T1ItemSourceSetOptions*>(&other);
    // The result is false when the other object is not a single-item set.
    return o && Source->SameAs(*o->Source);
}

TNItemSourceSetOptions::TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType,
                                               std::string setType)
    : TSourceSetOptions(factory, std::move(sourceType)), SetType(std::move(setType)),
      Choice(factory.NewSourceSetChoiceOptions(SourceType)) {
    // The template source carries the set's type.
    Source->SetType = SetType;
}

void TNItemSourceSetOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    Choice->SaveToIni(ini, section);
    Source->SaveToIni(ini, section);
}

void TNItemSourceSetOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    Choice->LoadFromIni(ini, section);
    // The template's keys are read for N-to-1 sets, or when the text holds "MapColumns=", a key
    // the source writes; otherwise the template keeps its defaults.
    TemplateLoaded = SetType == "SetTypeNTo1" || ini.Text().find("MapColumns=") != std::string::npos;
    if (TemplateLoaded) Source->LoadFromIni(ini, section);
    // SetType is set again after loading, so the template always carries this set's type.
    Source->SetType = SetType;
    // Without items the template gets no file, and AfterLoad then raises.
    if (Choice->GetItemCount() > 0) Source->SetItemFile(Choice->ToFullPath(Choice->GetFirstItem()));
}

void TNItemSourceSetOptions::AfterLoad() {
    const std::string folder = Choice->GetDataFolder();
    std::error_code ec;
    // An empty DataFolder skips this check, but then no items were found, so the next check
    // raises.
    if (!folder.empty() && !fs::is_directory(folder, ec)) throw Exception("Can not find folder: " + folder);
    if (Choice->GetItemCount() == 0)
        throw Exception("No file found in folder " + Choice->GetDataFolder() +
                        " matching the session's filter");
    // The structure is read from the file that LoadFromIni chose, the first item with data where
    // there is one.
    Source->ReadStructure();
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
    // The sets are equal only when both the choice and the template match.
    return o && Choice->SameAs(*o->Choice) && Source->SameAs(*o->Source);
}

std::string TNItemSourceSetOptions::Describe() const {
    return Choice->Describe() + "\r\n" + Source->Describe();
}

void TNItemSourceSetOptions::AfterConvertItems(const std::vector<std::string>& itemFiles) {
    Choice->AfterConvertItems(itemFiles);
}

void TNItemSourceSetOptions::SelectItem(int index) {
    Choice->SetupItem(*Source, index);
    // For N-to-N without column mapping the selection is cleared, so PrepareConvert takes all of
    // the new file's columns rather than the previous file's.
    if (SetType == "SetTypeNToN" && !Source->MapColumns) Source->ClearSelection();
    Source->ReadStructure();
}

} // namespace quandrel
