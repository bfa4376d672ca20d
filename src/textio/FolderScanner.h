#pragma once
// Lists the files of a folder (optionally with its subfolders) that match a mask, for a
// many-files-into-one-table conversion.
#include <cstdint>
#include <string>
#include <vector>

namespace quandrel {

class TFolderScanner {
public:
    void SetFolder(const std::string& folder); // a separator is appended when missing
    void SetMask(const std::string& mask) { Mask = mask; }
    void SetRecursive(bool on) { Recursive = on; }
    void Reset();
    // Files of the folder matching the mask, in name order, then those of each subfolder.
    // A file is taken when its name matches the mask and the mask's extension (from its last
    // ".") is ".*" or matches the end of the name as written, letter case counting: "*.nt" takes
    // x.nt but not x.NT or x.nt.gz, "*.nt*" also takes x.nt.gz. Names containing "DS_Store" are skipped;
    // symlinked folders are not entered, so a link loop cannot recurse without end. The program's
    // own output files (IsProgramOutputFile) are never taken.
    void Scan();

    std::string Folder;
    std::string Mask = "*.*";
    bool Recursive = false;
    std::int64_t FileCount = 0;
    std::string FirstFile; // the first file that is not empty
    std::vector<std::string> Files;

private:
    void ScanFolder(const std::string& folder);
};

// True for a name the bad-record files take ("*_bad.txt", "*_bad.csv", and their ".bak" copies).
bool IsBadRecordFileName(const std::string& fileName);
// A file a folder source must never read: a bad-record file, or a log file this process writes.
bool IsProgramOutputFile(const std::string& path);

} // namespace quandrel
