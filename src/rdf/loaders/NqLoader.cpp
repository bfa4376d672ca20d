/*
 * The shared line loader, built with its quad flag set.
 */
#include "rdf/loaders/NqLoader.h"

namespace quandrel {

TNqLoader::TNqLoader(const std::string& fileName) : TLineRdfLoader(fileName, true) {}

} // namespace quandrel
