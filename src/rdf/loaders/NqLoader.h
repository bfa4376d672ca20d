#pragma once
// N-Quads: the N-Triples loader's line handling with graph labels and full predicate IRIs.
#include "rdf/loaders/NtLoader.h"

namespace quandrel {

class TNqLoader : public TLineRdfLoader {
public:
    explicit TNqLoader(const std::string& fileName);
};

} // namespace quandrel
