#include "rdf/RdfLoaderFactory.h"

#include "app/Exception.h"
#include "rdf/NqLoader.h"
#include "rdf/NtLoader.h"
#include "rdf/RdfUtil.h"

namespace quandrel {

std::unique_ptr<TRdfLoader> CreateRdfLoaderForFormat(const std::string& format, const std::string& fileName) {
    if (format == "ntriples") return std::make_unique<TNtLoader>(fileName);
    if (format == "nquads") return std::make_unique<TNqLoader>(fileName);
    // Further syntaxes register here, one line each.
    throw Exception("Not supported RDF format");
}

std::unique_ptr<TRdfLoader> CreateRdfLoader(const std::string& fileName) {
    return CreateRdfLoaderForFormat(FormatFromExtension(fileName), fileName);
}

} // namespace quandrel
