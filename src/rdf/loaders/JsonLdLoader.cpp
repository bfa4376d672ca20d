#include "rdf/loaders/JsonLdLoader.h"

#include "base/Exception.h"
#include "rdf/syntax/RdfUtil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quandrel {

namespace {
constexpr int kMaxDepth = 2000;
}

void TJsonLdWalker::ReadContext(const TJsonValue& obj) {
    IdAlias.clear();
    ValueAlias.clear();
    TypeAlias.clear();
    const TJsonValue* ctx = obj.Member("@context");
    if (!ctx || !ctx->IsObject()) return;
    for (auto& [name, v] : ctx->Members) {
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

std::string TJsonLdWalker::Identifier(const TJsonValue& obj) {
    const char* keys[] = {"@id", "id"};
    const TJsonValue* found = nullptr;
    for (auto k : keys)
        if (!found) found = obj.Member(k);
    if (!found && !IdAlias.empty()) found = obj.Member(IdAlias);
    if (!found) found = obj.Member("@value");
    if (!found) found = obj.Member("value");
    if (!found && !ValueAlias.empty()) found = obj.Member(ValueAlias);
    if (found && found->IsScalar()) {
        CurrentId = found->ValueText();
    } else {
        CurrentId = "_:b" + std::to_string(BlankCounter++);
    }
    return CurrentId;
}

void TJsonLdWalker::Members(const std::string& id, const TJsonValue& obj) {
    for (auto& [name, v] : obj.Members) {
        if (name == "@context") continue;
        Walk(id, name, v);
    }
}

void TJsonLdWalker::Emit(const std::string& subject, const std::string& key, const std::string& value,
                         std::string_view datatype, bool literal) {
    if (key == "@id" || key == "id" || (!IdAlias.empty() && key == IdAlias) || key == "@value" ||
        key == "value" || (!ValueAlias.empty() && key == ValueAlias))
        return;
    const bool typeKey = key == "@type" || key == "type" || (!TypeAlias.empty() && key == TypeAlias);
    if (typeKey) {
        std::string cls = TypeLocalName(value);
        if (OnClass) OnClass(cls);
        if (OnTriple) OnTriple(subject, key[0] == '@' ? std::string_view(key).substr(1) : key, cls, {}, true);
        return;
    }
    if (!key.empty() && key[0] == '@') return;
    if (OnTriple) OnTriple(subject, key, value, datatype, literal);
}

void TJsonLdWalker::Walk(const std::string& subject, const std::string& key, const TJsonValue& v) {
    if (++Depth > kMaxDepth) {
        --Depth;
        throw Exception("JSON nesting is too deep");
    }
    if (v.IsArray()) {
        if (key == "@graph") {
            for (auto& item : v.Items) {
                if (!item.IsObject()) {
                    Walk(subject, key, item);
                    continue;
                }
                std::string id = Identifier(item);
                Members(id, item);
            }
        } else {
            for (auto& item : v.Items)
                Walk(subject, key, item);
        }
    } else if (v.IsObject()) {
        bool allObjects = true;
        for (auto& [n, m] : v.Members)
            if (!m.IsObject()) allObjects = false;
        if (allObjects) {
            for (auto& [n, m] : v.Members)
                Walk(subject, n == "@graph" ? n : key + "_" + LocalName(n), m);
        } else if (const TJsonValue* value = v.Member("@value");
                   value && value->IsScalar() && !subject.empty()) {
            // a value object: its language or datatype travels with the value
            std::string datatype;
            if (const TJsonValue* lang = v.Member("@language"); lang && lang->IsScalar())
                datatype = lang->Text;
            else if (const TJsonValue* type = v.Member("@type"); type && type->IsScalar())
                datatype = type->Text;
            Emit(subject, key, value->ValueText(), datatype, true);
        } else {
            ReadContext(v);
            std::string id = Identifier(v);
            Members(id, v);
            if (v.Members.size() == 1 && v.Members[0].second.IsArray() &&
                v.Members[0].second.Items.size() == 1) {
                const TJsonValue& only = v.Members[0].second.Items[0];
                if (const TJsonValue* inner = only.Member("@id"); inner && inner->IsScalar())
                    id = inner->Text;
            }
            if (!subject.empty() && !key.empty()) Emit(subject, key, id, {}, false);
        }
    } else {
        Emit(subject, key, v.ValueText(), {}, true);
    }
    --Depth;
}

TJsonLdLoader::TJsonLdLoader(const std::string& fileName) : TRdfLoader(fileName) {
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb"))
        std::fclose(f);
    else
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    Walker.OnTriple = [this](std::string_view s, std::string_view k, std::string_view v, std::string_view dt,
                             bool literal) {
        AddTriple(s, k, v, {}, dt, literal);
        ++TriplesAdded;
    };
    Walker.OnClass = [this](std::string_view c) {
        if (!Classes->Contains(c)) Classes->Add(c);
    };
    Walker.OnPrefix = [this](std::string_view name, std::string_view iri) { Prefixes->Set(name, iri); };
}

void TJsonLdLoader::Load(bool all) {
    if (!JsonReader->IsObjectSequence()) {
        Walker.WalkRoot(*JsonReader->Value);
        StatementCount = 1; // the document
        More = false;
    } else {
        std::int64_t n = 0;
        More = true;
        while (all || n < BatchSize) {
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
        while (BadReported < JsonReader->BadObjects) {
            ++BadReported;
            TRdfDiagnostic d;
            d.File = FileName;
            d.Line = JsonReader->LastErrorLine;
            d.Message = JsonReader->LastError;
            ReportDiagnostic(d);
        }
    }
    if (!More) FinishDiagnostics();
}

void TJsonLdLoader::LoadFirst() {
    TriplesAdded = 0;
    Walker.BlankCounter = 0;
    JsonReader = TJsonNodeCache::GetReader(FileName);
    JsonReader->Rewind();
    HaveNext = false;
    if (JsonReader->IsObjectSequence()) JsonReader->Value.reset();
    Load(LoadAll);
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
    Table->Clear();
    if (!JsonReader) {
        LoadFirst();
        return;
    }
    Load(false);
}

void TJsonLdLoader::Restart() {
    Table->Clear();
    TriplesAdded = 0;
    Walker.BlankCounter = 0; // the same identifiers on every pass
    if (!JsonReader) JsonReader = TJsonNodeCache::GetReader(FileName);
    JsonReader->Rewind();
    HaveNext = false;
    Load(false);
}

} // namespace quandrel
