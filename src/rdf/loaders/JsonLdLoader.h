#pragma once
// JSON-LD files into t_spo. No JSON-LD processing (no context expansion): the walker turns every
// scalar member of every object into a row (subject = the object's identifier, predicate = the
// key as written), links nested objects to their parent, keeps "@type" values as classes by their
// short name (the IRI the context makes of one selects the class too), and puts a value object's
// "@language" or "@type" into object_datatype. Files of one
// object per line or of several multi-line objects are read 200 objects per batch; a whole
// document is loaded at once.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/syntax/JsonObjectReader.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

// The walk itself, separate from t_spo so it can be checked on its own.
class TJsonLdWalker {
public:
    // (subject, key, value, datatype, value is a literal)
    std::function<void(std::string_view, std::string_view, std::string_view, std::string_view, bool)>
        OnTriple;
    // When set, takes every row in place of OnTriple, with the flags of TTripleTable::AddRow and,
    // for a type row, the class as an IRI (expanded by the context) when it is not the object.
    std::function<void(std::string_view, std::string_view, std::string_view, std::string_view, bool,
                       std::uint32_t, std::string_view)>
        OnRow;
    std::function<void(std::string_view)> OnClass;
    std::function<void(std::string_view, std::string_view)> OnPrefix;

    std::int64_t BlankCounter = 0;
    std::string CurrentId;
    // Terms a context maps to "@id", "@value" and "@type". A context holds for the object that
    // carries it and the objects nested in it.
    std::string IdAlias, ValueAlias, TypeAlias;
    // True inside an object with a @context: there only "@id" and IdAlias name a node, and keys
    // "id" and "value" are ordinary members. Plain JSON keeps the "id"/"value" rules.
    bool HasContext = false;

    // Walks a top-level value (no subject, no key).
    void WalkRoot(const TJsonValue& root);
    // A blank-node label as the document wrote it ("_:x"), renamed where it could meet a
    // generated one: generated labels are "_:b" + digits, and a document label of the form
    // "_:b" + "_"s + digits gets one more "_" (so "_:b0" reads "_:b_0").
    static std::string DocumentLabel(std::string label);

    static void DocumentLabelTo(std::string_view label, std::string& out);
    // A @type value as an IRI by the contexts in force: a term, a prefixed name of a context
    // prefix, a name under @vocab; an IRI or anything else stays as written.
    std::string ExpandType(std::string_view value) const;

private:
    void Walk(std::string_view subject, std::string_view key, const TJsonValue& v);
    const std::string& Identifier(const TJsonValue& obj);
    void Members(std::string_view id, const TJsonValue& obj);
    void Emit(std::string_view subject, std::string_view key, std::string_view value,
              std::string_view datatype, bool literal, bool language = false);
    void ReadContext(const TJsonValue& ctx);
    bool IsIdKey(std::string_view key) const;
    bool IsValueKey(std::string_view key) const;
    // Terms of the contexts in force (name -> IRI or prefixed name) and @vocab, for ExpandType.
    std::vector<std::pair<std::string, std::string>> Terms;
    std::string Vocab;
    int Depth = 0;
    // per nesting level: the object's identifier and a composed key, kept from object to object
    // (a deque: deeper levels are added while views of the outer ones are in use)
    std::deque<std::string> Ids, Keys;
};

class TJsonLdLoader : public TRdfLoader {
public:
    static constexpr std::int64_t BatchSize = 200;
    explicit TJsonLdLoader(const std::string& fileName);
    void LoadFirst() override;
    bool HasMore() override;
    void LoadNextBatch() override;
    void Restart() override;

    std::int64_t TriplesAdded = 0;
    std::shared_ptr<TJsonObjectReader> JsonReader; // shared with TJsonNodeCache
    TJsonLdWalker Walker;

private:
    void Load(bool all);
    void LoadObjects(bool all);
    bool More = false;
    bool HaveNext = false;
    std::int64_t BadReported = 0;
};

} // namespace quandrel
