#pragma once
// JSON-LD expansion: a document (or one node of it) turned into expanded form, every term,
// compact IRI and alias replaced by the IRI or keyword it stands for.
#include "rdf/syntax/JsonLdContext.h"

namespace quandrel {

class TJsonLdExpander {
public:
    explicit TJsonLdExpander(TJsonLdContextProcessor& contexts) : Ctx_(contexts) {}

    // Expansion of element under activeProperty (nullopt at the top); the result is null, an
    // object or an array.
    TJsonValue Expand(TJsonLdContextPtr active, const std::optional<std::string>& activeProperty,
                      const TJsonValue& element, const std::string& baseUrl, bool fromMap = false,
                      bool insideList = false);
    // The whole-document form: an array of node objects (a lone @graph unwrapped).
    TJsonValue ExpandDocument(const TJsonLdContextPtr& active, const TJsonValue& doc,
                              const std::string& baseUrl);

private:
    void ExpandObject(TJsonValue& result, const TJsonLdContextPtr& active,
                      const TJsonLdContextPtr& typeScoped, const std::optional<std::string>& activeProperty,
                      const TJsonValue& element, const std::optional<std::string>& inputType,
                      const std::string& baseUrl);
    TJsonValue ExpandValue(const TJsonLdContext& active, const std::string& activeProperty,
                           const TJsonValue& value);

    TJsonLdContextProcessor& Ctx_;
};

} // namespace quandrel
