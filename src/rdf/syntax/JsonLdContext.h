#pragma once
// JSON-LD active contexts: term definitions, context processing and IRI expansion, plus the
// small JSON helpers and the error type the other JSON-LD units share.
#include "base/Exception.h"
#include "rdf/syntax/JsonValue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel {

// An error of the JSON-LD algorithms: Code is the error code the algorithms name
// ("invalid IRI mapping", ...), the message adds what was found.
class TJsonLdError : public Exception {
public:
    TJsonLdError(std::string code, const std::string& detail = {})
        : Exception(detail.empty() ? code : code + ": " + detail), Code(std::move(code)) {}
    // The same error with the message put before it ("file: ...").
    TJsonLdError(const TJsonLdError& e, const std::string& prefix)
        : Exception(prefix + e.Message()), Code(e.Code) {}
    std::string Code;
};

namespace jsonld {

// JSON helpers over TJsonValue.
TJsonValue Str(std::string s);
TJsonValue Null();
TJsonValue Bool(bool b);
TJsonValue Arr();
TJsonValue Obj();
const TJsonValue* Get(const TJsonValue& obj, std::string_view key);
TJsonValue* GetMut(TJsonValue& obj, std::string_view key);
bool Has(const TJsonValue& obj, std::string_view key);
void Set(TJsonValue& obj, std::string_view key, TJsonValue v);
void Erase(TJsonValue& obj, std::string_view key);
bool IsString(const TJsonValue& v);
bool IsNull(const TJsonValue& v);
// Deep equality (numbers compared by value).
bool Equal(const TJsonValue& a, const TJsonValue& b);
// The value itself when an array, else a one-item array of it.
TJsonValue AsArray(TJsonValue v);
// Appends v to the array at obj[key] (made when missing); an array v is appended item by item.
void AddValue(TJsonValue& obj, std::string_view key, TJsonValue v, bool asArray = true);

bool IsKeyword(std::string_view s);
// "@" followed by letters only: reserved for future keywords, ignored with a warning.
bool LooksLikeKeyword(std::string_view s);
bool IsBlankId(std::string_view s);
// An absolute IRI: a scheme and ":".
bool IsAbsIri(std::string_view s);

} // namespace jsonld

struct TJsonLdTermDef {
    std::optional<std::string> Iri; // nullopt: the term is mapped to null
    bool Prefix = false;
    bool Protected = false;
    bool Reverse = false;
    std::optional<std::string> Type;
    bool HasLanguage = false;
    std::optional<std::string> Language; // nullopt with HasLanguage: language null
    bool HasDirection = false;
    std::optional<std::string> Direction;
    std::optional<TJsonValue> Context;
    std::string BaseUrl;
    std::optional<std::string> Nest;
    std::vector<std::string> Container;
    std::optional<std::string> Index;
    bool HasContainer(std::string_view c) const;
    // Same definition but for the protected flag.
    bool SameAs(const TJsonLdTermDef& o) const;
};

struct TJsonLdContext;
using TJsonLdContextPtr = std::shared_ptr<const TJsonLdContext>;

// Terms are looked up by views, without making a string for each key of each node.
struct TJsonLdTermHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct TJsonLdContext {
    std::unordered_map<std::string, std::shared_ptr<const TJsonLdTermDef>, TJsonLdTermHash, std::equal_to<>>
        Terms;
    std::optional<std::string> Base; // nullopt: @base null
    std::string OriginalBase;
    std::optional<std::string> Vocab;
    std::optional<std::string> Language;
    std::optional<std::string> Direction;
    TJsonLdContextPtr Previous;
    std::string ProcessingMode = "json-ld-1.1";
    const TJsonLdTermDef* Term(std::string_view t) const;
    bool HasProtected() const;
};

// Where context processing gets remote documents: the parsed document at url (already
// resolved), or throws TJsonLdError("loading remote context failed").
using TJsonLdDocumentSource = std::function<std::shared_ptr<const TJsonValue>(const std::string& url)>;

class TJsonLdContextProcessor {
public:
    explicit TJsonLdContextProcessor(TJsonLdDocumentSource source) : Source_(std::move(source)) {}

    TJsonLdContextPtr Process(const TJsonLdContextPtr& active, const TJsonValue& local,
                              const std::string& baseUrl, std::vector<std::string> remote = {},
                              bool overrideProtected = false, bool propagate = true,
                              bool validateScoped = true);

    // IRI expansion; nullopt for a value that expands to null.
    std::optional<std::string> ExpandIri(const TJsonLdContext& active, std::string_view value,
                                         bool documentRelative = false, bool vocab = false);
    // The same, remembered for the active context: the keys and types of a document's nodes
    // repeat. The result stays valid until the call for another context or TrimIriCache.
    const std::optional<std::string>& ExpandIriCached(const TJsonLdContextPtr& active, std::string_view value,
                                                      bool documentRelative, bool vocab);
    // No term of the context (nor the context itself) asks for more than plain expansion: no
    // scoped context, reverse property, container but @set, @json type, default direction or
    // non-propagated context.
    bool IsPlain(const TJsonLdContextPtr& active);
    // Forgets ExpandIriCached's results when they have grown many (between two nodes).
    void TrimIriCache();

private:
    using TDefined = std::map<std::string, bool>;
    TJsonLdContextPtr ProcessUncached(const TJsonLdContextPtr& active, const TJsonValue& local,
                                      const std::string& baseUrl, std::vector<std::string> remote,
                                      bool overrideProtected, bool propagate, bool validateScoped);
    std::optional<std::string> ExpandIriDef(TJsonLdContext& active, std::string_view value,
                                            bool documentRelative, bool vocab, const TJsonValue* local,
                                            TDefined* defined);
    void CreateTermDef(TJsonLdContext& active, const TJsonValue& local, const std::string& term,
                       TDefined& defined, const std::string& baseUrl, bool protect, bool overrideProtected,
                       const std::vector<std::string>& remote, bool validateScoped);
    std::shared_ptr<const TJsonValue> LoadContextDocument(const std::string& url);

    TJsonLdDocumentSource Source_;
    // contexts already dereferenced, by URL
    std::unordered_map<std::string, std::shared_ptr<const TJsonValue>> Loaded_;
    // Results of processing a small local context on a given active context: every node of a
    // document that names the same context (or the same scoped context) gets it at once. An
    // entry holds its active context, so no other context can take that address.
    struct TCached {
        TJsonLdContextPtr Active, Result;
    };
    std::unordered_map<std::string, TCached> Cache_;
    // ExpandIriCached's results for one context (held, so its address is not reused meanwhile),
    // by documentRelative and vocab (index 2 * documentRelative + vocab), then value
    TJsonLdContextPtr IriCtx_;
    std::unordered_map<std::string, std::optional<std::string>, TJsonLdTermHash, std::equal_to<>>
        IriCache_[4];
    TJsonLdContextPtr PlainCtx_;
    bool Plain_ = false;
};

} // namespace quandrel
