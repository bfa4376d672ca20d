#pragma once
// The RDF syntaxes a file name can announce: one table of format name, extensions and the loader
// that reads it. The loader factory, the format of a file name, the main window's drop check, the
// open dialog's filter and the command-line help all read it, so a syntax is added in one place.
// Any syntax may also come compressed: x.nt.gz is x.nt read decompressed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel {

// The loader class that reads a format; None for formats that are recognised but not read.
enum class TRdfLoaderKind : std::uint8_t { None, NTriples, NQuads, Turtle, RdfXml, JsonLd };

struct TRdfFormat {
    std::string_view Name;                    // "ntriples", "turtle", ... (FormatFromExtension)
    std::vector<std::string_view> Extensions; // lower case, without the dot
    TRdfLoaderKind Loader = TRdfLoaderKind::None;
};

// Every format, in the order lists show them.
const std::vector<TRdfFormat>& RdfFormats();
// The compression endings any format may carry ("gz", "bz2", "xz", "zst").
std::vector<std::string_view> RdfCompressedSuffixes();

// The format named so; nullptr for an unknown name.
const TRdfFormat* RdfFormatNamed(std::string_view name);
// The format of a file name by its extension, a compression ending skipped and letter case
// ignored; nullptr when no format has that extension.
const TRdfFormat* RdfFormatOfFile(std::string_view fileName);
// True when a loader reads a file of this name (x.ttl, X.NT, x.nt.gz; not x.txt, x.trig).
bool IsLoadableRdfFile(std::string_view fileName);

// The extensions the loaders read, in table order, each with its leading dot (".nt", ".ttl", ...).
std::vector<std::string> LoadableRdfExtensions();
// Name patterns of the files the loaders read, plain and compressed ("*.nt *.nt.gz ... *.jsonl.zst").
std::string LoadableRdfPatterns();
// The extensions for a reader: ".nt .ntriples ... .jsonl, each also compressed as .gz .bz2 .xz .zst".
std::string LoadableRdfExtensionsText();

} // namespace quandrel
