#pragma once
// Files in tests: whole files written and read as bytes, and a private temporary folder that is
// removed with everything in it.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quandrel::test {

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file with text, making its folder first when needed.
inline void WriteAll(const std::filesystem::path& p, const std::string& text) {
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A new folder below the system's temporary folder, named prefix-XXXXXX.
class TTempDir {
public:
    explicit TTempDir(const std::string& prefix = "quandrel-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        Path = ::mkdtemp(tmpl.data());
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string operator/(const std::string& name) const {
        return (std::filesystem::path(Path) / name).string();
    }
    std::string Path;
};

} // namespace quandrel::test
