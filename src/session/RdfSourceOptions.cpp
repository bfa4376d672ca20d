#include "session/RdfSourceOptions.h"

#include <filesystem>

#include "app/Exception.h"

#if __has_include("rdf/RdfReader.h")
#include "rdf/RdfReader.h"
#define QUANDREL_HAVE_RDF_READER 1
#endif
#if __has_include("rdf/RdfUtil.h")
#include "rdf/RdfUtil.h"
#define QUANDREL_HAVE_RDF_UTIL 1
#endif

namespace quandrel {

namespace {

std::string ShortClassName(const std::string& iri) {
#ifdef QUANDREL_HAVE_RDF_UTIL
    return LocalName(iri);
#else
    // The short-name rules of the RDF layer, for builds that do not have it yet.
    std::string t = iri;
    if (t.size() >= 2 && t.front() == '<') {
        std::size_t close = t.find('>');
        if (close != std::string::npos) t = t.substr(1, close - 1);
    }
    if (std::size_t p = t.find("http://"); p != std::string::npos)
        t = t.substr(p + 7);
    else if (std::size_t q = t.find("https://"); q != std::string::npos)
        t = t.substr(q + 8);
    if (std::size_t h = t.rfind('#'); h != std::string::npos) return t.substr(h + 1);
    if (!t.empty() && (t[0] == ':' || t[0] == '@')) return t.substr(1);
    if (std::size_t c = t.find(':'); c != std::string::npos) {
        t[c] = '_';
        return t;
    }
    if (std::size_t s = t.rfind('/'); s != std::string::npos) return t.substr(s + 1);
    return t;
#endif
}

} // namespace

void TRdfSourceOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    TFileSourceOptions::SaveToIni(ini, section);
    ini.WriteString(section, "RdfDataMode", DataMode);
    ini.WriteString(section, "RdfClassType", ClassType);
}

void TRdfSourceOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    TFileSourceOptions::LoadFromIni(ini, section);
    DataMode = ini.ReadString(section, "RdfDataMode");
    SetClassType(ini.ReadString(section, "RdfClassType"));
}

bool TRdfSourceOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TRdfSourceOptions*>(&other);
    if (!o || DataMode != o->DataMode) return false;
    if (IsRelational() && ClassType != o->ClassType) return false;
    return TFileSourceOptions::SameAs(other);
}

void TRdfSourceOptions::SetClassType(const std::string& classType) {
    ClassType = classType;
    if (IsRelational() && !ClassType.empty()) ItemTitle = ShortClassName(ClassType);
}

std::string TRdfSourceOptions::GetSourceDescription() const {
    if (!SourceUrl.empty()) return SourceUrl;
    std::string d = SourceFile + " DataMode: " + DataMode;
    if (IsRelational()) d += " ClassType: " + ClassType;
    return d;
}

#ifdef QUANDREL_HAVE_RDF_READER

void TRdfSourceOptions::CreateReader() {
    auto reader = std::make_unique<TRdfReader>();
    RdfReader = reader.get();
    Reader = std::move(reader);
}

void TRdfSourceOptions::PrepareReader() {
    TFileSourceOptions::PrepareReader();
    if (!RdfReader) return;
    RdfReader->SetFileName(GetSourceFile());
    // Any mode other than "Relational" reads as S-P-O, so field names and rows always agree.
    RdfReader->DataMode = IsRelational() ? "Relational" : "S-P-O";
    RdfReader->ClassType = ClassType;
    if (IsRelational() && !ClassType.empty()) ItemTitle = ShortClassName(ClassType);
}

#else

void TRdfSourceOptions::CreateReader() {
    throw Exception("TRdfSourceOptions.CreateReader: this build has no RDF reader");
}

void TRdfSourceOptions::PrepareReader() {
    TFileSourceOptions::PrepareReader();
    if (IsRelational() && !ClassType.empty()) ItemTitle = ShortClassName(ClassType);
}

#endif

} // namespace quandrel
