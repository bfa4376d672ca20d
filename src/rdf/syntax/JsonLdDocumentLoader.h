#pragma once
// Where JSON-LD remote contexts come from: a folder of local context files first, then the
// caller's loader (tests), then the cache folder, then http(s) with the download rules, each URL
// read and parsed once per loader.
#include "rdf/syntax/JsonLdProcessor.h"
#include "rdf/syntax/JsonValue.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace quandrel {

class TJsonLdDocumentLoader {
public:
    // A remote context larger than this is refused.
    static constexpr std::int64_t kMaxContextBytes = 16 * 1024 * 1024;

    explicit TJsonLdDocumentLoader(const TJsonLdOptions& opt) : Opt_(opt) {}
    // The parsed document at url; throws TJsonLdError("loading remote context failed") naming
    // the URL and why.
    std::shared_ptr<const TJsonValue> Load(const std::string& url);
    // The local file a URL is looked up as in the contexts folder (empty when there is none).
    static std::string LocalContextFile(const std::string& dir, const std::string& url);
    // The cache file of a URL.
    static std::string CacheFile(const std::string& dir, const std::string& url);

private:
    std::string Fetch(const std::string& url);
    const TJsonLdOptions& Opt_;
    std::unordered_map<std::string, std::shared_ptr<const TJsonValue>> Done_;
};

} // namespace quandrel
