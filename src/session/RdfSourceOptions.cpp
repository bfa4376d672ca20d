/*
 * Stores, compares and applies the options of an RDF source: the data mode, the class type, a
 * folder of contexts for Quads, and the classes and foreign-key choice for the Tables mode. Saving
 * writes only the keys of the active mode, and SameAs compares only the members that mode uses.
 * CreateReader must run before PrepareReader, which hands the mode, class type and contexts folder
 * to the RDF reader, and Refresh and GuessTypes force every column to text outside the Relational
 * mode.
 */
#include "session/RdfSourceOptions.h"

#include "base/Exception.h"
#include "engine/TableStruct.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/table/RdfReader.h"

#include <algorithm>
#include <filesystem>

namespace quandrel {

namespace {

std::string ShortClassName(const std::string& iri) {
    return LocalName(iri);
}

} // namespace

void TRdfSourceOptions::SaveToIni(TSessionIni& ini, const std::string& section) {
    TFileSourceOptions::SaveToIni(ini, section);
    ini.WriteString(section, "RdfDataMode", DataMode);
    ini.WriteString(section, "RdfClassType", ClassType);
    // An empty folder writes no key; loading then reads it back as empty.
    if (!ContextsDir.empty()) ini.WriteString(section, "RdfContextsDir", ContextsDir);
    // The class list and foreign-key flag are written only in the Tables mode.
    if (IsTables()) {
        std::string classes;
        for (const auto& c : TablesClasses)
            classes += (classes.empty() ? "" : " ") + c;
        ini.WriteString(section, "TablesClasses", classes);
        ini.WriteBool(section, "TablesForeignKeys", TablesForeignKeys);
    }
}

void TRdfSourceOptions::LoadFromIni(const TSessionIni& ini, const std::string& section) {
    TFileSourceOptions::LoadFromIni(ini, section);
    DataMode = ini.ReadString(section, "RdfDataMode");
    SetClassType(ini.ReadString(section, "RdfClassType"));
    ContextsDir = ini.ReadString(section, "RdfContextsDir");
    TablesClasses.clear();
    const std::string classes = ini.ReadString(section, "TablesClasses");
    // Splits on spaces and tabs, skipping empty pieces, so "A  B" gives "A" and "B".
    for (std::size_t start = 0; start < classes.size();) {
        const std::size_t end = std::min(classes.find_first_of(" \t", start), classes.size());
        if (end > start) TablesClasses.push_back(classes.substr(start, end - start));
        start = end + 1;
    }
    TablesForeignKeys = ini.ReadBool(section, "TablesForeignKeys", false);
}

bool TRdfSourceOptions::SameAs(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TRdfSourceOptions*>(&other);
    // After the mode matches, only the members that mode uses are compared, then the file source
    // keys.
    if (!o || DataMode != o->DataMode) return false;
    if (IsRelational() && ClassType != o->ClassType) return false;
    if (IsQuads() && ContextsDir != o->ContextsDir) return false;
    if (IsTables() && (TablesClasses != o->TablesClasses || TablesForeignKeys != o->TablesForeignKeys))
        return false;
    return TFileSourceOptions::SameAs(other);
}

namespace {
void AllText(TTableStruct& structure, TFieldType type) {
    for (auto& [name, t] : structure.FieldTypes)
        t = type;
}
} // namespace

void TRdfSourceOptions::Refresh() {
    TFileSourceOptions::Refresh();
    // Quads columns become memo and all other non-Relational columns become string.
    if (!IsRelational()) AllText(*TableStruct, IsQuads() ? ftMemo : ftString);
}

void TRdfSourceOptions::GuessTypes() {
    TFileSourceOptions::GuessTypes();
    if (!IsRelational()) AllText(*TableStruct, IsQuads() ? ftMemo : ftString);
}

void TRdfSourceOptions::SetClassType(const std::string& classType) {
    ClassType = classType;
    // The item title becomes the class's local name only in the Relational mode with a class set.
    if (IsRelational() && !ClassType.empty()) ItemTitle = ShortClassName(ClassType);
}

std::string TRdfSourceOptions::GetSourceDescription() const {
    // An address, when set, is the whole description.
    if (!SourceUrl.empty()) return SourceUrl;
    std::string d = SourceFile + " DataMode: " + DataMode;
    if (IsTables() && !TablesClasses.empty()) {
        d += " Classes:";
        for (const auto& c : TablesClasses)
            d += " " + c;
    }
    if (IsRelational()) d += " ClassType: " + ClassType;
    return d;
}

void TRdfSourceOptions::CreateReader() {
    auto reader = std::make_unique<TRdfReader>();
    // The raw pointer is taken before the move, so it refers to the object Reader then owns.
    RdfReader = reader.get();
    Reader = std::move(reader);
}

void TRdfSourceOptions::PrepareReader() {
    TFileSourceOptions::PrepareReader();
    // Without an RDF reader there is nothing more to set.
    if (!RdfReader) return;
    RdfReader->SetFileName(GetSourceFile());
    // Any mode other than "Relational" and "Quads" reads as S-P-O, so field names and rows
    // always agree.
    RdfReader->DataMode = IsRelational() ? "Relational" : IsQuads() ? "Quads" : "S-P-O";
    RdfReader->ClassType = ClassType;
    // Outside the Quads mode the reader gets no contexts folder, whatever is stored.
    RdfReader->QuadsOptions.ContextsDir = IsQuads() ? ContextsDir : std::string();
    if (IsRelational() && !ClassType.empty()) ItemTitle = ShortClassName(ClassType);
}

} // namespace quandrel
