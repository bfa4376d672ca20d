/*
 * Keeps a process-wide, case-insensitive map from qualified class names to constructors, filled by
 * RegisterType and RegisterComponent and read by the Create methods. Each entry carries either an
 * object constructor or a component constructor, and CreateObject and CreateComponent can build
 * from either kind, casting where needed. Failed lookups are logged and raised from one place,
 * Find. ClassNameOfType turns a demangled type name into the short class name from which default
 * qualified names are built.
 */
#include "RttiUtil.h"

#include "Exception.h"
#include "Log.h"

#include <algorithm>
#include <cctype>
#include <cxxabi.h>
#include <map>
#include <mutex>

namespace quandrel {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Register* sets exactly one of the two constructors and leaves the other null; the Create methods
// pick a path by which one is set.
struct TEntry {
    TRttiUtil::TObjectCtor Object;
    TRttiUtil::TComponentCtor Component;
};

// Class names compare without regard to case.
struct TRegistry {
    std::mutex Mutex;
    std::map<std::string, TEntry> Entries;
};

TRegistry& Registry() {
    // Allocated once and never deleted, so the registry stays usable while other static objects
    // are destroyed.
    static auto* r = new TRegistry();
    return *r;
}

// Returns a copy of the entry after the lock is released, so the constructor is called without
// holding the non-recursive mutex; a constructor that itself registers or creates classes cannot
// deadlock.
TEntry Find(const std::string& qualifiedName) {
    {
        auto& r = Registry();
        std::lock_guard<std::mutex> g(r.Mutex);
        auto it = r.Entries.find(Lower(qualifiedName));
        if (it != r.Entries.end()) return it->second;
    }
    std::string msg = "Can not find class type: " + qualifiedName;
    TLog::GetLogger().Error(msg);
    throw Exception(msg);
}

} // namespace

std::string ClassNameOfType(const std::type_info& type) {
    int status = 0;
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // When demangling fails, the raw implementation name is used.
    std::string name = (status == 0 && d) ? d : type.name();
    std::free(d);
    auto lt = name.find('<');
    // The last "::" before the first '<' is the cut, so namespaces inside template arguments
    // survive: "quandrel::TBox<int>" gives "TBox<int>".
    auto cut = name.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

std::string ClassNameOf(const TObject& object) {
    return ClassNameOfType(typeid(object));
}

void TRttiUtil::RegisterType(const std::string& qualifiedName, TObjectCtor ctor) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Mutex);
    // Replacing an entry also clears any component constructor registered under the same name.
    r.Entries[Lower(qualifiedName)] = TEntry{std::move(ctor), nullptr};
}

void TRttiUtil::RegisterComponent(const std::string& qualifiedName, TComponentCtor ctor) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Mutex);
    r.Entries[Lower(qualifiedName)] = TEntry{nullptr, std::move(ctor)};
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
    auto& r = Registry();
    std::lock_guard<std::mutex> g(r.Mutex);
    return r.Entries.count(Lower(qualifiedName)) > 0;
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const std::string& qualifiedName) {
    TEntry e = Find(qualifiedName);
    // A component entry is built with no owner.
    if (e.Object) return e.Object();
    return e.Component(nullptr);
}

std::unique_ptr<TComponent> TRttiUtil::CreateComponent(const std::string& qualifiedName, TComponent* owner) {
    TEntry e = Find(qualifiedName);
    if (e.Component) return e.Component(owner);
    // An object entry requested as a component must be a TComponent; otherwise obj still owns it
    // and frees it while the cast error unwinds.
    auto obj = e.Object();
    if (auto* c = dynamic_cast<TComponent*>(obj.get())) {
        obj.release();
        return std::unique_ptr<TComponent>(c);
    }
    ThrowCastError("TObject", "TComponent", ClassNameOf(*obj));
}

void TRttiUtil::ThrowCastError(const std::string& base, const std::string& wanted,
                               const std::string& actual) {
    throw Exception("Cast Error: " + base + " to " + wanted + ", Real type: " + actual);
}

std::string TRttiUtil::DefaultQualifiedName(const std::string& className) {
    // "TFoo" gives "UFoo.TFoo"; a name without a leading T keeps it: "Foo" gives "UFoo.Foo".
    std::string module = className;
    if (!module.empty() && module[0] == 'T')
        module[0] = 'U';
    else
        module = "U" + module;
    return module + "." + className;
}

std::string TRttiUtil::QualifiedClassName(const std::string& kindOrProvider, const std::string& role) {
    std::string k = NormalizeKind(kindOrProvider);
    // Example: "postgresql" with role "Writer" normalizes to "Postgres" and gives
    // "UPostgresWriter.TPostgresWriter".
    return "U" + k + role + ".T" + k + role;
}

std::string TRttiUtil::NormalizeKind(const std::string& kindOrProvider) {
    std::string l = Lower(kindOrProvider);
    static const std::pair<const char*, const char*> table[] = {{"postgres", "Postgres"},
                                                                {"sql server", "MsSql"},
                                                                {"mysql", "Mysql"},
                                                                {"sqlite", "Sqlite"},
                                                                {"dbf", "DBF"}};
    // Table order decides ties: a text containing both "postgres" and "mysql" gives Postgres.
    for (auto [needle, kind] : table)
        if (l.find(needle) != std::string::npos) return kind;
    // The unmatched input is returned in its original case, not lower-cased.
    return kindOrProvider;
}

std::string TRttiUtil::ExpandKindCode(const std::string& code) {
    static const std::pair<const char*, const char*> table[] = {
        {"My", "Mysql"}, {"Ora", "Oracle"}, {"PG", "Postgres"}, {"Sql", "MsSql"}, {"Mdb", "Access"}};
    for (auto [c, kind] : table)
        if (code == c) return kind;
    return code;
}

} // namespace quandrel
