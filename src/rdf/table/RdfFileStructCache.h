#pragma once
// Loaded file structures by exact path, so the source page's preview and a later run over the
// same unchanged file share one load. A file counts as changed when its size or modification
// time (to the nanosecond) differs. Holders share ownership: eviction or replacement never frees
// a structure a reader still uses.
#include "rdf/table/RdfFileStruct.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quandrel {

class TRdfFileStructCache {
public:
    static constexpr std::size_t MaxEntries = 21;

    static TRdfFileStructCache& Instance();

    // The cached structure of the file, loaded again when the file changed. Load errors
    // propagate; a structure that failed to load is never kept. The Quads mode fills its table
    // with a loader of its own: a reader in that mode gets a structure loaded for it (with its
    // options), kept apart from the one the other modes share.
    std::shared_ptr<TRdfFileStruct> GetFileStruct(const std::string& fileName,
                                                  const std::string& dataMode = {},
                                                  const TQuadsOptions& quadsOptions = {});

    std::size_t Count();
    bool Contains(const std::string& fileName);
    void Clear();

private:
    struct TStamp {
        std::int64_t Size = -1;
        std::int64_t MTime = 0;
        bool operator==(const TStamp&) const = default;
    };
    struct TEntry {
        std::string FileName;
        bool Quads = false;
        TQuadsOptions Options;
        TStamp Stamp;
        std::shared_ptr<TRdfFileStruct> Struct;
    };
    static TStamp StampOf(const std::string& fileName);

    std::mutex Mutex;
    std::vector<TEntry> Entries; // in order of insertion
};

} // namespace quandrel
