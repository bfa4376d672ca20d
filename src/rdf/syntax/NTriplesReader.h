#pragma once
// A push parser for the N-Triples and N-Quads grammars (one statement per line). Each line is
// parsed on its own; terms are handed to a TRdfSink with escapes decoded. A line it cannot read
// gives one diagnostic "file:line:col: message" and is skipped; it never throws on input.
#include "rdf/syntax/RdfTerm.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quandrel {

class TBlockTextReader;

class TNTriplesReader {
public:
    enum class TLineResult { Blank, Statement, Error };

    // quads: a graph label may follow the object.
    TNTriplesReader(TRdfSink& sink, bool quads, std::string fileName);

    // A line without its line break. columnOffset is added to reported columns (for callers that
    // hand in a trimmed line). Blank and comment lines give Blank.
    TLineResult ParseLine(std::string_view line, std::int64_t lineNumber, std::int64_t columnOffset = 0);
    // Every line of an open reader.
    void ParseAll(TBlockTextReader& reader);

    // When set, relative IRIs are resolved against it; otherwise they are an error, as the
    // grammar asks.
    std::string Base;
    const std::string FileName;
    const bool Quads;

private:
    bool ReadIri(std::string_view line, std::size_t& i, std::string& buf, TRdfTerm& term,
                 std::string& resolved);
    bool ReadBlank(std::string_view line, std::size_t& i, TRdfTerm& term);
    bool ReadLiteral(std::string_view line, std::size_t& i, TRdfTerm& term);
    bool Fail(std::size_t col, std::string message);

    TRdfSink& Sink;
    std::string Buf[5]; // decoded text of subject, predicate, object, datatype, graph
    std::string Resolved[5];
    std::size_t ErrorCol = 0;
    std::string ErrorMessage;
};

} // namespace quandrel
