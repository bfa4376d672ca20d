#pragma once
// The main window of a window run: menu, tool bar, the database tree on the left and the MDI area
// with its tab row; logon and logoff of the target database and the commands that open the other
// windows (through WindowHooks).
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QSplitter;
class QTabBar;
class QToolButton;
class QTreeView;

namespace quandrel {

class TDBObjectFactory;
class TDBDictionary;
class TDBFacade;
class TDBObjectView;
class TDialogFactory;
class TDBConvertFormManager;
class TMDIPager;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // target: the target database objects (the application's when null).
    explicit TMainForm(TDBObjectFactory* target = nullptr, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The first showing: logs on when not connected, then the launch dialog once (when the
    // setting asks for it).
    void FormShow();

    void actLogonExecute();
    void actLogoffExecute();
    void act1To1Execute();
    void actNTo1Execute();
    void actImportToSchemaExecute();
    void actOpen1To1SessionExecute();
    void actOpenNTo1SessionExecute();
    void actQueryExecute();
    void actOpenSqlExecute();
    void actViewTableDataExecute();
    void actCreateBatchFileExecute();
    void DatabaseInformation1Click();
    void ShowStartTaskDlg();
    // Runs the saved session in its wizard; an empty path asks with the file dialog.
    void Open1To1Session(const QString& path);
    void OpenNTo1Session(const QString& path);
    // Files dropped on the window: RDF files start the 1-file (one) or N-files (several) wizard,
    // a session file opens that session.
    void OpenDroppedFiles(const QStringList& files);

    TDBFacade& Facade() const { return *DBFacade; }
    TDBObjectView& ObjectView() const { return *DBObjectView; }
    TDBConvertFormManager& FormManager() const { return *Forms; }
    TMDIPager& Pager() const;
    QMdiArea* MdiArea() const { return Mdi; }
    TDBDictionary* Dictionary() const { return Dict; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TDBObjectFactory* Factory;
    TDBDictionary* Dict = nullptr;
    std::unique_ptr<TDBFacade> DBFacade;
    std::unique_ptr<TDialogFactory> Dialogs;
    std::unique_ptr<TDBConvertFormManager> Forms;
    TDBObjectView* DBObjectView = nullptr;

    QMdiArea* Mdi;
    QTabBar* pgcChild;
    QSplitter* splMain;
    QWidget* pnlBg;
    QLabel* lblSchema;
    QComboBox* cbbSchema;
    QTreeView* tvDB;
    QMenu* pmTree;
    QMenu* pmImport;
    QMenu* pmSession;
    QMenu* mnuWindow;
    QToolButton* btnTaskList;
    QAction* actLogon;
    QAction* actLogoff;
    QAction* actQuery;
    QAction* actOpenSql;
    QAction* act1To1;
    QAction* actNTo1;
    QAction* actImportToSchema;
    QAction* actOpen1To1Session;
    QAction* actOpenNTo1Session;
    QAction* actCreateBatchFile;
    QAction* actExit;
    QAction* actViewTableData;
    QAction* actSelectTask;
    QList<QAction*> WindowCommands;

    QAction* NewAction(const QString& name, const QString& caption, const QString& hint, bool enabled);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void CreateEditActions();
    void SetLoggedOn(bool on);
    void UpdateWindowCommands();
    void RunWizard(bool nTo1, const QString& sessionFile, const QStringList& files);
    // Brings the main window back and refreshes the tree (a wizard may have created tables).
    void AfterWizard();
    void OpenReadme();
    void OpenExceptionFile();
    void RestoreSettings();
    void SaveSettings();
};

// Creates the Qt application titled "Quandrel", shows the main window and runs the event loop until
// the window closes; returns the loop's result. Also plugs the error dialog and event processing
// into the application object.
int RunMainWindow();

} // namespace quandrel
