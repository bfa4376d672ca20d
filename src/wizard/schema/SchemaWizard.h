#pragma once
// "Import 1 File to a Schema": a whole graph loaded as one table per class. Four steps in the
// wizard's frame: the source (a file, or an address downloaded first), its profile (the classes
// as a bar chart with a tick each, the predicates of the selected class), the tables (target
// schema, load type, foreign keys, the CREATE statements of each table proposed) and the run
// page the other wizards use. The pages show TSchemaImportController's models; the wizard moves
// between them, reads the profile off the window's thread and runs the saved session.
#include "wizard/WizardDlg.h"
#include "wizard/schema/SchemaImportController.h"

#include <QEventLoop>
#include <QPointer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QsciScintilla;

namespace quandrel {

class TConvertDlg;
class TConvertRunner;
class TConvertSession;
class TConvertSessionObjectFactory;
class TOpenUrlForm;

class TSchemaSourcePage : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSchemaSourcePage(QWidget* parent = nullptr);
    bool FromUrl() const;
    void SetFromUrl(bool url);
    QRadioButton *rbFile, *rbUrl;
    QLineEdit* edtDataFile;
    QPushButton* btnBrowse;
    TOpenUrlForm* UrlForm;

private:
    void ShowChoice();
};

class TSchemaProfilePage : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSchemaProfilePage(QWidget* parent = nullptr);
    void SetReading(bool reading);
    QLabel *lblProfile, *lblPredicates;
    QPushButton *btnStopProfile, *btnReadAgain, *btnCheckAll, *btnCheckNone;
    QTableView *grdClasses, *grdPredicates;
};

class TSchemaTablesPage : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSchemaTablesPage(QWidget* parent = nullptr);
    QComboBox *cbbDestSchema, *cbbLoadType;
    QCheckBox* chkForeignKeys;
    QTableView* grdTables;
    QsciScintilla* edtSql;
    QLabel* lblTablesNote;
};

class TSchemaImportWizard : public QObject {
    Q_OBJECT
public:
    explicit TSchemaImportWizard(QWidget* parent = nullptr);
    ~TSchemaImportWizard() override;

    // Shows the first page and returns (tests drive the pages); Run also waits until they close.
    void Start();
    void Run();
    // Starts from a file: the source page shows it.
    void OpenSourceFile(const std::string& path);
    // Opens a saved schema load: its source on the first page, its classes ticked after the
    // profile, its schema, load type and foreign keys on the tables page. False (shown) on failure.
    bool LoadSessionFile(const std::string& path);

    TSchemaImportController Controller;
    TSchemaSourcePage* SourcePage = nullptr;
    TSchemaProfilePage* ProfilePage = nullptr;
    TSchemaTablesPage* TablesPage = nullptr;
    TConvertDlg* ConvertPage = nullptr;
    std::vector<QPointer<TWizardDlg>> Pages;
    std::unique_ptr<TConvertRunner> Runner;
    // The session being run (loaded from the file the wizard wrote, as the command line would).
    std::unique_ptr<TConvertSession> Session;
    // The file the session was last saved to by the user; empty until then.
    std::string SavedSessionFile;

    TWizardDlg* Current() const;
    bool Running() const;
    bool Profiling() const { return ProfileRunning; }
    // Asks a running profile to stop (it ends at its next statement).
    void StopProfile();
    // Replaces the "Save Session" dialog (tests): the file name, empty for cancel.
    std::function<std::string(const std::string& proposed)> AskSessionFile;
    // Called when the whole wizard closed.
    std::function<void()> OnFinished;

private:
    void Switch(TWizardDlg* from, TWizardDlg* to);
    void SourceDone();
    void ReadProfile();
    void ShowSelectedClass();
    void FillSchemas();
    void TargetChanged();
    void ShowSelectedTable();
    void GoToRun();
    void SaveSessionAs();
    void ViewTable();
    void CloseAll(TWizardDlg* from);
    TConvertSessionObjectFactory& Factory();

    QWidget* Parent;
    std::unique_ptr<TConvertSessionObjectFactory> OwnFactory;
    QTemporaryDir Scratch; // the session file of a run the user did not save
    std::string ProfiledFile;
    std::atomic<bool> StopFlag{false};
    bool ProfileRunning = false, CloseAfterProfile = false, Closing = false;
    QEventLoop Loop;
};

} // namespace quandrel
