#pragma once
// The wizard: its dialogs (one per step, made through the page registry), the UI packages bound
// to them, the session it builds, and the controllers that connect the two.
#include "wizard/SessionControllers.h"
#include "wizard/WizardDlg.h"
#include "wizard/run/SessionSaveAgent.h"

#include <QEventLoop>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TSummaryDlg;
class TConvertDlg;

// Dialog makers by (item type, role): ("Rdf", "Source"), ("Table", "Dest"), ("Table", "Summary"),
// ("Rdf", "Convert"), ("RdfSet", "SourceSet"), ("Rdf", "SourceFirst"); further steps register
// their own (an address page under ("Rdf", "Url"), say).
class TWizardPageRegistry {
public:
    using TMaker = std::function<TWizardDlg*(QWidget* parent)>;
    static TWizardPageRegistry& Instance();
    void Register(const std::string& type, const std::string& role, TMaker maker);
    bool Has(const std::string& type, const std::string& role) const;
    // Raises "No wizard dialog for <type> <role>" when none is registered.
    TWizardDlg* Create(const std::string& type, const std::string& role, QWidget* parent) const;

private:
    TWizardPageRegistry();
    std::map<std::pair<std::string, std::string>, TMaker> Makers;
};

// The packages of one session's steps.
class TConvertUIPackage {
public:
    TRdfSourceUIPackage SourcePackage;      // 1-to-1 source step
    TNItemSourceUIPackage SetSourcePackage; // N-to-1 folder and first-file steps
    TTableDestUIPackage DestPackage;
    TFieldMapUIPackage FieldMapPackage;
    TConvertRowsSelectUIPackage RowsSelectPackage;
    TConvertMiscUIPackage MiscPackage;
    TExecuteUIPackage ExecutePackage;
};

class TConvertSessionFormMapper {
public:
    std::vector<TDataConvertController*> Controllers;
    void LoadAll();
    void SaveAll();
    bool ValidateAll();
};

// Owns the eight controllers of one wizard, in their order, and wires their change propagation.
class TConvertSessionViewConfiguration {
public:
    TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& packages, bool nTo1);
    ~TConvertSessionViewConfiguration();
    std::unique_ptr<TSourceSetController> SourceSet;
    std::unique_ptr<T1ItemDestSetController> DestSet;
    std::unique_ptr<TNullController> ItemMap;
    std::unique_ptr<TFieldMapController> FieldMap;
    std::unique_ptr<TNullController> Preview;
    std::unique_ptr<TConvertRowsSelectController> RowsSelect;
    std::unique_ptr<TConvertSessionExecuteController> Execute;
    std::unique_ptr<TConvertMiscController> Misc;
    TConvertSessionFormMapper Mapper;

private:
    // A change on the source side: the target refreshes (a table named like the source is
    // chosen) and the column map is rebuilt from the source columns.
    void SourceChanged();
    void DestChanged();
    TConvertSession& Session;
};

class TConvertWizard : public QObject {
    Q_OBJECT
public:
    ~TConvertWizard() override;

    // Shows the first dialog and returns (tests drive the dialogs); Run also waits until the
    // wizard's dialogs are closed.
    void Start();
    void Run();
    void LoadSessionFile(const std::string& path);
    void OpenSourceFile(const std::string& path);

    std::unique_ptr<TConvertTypeOptions> Options;
    std::unique_ptr<TConvertSession> Session;
    std::unique_ptr<TConvertUIPackage> Packages;
    std::unique_ptr<TConvertSessionViewConfiguration> Configuration;
    // "Save Session", the close question for a changed session, and loading.
    std::unique_ptr<TSessionSaveLoadAgent> SaveAgent;
    TTitleList Titles;
    std::vector<QPointer<TWizardDlg>> Dialogs;
    TWizardDlg* TargetDialog = nullptr;
    TSummaryDlg* SummaryDialog = nullptr;
    TConvertDlg* ConvertDialog = nullptr;
    bool Closing = false;

    // The dialog now shown.
    TWizardDlg* Current() const;
    bool Running() const;
    // Called when the whole wizard closed.
    std::function<void()> OnFinished;
    // Replaces the "Save Session" dialog (tests).
    std::function<TSaveChoice(const TConvertSession&)> RunSaveDialog;

protected:
    TConvertWizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent);
    // The construction steps that need the derived class (virtual calls).
    void Build();
    virtual void CreateSourceDialogs() = 0;
    virtual void AfterCreateDialogs() {}
    virtual void FillTitles() = 0;
    virtual void BindPackages() = 0;
    virtual void AfterCreateSession() {}
    virtual void AfterCreatePackages() {}
    virtual void GoToSummary();
    virtual void ShowLoaded();

    TWizardDlg* CreateDialog(const std::string& type, const std::string& role);
    void Switch(TWizardDlg* from, TWizardDlg* to);
    void GoBack(TWizardDlg* from);
    void GoToConvert();
    // The summary page's grdPreview from the source's sample and the field map.
    void FillPreview();
    void CloseAll(TWizardDlg* from);
    void SaveSession();
    TConvertSessionObjectFactory& Factory();

    QWidget* Parent;
    std::unique_ptr<TConvertSessionObjectFactory> OwnFactory;
    QEventLoop Loop;
};

class T1To1Wizard : public TConvertWizard {
    Q_OBJECT
public:
    T1To1Wizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent = nullptr);
    TWizardDlg* SourceDialog = nullptr;
    TWizardDlg* UrlDialog = nullptr; // the address step of a "Url" source

protected:
    void CreateSourceDialogs() override;
    void FillTitles() override;
    void BindPackages() override;
    void ShowLoaded() override;
    void SourceDone();
    void UrlDone();
};

class TNTo1Wizard : public TConvertWizard {
    Q_OBJECT
public:
    TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> options, QWidget* parent = nullptr);
    TWizardDlg* FolderDialog = nullptr;
    TWizardDlg* FirstFileDialog = nullptr;

protected:
    void CreateSourceDialogs() override;
    void FillTitles() override;
    void BindPackages() override;
    void AfterCreateSession() override;
    void SetDone();
    void FirstDone();
};

// A 1-to-1 ("RdfToTable") or N-to-1 ("RdfSetToTable") wizard; a 1-to-1 source is a "File" or
// read from an address ("Url").
std::unique_ptr<TConvertWizard> NewConvertWizard(bool nTo1, QWidget* parent = nullptr,
                                                 const std::string& sourceStoreType = "File");

} // namespace quandrel
