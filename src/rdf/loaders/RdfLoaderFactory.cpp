#include "rdf/loaders/RdfLoaderFactory.h"

#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/NtLoader.h"
#include "rdf/loaders/TurtleLoader.h"
#include "rdf/loaders/XmlLoader.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/InputStream.h"

namespace quandrel {

namespace {
template <class T> std::unique_ptr<TRdfLoader> Make(const std::string& fileName) {
    return std::make_unique<T>(fileName);
}
using TMaker = std::unique_ptr<TRdfLoader> (*)(const std::string&);
// Further syntaxes register here, one line each.
const std::pair<const char*, TMaker> kLoaders[] = {
    {"ntriples", &Make<TNtLoader>}, {"nquads", &Make<TNqLoader>}, {"turtle", &Make<TTurtleLoader>},
    {"n3", &Make<TTurtleLoader>},   {"xml", &Make<TXmlLoader>},   {"jsonld", &Make<TJsonLdLoader>}};
} // namespace

std::unique_ptr<TRdfLoader> CreateRdfLoaderForFormat(const std::string& format, const std::string& fileName) {
    for (const auto& [f, make] : kLoaders)
        if (format == f) return make(fileName);
    throw Exception("Not supported RDF format");
}

bool HasRdfLoader(const std::string& format) {
    for (const auto& [f, make] : kLoaders)
        if (format == f) return true;
    return false;
}

std::vector<std::string> LoadableRdfExtensions() {
    std::vector<std::string> out;
    for (const auto& [ext, format] : RdfExtensionFormats())
        if (HasRdfLoader(format)) out.push_back("." + ext);
    return out;
}

std::string LoadableRdfExtensionsText() {
    std::string text;
    for (const auto& ext : LoadableRdfExtensions())
        text += (text.empty() ? "" : " ") + ext;
    text += ", each also compressed as";
    for (const auto& ext : CompressionExtensions())
        text += " ." + ext;
    return text;
}

std::unique_ptr<TRdfLoader> CreateRdfLoader(const std::string& fileName) {
    return CreateRdfLoaderForFormat(FormatFromExtension(fileName), fileName);
}

} // namespace quandrel
