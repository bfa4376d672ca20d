#include "rdf/loaders/RdfLoaderFactory.h"

#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/NtLoader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/loaders/TurtleLoader.h"
#include "rdf/loaders/XmlLoader.h"

namespace quandrel {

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
