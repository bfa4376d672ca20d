#pragma once
// The session object factory knows every class a session of this product is made of; the
// generic session, wizard and command-line code ask it instead of naming product classes.
#include "base/RttiUtil.h"
#include "session/ConvertTypeOptions.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quandrel {

class TSourceOptions;
class TSourceSetChoiceOptions;
class TSourceSetOptions;
class TDestOptions;
class TDestSetOptions;
class TItemMapOptions;
class TConvertOutputer;
class TConvertSession;
class TConvertSessionExecutor;

// Per convert type: the recent list's name, the file-dialog filter, the extension and the section.
struct TSessionFileSetting {
    std::string ListName;
    std::string Filter;
    std::string DefaultExt; // without the point
    std::string Section;
};

// Registry key of the per-user recent lists and other settings of the program.
inline constexpr const char* ProgramSettingsKey = "Software\\Zentrilo\\Quandrel";

// What the command line and the windows ask of sessions, free of any product knowledge.
class TSessionObjectFactory {
public:
    virtual ~TSessionObjectFactory() = default;
    virtual bool IsSessionFile(const std::string& path) const = 0;
    virtual std::unique_ptr<TConvertSession> LoadSession(const std::string& path) = 0;
    virtual std::unique_ptr<TConvertSessionExecutor> CreateSessionExecutor(const std::string& path) = 0;
    virtual std::unique_ptr<TConvertOutputer> CreateLogOutputer(const std::string& path,
                                                                const std::string& logFile) = 0;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
    ~TConvertSessionObjectFactory() override;

    // The extension of the path, with its point, is one of the session extensions (letter case counts).
    bool IsSessionFile(const std::string& path) const override;
    // The session of the file: its kind from its own keys, else from its extension; then loaded.
    std::unique_ptr<TConvertSession> LoadSession(const std::string& path) override;
    std::unique_ptr<TConvertSessionExecutor> CreateSessionExecutor(const std::string& path) override;
    // The command line's outputer: text lines into the log file.
    std::unique_ptr<TConvertOutputer> CreateLogOutputer(const std::string& path,
                                                        const std::string& logFile) override;
    // Session files of a convert type the user opened or saved lately, newest first.
    std::vector<std::string> GetRecentSessionFiles(const std::string& convertType) const;

    using TTypeClassList = std::vector<std::pair<std::string, std::string>>; // item type = class name
    std::vector<std::pair<std::string, std::string>> ExtensionMap;           // ".rif" = "RdfToTable"
    std::map<std::string, TSessionFileSetting> FileSettings;                 // by convert type
    std::map<std::string, std::string> FormClasses;
    std::map<std::string, TTypeClassList> SourceClasses; // by role
    std::map<std::string, TTypeClassList> DestClasses;   // by role

    std::string GetSourceClassName(const std::string& sourceType, const std::string& role) const;
    std::string GetDestClassName(const std::string& destType, const std::string& role) const;

    std::unique_ptr<TSourceOptions> NewSourceOptions(const std::string& sourceType) const;
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const std::string& sourceType) const;
    std::unique_ptr<TDestOptions> NewDestOptions(const std::string& destType) const;
    // User-interface parts registered by the wizard, constructed by their registered names.
    std::unique_ptr<TComponent> NewSourceUIPackage(const std::string& sourceType,
                                                   TComponent* owner = nullptr) const;
    std::unique_ptr<TComponent> NewSourceController(const std::string& sourceType,
                                                    TComponent* owner = nullptr) const;
    std::unique_ptr<TComponent> NewSourceSetChoiceUIPackage(const std::string& sourceType,
                                                            TComponent* owner = nullptr) const;
    std::unique_ptr<TComponent> NewSourceSetChoiceController(const std::string& sourceType,
                                                             TComponent* owner = nullptr) const;
    std::unique_ptr<TComponent> NewDestUIPackage(const std::string& destType,
                                                 TComponent* owner = nullptr) const;
    std::unique_ptr<TComponent> NewDestController(const std::string& destType,
                                                  TComponent* owner = nullptr) const;

    // Per session kind (1-to-1, N-to-1; N-to-N fails for want of its destination set).
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options) const;

    // Empty setting for an unknown convert type.
    TSessionFileSetting GetFileSetting(const std::string& convertType) const;
    // Extension with its point (".rif"); empty for an unknown one.
    std::string GetConvertTypeForExt(const std::string& ext) const;
    static bool IsFileSourceType(const std::string& type);
    virtual bool ShowsNullIfColumn() const { return true; }

protected:
    // Fills the containers in the documented order; called by the most derived constructor, since
    // the fill operations are virtual.
    void Initialize();
    virtual void FillExtensionMap() = 0;
    virtual void FillFileSettings() = 0;
    virtual void FillFormClasses() = 0;
    virtual void RegisterClasses() = 0;
    void RegisterSourceClass(const std::string& type, const std::string& role, const std::string& className);
    void RegisterDestClass(const std::string& type, const std::string& role, const std::string& className);

private:
    [[noreturn]] static void KindError(const std::string& operation, const TConvertTypeOptions& options);
};

// The factory of this product: RDF files (one, or a folder of them) into a PostgreSQL table.
class TBrisktalSessionObjectFactory : public TConvertSessionObjectFactory {
public:
    TBrisktalSessionObjectFactory();

protected:
    void FillExtensionMap() override;
    void FillFileSettings() override;
    void FillFormClasses() override {}
    void RegisterClasses() override;
};

// Registers the options classes of sessions with the class registry; called at start-up (and by
// the factory's constructor, so a factory is always usable).
void RegisterSessionClasses();

} // namespace quandrel
