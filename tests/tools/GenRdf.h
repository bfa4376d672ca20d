#pragma once
// A deterministic generator of shop data as RDF: products, people (each with a blank-node
// address), reviews and offers, with language-tagged text, typed literals (integer, decimal,
// boolean, date, dateTime), awkward characters (quotes, backslashes, tabs, line breaks, non-Latin
// scripts, emoji) and links between the subjects. The same graph comes out in every syntax for a
// given size and seed (blank-node labels aside), so one syntax's rows check another's.
#include <cstdint>
#include <string>
#include <string_view>

namespace quandrel::testdata {

struct TGenStats {
    std::int64_t Triples = 0;
    std::int64_t Subjects = 0;
};

// "nt", "nq", "ttl", "rdf", "jsonld", "ndjson".
bool IsGenFormat(std::string_view format);

// Writes subjects until at least `triples` triples are out (whole subjects only) into `fileName`,
// compressed when the name ends in .gz, .bz2, .xz or .zst. N-Quads put each class into the graph
// <http://example.org/shop/graph/CLASS>; ndjson writes one node per line with full IRIs.
// Throws std::runtime_error on a bad format or a write error.
TGenStats GenerateRdf(const std::string& format, std::int64_t triples, std::uint64_t seed,
                      const std::string& fileName);

} // namespace quandrel::testdata
