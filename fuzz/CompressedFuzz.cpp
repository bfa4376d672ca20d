// Any bytes named as a compressed file (.gz, .bz2, .xz, .zst): the decoders must end with the text
// or with an error, never crash, hang or grow without bound.
#include "base/Exception.h"
#include "textio/BlockTextReader.h"
#include "textio/InputStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace quandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quandrel-fuzz-compressed-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    for (const char* ext : {"gz", "bz2", "xz", "zst"}) {
        const std::string path = dir + "/x.nt." + ext;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        try {
            auto in = TInputStream::Open(path);
            char buf[65536];
            std::int64_t total = 0;
            // a small input may stand for a huge text: stop after 64 MiB
            while (std::size_t n = in->Read(buf, sizeof buf)) {
                total += static_cast<std::int64_t>(n);
                if (total > (64 << 20)) break;
            }
            TBlockTextReader lines(path);
            std::string_view line;
            for (int i = 0; i < 1000 && lines.NextLine(line); ++i) {
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
