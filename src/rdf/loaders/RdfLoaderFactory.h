#pragma once
// Picks the loader of a file by its extension (FormatFromExtension).
#include "rdf/loaders/RdfLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

// Raises Exception("Not supported RDF format") for formats without a loader.
std::unique_ptr<TRdfLoader> CreateRdfLoader(const std::string& fileName);
// The same for a format name already known.
std::unique_ptr<TRdfLoader> CreateRdfLoaderForFormat(const std::string& format, const std::string& fileName);

// True when a loader reads the format (a name FormatFromExtension gives).
bool HasRdfLoader(const std::string& format);
// The extensions of the format table whose format has a loader, with their dot (".nt", ...).
std::vector<std::string> LoadableRdfExtensions();
// Those extensions for help texts and messages: ".nt .ntriples ... .jsonl, each also compressed as
// .gz .bz2 .xz .zst".
std::string LoadableRdfExtensionsText();

} // namespace quandrel
