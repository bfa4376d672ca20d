/*
 * Maps convert types, file extensions and item types to the names of the classes a session is
 * built from, and builds those objects by name through the class registry. A subclass fills the
 * extension map, the file settings, the form classes and the per-role source and destination class
 * lists, and Initialize clears and refills them in that order. Each New* method looks up a class
 * name by item type and role, turns it into the registry name with Qualified, and constructs the
 * object. Set options and item-map options are instead picked from the session kind (1-to-1,
 * N-to-1, N-to-N), and a kind with no matching class raises an exception that names the convert
 * type.
 */
#include "session/SessionObjectFactory.h"

#include "base/Exception.h"
#include "base/Log.h" // TLogFile, held by the outputers
#include "base/Settings.h"
#include "engine/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"

#include <filesystem>

namespace quandrel {

void RegisterSessionClasses() {
    // Only these three options classes are registered here; the other registered names, such as
    // the controllers and UI packages, must be registered elsewhere before their New* method is
    // called.
    TRttiUtil::RegisterType<TRdfSourceOptions>();
    TRttiUtil::RegisterType<TFolderChoiceOptions>();
    TRttiUtil::RegisterType<TTableDestOptions>();
}

TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

void TConvertSessionObjectFactory::Initialize() {
    // Each container is cleared before it is filled, so calling Initialize again does not add
    // entries twice.
    ExtensionMap.clear();
    FillExtensionMap();
    FileSettings.clear();
    FillFileSettings();
    FormClasses.clear();
    FillFormClasses();
    SourceClasses.clear();
    DestClasses.clear();
    RegisterClasses();
}

void TConvertSessionObjectFactory::RegisterSourceClass(const std::string& type, const std::string& role,
                                                       const std::string& className) {
    // Entries keep the order they were registered in, and LookupClass returns the first one whose
    // type matches, so a later duplicate registration for the same type and role is never found.
    SourceClasses[role].emplace_back(type, className);
}

void TConvertSessionObjectFactory::RegisterDestClass(const std::string& type, const std::string& role,
                                                     const std::string& className) {
    DestClasses[role].emplace_back(type, className);
}

namespace {

// Compares letter case only for ASCII letters, byte by byte, so "RDF" matches "Rdf".
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string LookupClass(const std::map<std::string, TConvertSessionObjectFactory::TTypeClassList>& classes,
                        std::string type, const std::string& role, const char* operation, const char* side) {
    // Csv and Tsv share the Txt classes, so they need no registrations of their own.
    if (type == "Csv" || type == "Tsv") type = "Txt";
    const std::string prefix = std::string("TConvertSessionObjectFactory.") + operation + " ";
    const std::string suffix = std::string(" Error ") + side + "/ClassType: " + type + "/" + role;
    auto it = classes.find(role);
    // The two messages tell the failures apart: "TryGetValue False" when nothing at all is
    // registered for the role, "Result Empty" when the role exists but no entry has this type and
    // a non-empty class name.
    if (it == classes.end()) throw Exception(prefix + "TryGetValue False" + suffix);
    for (const auto& [t, name] : it->second)
        if (SameText(t, type) && !name.empty()) return name;
    throw Exception(prefix + "Result Empty" + suffix);
}

std::string Qualified(const std::string& className) {
    // Builds the name a class is registered under: "RdfSourceOptions" becomes
    // "URdfSourceOptions.TRdfSourceOptions".
    return "U" + className + ".T" + className;
}

} // namespace

std::string TConvertSessionObjectFactory::GetSourceClassName(const std::string& sourceType,
                                                             const std::string& role) const {
    return LookupClass(SourceClasses, sourceType, role, "GetSourceTypeClass", "SourceType");
}

std::string TConvertSessionObjectFactory::GetDestClassName(const std::string& destType,
                                                           const std::string& role) const {
    return LookupClass(DestClasses, destType, role, "GetDestTypeClass", "DestType");
}

std::unique_ptr<TSourceOptions>
TConvertSessionObjectFactory::NewSourceOptions(const std::string& sourceType) const {
    return TRttiUtil::CreateObject<TSourceOptions>(
        Qualified(GetSourceClassName(sourceType, "SourceOptions")));
}

std::unique_ptr<TSourceSetChoiceOptions>
TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const std::string& sourceType) const {
    return TRttiUtil::CreateObject<TSourceSetChoiceOptions>(
        Qualified(GetSourceClassName(sourceType, "SourceSetChoiceOptions")));
}

std::unique_ptr<TDestOptions>
TConvertSessionObjectFactory::NewDestOptions(const std::string& destType) const {
    return TRttiUtil::CreateObject<TDestOptions>(Qualified(GetDestClassName(destType, "DestOptions")));
}

// Defines one method per component role: it looks up the class name for the type and role and
// constructs the component under the given owner.
#define QUANDREL_NEW_COMPONENT(Op, Getter, Role)                                                             \
    std::unique_ptr<TComponent> TConvertSessionObjectFactory::Op(const std::string& type, TComponent* owner) \
        const {                                                                                              \
        return TRttiUtil::CreateComponent(Qualified(Getter(type, Role)), owner);                             \
    }
QUANDREL_NEW_COMPONENT(NewSourceUIPackage, GetSourceClassName, "SourceUIPackage")
QUANDREL_NEW_COMPONENT(NewSourceController, GetSourceClassName, "SourceController")
QUANDREL_NEW_COMPONENT(NewSourceSetChoiceUIPackage, GetSourceClassName, "SourceSetChoiceUIPackage")
QUANDREL_NEW_COMPONENT(NewSourceSetChoiceController, GetSourceClassName, "SourceSetChoiceController")
QUANDREL_NEW_COMPONENT(NewDestUIPackage, GetDestClassName, "DestUIPackage")
QUANDREL_NEW_COMPONENT(NewDestController, GetDestClassName, "DestController")
#undef QUANDREL_NEW_COMPONENT

void TConvertSessionObjectFactory::KindError(const std::string& operation,
                                             const TConvertTypeOptions& options) {
    throw Exception("TConvertSessionObjectFactory." + operation +
                    " Error ConvertTypeOptions: " + options.GetDescription());
}

std::unique_ptr<TSourceSetOptions>
TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& o) {
    // A 1-to-1 session keeps the source type as it stands, while both set kinds pass the type
    // through StripSet and differ only in the set-type text handed to the options.
    if (o.Is1To1()) return std::make_unique<T1ItemSourceSetOptions>(*this, o.SourceType);
    if (o.IsNTo1())
        return std::make_unique<TNItemSourceSetOptions>(*this, TConvertTypeOptions::StripSet(o.SourceType),
                                                        "SetTypeNTo1");
    if (o.IsNToN())
        return std::make_unique<TNItemSourceSetOptions>(*this, TConvertTypeOptions::StripSet(o.SourceType),
                                                        "SetTypeNToN");
    KindError("NewSourceSetOptions", o);
}

std::unique_ptr<TDestSetOptions>
TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& o) {
    // An N-to-1 session writes into a single destination, so it uses the same destination set
    // options as 1-to-1.
    if (o.Is1To1() || o.IsNTo1()) return std::make_unique<T1ItemDestSetOptions>(*this, o.DestType);
    if (o.IsNToN()) {
        // A set of destination tables needs its container options, which this product has none of.
        GetDestClassName(TConvertTypeOptions::StripSet(o.DestType), "DestSetContainOptions");
    }
    KindError("NewDestSetOptions", o);
}

std::unique_ptr<TItemMapOptions>
TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& o) const {
    if (o.Is1To1()) return std::make_unique<T1To1ItemMapOptions>();
    if (o.IsNTo1()) return std::make_unique<TNTo1ItemMapOptions>();
    // N-to-N has no item-map options, so it falls through to KindError.
    KindError("NewItemMapOptions", o);
}

TSessionFileSetting TConvertSessionObjectFactory::GetFileSetting(const std::string& convertType) const {
    auto it = FileSettings.find(convertType);
    // A copy is returned, so callers cannot change the stored settings through it.
    return it == FileSettings.end() ? TSessionFileSetting{} : it->second;
}

std::string TConvertSessionObjectFactory::GetConvertTypeForExt(const std::string& ext) const {
    // A linear search in registration order with exact comparison: ".rif" gives "RdfToTable",
    // ".RIF" gives "".
    for (const auto& [e, type] : ExtensionMap)
        if (e == ext) return type;
    return "";
}

bool TConvertSessionObjectFactory::IsFileSourceType(const std::string& type) {
    for (const char* t : {"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"})
        if (type == t) return true;
    return false;
}

bool TConvertSessionObjectFactory::IsSessionFile(const std::string& path) const {
    // The extension includes its point: "a.rif" gives ".rif", and a name without a point gives "",
    // which is refused before any lookup.
    std::string ext = std::filesystem::path(path).extension().string();
    return !ext.empty() && !GetConvertTypeForExt(ext).empty();
}

std::unique_ptr<TConvertOutputer>
TConvertSessionObjectFactory::CreateLogOutputer(const std::string& path, const std::string& logFile) {
    // The path argument is not used; only the log file decides where the lines go.
    auto outputer = std::make_unique<TLogConvertOutputer>();
    outputer->SetLogFile(logFile);
    return outputer;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const std::string& path) {
    // Qualified with the namespace, because the unqualified name inside this member would find the
    // member itself and recurse.
    return ::quandrel::LoadSession(*this, path);
}

std::unique_ptr<TConvertSessionExecutor>
TConvertSessionObjectFactory::CreateSessionExecutor(const std::string&) {
    return std::make_unique<TConvertSessionExecutor>();
}

std::vector<std::string>
TConvertSessionObjectFactory::GetRecentSessionFiles(const std::string& convertType) const {
    TSessionFileSetting setting = GetFileSetting(convertType);
    // A convert type with no recent list, or an unknown one, gives an empty list without reading
    // the user settings.
    if (setting.ListName.empty()) return {};
    return TSettings::CurrentUser().ReadMruList(ProgramSettingsKey, setting.ListName);
}

// ---- TBrisktalSessionObjectFactory ----

TBrisktalSessionObjectFactory::TBrisktalSessionObjectFactory() {
    // Registration runs before Initialize, so the options classes can be created by name as soon
    // as the constructor returns.
    RegisterSessionClasses();
    // Initialize is called here and not in the base constructor, because its fill steps are
    // virtual and only reach these overrides once this part of the object exists.
    Initialize();
}

void TBrisktalSessionObjectFactory::FillExtensionMap() {
    ExtensionMap.emplace_back(".rif", "RdfToTable");
    ExtensionMap.emplace_back(".rin", "RdfSetToTable");
}

void TBrisktalSessionObjectFactory::FillFileSettings() {
    // Fields in order: recent list name, file-dialog filter, default extension without its point,
    // and section name.
    FileSettings["RdfToTable"] = {"1To1SessionList", "1 To 1 Rdf Import Session (*.rif)|*.rif", "rif",
                                  "Load"};
    FileSettings["RdfSetToTable"] = {"NTo1SessionList", "N To 1 Rdf Import Session (*.rin)|*.rin", "rin",
                                     "Load"};
}

void TBrisktalSessionObjectFactory::RegisterClasses() {
    RegisterSourceClass("Rdf", "SourceUIPackage", "RdfSourceUIPackage");
    RegisterSourceClass("Rdf", "SourceOptions", "RdfSourceOptions");
    RegisterSourceClass("Rdf", "SourceController", "RdfSourceController");
    RegisterSourceClass("Rdf", "SourceSetChoiceUIPackage", "FolderChoiceUIPackage");
    RegisterSourceClass("Rdf", "SourceSetChoiceOptions", "FolderChoiceOptions");
    RegisterSourceClass("Rdf", "SourceSetChoiceController", "FolderChoiceController");
    RegisterDestClass("Table", "DestUIPackage", "TableDestUIPackage");
    RegisterDestClass("Table", "DestOptions", "TableDestOptions");
    RegisterDestClass("Table", "DestController", "TableDestController");
}

} // namespace quandrel
