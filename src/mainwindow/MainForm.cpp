/*
 * Builds the main window of a window run and runs it. The constructor lays out the schema box and
 * database tree on the left and the tab row over the MDI area on the right, in one splitter. It
 * then creates the database facade, the dialog factory and the form manager, followed by the
 * actions, menus, tool bar and edit shortcuts. Logon enables the database commands through
 * SetLoggedOn and attaches the object view; logoff reverses this and closes the children. Import,
 * options and batch commands go through WindowHooks, and AfterWizard refreshes the tree after a
 * wizard. RunMainWindow owns the QApplication and starts FormShow once the event loop runs.
 */
#include "MainForm.h"

#include "app/App.h"
#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Log.h"
#include "base/Places.h"
#include "base/Settings.h"
#include "mainwindow/DBFacade.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/DialogFactory.h"
#include "mainwindow/FormManager.h"
#include "mainwindow/MDIPager.h"
#include "mainwindow/PostgresLogonForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/logon/DBLogon.h"
#include "rdf/syntax/RdfFormats.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#ifndef QUANDREL_VERSION
// Only the About box uses this fallback, when the build supplies no version.
#define QUANDREL_VERSION "unknown"
#endif

namespace quandrel {

namespace {

// The settings section holding the window geometry, the splitter state and the last schema for the
// current user. RestoreSettings, SaveSettings and the schema-change callback all use it.
constexpr const char* FormSettingsKey = "Software\\Zentrilo\\Quandrel\\MainForm";

// Converts between the std::string used by the database, settings and log layers and QString;
// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// A file a loader reads, compressed ones (x.nt.gz) included.
bool IsRdfFile(const QString& path) {
    // Only the file name is passed, so the directory part never affects the check; a name such as
    // x.nt.gz is judged on its full name, not just the last suffix.
    return IsLoadableRdfFile(QFileInfo(path).fileName().toStdString());
}

} // namespace

TMainForm::TMainForm(TDBObjectFactory* target, QWidget* parent)
    : QMainWindow(parent), Factory(target ? target : TAppGlobals::TargetDBObjects()) {
    setObjectName("MainForm");
    setWindowTitle("Quandrel");
    setAcceptDrops(true);

    // Left: schema box over the tree; right: tab row over the MDI area.
    pnlBg = new QWidget;
    pnlBg->setObjectName("pnlBg");
    auto* pnlSchema = new QWidget(pnlBg);
    pnlSchema->setObjectName("pnlSchema");
    lblSchema = new QLabel("&Schema", pnlSchema);
    lblSchema->setObjectName("lblSchema");
    cbbSchema = new QComboBox(pnlSchema);
    cbbSchema->setObjectName("cbbSchema");
    cbbSchema->setAccessibleName("Schema");
    // Starts disabled and is handed, with its label, to the object view, which owns its contents
    // from then on.
    cbbSchema->setEnabled(false);
    // The buddy makes the "&Schema" mnemonic (Alt+S) move the focus to the combo box.
    lblSchema->setBuddy(cbbSchema);
    auto* schemaRow = new QHBoxLayout(pnlSchema);
    schemaRow->setContentsMargins(0, 0, 0, 0);
    schemaRow->addWidget(lblSchema);
    schemaRow->addWidget(cbbSchema, 1);
    tvDB = new QTreeView(pnlBg);
    tvDB->setObjectName("tvDB");
    tvDB->setAccessibleName("Database objects");
    auto* left = new QVBoxLayout(pnlBg);
    left->setContentsMargins(4, 4, 0, 4);
    left->addWidget(pnlSchema);
    left->addWidget(tvDB, 1);

    auto* right = new QWidget;
    right->setObjectName("pnlChild");
    // This tab bar and the MDI area are passed to the form manager, which builds the pager that
    // keeps one tab per child.
    pgcChild = new QTabBar(right);
    pgcChild->setObjectName("pgcChild");
    pgcChild->setDocumentMode(true);
    pgcChild->setExpanding(false);
    pgcChild->setElideMode(Qt::ElideRight);
    Mdi = new QMdiArea(right);
    Mdi->setObjectName("mdiChild");
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 4, 4, 4);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(pgcChild);
    rightLayout->addWidget(Mdi, 1);

    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName("splMain");
    splMain->addWidget(pnlBg);
    splMain->addWidget(right);
    // The left panel keeps its width when the window is resized and the MDI side takes the extra
    // space. The sizes 320/700 apply only until RestoreSettings restores a saved splitter state.
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({320, 700});
    setCentralWidget(splMain);

    DBFacade = std::make_unique<TDBFacade>(Factory);
    Dialogs = std::make_unique<TDialogFactory>();
    // Mdi and pgcChild must already exist here, because the form manager keeps them for its pager.
    Forms = std::make_unique<TDBConvertFormManager>(this, Mdi, pgcChild);

    // The actions must exist before pmTree, the menus and the tool bar add them, and the tree menu
    // must exist before the object view receives it.
    CreateActions();
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    pmTree->addAction(act1To1);
    pmTree->addAction(actNTo1);
    pmTree->addAction(actImportToSchema);
    DBObjectView = new TDBObjectView(tvDB, lblSchema, cbbSchema, pmTree, this);
    // The tree's view-data request runs the same handler as the menu command, including its
    // "Please select" check.
    DBObjectView->OnViewData = [this] { actViewTableDataExecute(); };
    // A schema change is kept both in PreferredSchema and in the user settings, so the next start
    // (RestoreSettings) offers the same schema.
    DBObjectView->OnSchemaChanged = [this](const QString& schema) {
        DBObjectView->PreferredSchema = schema;
        TSettings::CurrentUser().WriteString(FormSettingsKey, "LastSchema", S(schema));
    };
    CreateMenus();
    CreateToolBar();
    CreateEditActions();
    setTabOrder(cbbSchema, tvDB);
    connect(Mdi, &QMdiArea::subWindowActivated, this, [this] { UpdateWindowCommands(); });
    UpdateWindowCommands();

    if (Factory) {
        TDBLogon* logon = Factory->GetLogon();
        // The logon object calls this with itself to ask for credentials; the modal form runs in
        // single-logon mode.
        logon->LogonDialog = [this](TDBLogon& l) {
            TPostgresLogonForm dialog(l, this);
            dialog.SetFormUseMode(TFormUseMode::fumSingleLogon);
            dialog.exec();
        };
        logon->ShowError = [this](const std::string& message) {
            QMessageBox::critical(this, "Quandrel", Q(message));
        };
    }
    // Lets other windows open a table's data in a child. Before logon Dict is null and the SELECT
    // text is empty.
    WindowHooks().ViewTableData = [this](const QString& schema, const QString& table) {
        Forms->ViewTableData(schema, table, Dict ? Q(Dict->GetSelectSQL(S(schema), S(table))) : QString());
    };
    // Runs last because it needs splMain and DBObjectView to exist.
    RestoreSettings();
}

TMainForm::~TMainForm() {
    // The MDI area outlives this object's members while the base class destroys the children;
    // its signals must not reach them any more.
    Mdi->disconnect(this);
    Mdi->disconnect(&Forms->Pager());
    // These hooks capture this; clearing them keeps later calls from reaching a destroyed form.
    WindowHooks().ViewTableData = nullptr;
    if (Factory) {
        Factory->GetLogon()->LogonDialog = nullptr;
        Factory->GetLogon()->ShowError = nullptr;
    }
}

TMDIPager& TMainForm::Pager() const {
    return Forms->Pager();
}

// The action is owned by the form. An empty hint leaves both the tool tip and the status tip
// unset.
QAction* TMainForm::NewAction(const QString& name, const QString& caption, const QString& hint,
                              bool enabled) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    action->setEnabled(enabled);
    return action;
}

// Only Logon and Exit start enabled; SetLoggedOn switches the database commands.
void TMainForm::CreateActions() {
    QStyle* st = style();
    actLogon = NewAction("actLogon", "&Logon", "Logon", true);
    actLogon->setIcon(st->standardIcon(QStyle::SP_DriveNetIcon));
    actLogoff = NewAction("actLogoff", "Log&off", "Logoff", false);
    actLogoff->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    actQuery = NewAction("actQuery", "S&ql Query", "Sql Query", false);
    actQuery->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    // The platform's New and Open keys; the actions themselves start disabled until logon.
    actQuery->setShortcut(QKeySequence::New);
    actOpenSql = NewAction("actOpenSql", "&Open Sql File", {}, false);
    actOpenSql->setShortcut(QKeySequence::Open);
    act1To1 = NewAction("act1To1", "Import &1 File to 1 Table", "Import 1 File to 1 Table", false);
    actNTo1 = NewAction("actNTo1", "Import &N Files to 1 Table", "Import N Files to 1 Table", false);
    actImportToSchema = NewAction("actImportToSchema", "Import 1 File to a &Schema",
                                  "Import 1 File to a Schema (a table per class)", false);
    actOpen1To1Session =
        NewAction("actOpen1To1Session", "Open 1 &To 1 Session", "Open 1 To 1 Session", false);
    actOpenNTo1Session =
        NewAction("actOpenNTo1Session", "Open N To 1 S&ession", "Open N To 1 Session", false);
    actCreateBatchFile = NewAction("actCreateBatchFile", "Create &Batch File", {}, false);
    actExit = NewAction("actExit", "E&xit", {}, true);
    actExit->setShortcut(QKeySequence::Quit);
    actViewTableData = NewAction("actViewTableData", "View Table Data", "View Table Data", false);
    actSelectTask = NewAction("actSelectTask", "Select &Task", "Select Task", false);

    connect(actLogon, &QAction::triggered, this, &TMainForm::actLogonExecute);
    connect(actLogoff, &QAction::triggered, this, &TMainForm::actLogoffExecute);
    connect(actQuery, &QAction::triggered, this, &TMainForm::actQueryExecute);
    connect(actOpenSql, &QAction::triggered, this, &TMainForm::actOpenSqlExecute);
    connect(act1To1, &QAction::triggered, this, &TMainForm::act1To1Execute);
    connect(actNTo1, &QAction::triggered, this, &TMainForm::actNTo1Execute);
    connect(actImportToSchema, &QAction::triggered, this, &TMainForm::actImportToSchemaExecute);
    connect(actOpen1To1Session, &QAction::triggered, this, &TMainForm::actOpen1To1SessionExecute);
    connect(actOpenNTo1Session, &QAction::triggered, this, &TMainForm::actOpenNTo1SessionExecute);
    connect(actCreateBatchFile, &QAction::triggered, this, &TMainForm::actCreateBatchFileExecute);
    // Exit goes through close() and so through closeEvent, where a child may keep the window open.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    connect(actViewTableData, &QAction::triggered, this, &TMainForm::actViewTableDataExecute);
    // The tool bar's btnTaskList opens the same dialog.
    connect(actSelectTask, &QAction::triggered, this, &TMainForm::ShowStartTaskDlg);
}

void TMainForm::CreateMenus() {
    QMenuBar* mmMain = menuBar();
    mmMain->setObjectName("mmMain");
    QMenu* file = mmMain->addMenu("&File");
    file->setObjectName("mnuFile");
    file->addActions(
        {act1To1, actNTo1, actImportToSchema, actQuery, actOpenSql, actOpen1To1Session, actOpenNTo1Session});
    file->addSeparator();
    file->addAction(actExit);

    QMenu* database = mmMain->addMenu("&Database");
    database->setObjectName("mnuDatabase");
    database->addActions({actLogon, actLogoff});
    // Database Information is never disabled, even when no one is logged on.
    QAction* info = database->addAction("Database &Information");
    info->setObjectName("DatabaseInformation1");
    connect(info, &QAction::triggered, this, &TMainForm::DatabaseInformation1Click);

    QMenu* tools = mmMain->addMenu("&Tools");
    tools->setObjectName("mnuTools");
    tools->addAction(actCreateBatchFile);
    QAction* tasks = tools->addAction("&Scheduled Tasks");
    tasks->setObjectName("ScheduledTasks1");
    connect(tasks, &QAction::triggered, this, [this] { Forms->ShowTaskList(); });
    // The tool bar's "Select Task" button, reachable from the keyboard too.
    tools->addAction(actSelectTask);

    QMenu* options = mmMain->addMenu("&Options");
    options->setObjectName("mnuOptions");
    QAction* settings = options->addAction("&Settings");
    settings->setObjectName("mniSettings");
    connect(settings, &QAction::triggered, this, [this] {
        auto& hook = WindowHooks().ShowOptions;
        // With no options hook installed the command falls back to ShowNotAvailable; the void
        // return is the lambda's own.
        if (!hook) return ShowNotAvailable(this, "The Options dialog");
        hook(this);
    });

    mnuWindow = mmMain->addMenu("&Window");
    mnuWindow->setObjectName("mnuWindow");
    // Adds a Window menu command and records it in WindowCommands, so UpdateWindowCommands enables
    // or disables all of them together.
    auto windowCommand = [this](const QString& caption, const QString& name, auto handler) {
        QAction* a = mnuWindow->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        WindowCommands << a;
    };
    windowCommand("&Arrange", "WindowArrange1", [this] { Mdi->tileSubWindows(); });
    windowCommand("&Cascade", "WindowCascade1", [this] { Mdi->cascadeSubWindows(); });
    windowCommand("C&lose", "WindowClose1", [this] { Mdi->closeActiveSubWindow(); });
    windowCommand("&Minimize All", "WindowMinimizeAll1", [this] {
        for (QMdiSubWindow* w : Mdi->subWindowList())
            w->showMinimized();
    });
    // Side by side in one row or one column, in tab order.
    auto tile = [this](bool horizontally) {
        const QList<QMdiSubWindow*> list = Mdi->subWindowList();
        if (list.isEmpty()) return;
        // The viewport rectangle starts at 0,0, the origin of the sub-windows' geometry.
        const QRect area = Mdi->viewport()->rect();
        const int n = static_cast<int>(list.size());
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow* w = list[i];
            // Maximised or minimised children are restored first so each takes the computed
            // rectangle.
            w->showNormal();
            if (horizontally)
                w->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
            else
                w->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
        }
    };
    windowCommand("Tile &Horizontally", "WindowTileHorizontal1", [tile] { tile(true); });
    windowCommand("&Tile Vertically", "WindowTileVertical1", [tile] { tile(false); });
    // Rechecks on every opening, because closing a child does not always fire an activation change
    // before the menu is used.
    connect(mnuWindow, &QMenu::aboutToShow, this, &TMainForm::UpdateWindowCommands);

    QMenu* help = mmMain->addMenu("&Help");
    help->setObjectName("mnuHelp");
    QAction* content = help->addAction("&Content");
    content->setObjectName("Content1");
    // The platform's help key, usually F1.
    content->setShortcut(QKeySequence::HelpContents);
    connect(content, &QAction::triggered, this, &TMainForm::OpenReadme);
    help->addSeparator();
    QAction* showLog = help->addAction("Show &Log");
    showLog->setObjectName("ShowLog1");
    connect(showLog, &QAction::triggered, this, [this] { Forms->ShowLog(); });
    QAction* exceptionFile = help->addAction("Open &Exception File");
    exceptionFile->setObjectName("OpenExceptionFile1");
    connect(exceptionFile, &QAction::triggered, this, &TMainForm::OpenExceptionFile);
    help->addSeparator();
    QAction* homepage = help->addAction("&Homepage");
    homepage->setObjectName("Homepage1");
    // Homepage and Content both open the local README.
    connect(homepage, &QAction::triggered, this, &TMainForm::OpenReadme);
    // No support address or update service exists for this build: these two do nothing visible.
    QAction* mail = help->addAction("Support E&mail");
    mail->setObjectName("SupportEmail1");
    connect(mail, &QAction::triggered, this,
            [] { TLog::GetLogger().Debug("Support Email: no address configured"); });
    help->addSeparator();
    QAction* update = help->addAction("Check &Update");
    update->setObjectName("CheckUpdate1");
    connect(update, &QAction::triggered, this,
            [] { TLog::GetLogger().Debug("Check Update: no update service"); });
    QAction* about = help->addAction("&About Quandrel");
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, "About Quandrel",
                           QString("Quandrel %1\n\nLoads RDF files (N-Triples, N-Quads, Turtle, RDF/XML, "
                                   "JSON-LD) into PostgreSQL tables.")
                               .arg(QUANDREL_VERSION));
    });
}

void TMainForm::CreateToolBar() {
    QToolBar* tlbMain = addToolBar("Main");
    tlbMain->setObjectName("tlbMain");
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbMain->addAction(actLogon);
    // Names the buttons the tool bar generates for these actions, so they can be found by name
    // like the other widgets.
    tlbMain->widgetForAction(actLogon)->setObjectName("btnLogon");
    tlbMain->addAction(actLogoff);
    tlbMain->widgetForAction(actLogoff)->setObjectName("btnLogoff");

    pmImport = new QMenu(this);
    pmImport->setObjectName("pmImport");
    pmImport->addActions({act1To1, actNTo1, actImportToSchema});
    auto* btnImport = new QToolButton(tlbMain);
    btnImport->setObjectName("btnImport");
    btnImport->setText("Import");
    btnImport->setToolTip("Import RDF");
    btnImport->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnImport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnImport->setMenu(pmImport);
    // Instant popup: a click opens the menu at once, so the button has no default action of its
    // own.
    btnImport->setPopupMode(QToolButton::InstantPopup);
    tlbMain->addWidget(btnImport);

    tlbMain->addAction(actQuery);
    tlbMain->widgetForAction(actQuery)->setObjectName("btnQuery");

    pmSession = new QMenu(this);
    pmSession->setObjectName("pmSession");
    pmSession->addActions({actOpen1To1Session, actOpenNTo1Session});
    auto* btnOpenSession = new QToolButton(tlbMain);
    btnOpenSession->setObjectName("btnOpenSession");
    btnOpenSession->setText("Open Session");
    btnOpenSession->setToolTip("Open Session");
    btnOpenSession->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    btnOpenSession->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOpenSession->setMenu(pmSession);
    btnOpenSession->setPopupMode(QToolButton::InstantPopup);
    tlbMain->addWidget(btnOpenSession);

    btnTaskList = new QToolButton(tlbMain);
    btnTaskList->setObjectName("btnTaskList");
    btnTaskList->setText("Select Task");
    btnTaskList->setToolTip("Select Task");
    btnTaskList->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    btnTaskList->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A plain button, not an action, so SetLoggedOn enables it separately.
    btnTaskList->setEnabled(false);
    connect(btnTaskList, &QToolButton::clicked, this, &TMainForm::ShowStartTaskDlg);
    tlbMain->addWidget(btnTaskList);
}

void TMainForm::CreateEditActions() {
    // The standard edit commands for the child windows: they go to the focused editor.
    struct TEdit {
        const char* Name;
        const char* Caption;
        QKeySequence::StandardKey Key;
        const char* Slot;
    };
    // Each entry names a slot that is called by name on whatever widget has the focus; a widget
    // without that slot makes invokeMethod return false and nothing happens.
    const TEdit edits[] = {{"actEditCut", "Cu&t", QKeySequence::Cut, "cut"},
                           {"actEditCopy", "&Copy", QKeySequence::Copy, "copy"},
                           {"actEditPaste", "&Paste", QKeySequence::Paste, "paste"},
                           {"actEditSelectAll", "Select &All", QKeySequence::SelectAll, "selectAll"},
                           {"actEditUndo", "&Undo", QKeySequence::Undo, "undo"},
                           {"actEditDelete", "&Delete", QKeySequence::Delete, "del"}};
    for (const TEdit& e : edits) {
        QAction* a = NewAction(e.Name, e.Caption, {}, true);
        a->setShortcut(e.Key);
        // The shortcuts fire only while the focus is inside the MDI area, so Ctrl+C in the tree or
        // schema box is not taken over.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Copied so that each lambda owns its own slot name.
        const QByteArray slot = e.Slot;
        connect(a, &QAction::triggered, this, [slot] {
            if (QWidget* w = QApplication::focusWidget()) QMetaObject::invokeMethod(w, slot.constData());
        });
        // Adding the action to the MDI area is what makes its shortcut live; these actions appear
        // in no menu.
        Mdi->addAction(a);
    }
}

void TMainForm::SetLoggedOn(bool on) {
    // actViewTableData is not in this list. Logon is enabled exactly when these are not.
    for (QAction* a : {actLogoff, actQuery, actOpen1To1Session, actOpenNTo1Session, actOpenSql, act1To1,
                       actNTo1, actImportToSchema, actCreateBatchFile, actSelectTask})
        a->setEnabled(on);
    btnTaskList->setEnabled(on);
    actLogon->setEnabled(!on);
}

void TMainForm::UpdateWindowCommands() {
    // Window commands are usable only while at least one child exists, visible or minimised.
    const bool any = !Mdi->subWindowList().isEmpty();
    for (QAction* a : std::as_const(WindowCommands))
        a->setEnabled(any);
}

void TMainForm::FormShow() {
    // Checked again because the logon may have been cancelled or may have failed; the start dialog
    // comes only with a connection.
    if (!DBFacade->IsConnected()) actLogonExecute();
    if (DBFacade->IsConnected()) Dialogs->ShowStartDialogOnce([this] { ShowStartTaskDlg(); });
}

void TMainForm::actLogonExecute() {
    // A failed or cancelled logon changes nothing. A failing Attach shows its message but leaves
    // the form logged on with the commands enabled.
    if (!DBFacade->Logon()) return;
    SetLoggedOn(true);
    Dict = Factory->GetDictionary();
    try {
        DBObjectView->Attach(Factory);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "Quandrel", Q(e.what()));
    }
    setWindowTitle("Quandrel");
}

void TMainForm::actLogoffExecute() {
    // The commands are disabled and the tree detached before the children close, so nothing new
    // can be opened against a closed connection.
    if (!DBFacade->Logoff()) return;
    SetLoggedOn(false);
    DBObjectView->Detach();
    setWindowTitle("Quandrel -- Not Logged On");
    Forms->CloseAll();
}

void TMainForm::RunWizard(bool nTo1, const QString& sessionFile, const QStringList& files) {
    auto& hook = WindowHooks().RunWizard;
    if (!hook) return ShowNotAvailable(this, "The import wizard");
    // AfterWizard runs as soon as the hook returns, whatever the wizard did.
    hook(this, nTo1, sessionFile, files);
    AfterWizard();
}

void TMainForm::AfterWizard() {
    raise();
    activateWindow();
    // The wizard may have created tables.
    if (DBFacade->IsConnected() && Dict) {
        // The selection is saved before Refresh and restored after it. Refresh errors are
        // swallowed, so a finished wizard is not followed by an error box.
        const QString selected = DBObjectView->SelectedObject();
        try {
            DBObjectView->Refresh();
            if (!selected.isEmpty()) DBObjectView->SelectTable(selected);
        } catch (const std::exception&) {
        }
    }
}

void TMainForm::actImportToSchemaExecute() {
    auto& hook = WindowHooks().RunSchemaWizard;
    if (!hook) return ShowNotAvailable(this, "The import wizard");
    hook(this, {});
    AfterWizard();
}

void TMainForm::act1To1Execute() {
    // false and true choose the 1-to-1 or the N-to-1 wizard, with no session and no files.
    RunWizard(false, {}, {});
}
void TMainForm::actNTo1Execute() {
    RunWizard(true, {}, {});
}

void TMainForm::Open1To1Session(const QString& path) {
    QString file = path;
    // A cancelled file dialog returns an empty name, and then nothing runs.
    if (file.isEmpty())
        file = QFileDialog::getOpenFileName(this, "Open 1 To 1 Session", {},
                                            "1 To 1 RDF Import Session (*.rif)");
    if (!file.isEmpty()) RunWizard(false, file, {});
}

void TMainForm::OpenNTo1Session(const QString& path) {
    QString file = path;
    if (file.isEmpty())
        file = QFileDialog::getOpenFileName(this, "Open N To 1 Session", {},
                                            "N To 1 RDF Import Session (*.rin)");
    if (!file.isEmpty()) RunWizard(true, file, {});
}

void TMainForm::actOpen1To1SessionExecute() {
    Open1To1Session({});
}
void TMainForm::actOpenNTo1SessionExecute() {
    OpenNTo1Session({});
}

void TMainForm::actQueryExecute() {
    Forms->NewQuery();
}

void TMainForm::actOpenSqlExecute() {
    const QString file = QFileDialog::getOpenFileName(this, "Open Sql File", {}, "Sql File (*.sql)");
    if (!file.isEmpty()) Forms->OpenSqlFile(file);
}

void TMainForm::actViewTableDataExecute() {
    const QString object = DBObjectView->SelectedObject();
    // Dict is null until logon, so this also catches a request made while logged off.
    if (object.isEmpty() || !Dict) {
        QMessageBox::information(this, "Quandrel", "Please select a table or view.");
        return;
    }
    const QString schema = DBObjectView->SelectedSchema();
    Forms->ViewTableData(schema, object, Q(Dict->GetSelectSQL(S(schema), S(object))));
}

void TMainForm::actCreateBatchFileExecute() {
    auto& hook = WindowHooks().CreateBatchFile;
    if (!hook) return ShowNotAvailable(this, "Create Batch File");
    hook(this);
}

void TMainForm::DatabaseInformation1Click() {
    // Runs modally on the stack with the factory, which may be null.
    TDBInfoDlg dialog(Factory, this);
    dialog.exec();
}

void TMainForm::ShowStartTaskDlg() {
    TStartTaskDlg dialog(this);
    dialog.On1To1 = [this] { act1To1Execute(); };
    dialog.OnNTo1 = [this] { actNTo1Execute(); };
    dialog.OnOpen1To1Session = [this](const QString& f) { Open1To1Session(f); };
    dialog.OnOpenNTo1Session = [this](const QString& f) { OpenNTo1Session(f); };
    dialog.exec();
}

void TMainForm::OpenDroppedFiles(const QStringList& files) {
    QStringList rdf;
    // The first session file in the list wins and every other file is dropped. For {x.nt, y.rin,
    // z.ttl} only the y.rin session opens. Session files skip the logon check below.
    for (const QString& f : files) {
        const QString ext = QFileInfo(f).suffix().toLower();
        if (ext == "rif") return Open1To1Session(f);
        if (ext == "rin") return OpenNTo1Session(f);
        if (IsRdfFile(f)) rdf << f;
    }
    if (rdf.isEmpty()) return;
    if (!DBFacade->IsConnected()) {
        QMessageBox::information(this, "Quandrel", "Please log on before importing files.");
        return;
    }
    // One RDF file starts the 1-to-1 wizard, two or more the N-to-1 wizard.
    RunWizard(rdf.size() > 1, {}, rdf);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString ext = QFileInfo(url.toLocalFile()).suffix().toLower();
        // The drag is accepted as soon as one local URL qualifies; otherwise it is refused.
        if (url.isLocalFile() && (IsRdfFile(url.toLocalFile()) || ext == "rif" || ext == "rin")) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TMainForm::dropEvent(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    // Accepted even when no file qualifies; OpenDroppedFiles does the filtering.
    event->acceptProposedAction();
    // After the drop has finished, so the file manager is not kept waiting by the wizard.
    QTimer::singleShot(0, this, [this, files] { OpenDroppedFiles(files); });
}

void TMainForm::OpenReadme() {
    const QString dir = QCoreApplication::applicationDirPath();
    // The first existing candidate wins. canonicalFilePath resolves the ".." parts before the URL
    // is built.
    for (const QString& candidate : {dir + "/README.md", dir + "/../README.md", dir + "/../../README.md",
                                     dir + "/../../../README.md", dir + "/../share/doc/quandrel/README.md"}) {
        if (QFileInfo::exists(candidate)) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(candidate).canonicalFilePath()));
            return;
        }
    }
    // When nothing is found the user sees no message; only the debug log records it.
    TLog::GetLogger().Debug("Help: README.md not found beside the program");
}

void TMainForm::OpenExceptionFile() {
    try {
        // ExceptionLogFile may throw; that error and a missing file are both shown in a message
        // box.
        const QString file = Q(TPlaces::ExceptionLogFile());
        if (!QFileInfo::exists(file)) {
            QMessageBox::information(this, "Quandrel", "No errors were logged yet (" + file + ").");
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "Quandrel", Q(e.what()));
    }
}

void TMainForm::RestoreSettings() {
    TSettings& store = TSettings::CurrentUser();
    const QByteArray geometry =
        QByteArray::fromBase64(QByteArray::fromStdString(store.ReadString(FormSettingsKey, "Geometry")));
    if (geometry.isEmpty() || !restoreGeometry(geometry)) {
        resize(1024, 720);
        if (QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    const QByteArray splitter =
        QByteArray::fromBase64(QByteArray::fromStdString(store.ReadString(FormSettingsKey, "Splitter")));
    // Without a saved state the constructor's 320/700 split stays.
    if (!splitter.isEmpty()) splMain->restoreState(splitter);
    // Empty when no schema has been saved yet.
    DBObjectView->PreferredSchema = Q(store.ReadString(FormSettingsKey, "LastSchema"));
}

void TMainForm::SaveSettings() {
    TSettings& store = TSettings::CurrentUser();
    // LastSchema is not written here; the schema-change callback writes it at the moment it
    // changes.
    store.WriteString(FormSettingsKey, "Geometry", saveGeometry().toBase64().toStdString());
    store.WriteString(FormSettingsKey, "Splitter", splMain->saveState().toBase64().toStdString());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A child that keeps unsaved work may refuse to close; then the window stays.
    Forms->CloseAll();
    // Closed children are deleted later; one still shown refused to close.
    for (QMdiSubWindow* sub : Mdi->subWindowList())
        if (sub->isVisible()) {
            event->ignore();
            return;
        }
    try {
        // A failure to save is only logged; the window still closes.
        SaveSettings();
    } catch (const std::exception& e) {
        TLog::GetLogger().Error(e.what());
    }
    event->accept();
}

int RunMainWindow() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // outlive qapp.
    static int argc = 1;
    static char name[] = "quandrel";
    static char* argv[] = {name, nullptr};
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Quandrel");
    QApplication::setApplicationDisplayName("Quandrel");
    TApp::ErrorDialog = [](const std::string& message) {
        // Parented to whichever window is active, which may be null.
        QMessageBox::critical(QApplication::activeWindow(), "Quandrel", QString::fromStdString(message));
    };
    // Lets long-running code pump the event queue so the interface stays responsive.
    TAppGlobals::SetProcessMessages([] { QApplication::processEvents(); });
    int rc = 0;
    {
        // The form lives in its own block, so it is destroyed before the hooks are cleared and
        // before qapp goes.
        TMainForm form;
        form.show();
        // Deferred until the loop runs, so the logon dialog appears over the window that is
        // already shown.
        QTimer::singleShot(0, &form, &TMainForm::FormShow);
        rc = qapp.exec();
    }
    // Cleared only after the form is gone and the loop has ended, so no code calls into an ended
    // event loop.
    TAppGlobals::SetProcessMessages(nullptr);
    TApp::ErrorDialog = nullptr;
    return rc;
}

} // namespace quandrel
