// Any bytes through the Turtle reader, read in small batches and again after a rewind: no crash,
// no hang, and the second pass gives the same statements as the first.
#include "rdf/syntax/TurtleReader.h"

#include <cstdint>
#include <string>

using namespace quandrel;

namespace {
class CountSink : public TRdfSink {
public:
    std::uint64_t Statements = 0, Hash = 0;
    void Statement(const TRdfStatement& st) override {
        ++Statements;
        for (auto v : {st.Subject.Value, st.Predicate.Value, st.Object.Value, st.Object.Datatype})
            for (char c : v)
                Hash = Hash * 131 + static_cast<unsigned char>(c);
    }
    // Warnings (bytes read as single-byte characters) are given once per file, not once per pass.
    void Diagnostic(const TRdfDiagnostic& d) override {
        if (!d.Warning) Hash += d.Message.size();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reader = TTurtleReader::FromString(std::string(reinterpret_cast<const char*>(data), size),
                                            "fuzz.ttl", size % 2 ? "http://base.example/a/b" : "");
    CountSink first, second;
    while (reader->ReadStatements(first, 3)) {
    }
    reader->Rewind();
    reader->ReadStatements(second);
    if (first.Statements != second.Statements || first.Hash != second.Hash) __builtin_trap();
    return 0;
}
