/*
 * Drives a four-step wizard that loads one data file into a database schema, one table per chosen
 * class. The source, profile, tables and convert pages are separate modal dialogs, and `Switch`
 * shows one page before hiding another. `TSchemaImportController` holds the state they all share:
 * source path or address, profile, class ticks, schema, load type, foreign keys and the table
 * plan. Data moves in order: `SourceDone` fixes the source, `ReadProfile` reads it in the
 * background, the profile page's Next builds the plan, and `GoToRun` writes the session to a
 * scratch file and starts the runner on it. The flags `ProfileRunning`, `CloseAfterProfile` and
 * `Closing` hold off closing until a read has ended and make sure the pages close only once.
 */
#include "wizard/schema/SchemaWizard.h"

#include "base/AppGlobals.h"
#include "base/Log.h"
#include "gui/BackgroundJob.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "session/ConvertSession.h"
#include "session/DBObjectFactory.h"
#include "session/SessionObjectFactory.h"
#include "wizard/SummaryDlg.h"
#include "wizard/WizardMessages.h"
#include "wizard/remote/OpenUrlDlg.h"
#include "wizard/run/ConvertRunner.h"
#include "wizard/run/SessionSaveDlg.h"
#include "wizard/schema/BarDelegate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace quandrel {

namespace {

// Qt's `fromStdString` reads the bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds a read-only grid that selects one whole row at a time and hides row headers. Rows are the
// font height plus 8 pixels, so a 16-pixel font gives 24-pixel rows. Tab key navigation is off, so
// Tab moves focus out of the grid instead of from cell to cell.
QTableView* NewGrid(QWidget* parent, const char* name, const char* accessible) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setAccessibleName(accessible);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->setAlternatingRowColors(true);
    return grid;
}

} // namespace

// ---- pages ----

TSchemaSourcePage::TSchemaSourcePage(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SchemaSourcePage");
    // The first step has no page to go back to.
    HideBack();
    auto* intro = new QLabel("The file is read once to find its classes; each class you choose becomes a "
                             "table of the target schema.",
                             this);
    intro->setObjectName("lblSourceIntro");
    intro->setWordWrap(true);
    WorkLayout()->addWidget(intro);

    auto* group = new QButtonGroup(this);
    rbFile = new QRadioButton("From a &file", this);
    rbFile->setObjectName("rbFile");
    rbFile->setChecked(true);
    group->addButton(rbFile);
    WorkLayout()->addWidget(rbFile);
    auto* fileRow = new QHBoxLayout;
    auto* lblFile = new QLabel("File &name", this);
    lblFile->setObjectName("lblDataFile");
    edtDataFile = new QLineEdit(this);
    edtDataFile->setObjectName("edtDataFile");
    lblFile->setBuddy(edtDataFile);
    btnBrowse = new QPushButton("&Browse...", this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setAutoDefault(false);
    fileRow->addSpacing(20);
    fileRow->addWidget(lblFile);
    fileRow->addWidget(edtDataFile, 1);
    fileRow->addWidget(btnBrowse);
    WorkLayout()->addLayout(fileRow);

    rbUrl = new QRadioButton("From an &address", this);
    rbUrl->setObjectName("rbUrl");
    group->addButton(rbUrl);
    WorkLayout()->addWidget(rbUrl);
    UrlForm = new TOpenUrlForm(NextButton(), this);
    UrlForm->setObjectName("frmUrl");
    // Messages from the address form show in the wizard's own message box, owned by this page.
    UrlForm->ShowMessage = [this](const QString& t) { TWizardMessages::Show(this, t.toStdString()); };
    auto* urlRow = new QHBoxLayout;
    urlRow->addSpacing(20);
    urlRow->addWidget(UrlForm, 1);
    WorkLayout()->addLayout(urlRow);
    WorkLayout()->addStretch(1);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, "Open RDF File", edtDataFile->text(),
                                                          "RDF files (*.nt *.nq *.ttl *.n3 *.rdf *.owl *.xml "
                                                          "*.jsonld *.json *.ndjson *.jsonl *.gz *.bz2 *.xz "
                                                          "*.zst);;All files (*)");
        // A cancelled dialog returns an empty name, and the field keeps its old text.
        if (!file.isEmpty()) edtDataFile->setText(file);
    });
    // The two buttons share an exclusive group, so picking the address also untoggles `rbFile`;
    // this one connection covers both choices.
    connect(rbFile, &QRadioButton::toggled, this, [this] { ShowChoice(); });
    // A download going on is stopped (and waited for) before the page goes away.
    CanClose = [this] {
        // Waits at most 5000 ms and then allows the close whatever the download's state, so this
        // check never refuses a close.
        UrlForm->Controller().Stop();
        UrlForm->Controller().WaitForFinished(5000);
        return true;
    };
    // Sets the starting enabled state to match the file choice checked above.
    ShowChoice();
}

bool TSchemaSourcePage::FromUrl() const {
    return rbUrl->isChecked();
}

void TSchemaSourcePage::SetFromUrl(bool url) {
    (url ? rbUrl : rbFile)->setChecked(true);
    ShowChoice();
}

// Enables only the inputs of the chosen source: the file name and Browse, or the address form.
void TSchemaSourcePage::ShowChoice() {
    const bool file = rbFile->isChecked();
    edtDataFile->setEnabled(file);
    btnBrowse->setEnabled(file);
    UrlForm->setEnabled(!file);
}

TSchemaProfilePage::TSchemaProfilePage(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SchemaProfilePage");
    auto* top = new QHBoxLayout;
    lblProfile = new QLabel(this);
    lblProfile->setObjectName("lblProfile");
    lblProfile->setWordWrap(true);
    top->addWidget(lblProfile, 1);
    btnStopProfile = new QPushButton("&Stop", this);
    btnStopProfile->setObjectName("btnStopProfile");
    btnStopProfile->setAutoDefault(false);
    btnReadAgain = new QPushButton("&Read Again", this);
    btnReadAgain->setObjectName("btnReadAgain");
    btnReadAgain->setAutoDefault(false);
    top->addWidget(btnStopProfile);
    top->addWidget(btnReadAgain);
    WorkLayout()->addLayout(top);

    // Classes sit above the predicates of the selected class, sharing height 2:3.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("splProfile");
    split->setChildrenCollapsible(false);
    auto* upper = new QWidget(split);
    upper->setObjectName("pnlClasses");
    auto* ul = new QVBoxLayout(upper);
    ul->setContentsMargins(0, 0, 0, 0);
    auto* classRow = new QHBoxLayout;
    auto* lblClasses = new QLabel("&Classes to load (a table each)", upper);
    lblClasses->setObjectName("lblClasses");
    btnCheckAll = new QPushButton("&All", upper);
    btnCheckAll->setObjectName("btnCheckAll");
    btnCheckAll->setAutoDefault(false);
    btnCheckNone = new QPushButton("N&one", upper);
    btnCheckNone->setObjectName("btnCheckNone");
    btnCheckNone->setAutoDefault(false);
    classRow->addWidget(lblClasses, 1);
    classRow->addWidget(btnCheckAll);
    classRow->addWidget(btnCheckNone);
    ul->addLayout(classRow);
    grdClasses = NewGrid(upper, "grdClasses", "Classes");
    lblClasses->setBuddy(grdClasses);
    ul->addWidget(grdClasses, 1);

    auto* lower = new QWidget(split);
    lower->setObjectName("pnlPredicates");
    auto* ll = new QVBoxLayout(lower);
    ll->setContentsMargins(0, 0, 0, 0);
    lblPredicates = new QLabel("&Predicates", lower);
    lblPredicates->setObjectName("lblPredicates");
    grdPredicates = NewGrid(lower, "grdPredicates", "Predicates");
    lblPredicates->setBuddy(grdPredicates);
    ll->addWidget(lblPredicates);
    ll->addWidget(grdPredicates, 1);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    WorkLayout()->addWidget(split, 1);
    // Stop is only usable during a read; `SetReading` switches it on and off.
    btnStopProfile->setEnabled(false);
}

// While reading, Stop is the only control left usable. Back and Next are disabled so the page
// cannot be left mid-read, and focus moves to Stop so the keyboard reaches it at once.
void TSchemaProfilePage::SetReading(bool reading) {
    btnStopProfile->setEnabled(reading);
    btnReadAgain->setEnabled(!reading);
    btnCheckAll->setEnabled(!reading);
    btnCheckNone->setEnabled(!reading);
    BackButton()->setEnabled(!reading);
    NextButton()->setEnabled(!reading);
    grdClasses->setEnabled(!reading);
    grdPredicates->setEnabled(!reading);
    if (reading) btnStopProfile->setFocus();
}

TSchemaTablesPage::TSchemaTablesPage(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SchemaTablesPage");
    auto* grid = new QGridLayout;
    auto* lblSchema = new QLabel("Target &schema", this);
    lblSchema->setObjectName("lblDestSchema");
    cbbDestSchema = new QComboBox(this);
    cbbDestSchema->setObjectName("cbbDestSchema");
    lblSchema->setBuddy(cbbDestSchema);
    auto* lblLoad = new QLabel("&Load type", this);
    lblLoad->setObjectName("lblLoadType");
    cbbLoadType = new QComboBox(this);
    cbbLoadType->setObjectName("cbbLoadType");
    lblLoad->setBuddy(cbbLoadType);
    chkForeignKeys = new QCheckBox("&Foreign keys to the tables the objects are subjects of", this);
    chkForeignKeys->setObjectName("chkForeignKeys");
    grid->addWidget(lblSchema, 0, 0);
    grid->addWidget(cbbDestSchema, 0, 1);
    grid->addWidget(lblLoad, 1, 0);
    grid->addWidget(cbbLoadType, 1, 1);
    // The checkbox spans three columns; stretching column 2 keeps both combos at their natural
    // width.
    grid->addWidget(chkForeignKeys, 2, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    WorkLayout()->addLayout(grid);

    // The list above the statements: a COMMENT line with its IRI needs the page's width.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("splTables");
    split->setChildrenCollapsible(false);
    auto* left = new QWidget(split);
    left->setObjectName("pnlTables");
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    auto* lblTables = new QLabel("&Tables to create", left);
    lblTables->setObjectName("lblTables");
    grdTables = NewGrid(left, "grdTables", "Tables");
    lblTables->setBuddy(grdTables);
    ll->addWidget(lblTables);
    ll->addWidget(grdTables, 1);

    auto* right = new QWidget(split);
    right->setObjectName("pnlSql");
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    auto* lblSql = new QLabel("Create Table &proposal", right);
    lblSql->setObjectName("lblSql");
    edtSql = new QsciScintilla(right);
    edtSql->setObjectName("edtSql");
    edtSql->setAccessibleName("SQL");
    auto* lexer = new QsciLexerSQL(edtSql);
    lexer->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edtSql->setLexer(lexer);
    edtSql->setReadOnly(true);
    // Statements to read, not to edit: no margins beside them.
    edtSql->setMarginWidth(0, 0);
    edtSql->setMarginWidth(1, 0);
    lblSql->setBuddy(edtSql);
    rl->addWidget(lblSql);
    rl->addWidget(edtSql, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    WorkLayout()->addWidget(split, 1);

    lblTablesNote = new QLabel(this);
    lblTablesNote->setObjectName("lblTablesNote");
    lblTablesNote->setWordWrap(true);
    WorkLayout()->addWidget(lblTablesNote);
    // The button that starts writing to the database says so.
    NextButton()->setText("&Convert");
}

// ---- wizard ----

TSchemaImportWizard::TSchemaImportWizard(QWidget* parent)
    : Runner(std::make_unique<TConvertRunner>()), Parent(parent) {
    // The pages get the wizard's parent widget because the wizard itself is a plain QObject. The
    // destructor deletes the pages itself.
    SourcePage = new TSchemaSourcePage(parent);
    ProfilePage = new TSchemaProfilePage(parent);
    TablesPage = new TSchemaTablesPage(parent);
    ConvertPage = new TConvertDlg(parent);
    // The order of `Pages` matches the step titles below, so index `i` is the step number passed
    // to `SetSteps`.
    Pages = {SourcePage, ProfilePage, TablesPage, ConvertPage};
    const TTitleList titles = {{"Import 1 File to a Schema - Source", "Open Source"},
                               {"Import 1 File to a Schema - Profile", "Classes"},
                               {"Import 1 File to a Schema - Tables", "Tables"},
                               {"Import 1 File to a Schema - Convert", "Convert Data"}};
    for (std::size_t i = 0; i < Pages.size(); ++i) {
        TWizardDlg* page = Pages[i];
        page->setWindowModality(Qt::ApplicationModal);
        page->SetSteps(titles, static_cast<int>(i));
        // Closing any page closes the whole wizard through `CloseAll`.
        page->OnClose = [this, page] { CloseAll(page); };
        // The page's own `CanClose` is captured as `inner`, for example the source page's download
        // stop. It runs only after the profile and run checks allow the close.
        page->CanClose = [this, page, inner = page->CanClose] {
            if (ProfileRunning) {
                // The read ends at its next statement; the pages close once it has.
                CloseAfterProfile = true;
                StopProfile();
                return false;
            }
            // The runner is asked to confirm only while a conversion is running; a refusal keeps
            // the page open.
            if (Running() && !Runner->ConfirmClose(page)) return false;
            return inner ? inner() : true;
        };
    }
    SourcePage->OnNext = [this] { SourceDone(); };
    ProfilePage->OnBack = [this] { Switch(ProfilePage, SourcePage); };
    // Moving on needs at least one ticked class. `FillSchemas` lists schemas only on the first
    // visit, `RefreshPlan` rebuilds the table plan from the ticks, and the first table is selected
    // so its SQL shows.
    ProfilePage->OnNext = [this] {
        if (Controller.ClassModel.CheckedClasses().empty()) {
            TWizardMessages::Show(ProfilePage, "Choose at least one class to load.");
            return;
        }
        FillSchemas();
        Controller.RefreshPlan();
        Switch(ProfilePage, TablesPage);
        if (Controller.TablesModel.rowCount() > 0) TablesPage->grdTables->selectRow(0);
        ShowSelectedTable();
    };
    TablesPage->OnBack = [this] { Switch(TablesPage, ProfilePage); };
    TablesPage->OnNext = [this] { GoToRun(); };
    ConvertPage->OnBack = [this] { Switch(ConvertPage, TablesPage); };
    ConvertPage->OnStop = [this] { Runner->Stop(); };
    ConvertPage->OnSaveSession = [this] { SaveSessionAs(); };
    ConvertPage->OnView = [this] { ViewTable(); };

    // Profile page.
    auto* classes = ProfilePage->grdClasses;
    classes->setModel(&Controller.ClassModel);
    // The subjects column is drawn as bars, one per class.
    classes->setItemDelegateForColumn(TProfileClassModel::colSubjects, new TBarDelegate(classes));
    // The class names take the room; the bars get a fixed share that still reads as a chart.
    classes->horizontalHeader()->setSectionResizeMode(TProfileClassModel::colClass, QHeaderView::Stretch);
    classes->horizontalHeader()->setSectionResizeMode(TProfileClassModel::colSubjects, QHeaderView::Fixed);
    // Bars get a fixed 180 pixels while the class name column takes the rest.
    classes->setColumnWidth(TProfileClassModel::colSubjects, 180);
    classes->horizontalHeader()->setSectionResizeMode(TProfileClassModel::colPredicates,
                                                      QHeaderView::ResizeToContents);
    connect(classes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The controller switches the predicate model to the new row; `ShowSelectedClass`
                // then updates the label and column widths.
                Controller.SelectClass(current.row());
                ShowSelectedClass();
            });
    auto* predicates = ProfilePage->grdPredicates;
    predicates->setModel(&Controller.PredicateModel);
    predicates->setItemDelegateForColumn(TProfilePredicateModel::colCoverage, new TBarDelegate(predicates));
    predicates->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    predicates->horizontalHeader()->setStretchLastSection(true);
    connect(ProfilePage->btnStopProfile, &QPushButton::clicked, this, [this] { StopProfile(); });
    connect(ProfilePage->btnReadAgain, &QPushButton::clicked, this, [this] { ReadProfile(); });
    // Ticks or unticks every class row by its name from `ClassAt`, for the All and None buttons.
    auto checkAll = [this](bool on) {
        for (int r = 0; r < Controller.ClassModel.rowCount(); ++r)
            Controller.ClassModel.SetChecked(Controller.ClassModel.ClassAt(r), on);
    };
    connect(ProfilePage->btnCheckAll, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(ProfilePage->btnCheckNone, &QPushButton::clicked, this, [checkAll] { checkAll(false); });

    // Tables page.
    for (const auto& [name, text] : TSchemaImportController::LoadTypes())
        TablesPage->cbbLoadType->addItem(Q(text), Q(name));
    TablesPage->cbbLoadType->setCurrentIndex(TablesPage->cbbLoadType->findData(Q(Controller.LoadType)));
    auto* tables = TablesPage->grdTables;
    tables->setModel(&Controller.TablesModel);
    tables->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tables->horizontalHeader()->setSectionResizeMode(TTablesListModel::colClass, QHeaderView::Stretch);
    connect(tables->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowSelectedTable(); });
    // A model reset after `RefreshPlan` drops the current index, so the first table is reselected
    // and the SQL and note are redrawn.
    connect(&Controller.TablesModel, &QAbstractItemModel::modelReset, this, [this] {
        if (Controller.TablesModel.rowCount() > 0) TablesPage->grdTables->selectRow(0);
        ShowSelectedTable();
    });
    // Both combos lead to `TargetChanged`, which reads both, so either change updates schema and
    // load type together.
    connect(TablesPage->cbbDestSchema, &QComboBox::currentTextChanged, this, [this] { TargetChanged(); });
    connect(TablesPage->cbbLoadType, &QComboBox::currentTextChanged, this, [this] { TargetChanged(); });
    // Foreign keys change the proposed columns, so the plan is rebuilt.
    connect(TablesPage->chkForeignKeys, &QCheckBox::toggled, this, [this] {
        Controller.ForeignKeys = TablesPage->chkForeignKeys->isChecked();
        Controller.RefreshPlan();
    });

    // The runner writes progress into the convert page's widgets, found by object name;
    // `findChild` gives null for a name that is not there.
    Runner->SetProgressWidgets(
        ConvertPage->findChild<QProgressBar*>("pbConvert"), ConvertPage->findChild<QLabel*>("lblNotify"),
        ConvertPage->findChild<QLabel*>("lblPercent"), ConvertPage->findChild<QLabel*>("lblMessage"),
        ConvertPage->findChild<QPlainTextEdit*>("memOutput"), ConvertPage->findChild<QLabel*>("lblRate"));
    // When a run ends, the page leaves its running state and the last progress message is cleared.
    connect(Runner.get(), &TConvertRunner::Finished, this, [this] {
        ConvertPage->SetRunning(false);
        if (auto* message = ConvertPage->findChild<QLabel*>("lblMessage")) message->clear();
    });
}

// Asks any profile read to stop, and stops a running conversion, waiting up to 30000 ms, before
// the pages it reports to are deleted. A `QPointer` to a page already destroyed yields null, and
// deleting null does nothing.
TSchemaImportWizard::~TSchemaImportWizard() {
    StopProfile();
    if (Runner && Runner->IsRunning()) {
        Runner->Stop();
        Runner->WaitForFinished(30000);
    }
    for (auto& p : Pages)
        delete p.data();
}

// Prefers the application's global factory. Without one, a factory is made on the first call and
// owned here, so later calls reuse it.
TConvertSessionObjectFactory& TSchemaImportWizard::Factory() {
    if (auto* f = TAppGlobals::SessionObjectFactory()) return *f;
    if (!OwnFactory) OwnFactory = std::make_unique<TBrisktalSessionObjectFactory>();
    return *OwnFactory;
}

// Gives the first visible page in step order, or null when none is shown.
TWizardDlg* TSchemaImportWizard::Current() const {
    for (auto& p : Pages)
        if (p && p->isVisible()) return p.data();
    return nullptr;
}

bool TSchemaImportWizard::Running() const {
    return Runner && Runner->IsRunning();
}

// Only shows the source page when no page is visible, so a repeated call does not reset a wizard
// already under way.
void TSchemaImportWizard::Start() {
    if (!Current()) SourcePage->show();
}

void TSchemaImportWizard::Run() {
    Start();
    // Blocks until `CloseAll` quits the loop. It is skipped once closing has begun, because a quit
    // issued before `exec` does not end a later `exec`.
    if (!Closing && Current()) Loop.exec();
}

void TSchemaImportWizard::OpenSourceFile(const std::string& path) {
    SourcePage->SetFromUrl(false);
    SourcePage->edtDataFile->setText(Q(path));
}

// If the session cannot be read, the message shows over `Parent` and no page is changed. A stored
// address puts the source page in address mode with its download file name; otherwise the file is
// shown.
bool TSchemaImportWizard::LoadSessionFile(const std::string& path) {
    try {
        Controller.LoadSession(path);
    } catch (const std::exception& e) {
        TWizardMessages::Show(Parent, e.what());
        return false;
    }
    SavedSessionFile = path;
    if (!Controller.SourceUrl.empty()) {
        SourcePage->SetFromUrl(true);
        SourcePage->UrlForm->SetUrl(Q(Controller.SourceUrl));
        SourcePage->UrlForm->SetSaveToFileName(Q(Controller.SourceFile));
    } else {
        OpenSourceFile(Controller.SourceFile);
    }
    {
        // Blocked so `TargetChanged` does not run now. It would copy the still-empty schema combo
        // into `Controller.Schema` and lose the loaded schema, which `FillSchemas` prefers later.
        QSignalBlocker block(TablesPage->cbbLoadType);
        TablesPage->cbbLoadType->setCurrentIndex(TablesPage->cbbLoadType->findData(Q(Controller.LoadType)));
    }
    // Blocked so the toggle handler does not rebuild the plan now; the profile page's Next
    // rebuilds it.
    QSignalBlocker block(TablesPage->chkForeignKeys);
    TablesPage->chkForeignKeys->setChecked(Controller.ForeignKeys);
    return true;
}

// Shows the target before hiding the source, so one page stays visible throughout and `Current`
// keeps finding it. A null or same `from` only shows `to`.
void TSchemaImportWizard::Switch(TWizardDlg* from, TWizardDlg* to) {
    to->show();
    to->raise();
    to->activateWindow();
    if (from && from != to) from->hide();
}

// For a file, the path is taken and any old address cleared. `goOn` then checks the source and
// moves on. The profile is reread only when none exists or the file changed, so Back then Next on
// the same file keeps the profile and its ticks.
void TSchemaImportWizard::SourceDone() {
    auto goOn = [this] {
        if (const std::string problem = Controller.CheckSource(); !problem.empty()) {
            TWizardMessages::Show(SourcePage, problem);
            return;
        }
        Switch(SourcePage, ProfilePage);
        if (!Controller.Profile() || ProfiledFile != Controller.SourceFile) ReadProfile();
    };
    if (!SourcePage->FromUrl()) {
        Controller.SourceFile = ToStd(SourcePage->edtDataFile->text());
        Controller.SourceUrl.clear();
        goOn();
        return;
    }
    // An address: downloaded first (or kept when this page completed it), as the 1-to-1 wizard does.
    TOpenUrlForm* form = SourcePage->UrlForm;
    if (!form->CheckInput()) return;
    auto done = [this, form, goOn] {
        Controller.SourceUrl = form->Controller().GetUrl().toStdString();
        Controller.SourceFile = form->Controller().GetSaveToFileName().toStdString();
        goOn();
    };
    bool need = false;
    const auto check = form->Controller().ValidateDownload(&need);
    // Hands `done` to `DownloadThen` when `ValidateDownload` reports a download is needed, or when
    // its finding points at the file field and no download is running. Otherwise `done` runs only
    // if `Report` accepts the finding.
    if (need || (check.Focus == TOpenUrlController::fFile && !form->Controller().IsRunning())) {
        form->DownloadThen(done);
        return;
    }
    if (form->Report(check)) done();
}

// Only raises the flag that `ReadProfile` passes to the reader; harmless when no read is running.
void TSchemaImportWizard::StopProfile() {
    StopFlag = true;
}

// Re-entry is refused while a read is on. The reader counts statements into `statements`, and
// every 250 ms the label shows the count with the system locale's grouping, such as 1234567 as
// "1,234,567" in English. The timer's lambda captures the local counter by reference, which holds
// because the timer is stopped before the function returns.
void TSchemaImportWizard::ReadProfile() {
    if (ProfileRunning) return;
    ProfileRunning = true;
    StopFlag = false;
    ProfilePage->SetReading(true);
    const std::string path = Controller.SourceFile;
    ProfilePage->lblProfile->setText("Reading " + Q(path) + " ...");
    std::atomic<std::int64_t> statements{0};
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [this, &statements, path] {
        ProfilePage->lblProfile->setText(
            QString("Reading %1 ... %2 statements")
                .arg(Q(path))
                .arg(QLocale::system().toString(static_cast<qlonglong>(statements.load()))));
    });
    tick.start(250);
    std::unique_ptr<TSourceProfile> profile;
    std::string problem;
    bool stopped = false;
    try {
        // The page stays live (Stop, closing) while the file is read.
        RunInBackground([&] { profile = TSchemaImportController::ReadProfile(path, StopFlag, &statements); },
                        {true, false});
    } catch (const TProfileStopped&) {
        stopped = true;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // Stopped before the final text is set, so no pending tick replaces it.
    tick.stop();
    ProfileRunning = false;
    ProfilePage->SetReading(false);
    // A finished read becomes the controller's profile and records which file it came from. A stop
    // or failure clears both and disables Next, so the tables page cannot be reached without a
    // profile.
    if (profile) {
        Controller.SetProfile(std::move(profile));
        ProfiledFile = path;
        ProfilePage->lblProfile->setText(Q(Controller.ProfileSummary()));
        if (Controller.ClassModel.rowCount() > 0) ProfilePage->grdClasses->selectRow(0);
        ShowSelectedClass();
        ProfilePage->grdClasses->setFocus();
    } else {
        Controller.SetProfile(nullptr);
        ProfiledFile.clear();
        ProfilePage->NextButton()->setEnabled(false);
        ProfilePage->lblProfile->setText(stopped ? "Stopped. Read Again reads the file from its start."
                                                 : "The file could not be read: " + Q(problem));
        ShowSelectedClass();
        // The error box is skipped when the wizard is closing anyway.
        if (!problem.empty() && !CloseAfterProfile) TWizardMessages::Show(ProfilePage, problem);
    }
    // A close refused while reading is repeated now. `ProfileRunning` is already false, so the
    // page's `CanClose` lets it through.
    if (CloseAfterProfile) {
        CloseAfterProfile = false;
        if (TWizardDlg* now = Current()) now->close();
    }
}

// With no class selected, `ClassAt` gives an empty name and the label is plain. Otherwise it shows
// the short IRI and the full one in angle brackets.
void TSchemaImportWizard::ShowSelectedClass() {
    const std::string c = Controller.ClassModel.ClassAt(Controller.SelectedClass());
    ProfilePage->lblPredicates->setText(c.empty() ? QString("&Predicates")
                                                  : "&Predicates of " + Q(ShortIri(c)) + "  <" + Q(c) + ">");
    auto* grid = ProfilePage->grdPredicates;
    grid->resizeColumnsToContents();
    // The coverage bars need room to be read.
    grid->setColumnWidth(TProfilePredicateModel::colCoverage,
                         std::max(grid->columnWidth(TProfilePredicateModel::colCoverage), 150));
}

// Fills the schema list only while it is empty, so a failed or unconnected listing is tried again
// on the next visit. Failures are logged at Debug level only. The choice is the loaded session's
// schema if listed, else the dictionary's current or default schema, else the first item, else
// none. Signals stay blocked while filling, and `TargetChanged` runs once at the end.
void TSchemaImportWizard::FillSchemas() {
    auto* combo = TablesPage->cbbDestSchema;
    if (combo->count() > 0) return;
    QSignalBlocker block(combo);
    TDBObjectFactory* target = TAppGlobals::TargetDBObjects();
    TDBDictionary* dict = target && target->IsConnected() ? target->GetDictionary() : nullptr;
    std::string current;
    try {
        if (dict) {
            for (const auto& s : dict->GetSchemas())
                combo->addItem(Q(s));
            current = dict->CurrentSchema.empty() ? dict->GetDefaultSchema() : dict->CurrentSchema;
        }
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("Schemas not listed: ") + e.what());
    }
    // A loaded session's schema first.
    if (!Controller.Schema.empty() && combo->findText(Q(Controller.Schema)) >= 0) current = Controller.Schema;
    const int i = combo->findText(Q(current));
    combo->setCurrentIndex(i >= 0 ? i : (combo->count() > 0 ? 0 : -1));
    TargetChanged();
}

// Copies the combos into the controller; the load type is the item's key, not its shown text.
void TSchemaImportWizard::TargetChanged() {
    Controller.Schema = ToStd(TablesPage->cbbDestSchema->currentText());
    Controller.LoadType = TablesPage->cbbLoadType->currentData().toString().toStdString();
    ShowSelectedTable();
}

// Shows the CREATE SQL of the current row, which is -1 when none is selected, and a summary. For
// example, tables of 4, 5 and 2 columns with 5 class rows give "3 tables, 11 columns in schema ….
// 2 classes left out."
void TSchemaImportWizard::ShowSelectedTable() {
    const int row = TablesPage->grdTables->currentIndex().row();
    TablesPage->edtSql->setText(Q(Controller.CreateSqlText(row)));
    const auto& plan = Controller.Plan();
    int columns = 0;
    for (const auto& t : plan.Tables)
        columns += static_cast<int>(t.Columns.size());
    QString note = QString("%1 tables, %2 columns in schema %3.")
                       .arg(plan.Tables.size())
                       .arg(columns)
                       .arg(Q(Controller.Schema));
    // Counts every class row in the model against the plan's tables; one left gives "class", more
    // give "classes".
    const int left = Controller.ClassModel.rowCount() - static_cast<int>(plan.Tables.size());
    if (left > 0) note += QString(" %1 class%2 left out.").arg(left).arg(left == 1 ? "" : "es");
    TablesPage->lblTablesNote->setText(note);
}

// Checks the target settings and the live connection before leaving the tables page.
void TSchemaImportWizard::GoToRun() {
    if (const std::string problem = Controller.CheckTarget(); !problem.empty()) {
        TWizardMessages::Show(TablesPage, problem);
        return;
    }
    TDBObjectFactory* target = TAppGlobals::TargetDBObjects();
    if (!target || !target->IsConnected()) {
        TWizardMessages::Show(TablesPage, "Not connected to the target database.");
        return;
    }
    auto* output = ConvertPage->findChild<QPlainTextEdit*>("memOutput");
    Switch(TablesPage, ConvertPage);
    try {
        // The run is the saved session, read back as the command line reads it.
        const std::string file = Scratch.filePath("schema-import.rif").toStdString();
        Controller.SaveSession(Factory(), file, nullptr);
        Session = LoadSession(Factory(), file);
    } catch (const std::exception& e) {
        output->appendPlainText(Q(e.what()));
        return;
    }
    try {
        // The page shows the running state only when the runner reports it has started.
        if (Runner->Start(Session.get())) ConvertPage->SetRunning(true);
    } catch (const std::exception& e) {
        output->appendPlainText(Q(e.what()));
    }
}

// Proposes the last saved file, or the controller's proposal name when nothing is saved yet.
// `AskSessionFile`, when set, replaces the dialog. An empty name means cancel.
void TSchemaImportWizard::SaveSessionAs() {
    const std::string proposed =
        SavedSessionFile.empty() ? Controller.ProposedSessionName() : SavedSessionFile;
    std::string file;
    if (AskSessionFile) {
        file = AskSessionFile(proposed);
    } else {
        TSessionSaveDlg dlg(Q(Controller.Describe()), Q(proposed), "Schema Import Session (*.rif)|*.rif",
                            "rif", Current());
        dlg.exec();
        if (dlg.Choice().Accepted) file = dlg.Choice().FileName;
    }
    if (file.empty()) return;
    try {
        TDBObjectFactory* target = TAppGlobals::TargetDBObjects();
        // Logon options are saved only when a target factory with a logon exists.
        // `SavedSessionFile` changes only after a successful save.
        TDBLogonOption* logon =
            target && target->GetLogon() ? &target->GetLogon()->GetLogonOption() : nullptr;
        Controller.SaveSession(Factory(), file, logon);
        SavedSessionFile = file;
    } catch (const std::exception& e) {
        TWizardMessages::Show(Current(), std::string("Can not save session\n") + e.what());
    }
}

// Without a valid selection the first table is shown. Nothing happens when the plan has no tables
// or no view hook is set.
void TSchemaImportWizard::ViewTable() {
    const auto& plan = Controller.Plan();
    int row = TablesPage->grdTables->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(plan.Tables.size())) row = 0;
    if (plan.Tables.empty()) return;
    if (auto& view = WindowHooks().ViewTableData)
        view(Q(Controller.Schema), Q(plan.Tables[static_cast<std::size_t>(row)].Name));
}

// Each page's close calls `OnClose` and so comes back here; `Closing` makes only the first call
// act. The page that began the close is skipped because it is already closing. Quitting `Loop`
// lets `Run` return, and `OnFinished` runs last.
void TSchemaImportWizard::CloseAll(TWizardDlg* from) {
    if (Closing) return;
    Closing = true;
    for (auto& p : Pages)
        if (p && p.data() != from) p->close();
    Loop.quit();
    if (OnFinished) OnFinished();
}

} // namespace quandrel
