#pragma once
// Writing compressed files for tests and benchmarks: the format comes from the output name's last
// extension (.gz, .bz2, .xz, .zst; anything else is written plain).
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quandrel::testdata {

class TCompressedWriter {
public:
    // Throws std::runtime_error when the file cannot be created.
    static std::unique_ptr<TCompressedWriter> Create(const std::string& fileName);
    virtual ~TCompressedWriter() = default;
    virtual void Write(std::string_view bytes) = 0;
    // Ends the stream and closes the file; throws on a write error. Called by the destructor
    // otherwise (errors then go unreported).
    virtual void Finish() = 0;
};

// Copies a file into another, compressed by the output's extension.
void CompressFile(const std::string& from, const std::string& to);

} // namespace quandrel::testdata
