/*
 * Maps a format name to a new loader: the format's row names a loader kind, and each kind builds
 * its own loader class for the file. CreateRdfLoader takes the name from the file's extension
 * first. HasRdfLoader answers the same question without building anything.
 */
#include "rdf/loaders/RdfLoaderFactory.h"

#include "base/Exception.h"
#include "rdf/loaders/JsonLdLoader.h"
#include "rdf/loaders/NqLoader.h"
#include "rdf/loaders/NtLoader.h"
#include "rdf/loaders/TurtleLoader.h"
#include "rdf/loaders/XmlLoader.h"
#include "rdf/syntax/RdfFormats.h"
#include "rdf/syntax/RdfUtil.h"

namespace quandrel {

std::unique_ptr<TRdfLoader> CreateRdfLoaderForFormat(const std::string& format, const std::string& fileName) {
    const TRdfFormat* f = RdfFormatNamed(format);
    // A name RdfFormatNamed does not know is handled like a row whose kind is None, so both reach
    // the same exception.
    switch (f ? f->Loader : TRdfLoaderKind::None) {
    case TRdfLoaderKind::NTriples:
        return std::make_unique<TNtLoader>(fileName);
    case TRdfLoaderKind::NQuads:
        return std::make_unique<TNqLoader>(fileName);
    case TRdfLoaderKind::Turtle:
        return std::make_unique<TTurtleLoader>(fileName);
    case TRdfLoaderKind::RdfXml:
        return std::make_unique<TXmlLoader>(fileName);
    case TRdfLoaderKind::JsonLd:
        return std::make_unique<TJsonLdLoader>(fileName);
    case TRdfLoaderKind::None:
        break;
    }
    throw Exception("Not supported RDF format");
}

bool HasRdfLoader(const std::string& format) {
    const TRdfFormat* f = RdfFormatNamed(format);
    return f && f->Loader != TRdfLoaderKind::None;
}

std::unique_ptr<TRdfLoader> CreateRdfLoader(const std::string& fileName) {
    return CreateRdfLoaderForFormat(FormatFromExtension(fileName), fileName);
}

} // namespace quandrel
