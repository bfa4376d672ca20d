#pragma once
// Class registry: qualified class name ("UModule.TClass") to constructor, so that database-specific
// classes are found by database kind and role ("DBDictionary", "Writer", ...).
// Registration is explicit: each subsystem has a Register...Classes() function called at start-up
// (static registrars would be dropped by the linker from static libraries).
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace quandrel {

// Root of the classes the registry constructs.
class TObject {
public:
    virtual ~TObject() = default;
};

// Root of registry-constructed user-interface parts; Owner is not owned.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr) : Owner(owner) {}
    TComponent* Owner = nullptr;
};

// The class name of a C++ type without namespaces ("quandrel::TRdfReader" gives "TRdfReader").
std::string ClassNameOfType(const std::type_info& type);
// The class name of an object's dynamic type.
std::string ClassNameOf(const TObject& object);

class TRttiUtil {
public:
    using TObjectCtor = std::function<std::unique_ptr<TObject>()>;
    using TComponentCtor = std::function<std::unique_ptr<TComponent>(TComponent* owner)>;

    // Registers a constructor under a qualified name; a second registration replaces the first.
    static void RegisterType(const std::string& qualifiedName, TObjectCtor ctor);
    static void RegisterComponent(const std::string& qualifiedName, TComponentCtor ctor);

    // Registers T under "U<Name>.T<Name>", its module named after the class.
    template <class T> static void RegisterType() {
        RegisterType(DefaultQualifiedName(ClassNameOfType(typeid(T))),
                     [] { return std::unique_ptr<TObject>(new T()); });
    }
    template <class T> static void RegisterComponent() {
        RegisterComponent(DefaultQualifiedName(ClassNameOfType(typeid(T))),
                          [](TComponent* owner) { return std::unique_ptr<TComponent>(new T(owner)); });
    }

    static bool IsRegistered(const std::string& qualifiedName);

    // Unknown names log "Can not find class type: <name>" at error level to "Global" and raise it.
    static std::unique_ptr<TObject> CreateObject(const std::string& qualifiedName);
    static std::unique_ptr<TComponent> CreateComponent(const std::string& qualifiedName,
                                                       TComponent* owner = nullptr);

    // Typed variants: an object of another class raises
    // "Cast Error: TObject to <wanted>, Real type: <actual>" ("TComponent" for components).
    template <class T> static std::unique_ptr<T> CreateObject(const std::string& qualifiedName) {
        auto obj = CreateObject(qualifiedName);
        if (auto* t = dynamic_cast<T*>(obj.get())) {
            obj.release();
            return std::unique_ptr<T>(t);
        }
        ThrowCastError("TObject", ClassNameOfType(typeid(T)), ClassNameOf(*obj));
    }
    template <class T>
    static std::unique_ptr<T> CreateComponent(const std::string& qualifiedName, TComponent* owner = nullptr) {
        auto obj = CreateComponent(qualifiedName, owner);
        if (auto* t = dynamic_cast<T*>(obj.get())) {
            obj.release();
            return std::unique_ptr<T>(t);
        }
        ThrowCastError("TComponent", ClassNameOfType(typeid(T)), ClassNameOf(*obj));
    }

    // "TPostgresDBDictionary" gives "UPostgresDBDictionary.TPostgresDBDictionary".
    static std::string DefaultQualifiedName(const std::string& className);
    // "U" + K + role + "." + "T" + K + role, K = NormalizeKind(kindOrProvider).
    static std::string QualifiedClassName(const std::string& kindOrProvider, const std::string& role);
    // First hit, lower-cased contains: "postgres" -> Postgres, "sql server" -> MsSql, "mysql" -> Mysql,
    // "sqlite" -> Sqlite, "dbf" -> DBF; anything else unchanged.
    static std::string NormalizeKind(const std::string& kindOrProvider);
    // "My" -> Mysql, "Ora" -> Oracle, "PG" -> Postgres, "Sql" -> MsSql, "Mdb" -> Access; others unchanged.
    static std::string ExpandKindCode(const std::string& code);

    [[noreturn]] static void ThrowCastError(const std::string& base, const std::string& wanted,
                                            const std::string& actual);
};

} // namespace quandrel
