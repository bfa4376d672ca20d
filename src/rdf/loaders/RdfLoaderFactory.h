#pragma once
// Picks the loader of a file by its extension: the loader kind of its row in RdfFormats.h.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/RdfFormats.h" // LoadableRdfExtensions, LoadableRdfExtensionsText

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

} // namespace quandrel
