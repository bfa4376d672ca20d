#pragma once
// What the main window calls (through its window hooks) to start a wizard or show the options.
#include <QString>
#include <QStringList>

class QWidget;

namespace quandrel {

// The 1-to-1 (nTo1 false) or N-to-1 wizard, modal until its dialogs close. sessionFile, when set,
// is loaded into the pages (a schema load's session opens "Import 1 File to a Schema"); files,
// when set, are the source to start from.
void RunWizard(QWidget* parent, bool nTo1, const QString& sessionFile, const QStringList& files);
// "Import 1 File to a Schema", modal until its pages close; files, when set, are the source to
// start from.
void RunSchemaWizard(QWidget* parent, const QStringList& files);
// The "Options" dialog.
void ShowOptions(QWidget* parent);
// The Create Table dialog without a source (an empty column grid the user fills), the schema
// proposed; true when a table was created.
bool ShowCreateTable(QWidget* parent, const QString& schema);

} // namespace quandrel
