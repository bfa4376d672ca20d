/*
 * Picks the loader class for one RDF file, either from an explicit format name or from the name
 * that FormatFromExtension derives from the file's extension. An unknown name raises an exception,
 * so the caller never gets a null loader.
 */
#include "rdf/RdfLoaderFactory.h"

#include "app/Exception.h"
#include "rdf/JsonLdLoader.h"
#include "rdf/NqLoader.h"
#include "rdf/NtLoader.h"
#include "rdf/RdfUtil.h"
#include "rdf/TurtleLoader.h"
#include "rdf/XmlLoader.h"

namespace quandrel {

// Names are compared exactly and case-sensitively, so "Turtle" ends in the exception. "turtle" and
// "n3" share one loader.
std::unique_ptr<TRdfLoader> CreateRdfLoaderForFormat(const std::string& format, const std::string& fileName) {
    if (format == "ntriples") return std::make_unique<TNtLoader>(fileName);
    if (format == "nquads") return std::make_unique<TNqLoader>(fileName);
    if (format == "turtle" || format == "n3") return std::make_unique<TTurtleLoader>(fileName);
    if (format == "xml") return std::make_unique<TXmlLoader>(fileName);
    if (format == "jsonld") return std::make_unique<TJsonLdLoader>(fileName);
    // Further syntaxes register here, one line each.
    throw Exception("Not supported RDF format");
}

std::unique_ptr<TRdfLoader> CreateRdfLoader(const std::string& fileName) {
    return CreateRdfLoaderForFormat(FormatFromExtension(fileName), fileName);
}

} // namespace quandrel
