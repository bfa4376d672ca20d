/*
 * Builds the query window, the data viewer and the log viewer for the main window, each returned
 * as a plain QWidget.
 */
#include "sqlwindow/SqlWindows.h"

#include "sqlwindow/LogViewerForm.h"
#include "sqlwindow/SqlForm.h"
#include "sqlwindow/ViewDataForm.h"

namespace quandrel {

QWidget* CreateSqlForm(QWidget* parent, const QString& sqlFile, const QString& sqlText, bool runNow) {
    auto* form = new TSqlForm(parent);
    // The file is loaded before the text is set, and the run comes last, after both.
    if (!sqlFile.isEmpty()) form->LoadSqlFile(sqlFile);
    if (!sqlText.isEmpty()) form->SetSqlText(sqlText);
    if (runNow) form->Run();
    return form;
}

QWidget* CreateDataViewer(QWidget* parent, const QString& schema, const QString& table) {
    auto* form = new TViewDataForm(parent);
    form->ShowTable(schema, table);
    return form;
}

QWidget* CreateLogViewer(QWidget* parent) {
    return new TLogViewerForm(parent);
}

} // namespace quandrel
