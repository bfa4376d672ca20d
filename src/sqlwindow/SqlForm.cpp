/*
 * A query window made of the SQL editor, a vertical tool bar, menus, and a result area that
 * switches between the grid and a message box. Run and RunStatementAtCursor pass their text to
 * ExecuteText, which fills in macros and hands it to a TSqlRunner. The runner fills the
 * TCursorModel that the grid shows and reports back through OnRunFinished, which picks the panel
 * to show and enables the actions again. Grid edits are written through the target connection by
 * ApplyEdits, and completion words come from the target dictionary the first time the window is
 * shown.
 */
#include "sqlwindow/SqlForm.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Log.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/PgConnection.h"
#include "postgres/client/SqlScript.h"
#include "engine/TxtWriter.h"
#include "gui/BackgroundJob.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/PanDBGrid.h"
#include "sqlwindow/SqlMruList.h"
#include "sqlwindow/SqlRunRules.h"
#include "sqlwindow/SqlRunner.h"
#include "sqlwindow/SqlSession.h"
#include "sqlwindow/TextViewerForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciapis.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

namespace quandrel {

namespace {

constexpr unsigned TextOid = 25;

// Start and end offsets of the statement around pos: ";" outside quotes and comments ends one.
// The statement under the cursor, in the window's character positions, found by the SQL scanner
// (which works on UTF-8 bytes).
std::pair<int, int> StatementBounds(const QString& text, int pos) {
    const QByteArray bytes = text.toUtf8();
    // Example: in "é;x", character position 2 is byte position 3, because "é" takes two bytes in
    // UTF-8.
    const std::size_t bytePos = static_cast<std::size_t>(text.left(pos).toUtf8().size());
    const auto [b, e] = SqlStatementAt(std::string_view(bytes.constData(), bytes.size()), bytePos);
    // Maps a byte offset back to characters by decoding the bytes before it.
    auto chars = [&](std::size_t byte) {
        return static_cast<int>(QString::fromUtf8(bytes.constData(), static_cast<qsizetype>(byte)).size());
    };
    return {chars(b), chars(e)};
}

QToolButton* ButtonFor(QToolBar* bar, QAction* action, const char* name) {
    auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    if (b) {
        b->setObjectName(name);
        // The accessible name is the action text without its "&" mark: "&Run" gives "Run".
        b->setAccessibleName(action->text().remove('&'));
    }
    return b;
}

} // namespace

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent), Mru(std::make_unique<TSqlMruList>()) {
    setObjectName("SqlForm");
    setWindowTitle("Query");
    resize(624, 442);
    // The form is not deleted when it closes; closeEvent only stops the run and closes the cursor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    InfoColor = palette().color(QPalette::Text);
    // Messages and questions go through these stored functions; by default they open a message box
    // and an input dialog, and a cancelled input gives nullopt.
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, "Quandrel", text); };
    ValueAsker = [this](const std::string& title, const std::string& prompt) -> std::optional<std::string> {
        bool ok = false;
        const QString v = QInputDialog::getText(this, QString::fromStdString(title),
                                                QString::fromStdString(prompt), QLineEdit::Normal, {}, &ok);
        if (!ok) return std::nullopt;
        return v.toStdString();
    };
    Model = new TCursorModel(this);
    // The runner fills Model, which is the same model the grid shows.
    Runner = new TSqlRunner(Model, this);
    connect(Runner, &TSqlRunner::Finished, this, &TSqlForm::OnRunFinished);
    connect(Runner, &TSqlRunner::Progress, this, [this](qint64 total) {
        // Replaces the message text with the running count of affected rows.
        memInfo->setPlainText("Executing... " + QString::number(total) + " Affected");
        emit Progress(total);
    });
    connect(Runner, &TSqlRunner::Counted, this, [this](qint64 records, qint64 elapsedMs) {
        // Shows the record count once the runner's count arrives.
        lblStatus->setText(QueryStatusText(records, true, elapsedMs));
    });
    connect(Runner, &TSqlRunner::CountFinished, this, &TSqlForm::CountFinished);
    BuildActions();
    BuildUi();
    ShowInfo();
}

TSqlForm::~TSqlForm() {
    // Stops any run before the model and the runner are deleted.
    Stop();
    // The model ends its cursor through the session, so it goes first; the sessions then finish
    // their queues while the window still exists.
    delete Model;
    Model = nullptr;
    delete Runner;
}

// A reference to the runner's static, so setting the form's value sets the runner's too.
int& TSqlForm::CountTimeoutMs = TSqlRunner::CountTimeoutMs;

bool TSqlForm::IsRunning() const {
    return Runner->IsRunning();
}

void TSqlForm::BuildActions() {
    auto make = [this](const char* name, const QString& text, const QString& tip) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(tip);
        a->setStatusTip(tip);
        // WidgetWithChildrenShortcut limits each shortcut to this form and its children, so two
        // query windows do not both react to F5.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    actRunSql = make("actRunSql", "&Run", "Execute");
    // F5 and F8 both run the selection, or the whole text when nothing is selected.
    actRunSql->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F8)});
    actRunStatement = make("actRunStatement", "Run &Statement", "Execute the statement at the cursor");
    actRunStatement->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    actPause = make("actPause", "S&top Execute", "Stop Fetch");
    actPause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    // Stop is enabled only while a run is under way: ExecuteText enables it and FinishRun disables
    // it.
    actPause->setEnabled(false);
    actClear = make("actClear", "C&lear", "Clear Text");
    actLoad = make("actLoad", "&Open...", "Open Sql File");
    actLoad->setShortcut(QKeySequence::Open);
    actSave = make("actSave", "&Save...", "Save Sql");
    actSave->setShortcut(QKeySequence::Save);
    actWrap = make("actWrap", "&Word Wrap", "Word Wrap");
    actWrap->setCheckable(true);
    actCopyGrid = make("actCopyGrid", "&Copy", "Copy From Grid");
    actCopyGrid->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    actPasteGrid = make("actPasteGrid", "&Paste", "Paste To Grid");
    actPasteGrid->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    actExportCsv = make("actExportCsv", "&Export CSV...", "Export the result to a CSV file");
    actExportCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    actFont = make("actFont", "&Font...", "Font");
    actPost = make("actPost", "&Apply Edits", "Post");
    actPost->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actCancelEdits = make("actCancelEdits", "Ca&ncel Edits", "Cancel");

    connect(actRunSql, &QAction::triggered, this, &TSqlForm::Run);
    connect(actRunStatement, &QAction::triggered, this, &TSqlForm::RunStatementAtCursor);
    connect(actPause, &QAction::triggered, this, &TSqlForm::Stop);
    connect(actClear, &QAction::triggered, this, [this] { edtSql->clear(); });
    connect(actLoad, &QAction::triggered, this, &TSqlForm::OnLoad);
    connect(actSave, &QAction::triggered, this, &TSqlForm::OnSave);
    connect(actWrap, &QAction::toggled, this,
            [this](bool on) { edtSql->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone); });
    connect(actCopyGrid, &QAction::triggered, this, &TSqlForm::OnCopy);
    connect(actPasteGrid, &QAction::triggered, this, &TSqlForm::OnPaste);
    connect(actExportCsv, &QAction::triggered, this, &TSqlForm::OnExportCsv);
    connect(actFont, &QAction::triggered, this, &TSqlForm::OnFont);
    connect(actPost, &QAction::triggered, this, &TSqlForm::ApplyEdits);
    connect(actCancelEdits, &QAction::triggered, this, [this] { Model->CancelEdits(); });
}

void TSqlForm::BuildUi() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    mnuSql = new QMenuBar(this);
    mnuSql->setObjectName("mnuSql");
    // A non-native bar keeps the menu inside the form.
    mnuSql->setNativeMenuBar(false);
    QMenu* query = mnuSql->addMenu("&Query");
    query->addActions({actRunSql, actRunStatement, actPause});
    query->addSeparator();
    query->addActions({actLoad, actSave, actClear});
    query->addSeparator();
    query->addAction(actWrap);
    QMenu* result = mnuSql->addMenu("R&esult");
    result->addActions({actCopyGrid, actPasteGrid, actExportCsv});
    result->addSeparator();
    result->addActions({actPost, actCancelEdits, actFont});
    root->setMenuBar(mnuSql);

    auto* body = new QHBoxLayout();
    body->setSpacing(0);
    root->addLayout(body, 1);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setOrientation(Qt::Vertical);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar2->addActions({actLoad, actSave, actClear, actRunSql, actPause, actWrap});
    tbLoad = ButtonFor(ToolBar2, actLoad, "tbLoad");
    tbSave = ButtonFor(ToolBar2, actSave, "tbSave");
    tbClear = ButtonFor(ToolBar2, actClear, "tbClear");
    tbRun = ButtonFor(ToolBar2, actRunSql, "tbRun");
    tbBreak = ButtonFor(ToolBar2, actPause, "tbBreak");
    btnWrap = ButtonFor(ToolBar2, actWrap, "btnWrap");
    body->addWidget(ToolBar2);

    Splitter2 = new QSplitter(Qt::Vertical, this);
    Splitter2->setObjectName("Splitter2");
    body->addWidget(Splitter2, 1);

    edtSql = new QsciScintilla(Splitter2);
    edtSql->setObjectName("edtSql");
    edtSql->setAccessibleName("SQL text");
    auto* lexer = new QsciLexerSQL(edtSql);
    QFont mono("Courier New");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(10);
    lexer->setDefaultFont(mono);
    // Every lexer style gets the same fixed-width font, so keywords, strings and comments line up.
    for (int style = 0; style < 32; ++style)
        lexer->setFont(mono, style);
    edtSql->setLexer(lexer);
    // QsciAPIs holds the completion words; LoadCompletion adds them, and prepare builds the list
    // in the background, signalling when it is done.
    Apis = new QsciAPIs(lexer);
    connect(Apis, &QsciAPIs::apiPreparationFinished, this, &TSqlForm::CompletionReady);
    edtSql->setAutoCompletionSource(QsciScintilla::AcsAll);
    // Completion is offered after three typed characters, ignores case, and draws on both the word
    // list and the document.
    edtSql->setAutoCompletionThreshold(3);
    edtSql->setAutoCompletionCaseSensitivity(false);
    edtSql->setMarginType(0, QsciScintilla::NumberMargin);
    // The number margin is as wide as five digits.
    edtSql->setMarginWidth(0, "00000");
    edtSql->setUtf8(true);
    edtSql->setTabWidth(4);
    // The horizontal scroll bar follows the longest line instead of a fixed width.
    edtSql->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    edtSql->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
    // The editor's own pop-up: the standard commands, in the usual order.
    edtSql->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtSql, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu pmEdit(this);
        pmEdit.setObjectName("pmEdit");
        pmEdit.addAction("Cu&t", QKeySequence::Cut, edtSql, &QsciScintilla::cut);
        pmEdit.addAction("&Copy", QKeySequence::Copy, edtSql, &QsciScintilla::copy);
        pmEdit.addAction("&Paste", QKeySequence::Paste, edtSql, &QsciScintilla::paste);
        pmEdit.addAction("&Undo", QKeySequence::Undo, edtSql, &QsciScintilla::undo);
        pmEdit.addAction("Select &All", QKeySequence::SelectAll, edtSql, [this] { edtSql->selectAll(); });
        pmEdit.exec(edtSql->mapToGlobal(p));
    });

    stkResult = new QStackedWidget(Splitter2);
    stkResult->setObjectName("stkResult");

    pnlGrid = new QWidget(stkResult);
    pnlGrid->setObjectName("pnlGrid");
    auto* gridLayout = new QVBoxLayout(pnlGrid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    ToolBar1 = new QToolBar(pnlGrid);
    ToolBar1->setObjectName("ToolBar1");
    auto nav = [this](const char* name, const QString& text, const QString& tip, auto fn) {
        QAction* a = ToolBar1->addAction(text);
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, fn);
        if (auto* b = ToolBar1->widgetForAction(a)) {
            b->setObjectName(QString("dbnvgr1_") + name);
            b->setAccessibleName(tip);
        }
        return a;
    };
    auto move = [this](int to) {
        if (!Model->rowCount()) return;
        // Keeps the current column, or column 0 when no cell is current (column −1).
        const int col = std::max(0, SqlGrid->currentIndex().column());
        // Example: with 37 rows, Next from the last row asks for row 37 and is clamped to 36;
        // Prior with no current cell asks for −2 and gets 0.
        SqlGrid->setCurrentIndex(Model->index(std::clamp(to, 0, Model->rowCount() - 1), col));
    };
    nav("First", "|<", "First record", [move] { move(0); });
    nav("Prior", "<", "Prior record", [this, move] { move(SqlGrid->currentIndex().row() - 1); });
    nav("Next", ">", "Next record", [this, move] { move(SqlGrid->currentIndex().row() + 1); });
    // Last first reads every remaining row, then moves to the real last row.
    nav("Last", ">|", "Last record",
        [this, move] { Model->FetchAll([this, move](const QString&) { move(Model->rowCount() - 1); }); });
    ToolBar1->addSeparator();
    ToolBar1->addAction(actPost);
    ToolBar1->addAction(actCancelEdits);
    for (QAction* a : {actPost, actCancelEdits})
        if (auto* b = ToolBar1->widgetForAction(a)) {
            b->setObjectName(QString("dbnvgr1_") + a->objectName());
            b->setAccessibleName(a->text().remove('&'));
        }
    // Refresh runs the query again, from the selection when there is one.
    nav("Refresh", "Refresh", "Refresh", [this] { Run(); });
    lblEditState = new QLabel(ToolBar1);
    lblEditState->setObjectName("lblEditState");
    lblEditState->setContentsMargins(8, 0, 4, 0);
    ToolBar1->addWidget(lblEditState);
    gridLayout->addWidget(ToolBar1);
    SqlGrid = new TPanDBGrid(pnlGrid);
    SqlGrid->setObjectName("SqlGrid");
    SqlGrid->setAccessibleName("Result grid");
    SqlGrid->setTabKeyNavigation(false); // until the result can be edited
    SqlGrid->setModel(Model);
    SqlGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    SqlGrid->addActions({actFont, actCopyGrid, actPasteGrid, actExportCsv});
    // A click on a cell may open the text viewer.
    connect(SqlGrid, &QTableView::clicked, this, &TSqlForm::OnCellClicked);
    gridLayout->addWidget(SqlGrid, 1);
    stkResult->addWidget(pnlGrid);

    pnlInfo = new QWidget(stkResult);
    pnlInfo->setObjectName("pnlInfo");
    auto* infoLayout = new QVBoxLayout(pnlInfo);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    memInfo = new QPlainTextEdit(pnlInfo);
    memInfo->setObjectName("memInfo");
    memInfo->setReadOnly(true);
    memInfo->setAccessibleName("Messages");
    infoLayout->addWidget(memInfo);
    stkResult->addWidget(pnlInfo);

    Splitter2->addWidget(edtSql);
    Splitter2->addWidget(stkResult);
    // Equal stretch gives the editor and the result area the same share of any growth.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 1);

    SqlStatusBar = new QStatusBar(this);
    SqlStatusBar->setObjectName("SqlStatusBar");
    SqlStatusBar->setSizeGripEnabled(false);
    lblStatus = new QLabel(SqlStatusBar);
    lblStatus->setObjectName("lblStatus");
    SqlStatusBar->addWidget(lblStatus, 1);
    root->addWidget(SqlStatusBar);

    setTabOrder(edtSql, SqlGrid);
    setTabOrder(SqlGrid, memInfo);
    // The edit-state label and the edit actions follow every reset and every changed cell.
    connect(Model, &QAbstractItemModel::modelReset, this, &TSqlForm::UpdateEditState);
    connect(Model, &QAbstractItemModel::dataChanged, this, &TSqlForm::UpdateEditState);
    UpdateEditState();
}

void TSqlForm::SetSqlText(const QString& text) {
    edtSql->setText(text);
}
QString TSqlForm::SqlText() const {
    return edtSql->text();
}

bool TSqlForm::LoadSqlFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ShowMessage("Cannot open " + path + ": " + f.errorString());
        return false;
    }
    // The file is read as UTF-8 and replaces the editor text; its absolute path joins the recent
    // files list.
    edtSql->setText(QString::fromUtf8(f.readAll()));
    Mru->AddFile(QFileInfo(path).absoluteFilePath());
    return true;
}

bool TSqlForm::SaveSqlFile(const QString& path) {
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and commit replaces the target with it, so a failure at
    // any of the three steps leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(edtSql->text().toUtf8()) < 0 || !f.commit()) {
        ShowMessage("Cannot save " + path + ": " + f.errorString());
        return false;
    }
    const QString full = QFileInfo(path).absoluteFilePath();
    Mru->AddFile(full);
    ShowMessage("Sql File \"" + full + "\" Saved");
    return true;
}

void TSqlForm::OnLoad() {
    const QString path = QFileDialog::getOpenFileName(this, "Open Sql File", {}, "Sql file (*.sql)");
    if (!path.isEmpty()) LoadSqlFile(path);
}

void TSqlForm::OnSave() {
    // An empty editor saves nothing.
    if (edtSql->text().isEmpty()) return;
    QFileDialog dlg(this, "Save Sql", {}, "Sql file (*.sql)");
    dlg.setObjectName("SqlSaveDialog");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix("sql");
    // The default suffix adds ".sql" to a name typed without one.
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        SaveSqlFile(dlg.selectedFiles().first());
}

// ---- running ----

void TSqlForm::Run() {
    // A selection runs on its own; otherwise the whole text runs.
    const QString text = edtSql->hasSelectedText() ? edtSql->selectedText() : edtSql->text();
    ExecuteText(text);
}

void TSqlForm::RunStatementAtCursor() {
    int line = 0, index = 0;
    edtSql->getCursorPosition(&line, &index);
    const QString text = edtSql->text();
    // Scintilla positions are UTF-8 byte offsets; count characters from the line instead.
    int pos = 0;
    // Sums the characters of the lines above the cursor's line, then adds those before the cursor
    // on its own line.
    for (int l = 0; l < line; ++l)
        pos += edtSql->text(l).size();
    pos += edtSql->text(line).left(index).size();
    auto [start, end] = StatementBounds(text, pos);
    // Only the statement found around the cursor is run.
    ExecuteText(text.mid(start, end - start));
}

void TSqlForm::Stop() {
    Runner->Stop();
}

void TSqlForm::ExecuteText(const QString& text) {
    // A second run is refused while one is under way.
    if (Runner->IsRunning()) return;
    if (!HasTargetConnection()) {
        memInfo->setPlainText("Not logged on.");
        SetInfoColour(Qt::red);
        ShowInfo();
        return;
    }
    // The counters of the last run are cleared before the new run starts.
    Affected = 0;
    CountAsked = false;
    lblStatus->clear();
    memInfo->setPlainText("Executing...");
    SetInfoColour(palette().color(QPalette::Text));
    TLog::GetLogger().Debug("TSqlForm.ExecuteSql " + ScriptLogSummary(text));
    ShowInfo();

    // Macros in the text are replaced first; the user is asked for each named value, and a
    // cancelled or missing answer becomes an empty string.
    const TRunText run = ApplyMacros(text, [this](const QString& name) {
        std::optional<std::string> v;
        if (ValueAsker) v = ValueAsker("Set Value", "Enter value for \"" + name.toStdString() + "\"");
        return v ? QString::fromStdString(*v) : QString();
    });
    // During the run only Stop stays usable; FinishRun restores the other actions.
    actPause->setEnabled(true);
    actRunSql->setEnabled(false);
    actRunStatement->setEnabled(false);
    edtSql->viewport()->setCursor(Qt::BusyCursor);
    Runner->Run(run.Sql);
}

void TSqlForm::OnRunFinished(const TSqlRunOutcome& outcome) {
    Affected = outcome.Affected;
    CountAsked = outcome.Counting;
    // A run ends in one of three ways: a result with rows goes to the grid; a single statement
    // that failed shows its error in red; a script shows its error, if any, above the affected
    // count.
    if (outcome.RowsShown) {
        // Drops the "Executing..." line written when the run began.
        DeleteFirstInfoLine();
        ShowGrid();
        SqlGrid->NarrowWideColumns();
        // The status shows no record count yet; the Counted signal fills it in later.
        lblStatus->setText(QueryStatusText(0, false, outcome.ElapsedMs));
    } else if (!outcome.Script) {
        DeleteFirstInfoLine();
        AddInfoLine(outcome.Error);
        SetInfoColour(Qt::red);
        ShowInfo();
    } else {
        if (!outcome.Error.isEmpty()) {
            // The error lines are appended below "Executing...", which the next call then removes.
            AddInfoLine(outcome.Error);
            AddInfoLine("");
            SetInfoColour(Qt::red);
        }
        DeleteFirstInfoLine();
        FinishWithoutRows(outcome.ElapsedMs);
    }
    FinishRun();
}

void TSqlForm::FinishWithoutRows(qint64 elapsedMs) {
    ShowInfo();
    // Example output: "12 Affected", then the elapsed time in seconds.
    AddInfoLine(QString::number(Affected) + " Affected");
    AddInfoLine(FormatSeconds(elapsedMs) + " seconds. ");
}

void TSqlForm::FinishRun() {
    actPause->setEnabled(false);
    actRunSql->setEnabled(true);
    actRunStatement->setEnabled(true);
    edtSql->viewport()->unsetCursor();
    // Enables the run actions again and refreshes the edit state for the new result.
    UpdateEditState();
    emit RunFinished();
}

// ---- panels ----

void TSqlForm::ShowGrid() {
    stkResult->setCurrentWidget(pnlGrid);
}
void TSqlForm::ShowInfo() {
    stkResult->setCurrentWidget(pnlInfo);
}
bool TSqlForm::GridShown() const {
    return stkResult->currentWidget() == pnlGrid;
}
QString TSqlForm::InfoText() const {
    return memInfo->toPlainText();
}
QString TSqlForm::StatusText() const {
    return lblStatus->text();
}

void TSqlForm::SetInfoColour(const QColor& colour) {
    // InfoColor keeps the colour last set, because the palette change applies to the whole text
    // box.
    InfoColor = colour;
    QPalette p = memInfo->palette();
    p.setColor(QPalette::Text, colour);
    memInfo->setPalette(p);
}

void TSqlForm::AddInfoLine(const QString& line) {
    memInfo->appendPlainText(line);
}

void TSqlForm::DeleteFirstInfoLine() {
    QTextCursor c(memInfo->document());
    c.movePosition(QTextCursor::Start);
    // Selects the first block together with its line break.
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    // With a single block there is no next one, so the whole text is selected and removed; for
    // example "Executing..." followed by "error" becomes "error", and "Executing..." on its own
    // becomes empty.
    if (!c.hasSelection() || memInfo->document()->blockCount() == 1) {
        c.movePosition(QTextCursor::Start);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}

void TSqlForm::UpdateEditState() {
    const bool editable = Model->IsEditable();
    // Double-click, F2 or any key starts editing only while the result is editable.
    SqlGrid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                            QAbstractItemView::AnyKeyPressed
                                      : QAbstractItemView::NoEditTriggers);
    // Tab walks the cells only while they can be edited; otherwise it leaves the grid.
    SqlGrid->setTabKeyNavigation(editable);
    QString state;
    // Example label: Editable: "public"."t" (edits held); the model's reason when the result is
    // read-only; empty when nothing is open.
    if (Model->IsOpen())
        state = editable
                    ? "Editable: " + Model->SourceTable() + (Model->HasPendingEdits() ? " (edits held)" : "")
                    : Model->ReadOnlyReason();
    lblEditState->setText(state);
    // Apply needs held edits and an editable result; Cancel needs only held edits.
    actPost->setEnabled(editable && Model->HasPendingEdits());
    actCancelEdits->setEnabled(Model->HasPendingEdits());
    actPasteGrid->setEnabled(editable);
}

bool TSqlForm::ApplyEdits() {
    auto* f = TAppGlobals::TargetDBObjects();
    // Returns false at once when there are no held edits or no target connection.
    if (!Model->HasPendingEdits() || !f || !f->GetConnection()) return false;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Edits go through the target connection, not the runner's session; rows before the failing
    // one stay written.
    const QString error = Model->ApplyEdits(*f->GetConnection());
    QGuiApplication::restoreOverrideCursor();
    UpdateEditState();
    if (error.isEmpty()) return true;
    // The error goes to the message panel in red, and the failing row keeps its held edits in the
    // model.
    AddInfoLine(error);
    AddInfoLine("");
    SetInfoColour(Qt::red);
    ShowInfo();
    return false;
}

// ---- grid commands ----

void TSqlForm::OnCopy() {
    // The wait cursor covers the FetchAll that a column copy or a whole copy may wait for.
    SqlGrid->setCursor(Qt::WaitCursor);
    SqlGrid->CopySelection();
    SqlGrid->unsetCursor();
}

void TSqlForm::OnPaste() {
    const QModelIndex i = SqlGrid->currentIndex();
    // setData refuses a cell that is not editable, so pasting into a read-only result does
    // nothing.
    if (i.isValid()) Model->setData(i, QApplication::clipboard()->text(), Qt::EditRole);
}

void TSqlForm::OnFont() {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, SqlGrid->font(), this);
    if (ok) SqlGrid->setFont(f);
}

void TSqlForm::OnCellClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // Binary values as hexadecimal; long text that the grid shows cut.
    const QString text = Model->CellText(index.row(), index.column());
    // 500 is the length beyond which data cuts a value short in the grid.
    if (Model->IsBinaryColumn(index.column()) || text.size() > 500) {
        TTextViewerForm viewer(this);
        viewer.ShowText(text);
    }
}

bool TSqlForm::ExportCsv(const QString& path) {
    // The whole result, not only the rows read so far.
    WaitUntilDone([this](std::function<void()> done) { Model->FetchAll([done](const QString&) { done(); }); },
                  {true, false});
    // The engine's text writer in RFC 4180 form (quotes only where needed, line breaks kept,
    // CR LF); written beside the file and renamed over it, so a failed export leaves the old file.
    const std::string target = path.toStdString(), part = target + ".part";
    try {
        TTxtWriter w;
        w.SetEncoding("UTF-8");
        w.SetFileName(part);
        w.SetQuoteOnlyWhenNeeded(true);
        w.SetRemoveLineBreaks(false);
        w.SetWriteHeader(true);
        std::vector<std::string> names;
        // The header row holds the model's column names in grid order.
        for (int c = 0; c < Model->columnCount(); ++c)
            names.push_back(Model->ColumnName(c).toStdString());
        w.SetOutputFieldNames(names);
        w.BeforeWork();
        for (int r = 0; r < Model->rowCount(); ++r) {
            w.BeginRecord();
            // Values are the texts the grid shows: held edits included, bytea as hexadecimal, NULL
            // as an empty field.
            for (int c = 0; c < Model->columnCount(); ++c)
                w.SetValue(c, Model->CellText(r, c).toStdString());
            w.Write();
        }
        w.AfterWork();
    } catch (const std::exception& e) {
        TLog::GetLogger().Debug(std::string("TSqlForm.ExportCsv ") + e.what());
        // On failure the part file is removed and the target file is left untouched.
        QFile::remove(QString::fromStdString(part));
        return false;
    }
    // The old file is removed first because QFile::rename does not overwrite an existing file.
    QFile::remove(path);
    return QFile::rename(QString::fromStdString(part), path);
}

void TSqlForm::OnExportCsv() {
    if (!Model->IsOpen()) return;
    const QString path = QFileDialog::getSaveFileName(this, "Export CSV", {}, "CSV file (*.csv)");
    if (!path.isEmpty() && !ExportCsv(path)) ShowMessage("Cannot write " + path);
}

// ---- window ----

void TSqlForm::LoadCompletion() {
    if (CompletionLoaded) return;
    // Set before any other step, so completion is loaded at most once per form, even when no
    // connection existed the first time.
    CompletionLoaded = true;
    auto* f = TAppGlobals::TargetDBObjects();
    if (!f || !f->GetDictionary() || !HasTargetConnection()) return;
    try {
        TDBDictionary& d = *f->GetDictionary();
        // Tables, their columns and views come only from the default schema; schema names come
        // from all schemas.
        const std::string schema = d.GetDefaultSchema();
        for (const auto& s : d.GetSchemas())
            Apis->add(QString::fromStdString(s));
        int tables = 0;
        for (const auto& t : d.GetTables(schema)) {
            Apis->add(QString::fromStdString(t));
            // Columns of the first tables only: a big catalogue must not slow the window down.
            if (++tables > 100) continue;
            for (const auto& c : d.GetFieldNames(schema, t))
                Apis->add(QString::fromStdString(c));
        }
        for (const auto& v : d.GetViews(schema))
            Apis->add(QString::fromStdString(v));
        // prepare builds the list in the background; CompletionReady follows through
        // apiPreparationFinished.
        Apis->prepare();
    } catch (const std::exception& e) {
        // A catalogue failure only leaves the completion list shorter; it is logged at debug
        // level.
        TLog::GetLogger().Debug(std::string("TSqlForm.LoadCompletion ") + e.what());
    }
}

QStringList TSqlForm::CompletionsFor(const QString& prefix) const {
    QStringList list;
    Apis->updateAutoCompletionList(QStringList{prefix}, list);
    // Keeps each entry only up to its first space.
    for (QString& item : list)
        item = item.section(' ', 0, 0);
    return list;
}

void TSqlForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    edtSql->setFocus();
    // The zero timer runs LoadCompletion after the show event has returned, so the window appears
    // before the catalogue is read.
    QTimer::singleShot(0, this, &TSqlForm::LoadCompletion);
}

void TSqlForm::closeEvent(QCloseEvent* event) {
    // Closing stops any run and commits the open cursor; the form itself is kept, since it is not
    // deleted on close.
    Stop();
    Model->Close();
    QWidget::closeEvent(event);
}

void TSqlForm::ShowModalQuery() {
    // Without a parent the form becomes its own top-level window, and the dialog flag with
    // application modality makes it block the rest of the program.
    setParent(nullptr);
    setWindowFlags(Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // The query starts before the window is shown.
    Run();
    show();
    QEventLoop loop;
    // The local loop ends when the form is destroyed or, checked every 100 ms, hidden; since
    // closing does not delete the form, the timer is what ends the loop after a close.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    auto* watcher = new QTimer(this);
    connect(watcher, &QTimer::timeout, &loop, [this, &loop] {
        if (!isVisible()) loop.quit();
    });
    watcher->start(100);
    loop.exec();
}

} // namespace quandrel
