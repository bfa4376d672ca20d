#pragma once
// Entry points of the windows that live in the other window libraries (the wizard, the SQL window).
// apps/quandrel registers them at start-up and the main window calls them, so the main window links
// neither library and each can be tested alone. A hook left empty means that window is not built.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quandrel {

struct TWindowHooks {
    // Starts the 1-to-1 (nTo1 false) or N-to-1 wizard. sessionFile, when set, opens that saved
    // session; files, when set, are the source files to start from (dropped on the main window).
    std::function<void(QWidget* parent, bool nTo1, const QString& sessionFile, const QStringList& files)>
        RunWizard;
    // Starts "Import 1 File to a Schema" (one table per class); files, when set, are the source.
    std::function<void(QWidget* parent, const QStringList& files)> RunSchemaWizard;
    // Creates an SQL query window for the main window's MDI area; sqlFile loads a file, sqlText
    // sets the text, runNow runs it at once ("View Table Data").
    std::function<QWidget*(QWidget* parent, const QString& sqlFile, const QString& sqlText, bool runNow)>
        CreateSqlForm;
    // Creates the data viewer of a table ("View Table Data", a double click in the tree) for the
    // MDI area: its rows fetched as the grid needs them, with the record count.
    std::function<QWidget*(QWidget* parent, const QString& schema, const QString& table)> CreateDataViewer;
    // Creates the log viewer ("Show Log") for the MDI area.
    std::function<QWidget*(QWidget* parent)> CreateLogViewer;
    // "Create Batch File", "Scheduled Tasks" and "Settings" (the Options dialog).
    std::function<void(QWidget* parent)> CreateBatchFile;
    std::function<void(QWidget* parent)> ShowTaskList;
    std::function<void(QWidget* parent)> ShowOptions;
    // "Create Table" of the database tree: the Create Table dialog with an empty column grid,
    // proposing the schema. True when a table was created.
    std::function<bool(QWidget* parent, const QString& schema)> ShowCreateTable;
    // Set by the main window: shows a table's rows in its data viewer ("View" after a conversion).
    std::function<void(const QString& schema, const QString& table)> ViewTableData;
};

inline TWindowHooks& WindowHooks() {
    static TWindowHooks hooks;
    return hooks;
}

} // namespace quandrel
