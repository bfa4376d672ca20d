#pragma once
// Turtle 1.1 push parser (also reads N3 files: N3-only constructs are reported and skipped).
// The reader pulls bytes from a file or a string and hands every triple to a TRdfSink. It is
// lenient: a syntax error gives a diagnostic "file:line:col: message", the statement is skipped
// up to its final "." and reading goes on. It never throws on bad input.
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quandrel {

// Resolves a reference against an absolute base IRI (RFC 3986, section 5.2).
std::string ResolveIriRef(std::string_view base, std::string_view ref);

class TTurtleReader {
public:
    // A statement whose text runs past this many bytes ends the reading with an Exception that
    // names file and line (see TBlockTextReader::DefaultMaxLineBytes).
    std::int64_t MaxStatementBytes = INT64_MAX;
    // Reads the file at path; base is the IRI relative references resolve against until the
    // document declares one (empty: relative IRIs are kept as written).
    static std::unique_ptr<TTurtleReader> FromFile(const std::string& path, std::string base = {});
    static std::unique_ptr<TTurtleReader> FromString(std::string text, std::string displayName = "<string>",
                                                     std::string base = {});
    ~TTurtleReader();

    // Parses top-level statements until maxStatements triple statements were completed (0: no
    // limit) or the input ends. Directives do not count. Returns true while input remains.
    bool ReadStatements(TRdfSink& sink, std::int64_t maxStatements = 0);
    // Goes back to the start of the input; prefixes and base are forgotten, blank-node numbering
    // starts again, so a second pass gives the same labels.
    void Rewind();

    std::int64_t Line() const;
    std::int64_t ErrorCount() const;
    std::int64_t BytesRead() const; // position in the input, for progress and estimates
    const std::string& FileName() const;

    struct Impl;

private:
    TTurtleReader() = default;
    std::unique_ptr<Impl> P;
};

} // namespace quandrel
