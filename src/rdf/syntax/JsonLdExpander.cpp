/*
 * Expands JSON-LD into its full form: IRIs are made absolute, scalars become value objects, and
 * container maps become arrays. ExpandDocument calls the recursive Expand. For a map, Expand first
 * settles the active context (reverting a non-propagated one, then property-scoped, embedded and
 * type-scoped contexts). It hands the members to ExpandObject, then checks and reshapes the
 * resulting value, set or list object. ExpandPlain is a separate fast path for a narrow subset of
 * input: PlainNode and PlainValue fill a flat TJsonLdPlainNodes table and return false as soon as
 * input falls outside that subset. Those calls share Sorted_ as a stack of sorted member pointers.
 */
#include "rdf/syntax/JsonLdExpander.h"

#include <algorithm>

namespace quandrel {

using namespace jsonld;

namespace {

bool IsValueObject(const TJsonValue& v) {
    return v.IsObject() && Has(v, "@value");
}
bool IsListObject(const TJsonValue& v) {
    return v.IsObject() && Has(v, "@list");
}
// True only when @graph is present and every other member is @id, @index or @context.
// {"@graph":[],"@id":"x"} qualifies, but adding "@type" does not.
bool IsGraphObject(const TJsonValue& v) {
    if (!v.IsObject() || !Has(v, "@graph")) return false;
    for (auto& m : v.Members)
        if (m.first != "@graph" && m.first != "@id" && m.first != "@index" && m.first != "@context")
            return false;
    return true;
}
bool IsScalarValue(const TJsonValue& v) {
    return v.Kind == TJsonKind::String || v.Kind == TJsonKind::Number || v.Kind == TJsonKind::Bool;
}

std::vector<const TJsonMember*> SortedMembers(const TJsonValue& obj) {
    // The pointers refer into obj.Members and stay valid only while obj is alive and unchanged.
    // Duplicate names are kept, and their relative order after the sort is unspecified.
    std::vector<const TJsonMember*> out;
    out.reserve(obj.Members.size());
    for (auto& m : obj.Members)
        out.push_back(&m);
    std::sort(out.begin(), out.end(),
              [](const TJsonMember* a, const TJsonMember* b) { return a->first < b->first; });
    return out;
}

void AppendItems(TJsonValue& arr, TJsonValue v) {
    // Flattens one level: an array's items are appended one by one, and any other value is
    // appended as a single item.
    if (v.IsArray())
        for (auto& i : v.Items)
            arr.Items.push_back(std::move(i));
    else
        arr.Items.push_back(std::move(v));
}

} // namespace

TJsonValue TJsonLdExpander::ExpandDocument(const TJsonLdContextPtr& active, const TJsonValue& doc,
                                           const std::string& baseUrl) {
    // A top-level result that is only {"@graph": ...} is replaced by its graph. A null result
    // becomes [], so the caller always gets an array.
    TJsonValue r = Expand(active, std::nullopt, doc, baseUrl);
    if (r.IsObject() && r.Members.size() == 1 && r.Members[0].first == "@graph") {
        TJsonValue g = std::move(r.Members[0].second);
        r = std::move(g);
    }
    if (IsNull(r)) return Arr();
    return AsArray(std::move(r));
}

TJsonValue TJsonLdExpander::ExpandValue(const TJsonLdContext& active, const std::string& activeProperty,
                                        const TJsonValue& value) {
    // A string under a term typed @id becomes a node reference resolved against the document base.
    // Typed @vocab resolves through the vocabulary as well. If resolution fails, the @id is null.
    const TJsonLdTermDef* def = active.Term(activeProperty);
    if (def && def->Type && IsString(value)) {
        if (*def->Type == "@id") {
            TJsonValue r = Obj();
            auto iri = Ctx_.ExpandIri(active, value.Text, true, false);
            Set(r, "@id", iri ? Str(*iri) : Null());
            return r;
        }
        if (*def->Type == "@vocab") {
            TJsonValue r = Obj();
            auto iri = Ctx_.ExpandIri(active, value.Text, true, true);
            Set(r, "@id", iri ? Str(*iri) : Null());
            return r;
        }
    }
    TJsonValue r = Obj();
    Set(r, "@value", value);
    // Any other type except @none makes a typed literal. Only strings pick up language and
    // direction. A term that declares them overrides the context, even with null: a context
    // language "en" and a term "@language": null give no @language.
    if (def && def->Type && *def->Type != "@id" && *def->Type != "@vocab" && *def->Type != "@none") {
        Set(r, "@type", Str(*def->Type));
    } else if (IsString(value)) {
        std::optional<std::string> language = active.Language, direction = active.Direction;
        if (def && def->HasLanguage) language = def->Language;
        if (def && def->HasDirection) direction = def->Direction;
        if (language) Set(r, "@language", Str(*language));
        if (direction) Set(r, "@direction", Str(*direction));
    }
    return r;
}

TJsonValue TJsonLdExpander::Expand(TJsonLdContextPtr active, const std::optional<std::string>& activeProperty,
                                   const TJsonValue& element, const std::string& baseUrl, bool fromMap,
                                   bool insideList) {
    // Null and absent values expand to null, and callers drop them.
    if (IsNull(element) || element.Kind == TJsonKind::Absent) return Null();
    const TJsonLdTermDef* propDef = activeProperty ? active->Term(*activeProperty) : nullptr;
    // the definition lives in the context; keep that context alive while we use it
    TJsonLdContextPtr propCtxOwner = active;
    if (!element.IsObject() && !element.IsArray()) {
        // Free-floating scalars at the top level or directly under @graph are dropped.
        if (!activeProperty || *activeProperty == "@graph") return Null();
        if (propDef && propDef->Context) active = Ctx_.Process(active, *propDef->Context, propDef->BaseUrl);
        return ExpandValue(*active, *activeProperty, element);
    }
    if (element.IsArray()) {
        TJsonValue result = Arr();
        // Inside a list, each nested array becomes its own list object. Under a list-container
        // term, [[1,2]] yields an item {"@list":[1,2]}.
        const bool listContainer = insideList || (propDef && propDef->HasContainer("@list"));
        for (const TJsonValue& item : element.Items) {
            TJsonValue e = Expand(active, activeProperty, item, baseUrl, fromMap, listContainer);
            if (listContainer && e.IsArray()) {
                TJsonValue l = Obj();
                Set(l, "@list", std::move(e));
                e = std::move(l);
            }
            // Array results are flattened one level into the result and nulls are dropped, so the
            // result never contains a nested array.
            if (e.IsArray())
                for (auto& i : e.Items)
                    result.Items.push_back(std::move(i));
            else if (!IsNull(e))
                result.Items.push_back(std::move(e));
        }
        return result;
    }
    // a map
    if (active->Previous && !fromMap) {
        bool keep = false;
        bool onlyId = element.Members.size() == 1;
        for (auto& m : element.Members) {
            auto e = Ctx_.ExpandIri(*active, m.first, false, true);
            if (e && *e == "@value") keep = true;
            if (!(e && *e == "@id")) onlyId = false;
        }
        if (!keep && !onlyId) active = active->Previous;
    }
    // The property-scoped context is applied after the revert and before the embedded @context, so
    // a map's own @context takes precedence over it.
    if (propDef && propDef->Context)
        active = Ctx_.Process(active, *propDef->Context, propDef->BaseUrl, {}, true);
    if (const TJsonValue* c = Get(element, "@context")) active = Ctx_.Process(active, *c, baseUrl);
    // Snapshot taken before any type-scoped context. @type values are expanded and type terms
    // looked up against it, so one type's scoped context cannot change how another type is
    // resolved.
    TJsonLdContextPtr typeScoped = active;
    std::optional<std::string> inputType;
    bool typeSeen = false;
    for (const TJsonMember* m : SortedMembers(element)) {
        auto e = Ctx_.ExpandIri(*active, m->first, false, true);
        if (!e || *e != "@type") continue;
        std::vector<std::string> terms;
        if (m->second.IsArray()) {
            for (auto& i : m->second.Items)
                if (IsString(i)) terms.push_back(i.Text);
        } else if (IsString(m->second)) {
            terms.push_back(m->second.Text);
        }
        // inputType is the expanded last string of the first @type member in sorted key order. Its
        // @json value is what lets @value hold arbitrary JSON.
        if (!typeSeen && !terms.empty()) inputType = Ctx_.ExpandIri(*typeScoped, terms.back(), false, true);
        typeSeen = true;
        // Type terms are applied in sorted order, so their scoped contexts layer the same way
        // whatever order the types are written in.
        std::sort(terms.begin(), terms.end());
        for (auto& t : terms)
            if (const TJsonLdTermDef* d = typeScoped->Term(t); d && d->Context)
                active = Ctx_.Process(active, *d->Context, d->BaseUrl, {}, false, false);
    }
    TJsonValue result = Obj();
    ExpandObject(result, active, typeScoped, activeProperty, element, inputType, baseUrl);

    if (const TJsonValue* v = Get(result, "@value")) {
        for (auto& m : result.Members)
            if (m.first != "@direction" && m.first != "@index" && m.first != "@language" &&
                m.first != "@type" && m.first != "@value")
                throw TJsonLdError("invalid value object", m.first);
        if (Has(result, "@type") && (Has(result, "@language") || Has(result, "@direction")))
            throw TJsonLdError("invalid value object", "@type with @language or @direction");
        const TJsonValue* t = Get(result, "@type");
        // A @json value is accepted as is, skipping the checks below.
        if (t && IsString(*t) && t->Text == "@json") {
        } else if (IsNull(*v) || (v->IsArray() && v->Items.empty())) {
            return Null();
        } else if (!IsString(*v) && Has(result, "@language")) {
            throw TJsonLdError("invalid language-tagged value");
        } else if (t && (!IsString(*t) || !IsAbsIri(t->Text) || IsBlankId(t->Text) ||
                         t->Text.find_first_of(" <>\"{}|\\^`") != std::string::npos)) {
            throw TJsonLdError("invalid typed value", t->Text);
        } else if (!IsScalarValue(*v)) {
            throw TJsonLdError("invalid value object value");
        }
    } else if (TJsonValue* t = GetMut(result, "@type"); t && !t->IsArray()) {
        *t = AsArray(std::move(*t));
    } else if (Has(result, "@set") || Has(result, "@list")) {
        // A set or list object may hold only @set or @list, plus an optional @index. A @set object
        // is replaced by its content.
        for (auto& m : result.Members)
            if (m.first != "@set" && m.first != "@list" && m.first != "@index")
                throw TJsonLdError("invalid set or list object", m.first);
        if (result.Members.size() > 2 || (result.Members.size() == 2 && !Has(result, "@index")))
            throw TJsonLdError("invalid set or list object");
        if (Has(result, "@set")) {
            TJsonValue s = std::move(*GetMut(result, "@set"));
            result = std::move(s);
        }
    }
    // An object left with only @language expands to nothing.
    if (result.IsObject() && result.Members.size() == 1 && result.Members[0].first == "@language")
        return Null();
    // At the top level or under @graph, the following are dropped: empty maps, value objects, list
    // objects, and maps holding only an @id.
    if (!activeProperty || *activeProperty == "@graph") {
        if (result.IsObject() && (result.Members.empty() || Has(result, "@value") || Has(result, "@list")))
            return Null();
        if (result.IsObject() && result.Members.size() == 1 && result.Members[0].first == "@id")
            return Null();
    }
    return result;
}

void TJsonLdExpander::ExpandObject(TJsonValue& result, const TJsonLdContextPtr& active,
                                   const TJsonLdContextPtr& typeScoped,
                                   const std::optional<std::string>& activeProperty,
                                   const TJsonValue& element, const std::optional<std::string>& inputType,
                                   const std::string& baseUrl) {
    // Under json-ld-1.0, @included and @direction members are ignored.
    const bool mode10 = active->ProcessingMode == "json-ld-1.0";
    // @nest keys are gathered here and expanded only after every other member, into the same
    // result.
    std::vector<std::string> nests;
    for (const TJsonMember* mem : SortedMembers(element)) {
        const std::string& key = mem->first;
        const TJsonValue& value = mem->second;
        if (key == "@context") continue;
        auto expandedProperty = Ctx_.ExpandIri(*active, key, false, true);
        // Keys that expand neither to a keyword nor to something containing ':' are dropped. An
        // undefined "foo" with no @vocab is one example.
        if (!expandedProperty ||
            (expandedProperty->find(':') == std::string::npos && !IsKeyword(*expandedProperty)))
            continue;
        const std::string& ep = *expandedProperty;
        if (IsKeyword(ep)) {
            if (activeProperty && *activeProperty == "@reverse")
                throw TJsonLdError("invalid reverse property map", key);
            // Two keys aliasing the same keyword throw, except @included and @type, which are
            // merged below.
            if (Has(result, ep) && ep != "@included" && ep != "@type")
                throw TJsonLdError("colliding keywords", ep);
            TJsonValue expandedValue;
            if (ep == "@id") {
                if (!IsString(value)) throw TJsonLdError("invalid @id value");
                auto iri = Ctx_.ExpandIri(*active, value.Text, true, false);
                expandedValue = iri ? Str(*iri) : Null();
            } else if (ep == "@type") {
                // Types expand through the vocabulary against the pre-type-scoped context.
                auto expandOne = [&](const std::string& s) {
                    auto iri = Ctx_.ExpandIri(*typeScoped, s, true, true);
                    return iri ? Str(*iri) : Null();
                };
                if (IsString(value)) {
                    expandedValue = expandOne(value.Text);
                } else if (value.IsArray()) {
                    expandedValue = Arr();
                    for (auto& i : value.Items) {
                        if (!IsString(i)) throw TJsonLdError("invalid type value");
                        expandedValue.Items.push_back(expandOne(i.Text));
                    }
                } else {
                    throw TJsonLdError("invalid type value");
                }
                if (TJsonValue* prev = GetMut(result, "@type")) {
                    TJsonValue merged = AsArray(std::move(*prev));
                    AppendItems(merged, std::move(expandedValue));
                    expandedValue = std::move(merged);
                }
            } else if (ep == "@graph") {
                // @graph content is expanded with "@graph" as the active property, which drops
                // free-floating values, and is always stored as an array.
                expandedValue = AsArray(Expand(active, std::string("@graph"), value, baseUrl));
            } else if (ep == "@included") {
                if (mode10) continue;
                expandedValue = AsArray(Expand(active, std::nullopt, value, baseUrl));
                // Each included item must be a node object, not a value, list or set object.
                for (auto& i : expandedValue.Items)
                    if (!i.IsObject() || Has(i, "@value") || Has(i, "@list") || Has(i, "@set"))
                        throw TJsonLdError("invalid @included value");
                if (TJsonValue* prev = GetMut(result, "@included")) {
                    TJsonValue merged = AsArray(std::move(*prev));
                    AppendItems(merged, std::move(expandedValue));
                    expandedValue = std::move(merged);
                }
            } else if (ep == "@value") {
                // With an input type of @json, @value keeps any JSON unchanged. This is refused in
                // json-ld-1.0.
                if (inputType && *inputType == "@json") {
                    if (mode10) throw TJsonLdError("invalid value object value");
                    expandedValue = value;
                } else {
                    if (!IsNull(value) && !IsScalarValue(value))
                        throw TJsonLdError("invalid value object value");
                    expandedValue = value;
                    // A null @value is stored directly. The check on the finished object then
                    // drops it.
                    if (IsNull(value)) {
                        Set(result, "@value", Null());
                        continue;
                    }
                }
            } else if (ep == "@language") {
                if (!IsString(value)) throw TJsonLdError("invalid language-tagged string");
                expandedValue = value;
            } else if (ep == "@direction") {
                if (mode10) continue;
                if (!IsString(value) || (value.Text != "ltr" && value.Text != "rtl"))
                    throw TJsonLdError("invalid base direction");
                expandedValue = value;
            } else if (ep == "@index") {
                if (!IsString(value)) throw TJsonLdError("invalid @index value");
                expandedValue = value;
            } else if (ep == "@list") {
                // @list is ignored at the top level and under @graph.
                if (!activeProperty || *activeProperty == "@graph") continue;
                expandedValue = AsArray(Expand(active, activeProperty, value, baseUrl, false, true));
            } else if (ep == "@set") {
                expandedValue = Expand(active, activeProperty, value, baseUrl);
            } else if (ep == "@reverse") {
                if (!value.IsObject()) throw TJsonLdError("invalid @reverse value");
                expandedValue = Expand(active, std::string("@reverse"), value, baseUrl);
                if (const TJsonValue* inner = Get(expandedValue, "@reverse"))
                    for (auto& m : inner->Members)
                        AddValue(result, m.first, m.second, true);
                bool other = false;
                for (auto& m : expandedValue.Members)
                    if (m.first != "@reverse") other = true;
                if (other) {
                    if (!Has(result, "@reverse")) Set(result, "@reverse", Obj());
                    for (auto& m : expandedValue.Members) {
                        if (m.first == "@reverse") continue;
                        for (TJsonValue arr_ = AsArray(m.second); auto& item : arr_.Items) {
                            if (IsValueObject(item) || IsListObject(item))
                                throw TJsonLdError("invalid reverse property value");
                            AddValue(*GetMut(result, "@reverse"), m.first, item, true);
                        }
                    }
                }
                continue;
            } else if (ep == "@nest") {
                nests.push_back(key);
                continue;
            } else {
                // Any other keyword, for example @context itself, adds nothing.
                continue;
            }
            Set(result, ep, std::move(expandedValue));
            continue;
        }
        // The term is looked up by the key as written, not its expansion, because definitions are
        // keyed by term.
        const TJsonLdTermDef* def = active->Term(key);
        TJsonValue expandedValue;
        if (def && def->Type && *def->Type == "@json") {
            expandedValue = Obj();
            Set(expandedValue, "@value", value);
            Set(expandedValue, "@type", Str("@json"));
        } else if (def && def->HasContainer("@language") && value.IsObject()) {
            expandedValue = Arr();
            std::optional<std::string> direction = active->Direction;
            if (def->HasDirection) direction = def->Direction;
            for (const TJsonMember* lm : SortedMembers(value)) {
                auto expandedLanguage = Ctx_.ExpandIri(*active, lm->first, false, true);
                for (TJsonValue arr_ = AsArray(lm->second); auto& item : arr_.Items) {
                    if (IsNull(item)) continue;
                    if (!IsString(item)) throw TJsonLdError("invalid language map value", key);
                    TJsonValue v = Obj();
                    Set(v, "@value", item);
                    if (lm->first != "@none" && !(expandedLanguage && *expandedLanguage == "@none"))
                        Set(v, "@language", Str(lm->first));
                    if (direction) Set(v, "@direction", Str(*direction));
                    expandedValue.Items.push_back(std::move(v));
                }
            }
        } else if (def &&
                   (def->HasContainer("@index") || def->HasContainer("@type") || def->HasContainer("@id")) &&
                   value.IsObject()) {
            expandedValue = Arr();
            // A term with its own @index names a property whose values come from the map keys.
            // Otherwise each key goes into @index.
            const std::string indexKey = def->Index ? *def->Index : "@index";
            const bool idOrType = def->HasContainer("@id") || def->HasContainer("@type");
            for (const TJsonMember* im : SortedMembers(value)) {
                const std::string& index = im->first;
                TJsonLdContextPtr mapCtx = active;
                // Id and type map entries expand without the non-propagated scope. A type map
                // key's own scoped context also applies to its entry.
                if (idOrType && active->Previous) mapCtx = active->Previous;
                if (def->HasContainer("@type"))
                    if (const TJsonLdTermDef* td = active->Term(index); td && td->Context)
                        mapCtx = Ctx_.Process(mapCtx, *td->Context, td->BaseUrl);
                auto expandedIndex = Ctx_.ExpandIri(*active, index, false, true);
                const bool none = expandedIndex && *expandedIndex == "@none";
                // fromMap is true so the nested Expand does not revert the context a second time.
                TJsonValue items = Expand(mapCtx, key, AsArray(im->second), baseUrl, true);
                for (TJsonValue arr_ = AsArray(std::move(items)); auto& item : arr_.Items) {
                    // Under a graph container, each item that is not already a graph object is
                    // wrapped in one.
                    if (def->HasContainer("@graph") && !IsGraphObject(item)) {
                        TJsonValue g = Obj();
                        Set(g, "@graph", AsArray(std::move(item)));
                        item = std::move(g);
                    }
                    // Property-valued index: the key, expanded as a value of indexKey, is put
                    // first among that property's values. A value object item throws, and if
                    // indexKey does not expand, the item is left out.
                    if (def->HasContainer("@index") && indexKey != "@index" && !none) {
                        TJsonValue re = ExpandValue(*active, indexKey, Str(index));
                        auto eik = Ctx_.ExpandIri(*active, indexKey, false, true);
                        if (!eik) continue;
                        TJsonValue vals = Arr();
                        vals.Items.push_back(std::move(re));
                        if (TJsonValue* ex = GetMut(item, *eik)) AppendItems(vals, std::move(*ex));
                        if (IsValueObject(item))
                            throw TJsonLdError("invalid value object", "property-valued index");
                        Set(item, *eik, std::move(vals));
                    } else if (def->HasContainer("@index") && !Has(item, "@index") && !none) {
                        Set(item, "@index", Str(index));
                    } else if (def->HasContainer("@id") && !Has(item, "@id") && !none) {
                        // An id map key is resolved against the document base and becomes the
                        // item's @id, unless the item already has one.
                        auto iri = Ctx_.ExpandIri(*active, index, true, false);
                        Set(item, "@id", iri ? Str(*iri) : Null());
                    } else if (def->HasContainer("@type") && !none) {
                        TJsonValue types = Arr();
                        types.Items.push_back(Str(*expandedIndex));
                        if (TJsonValue* ex = GetMut(item, "@type")) AppendItems(types, std::move(*ex));
                        Set(item, "@type", std::move(types));
                    }
                    expandedValue.Items.push_back(std::move(item));
                }
            }
        } else {
            expandedValue = Expand(active, key, value, baseUrl);
        }
        // A property whose value expands to null is omitted entirely.
        if (IsNull(expandedValue)) continue;
        // Under a list container, anything not already a list object is wrapped as
        // {"@list":[...]}.
        if (def && def->HasContainer("@list") && !IsListObject(expandedValue)) {
            TJsonValue l = Obj();
            Set(l, "@list", AsArray(std::move(expandedValue)));
            expandedValue = std::move(l);
        }
        // A plain graph container (without @id or @index) wraps each value in its own
        // {"@graph":[value]}.
        if (def && def->HasContainer("@graph") && !def->HasContainer("@id") && !def->HasContainer("@index")) {
            TJsonValue arr = Arr();
            for (TJsonValue arr_ = AsArray(std::move(expandedValue)); auto& ev : arr_.Items) {
                TJsonValue g = Obj();
                Set(g, "@graph", AsArray(std::move(ev)));
                arr.Items.push_back(std::move(g));
            }
            expandedValue = std::move(arr);
        }
        // A reverse term stores its values under @reverse by expanded IRI. Value and list objects
        // are refused there.
        if (def && def->Reverse) {
            if (!Has(result, "@reverse")) Set(result, "@reverse", Obj());
            for (TJsonValue arr_ = AsArray(std::move(expandedValue)); auto& item : arr_.Items) {
                if (IsValueObject(item) || IsListObject(item))
                    throw TJsonLdError("invalid reverse property value");
                AddValue(*GetMut(result, "@reverse"), ep, std::move(item), true);
            }
        } else {
            AddValue(result, ep, std::move(expandedValue), true);
        }
    }
    std::sort(nests.begin(), nests.end());
    for (const std::string& nestKey : nests) {
        // Get cannot return null here, since each key in nests came from element.
        for (TJsonValue arr_ = AsArray(*Get(element, nestKey)); const TJsonValue& nested : arr_.Items) {
            // Each nested value must be a map with no key that expands to @value.
            if (!nested.IsObject()) throw TJsonLdError("invalid @nest value", nestKey);
            for (auto& m : nested.Members) {
                auto e = Ctx_.ExpandIri(*active, m.first, false, true);
                if (e && *e == "@value") throw TJsonLdError("invalid @nest value", nestKey);
            }
            // a nesting term's own scoped context applies to what is nested under it
            TJsonLdContextPtr nestCtx = active;
            if (const TJsonLdTermDef* nd = active->Term(nestKey); nd && nd->Context)
                nestCtx = Ctx_.Process(active, *nd->Context, nd->BaseUrl, {}, true);
            // Nested members are merged into the same result, so keyword collisions are checked
            // against what is already there.
            ExpandObject(result, nestCtx, typeScoped, activeProperty, nested, inputType, baseUrl);
        }
    }
}

} // namespace quandrel

namespace quandrel {

int TJsonLdPlainNodes::NewNode() {
    // Slots past NodeCount are reused and reset field by field, so a cleared table keeps its
    // allocations. Nodes are referred to by index.
    if (NodeCount == Nodes.size()) Nodes.emplace_back();
    TNode& n = Nodes[NodeCount];
    n.HasId = n.TypeKey = false;
    n.Id = {};
    n.Types.clear();
    n.Properties.Clear();
    return static_cast<int>(NodeCount++);
}

std::string_view TJsonLdPlainNodes::Keep(std::string s) {
    // Pool slots are reused the same way. The returned view refers to the slot's text.
    if (PoolCount == Pool.size()) Pool.emplace_back();
    std::string& slot = Pool[PoolCount++];
    slot = std::move(s);
    return slot;
}

namespace {

bool ValidTypedValueIri(std::string_view t) {
    // Same rule as the typed-value check in Expand.
    return IsAbsIri(t) && !IsBlankId(t) && t.find_first_of(" <>\"{}|\\^`") == std::string_view::npos;
}

} // namespace

// Members sorted by name, as expansion visits them, put at the end of Sorted_ ([begin, end));
// false when a name repeats (left to the general algorithm).
bool TJsonLdExpander::SortedUnique(const TJsonValue& obj, std::size_t& begin, std::size_t& end) {
    // Sorted_ works as a stack: each call pushes its range above any caller's, and the caller pops
    // it with resize(begin). On false the range stays, and ExpandPlain clears Sorted_ at the
    // start. {"b":1,"a":2} pushes [a, b].
    begin = Sorted_.size();
    for (auto& m : obj.Members)
        Sorted_.push_back(&m);
    end = Sorted_.size();
    std::sort(Sorted_.begin() + static_cast<std::ptrdiff_t>(begin), Sorted_.end(),
              [](const TJsonMember* a, const TJsonMember* b) { return a->first < b->first; });
    for (std::size_t i = begin + 1; i < end; ++i)
        if (Sorted_[i - 1]->first == Sorted_[i]->first) return false;
    return true;
}

bool TJsonLdExpander::ExpandPlain(const TJsonLdContextPtr& activeIn, const TJsonValue& element,
                                  const std::string& baseUrl, TJsonLdPlainNodes& out) {
    // The output, Sorted_ and the IRI cache are reset on every call. A false result means the
    // caller must fall back to Expand.
    out.Clear();
    Sorted_.clear();
    Ctx_.TrimIriCache();
    if (!element.IsObject()) return false;
    TJsonLdContextPtr active = activeIn;
    // Only a plain context qualifies, both the incoming one and the one after applying the
    // top-level @context.
    if (!Ctx_.IsPlain(active)) return false;
    if (const TJsonValue* c = Get(element, "@context")) {
        active = Ctx_.Process(active, *c, baseUrl);
        if (!Ctx_.IsPlain(active)) return false;
    }
    // PlainActive_ is the context that ExpandIriCached resolves against for the whole call,
    // including nested nodes.
    PlainActive_ = active;
    const int top = out.NewNode();
    if (!PlainNode(*active, element, out, top)) return false;
    // a top-level node that is empty or only names itself expands to nothing
    const auto& n = out.Nodes[top];
    // Counts @id, a @type key and properties. {"@id":"x"} alone gives 1 with HasId, so Kept is
    // false, while {"@type":[]} counts and is kept.
    const std::size_t members = (n.HasId ? 1 : 0) + (n.TypeKey ? 1 : 0) + n.Properties.size();
    out.Kept = !(members == 0 || (members == 1 && n.HasId));
    return true;
}

bool TJsonLdExpander::PlainNode(const TJsonLdContext& active, const TJsonValue& element,
                                TJsonLdPlainNodes& out, int node) {
    std::size_t begin, end;
    // A repeated member name makes the whole input fall back.
    if (!SortedUnique(element, begin, end)) return false;
    for (std::size_t k = begin; k < end; ++k) {
        const TJsonMember* mem = Sorted_[k];
        const std::string& key = mem->first;
        const TJsonValue& value = mem->second;
        // a context only at the top, where ExpandPlain took it
        if (key == "@context") {
            // PlainNode treats node 0 as the top, so an embedded @context anywhere deeper causes a
            // fallback.
            if (node != 0) return false;
            continue;
        }
        const auto& expanded = Ctx_.ExpandIriCached(PlainActive_, key, false, true);
        // Same filter as ExpandObject: keys that are neither keywords nor IRI-like are skipped.
        if (!expanded || (expanded->find(':') == std::string::npos && !IsKeyword(*expanded))) continue;
        const std::string& ep = *expanded;
        TJsonLdPlainNodes::TNode& n = out.Nodes[node];
        if (IsKeyword(ep)) {
            if (ep == "@id") {
                // A second @id, for example through an alias, or a non-string @id falls back.
                if (n.HasId || !IsString(value)) return false;
                // @id resolves against the document base without the cache. An unchanged IRI is
                // held as a view into the input text, so element must outlive out.
                auto iri = Ctx_.ExpandIri(active, value.Text, true, false);
                if (!iri) return false;
                n.HasId = true;
                n.Id = *iri == value.Text ? std::string_view(value.Text) : out.Keep(std::move(*iri));
            } else if (ep == "@type") {
                auto one = [&](const std::string& s) {
                    const auto& iri = Ctx_.ExpandIriCached(PlainActive_, s, true, true);
                    if (!iri) return false;
                    n.Types.push_back(*iri);
                    return true;
                };
                // TypeKey is set even for an empty array, so the key still counts as a member.
                n.TypeKey = true;
                if (IsString(value)) {
                    if (!one(value.Text)) return false;
                } else if (value.IsArray()) {
                    for (auto& i : value.Items)
                        if (!IsString(i) || !one(i.Text)) return false;
                } else {
                    return false;
                }
            } else {
                // Any keyword other than @id and @type falls back.
                return false;
            }
            continue;
        }
        // Properties named by blank node ids fall back.
        if (IsBlankId(ep)) return false;
        const TJsonLdTermDef* def = active.Term(key);
        // A null value creates no property entry.
        if (IsNull(value)) continue;
        TJsonLdPlainNodes::TProperty* prop = nullptr;
        // Keys that expand to the same IRI share one entry, found by linear search.
        for (auto& p : n.Properties)
            if (p.Iri == ep) prop = &p;
        if (!prop) {
            prop = &n.Properties.Add();
            prop->Iri = ep;
            prop->Values.clear();
        }
        // (nodes made meanwhile are other nodes: prop stays where it is)
        if (!PlainValue(active, key, def, value, out, prop->Values)) return false;
        // a long list of values: left to the general algorithm's index
        if (prop->Values.size() > 30) return false;
    }
    // The range is popped only on success; the false paths leave it for ExpandPlain's clear.
    Sorted_.resize(begin);
    return true;
}

bool TJsonLdExpander::PlainValue(const TJsonLdContext& active, const std::string& key,
                                 const TJsonLdTermDef* def, const TJsonValue& value, TJsonLdPlainNodes& out,
                                 std::vector<TJsonLdPlainNodes::TValue>& to) {
    using TValue = TJsonLdPlainNodes::TValue;
    switch (value.Kind) {
    case TJsonKind::Null:
        return true;
    case TJsonKind::Array:
        // Arrays are flattened into the same value list, however deeply they nest.
        for (auto& item : value.Items)
            if (!PlainValue(active, key, def, item, out, to)) return false;
        return true;
    case TJsonKind::String:
    case TJsonKind::Number:
    case TJsonKind::Bool: {
        TValue v;
        // A string under an @id or @vocab typed term becomes a new node holding only its Id,
        // resolved like ExpandValue does.
        if (def && def->Type && IsString(value) && (*def->Type == "@id" || *def->Type == "@vocab")) {
            auto iri = *def->Type == "@id" ? Ctx_.ExpandIri(active, value.Text, true, false)
                                           : Ctx_.ExpandIriCached(PlainActive_, value.Text, true, true);
            if (!iri) return false;
            v.Node = out.NewNode();
            auto& n = out.Nodes[v.Node];
            n.HasId = true;
            n.Id = *iri == value.Text ? std::string_view(value.Text) : out.Keep(std::move(*iri));
            to.push_back(v);
            return true;
        }
        // Literal points into the input value, which must outlive out.
        v.Literal = &value;
        if (def && def->Type && *def->Type != "@id" && *def->Type != "@vocab" && *def->Type != "@none") {
            v.HasType = true;
            v.Type = *def->Type;
        } else if (IsString(value)) {
            // A term's declared language, even null, overrides the context language.
            const std::optional<std::string>* language = &active.Language;
            if (def && def->HasLanguage) language = &def->Language;
            if (*language) {
                v.HasLanguage = true;
                v.Language = **language;
            }
        }
        to.push_back(v);
        return true;
    }
    case TJsonKind::Object:
        break;
    default:
        return false;
    }
    // a value object or a node object
    std::size_t begin, end;
    if (!SortedUnique(value, begin, end)) return false;
    bool isValue = false;
    // The first pass only decides whether the map is a value object, and it refuses an embedded
    // @context.
    for (std::size_t k = begin; k < end; ++k) {
        const TJsonMember* m = Sorted_[k];
        if (m->first == "@context") return false;
        const auto& e = Ctx_.ExpandIriCached(PlainActive_, m->first, false, true);
        if (e && *e == "@value") isValue = true;
    }
    if (!isValue) {
        // The scan's range is popped before PlainNode, which pushes and sorts its own.
        Sorted_.resize(begin);
        TValue v;
        v.Node = out.NewNode();
        if (!PlainNode(active, value, out, v.Node)) return false;
        to.push_back(v);
        return true;
    }
    TValue v;
    for (std::size_t k = begin; k < end; ++k) {
        const TJsonMember* m = Sorted_[k];
        const auto& e = Ctx_.ExpandIriCached(PlainActive_, m->first, false, true);
        if (!e) return false;
        const TJsonValue& x = m->second;
        if (*e == "@value") {
            // A value object may use only @value, @language and @type, each once. @value must be a
            // string, number or bool.
            if (v.Literal || !(IsString(x) || x.Kind == TJsonKind::Number || x.Kind == TJsonKind::Bool))
                return false;
            v.Literal = &x;
        } else if (*e == "@language") {
            if (v.HasLanguage || !IsString(x)) return false;
            v.HasLanguage = true;
            v.Language = x.Text;
        } else if (*e == "@type") {
            if (v.HasType || !IsString(x)) return false;
            const auto& t = Ctx_.ExpandIriCached(PlainActive_, x.Text, true, true);
            // The type must pass the same IRI rule as the general algorithm.
            if (!t || !ValidTypedValueIri(*t)) return false;
            v.HasType = true;
            v.Type = *t;
        } else {
            return false;
        }
    }
    // For example, {"@value":5,"@language":"en"} falls back, as does a value object with both
    // @type and @language or without @value.
    if (!v.Literal || (v.HasType && v.HasLanguage) || (v.HasLanguage && !IsString(*v.Literal))) return false;
    Sorted_.resize(begin);
    to.push_back(v);
    return true;
}

} // namespace quandrel
