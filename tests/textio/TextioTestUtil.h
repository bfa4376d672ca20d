/*
 * Creates a unique directory under /tmp for a test, writes named files into it and removes the
 * whole tree on destruction.
 */
#pragma once
// Temporary files for the text input tests.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace quandrel::testing {

class TTempDir {
public:
    TTempDir() {
        char tmpl[] = "/tmp/quandrel-textio-XXXXXX";
        Path = ::mkdtemp(tmpl);
    }
    ~TTempDir() { std::filesystem::remove_all(Path); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string p = Path + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string Path;
};

} // namespace quandrel::testing
