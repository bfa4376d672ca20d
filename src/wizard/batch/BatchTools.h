#pragma once
// Entry points of the batch-file and scheduled-task windows for the main window (registered as its
// CreateBatchFile and ShowTaskList hooks) and for the session saver ("Save && Make Batch File").
#include <QString>

class QWidget;

namespace quandrel {

// "Create Batch File": the dialog, empty, with the running application's target logon.
void CreateBatchFile(QWidget* parent);
// The dialog for a saved session (log and batch files proposed beside it); true when written.
bool CreateBatchFileForSession(QWidget* parent, const QString& sessionFile);
// The "Task Scheduler" list of this program's crontab entries.
void ShowTaskList(QWidget* parent);
// The task list with the new-task dialog open for a batch file ("Create && Schedule Task").
void ScheduleBatchFile(QWidget* parent, const QString& batchFile);
// Lets TBatchFileCreator::ShowForSession (used without a window at hand) open the dialog.
void InstallBatchFileDialog();

} // namespace quandrel
