#pragma once
// The entry points the main window reaches through its window hooks (apps/quandrel registers them).
#include <QString>

class QWidget;

namespace quandrel {

// An SQL query window: sqlFile loads a file, sqlText sets the text, runNow runs it at once.
QWidget* CreateSqlForm(QWidget* parent, const QString& sqlFile, const QString& sqlText, bool runNow);
// The data viewer of schema.table.
QWidget* CreateDataViewer(QWidget* parent, const QString& schema, const QString& table);
// The log viewer of the program's memory log.
QWidget* CreateLogViewer(QWidget* parent);

} // namespace quandrel
