/*
 * Gives each test a throwaway folder and one reading loop that every data-mode test shares.
 * TempDir names its folder after the tag and the process id, empties it on creation and removes it
 * on destruction, and Write returns the full path it wrote. ConvertLoop opens a reader, takes the
 * field and record counts up front, reads rows until HasNext fails, and closes the reader.
 * FieldNames is called after ConvertLoop, once the reader has opened its structure.
 */
#pragma once
// Small RDF files written per test into a private folder, and the converter's way of reading.
#include "engine/DataReader.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace dmtest {

namespace fs = std::filesystem;

struct TempDir {
    fs::path Path;
    explicit TempDir(const std::string& tag) {
        // The process id keeps parallel test processes using the same tag out of each other's
        // folders.
        Path = fs::temp_directory_path() / ("quandrel_dm_" + tag + "_" + std::to_string(::getpid()));
        // Clears whatever an earlier run with the same id left behind.
        fs::remove_all(Path);
        fs::create_directories(Path);
    }
    ~TempDir() { fs::remove_all(Path); }
    std::string Write(const std::string& name, const std::string& text) const {
        const auto p = (Path / name).string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

using Rows = std::vector<std::vector<std::string>>;

// Position unless streamed, stop at the record count unless streamed, FilteredValue per field.
inline Rows ConvertLoop(quandrel::TDataReader& r, std::int64_t* total = nullptr) {
    Rows out;
    r.Open();
    const int fields = r.FieldCount();
    const std::int64_t count = r.RecordCount();
    if (total) *total = count;
    // Streamed readers are neither positioned nor bounded by the count, since their count is only
    // an estimate; they stop when HasNext fails.
    if (!r.IsStreamed() && count > 0) r.GotoIndex(1);
    while (r.HasNext()) {
        if (!r.IsStreamed() && r.RecNo() > count) break;
        std::vector<std::string> row;
        row.reserve(static_cast<size_t>(fields));
        for (int i = 0; i < fields; ++i)
            row.push_back(r.FilteredValue(i));
        out.push_back(std::move(row));
        r.Next();
    }
    r.Close();
    return out;
}

inline std::vector<std::string> FieldNames(quandrel::TDataReader& r) {
    std::vector<std::string> names;
    for (int i = 0; i < r.FieldCount(); ++i)
        names.push_back(r.FieldName(i));
    return names;
}

} // namespace dmtest
