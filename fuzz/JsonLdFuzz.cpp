// Any bytes as a JSON-LD file: layout detection, the matching object reader, and the walker into
// t_spo through the loader. Errors must be exceptions with a message; no crash, no hang.
#include "rdf/loaders/JsonLdLoader.h"

#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace quandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = ::memfd_create("fuzz", 0);
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        TJsonLdLoader loader(path);
        loader.LoadFirst();
        while (loader.HasMore())
            loader.LoadNextBatch();
        loader.Restart();
    } catch (const std::exception& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    TJsonNodeCache::Clear();
    ::close(fd);
    return 0;
}
