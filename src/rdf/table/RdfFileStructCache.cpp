/*
 * Keeps loaded file structures keyed by path, Quads flag and Quads options, and hands out shared
 * pointers to them. Each lookup stats the file and reuses an entry only when its size and
 * nanosecond modification time still match; otherwise it loads a new structure and replaces the
 * entry in place. All access goes through one mutex, and the load itself runs while it is held.
 */
#include "rdf/table/RdfFileStructCache.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace quandrel {

TRdfFileStructCache& TRdfFileStructCache::Instance() {
    static TRdfFileStructCache cache;
    return cache;
}

// A file whose size cannot be read gets Size -1 and MTime 0; a failed time read leaves MTime 0.
TRdfFileStructCache::TStamp TRdfFileStructCache::StampOf(const std::string& fileName) {
    TStamp s;
    std::error_code ec;
    const auto size = fs::file_size(fileName, ec);
    if (ec) return s;
    s.Size = static_cast<std::int64_t>(size);
    const auto t = fs::last_write_time(fileName, ec);
    if (!ec) s.MTime = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    return s;
}

std::shared_ptr<TRdfFileStruct> TRdfFileStructCache::GetFileStruct(const std::string& fileName,
                                                                   const std::string& dataMode,
                                                                   const TQuadsOptions& quadsOptions) {
    std::lock_guard lock(Mutex);
    const TStamp stamp = StampOf(fileName);
    const bool quads = dataMode == "Quads";
    // Options are reset outside Quads, so every other mode matches one shared entry per file.
    const TQuadsOptions options = quads ? quadsOptions : TQuadsOptions{};
    auto it = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& e) {
        return e.FileName == fileName && e.Quads == quads && e.Options == options;
    });
    if (it != Entries.end() && it->Stamp == stamp) return it->Struct;

    auto fresh = std::make_shared<TRdfFileStruct>();
    if (quads) {
        fresh->DataMode = "Quads";
        fresh->QuadsOptions = options;
    }
    try {
        fresh->Load(fileName);
    } catch (...) {
        // The old structure described a file that is no longer there as it was.
        if (it != Entries.end()) Entries.erase(it);
        throw;
    }
    if (it != Entries.end()) {
        it->Stamp = stamp;
        it->Struct = std::move(fresh);
        return it->Struct;
    }
    // Entries are in insertion order, so the oldest goes: with 21 kept, a 22nd file drops the
    // first one added.
    if (Entries.size() >= MaxEntries) Entries.erase(Entries.begin());
    Entries.push_back(TEntry{fileName, quads, options, stamp, std::move(fresh)});
    return Entries.back().Struct;
}

std::size_t TRdfFileStructCache::Count() {
    std::lock_guard lock(Mutex);
    return Entries.size();
}

bool TRdfFileStructCache::Contains(const std::string& fileName) {
    std::lock_guard lock(Mutex);
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const TEntry& e) { return e.FileName == fileName; });
}

void TRdfFileStructCache::Clear() {
    std::lock_guard lock(Mutex);
    Entries.clear();
}

} // namespace quandrel
