#pragma once
// The SQL query window: type, load, save and run SQL against the target database; browse, edit,
// copy and export the rows that come back. Statements run on the window's own connection on a
// worker thread, so a run never blocks the window and "Stop Execute" cancels it.
#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QsciScintilla;
class QsciAPIs;

namespace quandrel {

class TCursorModel;
class TPanDBGrid;
class TSqlMruList;
class TSqlRunner;
struct TSqlRunOutcome;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    // Milliseconds a record count may take before counting is given up for the run (the runner's).
    static int& CountTimeoutMs;

    explicit TSqlForm(QWidget* parent = nullptr);
    ~TSqlForm() override;

    void SetSqlText(const QString& text);
    QString SqlText() const;
    bool LoadSqlFile(const QString& path);
    // Writes the editor's text (UTF-8), adds the file to the recent list and tells the user.
    bool SaveSqlFile(const QString& path);
    // Runs the selection, or the whole text without one.
    void Run();
    // Runs the statement the editor's cursor stands in.
    void RunStatementAtCursor();
    // Stops the statement running and the rest of a script.
    void Stop();
    bool IsRunning() const;
    // Shown as an ordinary modal window, run at once (a table's rows from the wizard).
    void ShowModalQuery();

    // What the panels show (the tests read them).
    QString InfoText() const;
    QColor InfoColour() const { return InfoColor; }
    QString StatusText() const;
    bool GridShown() const;
    bool LastRunCounted() const { return CountAsked; }
    qint64 AffectedTotal() const { return Affected; }
    TCursorModel* ResultModel() const { return Model; }
    TPanDBGrid* Grid() const { return SqlGrid; }
    QsciScintilla* Editor() const { return edtSql; }
    // Writes the held grid edits to the database; the failure text goes to the info panel.
    bool ApplyEdits();
    // Writes the whole result as CSV (RFC 4180: commas, double quotes doubled, CR LF).
    bool ExportCsv(const QString& path);

    // Asks for a macro value (title "Set Value"); the window shows an input box unless replaced.
    std::function<std::optional<std::string>(const std::string& title, const std::string& prompt)> ValueAsker;
    // Shows an information text; a message box unless replaced.
    std::function<void(const QString& text)> ShowMessage;
    // Opened and saved files land here ("SqlFileList" of the user settings).
    TSqlMruList& MruList() { return *Mru; }

    // Catalogue names the editor completes that begin with prefix (schemas, tables, views, columns).
    QStringList CompletionsFor(const QString& prefix) const;

signals:
    // The catalogue names for completion are loaded.
    void CompletionReady();
    void RunFinished();
    void CountFinished();
    // "Executing... n Affected" was shown.
    void Progress(qint64 affectedTotal);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls, by the names the window's parts are known by.
    QMenuBar* mnuSql = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbLoad = nullptr;
    QToolButton* tbSave = nullptr;
    QToolButton* tbClear = nullptr;
    QToolButton* tbRun = nullptr;
    QToolButton* tbBreak = nullptr;
    QToolButton* btnWrap = nullptr;
    QsciScintilla* edtSql = nullptr;
    QsciAPIs* Apis = nullptr;
    QSplitter* Splitter2 = nullptr;
    QStackedWidget* stkResult = nullptr;
    QWidget* pnlGrid = nullptr;
    QWidget* pnlInfo = nullptr;
    TPanDBGrid* SqlGrid = nullptr;
    QLabel* lblEditState = nullptr;
    QPlainTextEdit* memInfo = nullptr;
    QStatusBar* SqlStatusBar = nullptr;
    QLabel* lblStatus = nullptr;
    QAction* actRunSql = nullptr;
    QAction* actRunStatement = nullptr;
    QAction* actClear = nullptr;
    QAction* actPause = nullptr;
    QAction* actCopyGrid = nullptr;
    QAction* actPasteGrid = nullptr;
    QAction* actLoad = nullptr;
    QAction* actSave = nullptr;
    QAction* actWrap = nullptr;
    QAction* actExportCsv = nullptr;
    QAction* actFont = nullptr;
    QAction* actPost = nullptr;
    QAction* actCancelEdits = nullptr;

    TCursorModel* Model = nullptr;
    TSqlRunner* Runner = nullptr;
    std::unique_ptr<TSqlMruList> Mru;
    qint64 Affected = 0;
    QColor InfoColor;
    bool CountAsked = false;
    bool CompletionLoaded = false;

    void BuildUi();
    void BuildActions();
    void ExecuteText(const QString& text);
    void OnRunFinished(const TSqlRunOutcome& outcome);
    void FinishWithoutRows(qint64 elapsedMs);
    void FinishRun();
    void ShowGrid();
    void ShowInfo();
    void SetInfoColour(const QColor& colour);
    void AddInfoLine(const QString& line);
    void DeleteFirstInfoLine();
    void UpdateEditState();
    void LoadCompletion();
    void OnLoad();
    void OnSave();
    void OnCopy();
    void OnPaste();
    void OnExportCsv();
    void OnFont();
    void OnCellClicked(const QModelIndex& index);
};

} // namespace quandrel
