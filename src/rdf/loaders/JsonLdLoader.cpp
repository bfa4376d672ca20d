/*
 * Turns parsed JSON values into triples and feeds them to the loader, either a whole document at
 * once or a sequence of objects in batches. The walker recurses over objects and arrays. It gives
 * each node an identifier, which is its id or value member or a generated "_:b" label, emits
 * scalar members as literals, and links nested nodes to their parent. The context aliases, terms
 * and @vocab it tracks are saved and restored around each object that carries a @context. The
 * loader routes the walker's callbacks to AddTriple, the class list and the prefixes, and reads
 * one object ahead to know whether more remain.
 */
#include "rdf/loaders/JsonLdLoader.h"

#include "base/Exception.h"
#include "rdf/syntax/RdfUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quandrel {

namespace {
// Deepest nesting Walk accepts before throwing, which bounds recursion.
constexpr int kMaxDepth = 2000;
}

void TJsonLdWalker::WalkRoot(const TJsonValue& root) {
    // Each top-level value starts with no context. BlankCounter is left as is, so generated labels
    // stay distinct across the objects of one pass.
    IdAlias.clear();
    ValueAlias.clear();
    TypeAlias.clear();
    Terms.clear();
    Vocab.clear();
    HasContext = false;
    Walk({}, {}, root);
}

std::string TJsonLdWalker::DocumentLabel(std::string label) {
    std::string out;
    DocumentLabelTo(label, out);
    return out;
}

// Worked cases: "_:b0" becomes "_:b_0" and "_:b_7" becomes "_:b__7". "_:b" (too short), "_:b_"
// (underscores only) and "_:bx1" (a non-digit) stay unchanged.
void TJsonLdWalker::DocumentLabelTo(std::string_view label, std::string& out) {
    out.assign(label);
    if (label.size() < 4 || label.compare(0, 3, "_:b") != 0) return;
    std::size_t i = 3;
    while (i < label.size() && label[i] == '_')
        ++i;
    if (i == label.size()) return;
    for (std::size_t k = i; k < label.size(); ++k)
        if (label[k] < '0' || label[k] > '9') return;
    out.insert(3, 1, '_');
}

void TJsonLdWalker::ReadContext(const TJsonValue& ctx) {
    // The context itself is never data: it only declares prefixes and keyword aliases.
    HasContext = true;
    // Array items are read in order, so later entries override earlier aliases.
    if (ctx.IsArray()) {
        for (const auto& item : ctx.Items)
            ReadContext(item);
        return;
    }
    // A string context is recognised only for schema.org, trailing slashes ignored; any other
    // string is left unread.
    if (ctx.Kind == TJsonKind::String) {
        // the one remote context common enough to know: schema.org maps id and type
        std::string_view iri = ctx.Text;
        while (!iri.empty() && iri.back() == '/')
            iri.remove_suffix(1);
        if (iri == "http://schema.org" || iri == "https://schema.org") {
            IdAlias = "id";
            TypeAlias = "type";
            Vocab = "http://schema.org/"; // the vocabulary that context declares
        }
        return;
    }
    if (!ctx.IsObject()) return;
    for (auto& [name, v] : ctx.Members) {
        // a term defined by an object names its IRI by @id
        const TJsonValue* def = &v;
        // An object definition without @id gives a null def, so no term is recorded.
        if (v.IsObject()) def = v.Member("@id");
        if (name == "@vocab" && v.Kind == TJsonKind::String)
            Vocab = v.Text;
        else if (def && def->Kind == TJsonKind::String && !name.empty() && name[0] != '@' &&
                 !def->Text.empty() && def->Text[0] != '@')
            Terms.emplace_back(name, def->Text);
        // Only scalar definitions are reported as prefixes or checked for keyword aliases.
        if (!v.IsScalar()) continue;
        if (OnPrefix) OnPrefix(name, v.Text);
        if (v.Text == "@id")
            IdAlias = name;
        else if (v.Text == "@value")
            ValueAlias = name;
        else if (v.Text == "@type")
            TypeAlias = name;
    }
}

std::string TJsonLdWalker::ExpandType(std::string_view value) const {
    auto term = [&](std::string_view name) -> const std::string* {
        for (auto it = Terms.rbegin(); it != Terms.rend(); ++it) // the innermost definition wins
            if (it->first == name) return &it->second;
        return nullptr;
    };
    std::string out(value);
    // a term may stand for a prefixed name, whose prefix is itself a term: a few rounds at most
    for (int round = 0; round < 4; ++round) {
        const std::size_t colon = out.find(':');
        if (colon == std::string::npos) {
            if (const std::string* t = term(out)) {
                out = *t;
                continue;
            }
            if (!Vocab.empty()) out = Vocab + out;
            return out;
        }
        const std::string_view prefix = std::string_view(out).substr(0, colon);
        if (prefix == "_" || out.compare(colon + 1, 2, "//") == 0) return out; // blank node, IRI
        const std::string* ns = term(prefix);
        // An unknown prefix leaves the value as written.
        if (!ns) return out;
        out = *ns + out.substr(colon + 1);
    }
    return out;
}

bool TJsonLdWalker::IsIdKey(std::string_view key) const {
    // Plain "id" counts only outside any context, and likewise "value" below.
    return key == "@id" || (!HasContext && key == "id") || (!IdAlias.empty() && key == IdAlias);
}

bool TJsonLdWalker::IsValueKey(std::string_view key) const {
    return key == "@value" || (!HasContext && key == "value") || (!ValueAlias.empty() && key == ValueAlias);
}

// The first of @id, id, IdAlias, @value, value and ValueAlias found wins. A scalar becomes the
// identifier, with document labels renamed; otherwise a fresh "_:b" label is made. CurrentId is
// overwritten by the next call, so callers copy it.
const std::string& TJsonLdWalker::Identifier(const TJsonValue& obj) {
    const TJsonValue* found = obj.Member("@id");
    if (!found && !HasContext) found = obj.Member("id");
    if (!found && !IdAlias.empty()) found = obj.Member(IdAlias);
    if (!found) found = obj.Member("@value");
    if (!found && !HasContext) found = obj.Member("value");
    if (!found && !ValueAlias.empty()) found = obj.Member(ValueAlias);
    if (found && found->IsScalar()) {
        DocumentLabelTo(found->ValueView(), CurrentId);
    } else {
        CurrentId = "_:b";
        CurrentId += std::to_string(BlankCounter++);
    }
    return CurrentId;
}

void TJsonLdWalker::Members(std::string_view id, const TJsonValue& obj) {
    for (auto& [name, v] : obj.Members) {
        // The context was already applied by Walk.
        if (name == "@context") continue;
        Walk(id, name, v);
    }
}

void TJsonLdWalker::Emit(std::string_view subject, std::string_view key, std::string_view value,
                         std::string_view datatype, bool literal, bool language) {
    // Identifier and value members produce no row: they name the node itself.
    if (IsIdKey(key) || IsValueKey(key)) return;
    const bool typeKey = key == "@type" || key == "type" || (!TypeAlias.empty() && key == TypeAlias);
    if (typeKey) {
        // The short class name is the stored object; the expanded IRI goes along only when it
        // differs from it.
        std::string cls = TypeLocalName(value);
        if (OnClass) OnClass(cls);
        const std::string_view name = key[0] == '@' ? key.substr(1) : key;
        if (OnRow) {
            // the short name is the row's object; the IRI it stands for selects the class too
            const std::string iri = ExpandType(value);
            OnRow(subject, name, cls, {}, true, TTripleTable::rowType,
                  iri != cls ? std::string_view(iri) : std::string_view());
        } else if (OnTriple) {
            OnTriple(subject, name, cls, {}, true);
        }
        return;
    }
    // Other keywords are dropped.
    if (!key.empty() && key[0] == '@') return;
    if (OnRow)
        OnRow(subject, key, value, datatype, literal,
              language ? std::uint32_t(TTripleTable::rowLanguage) : 0u, {});
    else if (OnTriple)
        OnTriple(subject, key, value, datatype, literal);
}

void TJsonLdWalker::Walk(std::string_view subject, std::string_view key, const TJsonValue& v) {
    // ParseJson refuses documents nested deeper than this can reach; the check stays as a guard
    if (++Depth > kMaxDepth) {
        --Depth;
        throw Exception("JSON nesting is too deep");
    }
    // this level's identifier and composed key, in storage kept from object to object
    if (Ids.size() <= static_cast<std::size_t>(Depth)) {
        Ids.resize(Depth + 1);
        Keys.resize(Depth + 1);
    }
    // id refers into a deque, so it stays valid while deeper levels are added.
    std::string& id = Ids[Depth];
    if (v.IsArray()) {
        // Object items of @graph become nodes not linked to the enclosing subject. Other items are
        // walked under the key "@graph", which Emit drops.
        if (key == "@graph") {
            for (auto& item : v.Items) {
                if (!item.IsObject()) {
                    Walk(subject, key, item);
                    continue;
                }
                id = Identifier(item);
                Members(id, item);
            }
        } else {
            // Each item of any other array is a value of the same key for the same subject.
            for (auto& item : v.Items)
                Walk(subject, key, item);
        }
    } else if (v.IsObject()) {
        // The keyword members, found in one pass (the first of a name counts); all-objects tells
        // whether every member's value is an object.
        const TJsonValue *ctx = nullptr, *list = nullptr, *set = nullptr, *value = nullptr, *lang = nullptr,
                         *type = nullptr;
        // An empty object counts as all-objects and so emits nothing.
        bool allObjects = true;
        for (auto& [n, m] : v.Members) {
            if (!m.IsObject()) allObjects = false;
            if (n.empty() || n[0] != '@') continue;
            const std::string_view k = std::string_view(n).substr(1);
            const TJsonValue** slot = k == "context"    ? &ctx
                                      : k == "list"     ? &list
                                      : k == "set"      ? &set
                                      : k == "value"    ? &value
                                      : k == "language" ? &lang
                                      : k == "type"     ? &type
                                                        : nullptr;
            if (slot && !*slot) *slot = &m;
        }
        // a context holds for this object and what is nested in it; only then is there anything
        // to put back afterwards
        std::string idAlias, valueAlias, typeAlias, vocab;
        std::size_t terms = 0;
        // HasContext is restored after every object, with or without a context of its own.
        const bool hadContext = HasContext;
        if (ctx) {
            idAlias = IdAlias;
            valueAlias = ValueAlias;
            typeAlias = TypeAlias;
            vocab = Vocab;
            terms = Terms.size();
            ReadContext(*ctx);
            allObjects = false; // an object with a context is a node, never a map of objects
        }
        // @set is handled exactly like @list.
        if (!list) list = set;
        if (list && !subject.empty() && !list->IsObject()) {
            // a list (or set) object: its items are values of the key, in order
            Walk(subject, key, *list);
        } else if (allObjects) {
            // Members are flattened into composed keys: key "addr" with member "home" becomes
            // "addr_home" under the same subject.
            std::string& composed = Keys[Depth];
            for (auto& [n, m] : v.Members) {
                if (n == "@graph") {
                    Walk(subject, n, m);
                } else {
                    composed.assign(key);
                    composed += '_';
                    composed += LocalName(n);
                    Walk(subject, composed, m);
                }
            }
        } else if (value && value->IsScalar() && !subject.empty()) {
            // a value object: its language or datatype travels with the value
            std::string_view datatype;
            const bool tagged = lang && lang->IsScalar();
            if (tagged)
                datatype = lang->Text;
            else if (type && type->IsScalar())
                datatype = type->Text;
            Emit(subject, key, value->ValueView(), datatype, true, tagged);
        } else {
            // The node's own members are emitted under its identifier before the link from its
            // parent.
            id = Identifier(v);
            Members(id, v);
            // When the only member is a one-item array whose item has a scalar @id, the parent
            // link points at that inner identifier instead.
            if (v.Members.size() == 1 && v.Members[0].second.IsArray() &&
                v.Members[0].second.Items.size() == 1) {
                const TJsonValue& only = v.Members[0].second.Items[0];
                if (const TJsonValue* inner = only.Member("@id"); inner && inner->IsScalar())
                    DocumentLabelTo(inner->Text, id);
            }
            // Top-level and keyless objects produce no link.
            if (!subject.empty() && !key.empty()) Emit(subject, key, id, {}, false);
        }
        if (ctx) {
            IdAlias = std::move(idAlias);
            ValueAlias = std::move(valueAlias);
            TypeAlias = std::move(typeAlias);
            Vocab = std::move(vocab);
            // Truncating drops only the terms this object's context added.
            Terms.resize(terms);
        }
        HasContext = hadContext;
    } else {
        // A scalar is a literal with no datatype.
        Emit(subject, key, v.ValueView(), {}, true);
    }
    --Depth;
}

TJsonLdLoader::TJsonLdLoader(const std::string& fileName) : TRdfLoader(fileName) {
    // Opens the file only to fail early with the system's error text; the content is read later
    // through TJsonNodeCache.
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb"))
        std::fclose(f);
    else
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    Walker.OnRow = [this](std::string_view s, std::string_view k, std::string_view v, std::string_view dt,
                          bool literal, std::uint32_t flags, std::string_view classIri) {
        // A value holding U+0000 would be stored cut short: the triple is skipped and reported.
        TRdfStatement st;
        st.Subject.Value = s;
        st.Predicate.Value = k;
        st.Object.Value = v;
        st.Object.Datatype = dt;
        // A term holding U+0000 yields a diagnostic at the reader's current line (0 before any
        // reader exists). The triple is neither stored nor counted.
        if (const char* term = TTextColumnGuard::TermHoldingNul(st)) {
            TRdfDiagnostic d;
            d.File = FileName;
            d.Line = JsonReader ? JsonReader->LinePosition() : 0;
            d.Message = TTextColumnGuard::NulMessage(term);
            ReportDiagnostic(d);
            return;
        }
        AddTriple(s, k, v, {}, dt, literal, flags, classIri);
        ++TriplesAdded;
    };
    Walker.OnClass = [this](std::string_view c) {
        // Each class name is added to the list once.
        if (!Classes->Contains(c)) Classes->Add(c);
    };
    Walker.OnPrefix = [this](std::string_view name, std::string_view iri) { Prefixes->Set(name, iri); };
}

void TJsonLdLoader::Load(bool all) {
    BeginBatch();
    // A single document is walked at once and counts as one statement.
    if (!JsonReader->IsObjectSequence()) {
        Walker.WalkRoot(*JsonReader->Value);
        StatementCount = 1; // the document
        More = false;
    } else {
        do
            LoadObjects(all);
        while (ReadOn(More));
    }
    EndBatch(More);
    // Diagnostics are finished only after the last batch.
    if (!More) FinishDiagnostics();
}

// Walks up to one batch of objects, or all of them when all is set. HaveNext means an object read
// ahead by the previous call is waiting in Value and is walked first.
void TJsonLdLoader::LoadObjects(bool all) {
    std::int64_t n = 0;
    More = true;
    const std::int64_t batch = BatchSizeOr(BatchSize);
    while (all || n < batch) {
        if (!HaveNext && !JsonReader->ReadNextObject()) {
            More = false;
            break;
        }
        HaveNext = false;
        Walker.WalkRoot(*JsonReader->Value);
        ++n;
        ++StatementCount; // one object
    }
    // read one object ahead, so HasMore turns false right after the last one
    if (More) More = HaveNext = JsonReader->ReadNextObject();
    // Every bad object not yet reported gets one diagnostic, each carrying the reader's last error
    // line and message.
    while (BadReported < JsonReader->BadObjects) {
        ++BadReported;
        TRdfDiagnostic d;
        d.File = FileName;
        d.Line = JsonReader->LastErrorLine;
        d.Message = JsonReader->LastError;
        ReportDiagnostic(d);
    }
}

void TJsonLdLoader::LoadFirst() {
    TriplesAdded = 0;
    Walker.BlankCounter = 0;
    JsonReader = TJsonNodeCache::GetReader(FileName);
    JsonReader->Rewind();
    HaveNext = false;
    if (JsonReader->IsObjectSequence()) JsonReader->Value.reset();
    Load(LoadAll);
    // When only part of a sequence was read, triples are scaled by objects. For example, 200 of
    // 1000 objects giving 1500 triples estimates 1000 / 200 × 1500 = 7500. The max covers an
    // object count below the number already read.
    if (!More || !JsonReader->IsObjectSequence() || JsonReader->ObjectsRead == 0)
        RowEstimate = TriplesAdded;
    else
        RowEstimate = static_cast<std::int64_t>(
            std::nearbyint(static_cast<double>(std::max(JsonReader->ObjectCount, JsonReader->ObjectsRead)) /
                           JsonReader->ObjectsRead * TriplesAdded));
}

bool TJsonLdLoader::HasMore() {
    return More;
}

void TJsonLdLoader::LoadNextBatch() {
    // The first call loads through LoadFirst with LoadAll; later calls load one batch.
    if (!JsonReader) {
        LoadFirst();
        return;
    }
    Load(false);
}

// Rewinds and reloads one batch without updating RowEstimate.
void TJsonLdLoader::Restart() {
    ForgetHeld();
    TriplesAdded = 0;
    Walker.BlankCounter = 0; // the same identifiers on every pass
    if (!JsonReader) JsonReader = TJsonNodeCache::GetReader(FileName);
    JsonReader->Rewind();
    HaveNext = false;
    Load(false);
}

} // namespace quandrel
