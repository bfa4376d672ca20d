// quandrel-gen-rdf --triples N --format nt|nq|ttl|rdf|jsonld|ndjson [--seed S] -o FILE
//   deterministic shop data (tests/tools/GenRdf.h); FILE ending in .gz, .bz2, .xz or .zst is
//   written compressed. The counts go to standard error.
// quandrel-gen-rdf --compress FROM TO
//   copies FROM into TO, compressed by TO's extension.
#include "Compress.h"
#include "GenRdf.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

using namespace quandrel::testdata;

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: quandrel-gen-rdf --triples N --format nt|nq|ttl|rdf|jsonld|ndjson [--seed S] -o FILE\n"
        "       quandrel-gen-rdf --compress FROM TO\n");
    return 2;
}

bool ParseNumber(const char* text, long long& out) {
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0' && end != text && out >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long long triples = -1, seed = 1;
    std::string format, output;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view a = argv[i];
            const bool hasValue = i + 1 < argc;
            if (a == "--compress" && i + 2 < argc) {
                CompressFile(argv[i + 1], argv[i + 2]);
                return 0;
            } else if (a == "--triples" && hasValue) {
                if (!ParseNumber(argv[++i], triples)) return Usage();
            } else if (a == "--seed" && hasValue) {
                if (!ParseNumber(argv[++i], seed)) return Usage();
            } else if (a == "--format" && hasValue) {
                format = argv[++i];
            } else if ((a == "-o" || a == "--output") && hasValue) {
                output = argv[++i];
            } else {
                return Usage();
            }
        }
        if (triples < 0 || !IsGenFormat(format) || output.empty()) return Usage();
        const TGenStats st = GenerateRdf(format, triples, static_cast<std::uint64_t>(seed), output);
        std::fprintf(stderr, "gen-rdf: %lld triples, %lld subjects (%s, seed %lld)\n",
                     static_cast<long long>(st.Triples), static_cast<long long>(st.Subjects), format.c_str(),
                     seed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quandrel-gen-rdf: %s\n", e.what());
        return 1;
    }
}
