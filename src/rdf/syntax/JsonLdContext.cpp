/*
 * Builds JSON-LD active contexts and expands IRIs against them. Helpers in jsonld create and query
 * TJsonValue trees, whose objects are member lists kept in file order. Process memoizes
 * ProcessUncached by a key made of the active context's address, the flags, the base URL and the
 * local context's content. ProcessUncached copies the active context and applies each local
 * context in turn: null resets it, a string loads a remote document through Source_, and an object
 * sets @base, @vocab, @language and @direction, then defines each term with CreateTermDef.
 * CreateTermDef and ExpandIriDef call each other, so a term whose IRI uses another term of the
 * same local context gets that term defined first; the defined map catches cycles.
 */
#include "rdf/syntax/JsonLdContext.h"

#include "rdf/syntax/RdfUtil.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quandrel {

namespace jsonld {

TJsonValue Str(std::string s) {
    TJsonValue v;
    v.Kind = TJsonKind::String;
    v.Text = std::move(s);
    return v;
}
TJsonValue Null() {
    TJsonValue v;
    v.Kind = TJsonKind::Null;
    // Scalars keep their JSON spelling in Text, which Equal and AppendKey compare.
    v.Text = "null";
    return v;
}
TJsonValue Bool(bool b) {
    TJsonValue v;
    v.Kind = TJsonKind::Bool;
    v.Text = b ? "true" : "false";
    return v;
}
TJsonValue Arr() {
    TJsonValue v;
    v.Kind = TJsonKind::Array;
    return v;
}
TJsonValue Obj() {
    TJsonValue v;
    v.Kind = TJsonKind::Object;
    return v;
}
const TJsonValue* Get(const TJsonValue& obj, std::string_view key) {
    if (obj.Kind != TJsonKind::Object) return nullptr;
    // Linear search returning the first member with the key.
    for (auto& m : obj.Members)
        if (m.first == key) return &m.second;
    return nullptr;
}
TJsonValue* GetMut(TJsonValue& obj, std::string_view key) {
    if (obj.Kind != TJsonKind::Object) return nullptr;
    for (auto& m : obj.Members)
        if (m.first == key) return &m.second;
    return nullptr;
}
bool Has(const TJsonValue& obj, std::string_view key) {
    return Get(obj, key) != nullptr;
}
void Set(TJsonValue& obj, std::string_view key, TJsonValue v) {
    // An existing key is replaced in place, keeping its position; a new key is appended.
    if (auto* p = GetMut(obj, key)) {
        *p = std::move(v);
        return;
    }
    obj.Members.push_back(TJsonMember{std::string(key), std::move(v)});
}
void Erase(TJsonValue& obj, std::string_view key) {
    auto& m = obj.Members;
    // Removes every member with the key, not just the first.
    m.erase(std::remove_if(m.begin(), m.end(), [&](const TJsonMember& x) { return x.first == key; }),
            m.end());
}
bool IsString(const TJsonValue& v) {
    return v.Kind == TJsonKind::String;
}
bool IsNull(const TJsonValue& v) {
    return v.Kind == TJsonKind::Null;
}

bool Equal(const TJsonValue& a, const TJsonValue& b) {
    if (a.Kind != b.Kind) return false;
    switch (a.Kind) {
    case TJsonKind::Number:
        // Numbers match by text or by value, so "1.0" equals "1".
        return a.Text == b.Text ||
               std::strtod(a.Text.c_str(), nullptr) == std::strtod(b.Text.c_str(), nullptr);
    case TJsonKind::Array:
        if (a.Items.size() != b.Items.size()) return false;
        for (std::size_t i = 0; i < a.Items.size(); ++i)
            if (!Equal(a.Items[i], b.Items[i])) return false;
        return true;
    case TJsonKind::Object:
        // Sizes match and each member of a has an equal member in b, so member order does not
        // matter.
        if (a.Members.size() != b.Members.size()) return false;
        for (auto& m : a.Members) {
            const TJsonValue* o = Get(b, m.first);
            if (!o || !Equal(m.second, *o)) return false;
        }
        return true;
    default:
        return a.Text == b.Text;
    }
}

TJsonValue AsArray(TJsonValue v) {
    // An array is returned unchanged; anything else becomes a one-item array.
    if (v.IsArray()) return v;
    TJsonValue a = Arr();
    a.Items.push_back(std::move(v));
    return a;
}

void AddValue(TJsonValue& obj, std::string_view key, TJsonValue v, bool asArray) {
    // Nested arrays are flattened, one item at a time. With "k": 1 already present, adding 2 gives
    // "k": [1, 2]; on an absent key, asArray stores [v] and otherwise v alone.
    if (v.IsArray()) {
        // Makes an empty array appear even when the added array has no items.
        if (!Has(obj, key) && asArray) Set(obj, key, Arr());
        for (auto& item : v.Items)
            AddValue(obj, key, std::move(item), asArray);
        return;
    }
    TJsonValue* cur = GetMut(obj, key);
    if (!cur) {
        if (asArray)
            Set(obj, key, AsArray(std::move(v)));
        else
            Set(obj, key, std::move(v));
        return;
    }
    if (!cur->IsArray()) *cur = AsArray(std::move(*cur));
    cur->Items.push_back(std::move(v));
}

bool IsKeyword(std::string_view s) {
    static constexpr std::string_view kw[] = {
        "@base",      "@container", "@context",  "@direction", "@graph", "@id",      "@import", "@included",
        "@index",     "@json",      "@language", "@list",      "@nest",  "@none",    "@prefix", "@propagate",
        "@protected", "@reverse",   "@set",      "@type",      "@value", "@version", "@vocab"};
    // Each keyword is at least three characters and starts with '@', so shorter text is rejected
    // at once.
    if (s.size() < 3 || s[0] != '@') return false;
    for (std::string_view k : kw)
        if (s == k) return true;
    return false;
}

bool LooksLikeKeyword(std::string_view s) {
    if (s.size() < 2 || s[0] != '@') return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // c | 0x20 folds capitals to lowercase, so "@Foo" passes; '@' and '[' fold to characters
        // outside a to z, so "@@" and "@1" fail.
        if (!((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return false;
    }
    return true;
}

bool IsBlankId(std::string_view s) {
    return s.size() >= 2 && s[0] == '_' && s[1] == ':';
}
bool IsAbsIri(std::string_view s) {
    return IsAbsoluteIri(s);
}

} // namespace jsonld

using namespace jsonld;

bool TJsonLdTermDef::HasContainer(std::string_view c) const {
    return std::find(Container.begin(), Container.end(), c) != Container.end();
}

// Protected and BaseUrl are not compared, so a protected term redefined identically passes even
// when those two differ.
bool TJsonLdTermDef::SameAs(const TJsonLdTermDef& o) const {
    if (Iri != o.Iri || Prefix != o.Prefix || Reverse != o.Reverse || Type != o.Type ||
        HasLanguage != o.HasLanguage || Language != o.Language || HasDirection != o.HasDirection ||
        Direction != o.Direction || Nest != o.Nest || Container != o.Container || Index != o.Index)
        return false;
    if (Context.has_value() != o.Context.has_value()) return false;
    // Scoped contexts are compared with Equal, which ignores member order.
    if (Context && !Equal(*Context, *o.Context)) return false;
    return true;
}

const TJsonLdTermDef* TJsonLdContext::Term(std::string_view t) const {
    auto it = Terms.find(t);
    return it == Terms.end() ? nullptr : it->second.get();
}

bool TJsonLdContext::HasProtected() const {
    for (auto& [k, d] : Terms)
        if (d && d->Protected) return true;
    return false;
}

std::shared_ptr<const TJsonValue> TJsonLdContextProcessor::LoadContextDocument(const std::string& url) {
    // Each URL is loaded at most once per processor, and the parsed document is shared.
    auto it = Loaded_.find(url);
    if (it != Loaded_.end()) return it->second;
    // A missing Source_ and a null result both raise the same error.
    auto doc = Source_ ? Source_(url) : nullptr;
    if (!doc) throw TJsonLdError("loading remote context failed", url);
    Loaded_[url] = doc;
    return doc;
}

namespace {
// Checked before each push: the chain may grow to 33 URLs, and the throw happens when 33 are
// already there.
constexpr std::size_t kMaxRemoteContexts = 32;

} // namespace

namespace {

// A short text that identifies a JSON value (its members in file order).
void AppendKey(std::string& out, const TJsonValue& v) {
    switch (v.Kind) {
    case TJsonKind::Object:
        out += '{';
        for (auto& m : v.Members) {
            // Lengths before names and texts keep keys unambiguous: member "ab" with "c" and
            // member "a" with "bc" produce different keys.
            out += std::to_string(m.first.size());
            out += ':';
            out += m.first;
            AppendKey(out, m.second);
        }
        out += '}';
        break;
    case TJsonKind::Array:
        out += '[';
        for (auto& i : v.Items)
            AppendKey(out, i);
        out += ']';
        break;
    default:
        // The kind digit tells the string "true" apart from the boolean true, whose texts are the
        // same.
        out += static_cast<char>('0' + static_cast<int>(v.Kind));
        out += std::to_string(v.Text.size());
        out += ':';
        out += v.Text;
    }
}

} // namespace

TJsonLdContextPtr TJsonLdContextProcessor::Process(const TJsonLdContextPtr& active, const TJsonValue& local,
                                                   const std::string& baseUrl,
                                                   std::vector<std::string> remote, bool overrideProtected,
                                                   bool propagate, bool validateScoped) {
    // Keys over 16 KiB are not cached; once 512 entries exist, the whole cache is dropped.
    constexpr std::size_t kMaxKey = 16 * 1024, kMaxEntries = 512;
    // A non-empty chain changes what counts as recursion, and such results are later changed in
    // place, so they bypass the cache.
    if (!remote.empty())
        return ProcessUncached(active, local, baseUrl, remote, overrideProtected, propagate, validateScoped);
    char head[64];
    // The active context's address stands for its content. The entry holds that context, so the
    // address cannot be reused by another context while the entry exists.
    std::snprintf(head, sizeof head, "%p|%d%d%d|", static_cast<const void*>(active.get()), overrideProtected,
                  propagate, validateScoped);
    std::string key = head;
    key += baseUrl;
    key += '|';
    AppendKey(key, local);
    if (key.size() > kMaxKey)
        return ProcessUncached(active, local, baseUrl, remote, overrideProtected, propagate, validateScoped);
    if (auto it = Cache_.find(key); it != Cache_.end()) return it->second.Result;
    auto result =
        ProcessUncached(active, local, baseUrl, remote, overrideProtected, propagate, validateScoped);
    if (Cache_.size() >= kMaxEntries) Cache_.clear();
    Cache_[key] = TCached{active, result};
    return result;
}

TJsonLdContextPtr
TJsonLdContextProcessor::ProcessUncached(const TJsonLdContextPtr& active, const TJsonValue& localIn,
                                         const std::string& baseUrl, std::vector<std::string> remote,
                                         bool overrideProtected, bool propagate, bool validateScoped) {
    // Works on a copy, so the active context is never changed.
    auto result = std::make_shared<TJsonLdContext>(*active);
    if (localIn.IsObject()) {
        if (const TJsonValue* p = Get(localIn, "@propagate")) {
            if (p->Kind != TJsonKind::Bool) throw TJsonLdError("invalid @propagate value");
            // @propagate is read before the loop because it governs Previous for the whole array.
            propagate = p->Text == "true";
        }
    }
    // Previous lets a non-propagated context be reverted; it is set only when empty, so the
    // earliest one survives.
    if (!propagate && !result->Previous) result->Previous = active;
    TJsonValue local = AsArray(localIn);
    for (const TJsonValue& context : local.Items) {
        if (IsNull(context)) {
            // Clearing a context that has protected terms is allowed only with overrideProtected.
            if (!overrideProtected && result->HasProtected())
                throw TJsonLdError("invalid context nullification");
            auto fresh = std::make_shared<TJsonLdContext>();
            // The new context keeps only the original base and the processing mode; terms, vocab
            // and language are gone.
            fresh->Base = active->OriginalBase;
            fresh->OriginalBase = active->OriginalBase;
            fresh->ProcessingMode = active->ProcessingMode;
            // Previous points at the context before the reset, so it can be restored later.
            if (!propagate) fresh->Previous = result;
            result = fresh;
            continue;
        }
        if (IsString(context)) {
            std::string url = ResolveIri(baseUrl, context.Text);
            // Outside validation of a scoped context, a URL already in the chain is skipped rather
            // than treated as recursion.
            if (!validateScoped && std::find(remote.begin(), remote.end(), url) != remote.end()) continue;
            if (std::find(remote.begin(), remote.end(), url) != remote.end())
                throw TJsonLdError("recursive context inclusion", url);
            if (remote.size() > kMaxRemoteContexts) throw TJsonLdError("context overflow", url);
            remote.push_back(url);
            auto doc = LoadContextDocument(url);
            // The remote document must be an object with an @context member.
            const TJsonValue* ctx = doc->IsObject() ? Get(*doc, "@context") : nullptr;
            if (!ctx) throw TJsonLdError("invalid remote context", url);
            try {
                // a fresh context (remote is never empty here, so never a cached one): safe to change
                result = std::const_pointer_cast<TJsonLdContext>(
                    ProcessUncached(result, *ctx, url, remote, overrideProtected, true, validateScoped));
            } catch (const TJsonLdError& e) {
                // An error that already names this URL is not prefixed again, so each URL appears
                // once in a nested failure.
                if (e.Message().find(url) != std::string::npos) throw;
                throw TJsonLdError(e, "in context " + url + ": ");
            }
            continue;
        }
        if (!context.IsObject()) throw TJsonLdError("invalid local context");
        // Copied because @import may merge other members into it.
        TJsonValue ctx = context;
        if (const TJsonValue* v = Get(ctx, "@version")) {
            // The value is compared as a double, so only 1.1 and other spellings of it pass.
            if (v->Kind != TJsonKind::Number || std::strtod(v->Text.c_str(), nullptr) != 1.1)
                throw TJsonLdError("invalid @version value", v->Text);
            if (result->ProcessingMode == "json-ld-1.0") throw TJsonLdError("processing mode conflict");
        }
        if (const TJsonValue* imp = Get(ctx, "@import")) {
            if (result->ProcessingMode == "json-ld-1.0")
                throw TJsonLdError("invalid context entry", "@import");
            if (!IsString(*imp)) throw TJsonLdError("invalid @import value");
            std::string url = ResolveIri(baseUrl, imp->Text);
            auto doc = LoadContextDocument(url);
            const TJsonValue* ictx = doc->IsObject() ? Get(*doc, "@context") : nullptr;
            if (!ictx || !ictx->IsObject()) throw TJsonLdError("invalid remote context", url);
            if (Has(*ictx, "@import")) throw TJsonLdError("invalid context entry", "@import in " + url);
            // The imported context is the base and local members override it by key.
            TJsonValue merged = *ictx;
            for (auto& m : ctx.Members)
                Set(merged, m.first, m.second);
            ctx = std::move(merged);
        }
        // @base is ignored inside remote contexts, where the chain is non-empty.
        if (const TJsonValue* b = Get(ctx, "@base"); b && remote.empty()) {
            if (IsNull(*b))
                result->Base.reset();
            else if (!IsString(*b))
                throw TJsonLdError("invalid base IRI");
            else if (IsAbsIri(b->Text))
                result->Base = b->Text;
            else if (result->Base)
                result->Base = ResolveIri(*result->Base, b->Text);
            else
                throw TJsonLdError("invalid base IRI", b->Text);
        }
        if (const TJsonValue* v = Get(ctx, "@vocab")) {
            if (IsNull(*v))
                result->Vocab.reset();
            else if (!IsString(*v))
                throw TJsonLdError("invalid vocab mapping");
            else {
                // A relative @vocab is expanded against the current vocab or base, and the result
                // must be an absolute IRI or a blank node id.
                auto iri = ExpandIriDef(*result, v->Text, true, true, nullptr, nullptr);
                if (!iri || !(IsAbsIri(*iri) || IsBlankId(*iri)) || IsKeyword(*iri))
                    throw TJsonLdError("invalid vocab mapping", v->Text);
                result->Vocab = *iri;
            }
        }
        if (const TJsonValue* v = Get(ctx, "@language")) {
            if (IsNull(*v))
                result->Language.reset();
            else if (!IsString(*v))
                throw TJsonLdError("invalid default language");
            else
                result->Language = v->Text;
        }
        if (const TJsonValue* v = Get(ctx, "@direction")) {
            if (result->ProcessingMode == "json-ld-1.0")
                throw TJsonLdError("invalid context entry", "@direction");
            if (IsNull(*v))
                result->Direction.reset();
            else if (!IsString(*v) || (v->Text != "ltr" && v->Text != "rtl"))
                throw TJsonLdError("invalid base direction");
            else
                result->Direction = v->Text;
        }
        if (Has(ctx, "@propagate") && result->ProcessingMode == "json-ld-1.0")
            throw TJsonLdError("invalid context entry", "@propagate");
        bool protect = false;
        if (const TJsonValue* p = Get(ctx, "@protected")) {
            if (p->Kind != TJsonKind::Bool) throw TJsonLdError("invalid @protected value");
            protect = p->Text == "true";
        }
        TDefined defined;
        // Context keywords are skipped; each other member, @type included, goes to CreateTermDef,
        // which returns at once for terms already defined as a dependency.
        for (auto& m : ctx.Members) {
            const std::string& k = m.first;
            if (k == "@base" || k == "@direction" || k == "@import" || k == "@language" ||
                k == "@propagate" || k == "@protected" || k == "@version" || k == "@vocab")
                continue;
            CreateTermDef(*result, ctx, k, defined, baseUrl, protect, overrideProtected, remote,
                          validateScoped);
        }
    }
    return result;
}

void TJsonLdContextProcessor::CreateTermDef(TJsonLdContext& active, const TJsonValue& local,
                                            const std::string& term, TDefined& defined,
                                            const std::string& baseUrl, bool protect, bool overrideProtected,
                                            const std::vector<std::string>& remote, bool validateScoped) {
    // defined is false while a term is being defined and true once done; meeting false again means
    // a cycle, as in {"a": "b:x", "b": "a:y"}.
    if (auto it = defined.find(term); it != defined.end()) {
        if (it->second) return;
        throw TJsonLdError("cyclic IRI mapping", term);
    }
    if (term.empty()) throw TJsonLdError("invalid term definition", "empty term");
    defined[term] = false;
    // Callers pass only keys present in local, so Get finds the member.
    TJsonValue value = *Get(local, term);
    const bool mode10 = active.ProcessingMode == "json-ld-1.0";
    // @type may be redefined only as a non-empty object holding @container "@set" and/or
    // @protected.
    if (term == "@type" && !mode10) {
        bool ok = value.IsObject() && !value.Members.empty();
        if (ok)
            for (auto& m : value.Members) {
                if (m.first == "@container" && IsString(m.second) && m.second.Text == "@set") continue;
                if (m.first == "@protected") continue;
                ok = false;
            }
        if (!ok) throw TJsonLdError("keyword redefinition", term);
    } else if (IsKeyword(term)) {
        throw TJsonLdError("keyword redefinition", term);
    } else if (LooksLikeKeyword(term)) {
        // Unknown @-forms are ignored; removing the entry keeps later lookups from reading them as
        // a cycle.
        defined.erase(term);
        return;
    }
    std::shared_ptr<const TJsonLdTermDef> previous;
    // The old definition is removed so the term's own expansion below cannot use it, and kept for
    // the protected check at the end.
    if (auto it = active.Terms.find(term); it != active.Terms.end()) {
        previous = it->second;
        active.Terms.erase(it);
    }
    bool simple = false;
    if (IsNull(value)) {
        TJsonValue o = Obj();
        // null becomes {"@id": null}: the term is defined with no IRI, so @vocab does not apply to
        // it.
        Set(o, "@id", Null());
        value = std::move(o);
    } else if (IsString(value)) {
        TJsonValue o = Obj();
        Set(o, "@id", value);
        value = std::move(o);
        // Only a plain string value counts as simple, which the prefix rule below needs.
        simple = true;
    } else if (!value.IsObject()) {
        throw TJsonLdError("invalid term definition", term);
    }
    auto def = std::make_shared<TJsonLdTermDef>();
    if (const TJsonValue* p = Get(value, "@protected")) {
        if (mode10) throw TJsonLdError("invalid term definition", term);
        if (p->Kind != TJsonKind::Bool) throw TJsonLdError("invalid @protected value", term);
        def->Protected = p->Text == "true";
    } else {
        const TJsonValue* lp = Get(local, "@protected");
        // Without its own @protected, a term is protected when the context's flag or the local
        // @protected is true.
        def->Protected = protect || (lp && lp->Kind == TJsonKind::Bool && lp->Text == "true");
    }
    if (const TJsonValue* t = Get(value, "@type")) {
        if (!IsString(*t)) throw TJsonLdError("invalid type mapping", term);
        // Expanded with vocab, so a keyword such as "@id" comes back unchanged and a term yields
        // its IRI.
        auto type = ExpandIriDef(active, t->Text, false, true, &local, &defined);
        if (!type) throw TJsonLdError("invalid type mapping", term);
        if ((*type == "@json" || *type == "@none") && mode10)
            throw TJsonLdError("invalid type mapping", term);
        if (*type != "@id" && *type != "@json" && *type != "@none" && *type != "@vocab" && !IsAbsIri(*type))
            throw TJsonLdError("invalid type mapping", term + ": " + *type);
        def->Type = *type;
    }
    if (const TJsonValue* r = Get(value, "@reverse")) {
        if (Has(value, "@id") || Has(value, "@nest")) throw TJsonLdError("invalid reverse property", term);
        if (!IsString(*r)) throw TJsonLdError("invalid IRI mapping", term);
        // A keyword-like @reverse leaves the term undefined.
        if (LooksLikeKeyword(r->Text)) {
            defined.erase(term);
            return;
        }
        auto iri = ExpandIriDef(active, r->Text, false, true, &local, &defined);
        if (!iri || !(IsAbsIri(*iri) || IsBlankId(*iri)) || IsKeyword(*iri))
            throw TJsonLdError("invalid IRI mapping", term);
        def->Iri = *iri;
        if (const TJsonValue* c = Get(value, "@container")) {
            if (IsNull(*c)) {
            } else if (IsString(*c) && (c->Text == "@set" || c->Text == "@index")) {
                def->Container.push_back(c->Text);
            } else {
                throw TJsonLdError("invalid reverse property", term);
            }
        }
        def->Reverse = true;
        active.Terms[term] = def;
        defined[term] = true;
        return;
    }
    const TJsonValue* id = Get(value, "@id");
    // An @id equal to the term itself counts as no @id, so the branches below derive the IRI from
    // the term.
    if (id && !(IsString(*id) && id->Text == term)) {
        if (IsNull(*id)) {
            def->Iri.reset();
        } else {
            if (!IsString(*id)) throw TJsonLdError("invalid IRI mapping", term);
            if (!IsKeyword(id->Text) && LooksLikeKeyword(id->Text)) {
                defined.erase(term);
                return;
            }
            auto iri = ExpandIriDef(active, id->Text, false, true, &local, &defined);
            if (!iri || !(IsKeyword(*iri) || IsAbsIri(*iri) || IsBlankId(*iri)))
                throw TJsonLdError("invalid IRI mapping", term);
            if (*iri == "@context") throw TJsonLdError("invalid keyword alias", term);
            def->Iri = *iri;
            const auto colon = term.find(':', 1);
            // Only a colon after the first character and before the last makes a compact IRI.
            const bool hasColon = colon != std::string::npos && colon + 1 < term.size();
            if (hasColon || term.find('/') != std::string::npos) {
                // Marking the term done stops its expansion from re-entering this definition; the
                // term must expand to the same IRI as its @id.
                defined[term] = true;
                auto expanded = ExpandIriDef(active, term, false, true, &local, &defined);
                if (expanded != iri) throw TJsonLdError("invalid IRI mapping", term);
            }
            if (term.find(':') == std::string::npos && term.find('/') == std::string::npos && simple) {
                const char last = iri->empty() ? 0 : iri->back();
                if (std::string_view(":/?#[]@").find(last) != std::string_view::npos || IsBlankId(*iri))
                    def->Prefix = true;
            }
        }
    } else if (term.find(':', 1) != std::string::npos) {
        const auto colon = term.find(':', 1);
        std::string prefix = term.substr(0, colon), suffix = term.substr(colon + 1);
        if (Has(local, prefix))
            CreateTermDef(active, local, prefix, defined, baseUrl, protect, false, remote, true);
        if (const TJsonLdTermDef* p = active.Term(prefix); p && p->Iri)
            def->Iri = *p->Iri + suffix;
        else
            def->Iri = term;
    } else if (term.find('/') != std::string::npos) {
        auto iri = ExpandIriDef(active, term, false, true, nullptr, nullptr);
        if (!iri || !IsAbsIri(*iri)) throw TJsonLdError("invalid IRI mapping", term);
        def->Iri = *iri;
    } else if (term == "@type") {
        def->Iri = "@type";
    } else if (active.Vocab) {
        def->Iri = *active.Vocab + term;
    } else {
        throw TJsonLdError("invalid IRI mapping", term + " (no @vocab)");
    }
    if (const TJsonValue* c = Get(value, "@container")) {
        std::vector<std::string> cs;
        if (IsString(*c))
            cs.push_back(c->Text);
        else if (c->IsArray() && !mode10) {
            for (auto& i : c->Items) {
                if (!IsString(i)) throw TJsonLdError("invalid container mapping", term);
                cs.push_back(i.Text);
            }
        } else
            throw TJsonLdError("invalid container mapping", term);
        // Sorting and dropping repeats make ["@set", "@index", "@set"] into ["@index", "@set"],
        // the order SameAs compares.
        std::sort(cs.begin(), cs.end());
        cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
        auto has = [&](const char* k) { return std::find(cs.begin(), cs.end(), k) != cs.end(); };
        for (auto& x : cs)
            if (x != "@graph" && x != "@id" && x != "@index" && x != "@language" && x != "@list" &&
                x != "@set" && x != "@type")
                throw TJsonLdError("invalid container mapping", term);
        bool ok;
        // Allowed: any single value; @graph with @id or @index, plus @set; or @set with one other
        // value. @list combines with nothing.
        if (cs.size() == 1)
            ok = true;
        else if (has("@list"))
            ok = false;
        else if (has("@graph")) {
            ok = true;
            for (auto& x : cs)
                if (x != "@graph" && x != "@id" && x != "@index" && x != "@set") ok = false;
            if (has("@id") && has("@index")) ok = false;
        } else if (has("@set")) {
            ok = cs.size() == 2;
        } else
            ok = false;
        if (cs.empty()) ok = false;
        if (!ok) throw TJsonLdError("invalid container mapping", term);
        if (mode10 && (has("@graph") || has("@id") || has("@type")))
            throw TJsonLdError("invalid container mapping", term);
        def->Container = cs;
        if (has("@type")) {
            // A @type container defaults the type to @id and accepts only @id or @vocab.
            if (!def->Type) def->Type = "@id";
            if (*def->Type != "@id" && *def->Type != "@vocab")
                throw TJsonLdError("invalid type mapping", term);
        }
    }
    if (const TJsonValue* ix = Get(value, "@index")) {
        if (mode10 || !def->HasContainer("@index")) throw TJsonLdError("invalid term definition", term);
        if (!IsString(*ix)) throw TJsonLdError("invalid term definition", term);
        auto e = ExpandIriDef(active, ix->Text, false, true, &local, &defined);
        // The @index text must expand to an absolute IRI, but the unexpanded text is what gets
        // stored.
        if (!e || !IsAbsIri(*e)) throw TJsonLdError("invalid term definition", term);
        def->Index = ix->Text;
    }
    if (const TJsonValue* ctx = Get(value, "@context")) {
        if (mode10) throw TJsonLdError("invalid term definition", term);
        try {
            // The scoped context is only checked on a throw-away copy; its raw JSON is stored
            // below and applied when the term is used.
            auto copy = std::make_shared<TJsonLdContext>(active);
            ProcessUncached(copy, *ctx, baseUrl, remote, true, true, false);
        } catch (const TJsonLdError& e) {
            throw TJsonLdError("invalid scoped context", term + ": " + e.Message());
        }
        def->Context = *ctx;
        def->BaseUrl = baseUrl;
    }
    // @language and @direction are ignored when the definition has @type.
    if (const TJsonValue* l = Get(value, "@language"); l && !Has(value, "@type")) {
        if (!IsNull(*l) && !IsString(*l)) throw TJsonLdError("invalid language mapping", term);
        def->HasLanguage = true;
        // HasLanguage with an empty Language records an explicit null language.
        if (IsString(*l)) def->Language = l->Text;
    }
    if (const TJsonValue* d = Get(value, "@direction"); d && !Has(value, "@type")) {
        if (!IsNull(*d) && !(IsString(*d) && (d->Text == "ltr" || d->Text == "rtl")))
            throw TJsonLdError("invalid base direction", term);
        def->HasDirection = true;
        if (IsString(*d)) def->Direction = d->Text;
    }
    if (const TJsonValue* n = Get(value, "@nest")) {
        if (mode10) throw TJsonLdError("invalid term definition", term);
        // @nest takes "@nest" or any non-keyword string.
        if (!IsString(*n) || (IsKeyword(n->Text) && n->Text != "@nest"))
            throw TJsonLdError("invalid @nest value", term);
        def->Nest = n->Text;
    }
    if (const TJsonValue* p = Get(value, "@prefix")) {
        if (mode10 || term.find(':') != std::string::npos || term.find('/') != std::string::npos)
            throw TJsonLdError("invalid term definition", term);
        if (p->Kind != TJsonKind::Bool) throw TJsonLdError("invalid @prefix value", term);
        def->Prefix = p->Text == "true";
        if (def->Prefix && def->Iri && IsKeyword(*def->Iri))
            throw TJsonLdError("invalid term definition", term);
    }
    // Any member not handled above makes the definition invalid.
    for (auto& m : value.Members) {
        const std::string& k = m.first;
        if (k != "@id" && k != "@reverse" && k != "@container" && k != "@context" && k != "@direction" &&
            k != "@index" && k != "@language" && k != "@nest" && k != "@prefix" && k != "@protected" &&
            k != "@type")
            throw TJsonLdError("invalid term definition", term + ": " + k);
    }
    if (!overrideProtected && previous && previous->Protected) {
        if (!def->SameAs(*previous)) throw TJsonLdError("protected term redefinition", term);
        // An identical redefinition of a protected term keeps the previous definition, its
        // Protected flag included.
        def = std::make_shared<TJsonLdTermDef>(*previous);
    }
    active.Terms[term] = def;
    defined[term] = true;
}

std::optional<std::string> TJsonLdContextProcessor::ExpandIri(const TJsonLdContext& active,
                                                              std::string_view value, bool documentRelative,
                                                              bool vocab) {
    // With null local and defined, ExpandIriDef never calls CreateTermDef, so the context is not
    // changed despite the cast.
    return ExpandIriDef(const_cast<TJsonLdContext&>(active), value, documentRelative, vocab, nullptr,
                        nullptr);
}

const std::optional<std::string>& TJsonLdContextProcessor::ExpandIriCached(const TJsonLdContextPtr& active,
                                                                           std::string_view value,
                                                                           bool documentRelative,
                                                                           bool vocab) {
    // A different context clears all four caches. Holding IriCtx_ keeps that context alive, so its
    // address cannot be reused.
    if (IriCtx_ != active) {
        for (auto& c : IriCache_)
            c.clear();
        IriCtx_ = active;
    }
    // One cache per combination of the two flags.
    auto& cache = IriCache_[(documentRelative ? 2 : 0) + (vocab ? 1 : 0)];
    if (auto it = cache.find(value); it != cache.end()) return it->second;
    // nullopt results are cached too, so failed expansions are not redone.
    return cache.emplace(std::string(value), ExpandIri(*active, value, documentRelative, vocab))
        .first->second;
}

void TJsonLdContextProcessor::TrimIriCache() {
    constexpr std::size_t kMaxEntries = 4096;
    // Each cache is cleared whole once it reaches 4096 entries.
    for (auto& c : IriCache_)
        if (c.size() >= kMaxEntries) c.clear();
}

bool TJsonLdContextProcessor::IsPlain(const TJsonLdContextPtr& active) {
    if (PlainCtx_ == active) return Plain_;
    PlainCtx_ = active;
    // Plain means no Previous, no default direction, and no term with a scoped context, reverse,
    // @json type, a direction, or a container other than @set alone; the answer is kept per
    // context pointer.
    Plain_ = !active->Previous && !active->Direction;
    for (auto& [term, def] : active->Terms) {
        if (!Plain_) break;
        if (!def) continue;
        if (def->Context || def->Reverse || (def->Type && *def->Type == "@json") ||
            (def->HasDirection && def->Direction) ||
            (!def->Container.empty() && !(def->Container.size() == 1 && def->Container[0] == "@set")))
            Plain_ = false;
    }
    return Plain_;
}

std::optional<std::string> TJsonLdContextProcessor::ExpandIriDef(TJsonLdContext& active,
                                                                 std::string_view value,
                                                                 bool documentRelative, bool vocab,
                                                                 const TJsonValue* local, TDefined* defined) {
    if (IsKeyword(value)) return std::string(value);
    // @-forms that are not keywords expand to nothing.
    if (LooksLikeKeyword(value)) return std::nullopt;
    // the common case of a node's key: a full IRI that is no term
    if (!local && value.find(':', 1) != std::string_view::npos && !active.Term(value)) {
        const auto colon = value.find(':', 1);
        const std::string_view prefix = value.substr(0, colon), suffix = value.substr(colon + 1);
        const TJsonLdTermDef* p = active.Term(prefix);
        if (prefix != "_" && suffix.substr(0, 2) != "//" && !(p && p->Iri && p->Prefix) && IsAbsIri(value))
            return std::string(value);
    }
    const std::string v(value);
    // During context processing, a value naming a term of the same local context gets that term
    // defined first.
    if (local && defined && Has(*local, v)) {
        auto it = defined->find(v);
        if (it == defined->end() || !it->second)
            CreateTermDef(active, *local, v, *defined, active.OriginalBase, false, false, {}, true);
    }
    if (const TJsonLdTermDef* d = active.Term(v)) {
        if (d->Iri && IsKeyword(*d->Iri)) return d->Iri;
        // With vocab a term yields its IRI, which is nullopt for a term defined as null.
        if (vocab) return d->Iri;
    }
    const auto colon = v.find(':', 1);
    if (colon != std::string::npos) {
        std::string prefix = v.substr(0, colon), suffix = v.substr(colon + 1);
        if (prefix == "_" || suffix.rfind("//", 0) == 0) return v;
        if (local && defined && Has(*local, prefix)) {
            auto it = defined->find(prefix);
            if (it == defined->end() || !it->second)
                CreateTermDef(active, *local, prefix, *defined, active.OriginalBase, false, false, {}, true);
        }
        if (const TJsonLdTermDef* p = active.Term(prefix); p && p->Iri && p->Prefix) return *p->Iri + suffix;
        if (IsAbsIri(v)) return v;
    }
    // Otherwise @vocab is prepended when allowed, else the value is resolved against the base.
    if (vocab && active.Vocab) return *active.Vocab + v;
    if (documentRelative) {
        if (active.Base) return ResolveIri(*active.Base, v);
        // Without a base, a relative value is kept as written.
        return v;
    }
    return v;
}

} // namespace quandrel
