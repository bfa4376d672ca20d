/*
 * Provides thin entry points that open the batch-file and task-list dialogs modally. Both
 * batch-file entry points go through RunBatchDialog with the application's TBatchFileCreator,
 * which wires the dialog's schedule button to ScheduleBatchFile. InstallBatchFileDialog registers
 * the same runner as TBatchFileCreator's dialog hook.
 */
#include "wizard/batch/BatchTools.h"

#include "schedule/BatchFileCreator.h"
#include "wizard/batch/BatchFileDlg.h"
#include "wizard/batch/TaskListDlg.h"

#include <QApplication>

namespace quandrel {

namespace {
// Returns true only when the dialog was accepted, and the dialog accepts only after the batch file
// was written.
bool RunBatchDialog(QWidget* parent, const TBatchFileCreator& creator, const QString& sessionFile) {
    TLogonBatchFileCreateDlg dlg(creator, parent);
    if (!sessionFile.isEmpty()) dlg.SetSessionFile(sessionFile);
    dlg.ScheduleTask = [](QWidget* p, const QString& batch) { ScheduleBatchFile(p, batch); };
    return dlg.exec() == QDialog::Accepted;
}
} // namespace

void CreateBatchFile(QWidget* parent) {
    RunBatchDialog(parent, TBatchFileCreator::ForApplication(), {});
}

bool CreateBatchFileForSession(QWidget* parent, const QString& sessionFile) {
    return RunBatchDialog(parent, TBatchFileCreator::ForApplication(), sessionFile);
}

void ShowTaskList(QWidget* parent) {
    TTaskListDlg dlg({}, parent);
    dlg.exec();
}

void ScheduleBatchFile(QWidget* parent, const QString& batchFile) {
    TTaskListDlg dlg({}, parent);
    // The list is shown first so it is on screen behind the modal new-task dialog that NewTask
    // opens. exec then keeps the list open after that dialog closes.
    dlg.show();
    dlg.NewTask(batchFile);
    dlg.exec();
}

void InstallBatchFileDialog() {
    // The hook parents the dialog to whatever window is active when it fires; with none, the
    // dialog is a top-level window.
    TBatchFileCreator::DialogHook() = [](TBatchFileCreator& creator, const std::string& sessionFile) {
        return RunBatchDialog(QApplication::activeWindow(), creator, QString::fromStdString(sessionFile));
    };
}

} // namespace quandrel
