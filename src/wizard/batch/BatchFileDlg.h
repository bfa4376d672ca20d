#pragma once
// The "Create Batch File" dialog: the logon it writes into the session file (password shown as
// "******"), the session, log and batch files, and OK / "Create && Schedule Task" / Cancel. What is
// checked and written is decided by TLogonBatchOptions; the dialog only shows it.
#include "schedule/BatchFileCreator.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quandrel {

class TLogonBatchFileCreateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLogonBatchFileCreateDlg(const TBatchFileCreator& creator, QWidget* parent = nullptr);

    // Fills the session field and proposes the log and batch files beside it.
    void SetSessionFile(const QString& sessionFile);
    TLogonBatchOptions& Options() { return FOptions; }

    // Replaceable for tests: a message to the user, opening the written file in a text editor, and
    // scheduling the written batch file (the task list with a new task for it).
    std::function<void(QWidget* parent, const QString& text)> ShowMessage;
    std::function<void(const QString& file)> OpenInEditor;
    std::function<void(QWidget* parent, const QString& batchFile)> ScheduleTask;

    QLineEdit* edtSessionFile;
    QLineEdit* edtLogFile;
    QLineEdit* edtBatchFile;
    QPushButton* btnOK;
    QPushButton* btnScheduleTask;
    QPushButton* btnCancel;

private:
    // Validates and writes; false (dialog stays open) on a failed check or write.
    bool Create();
    void Browse(QLineEdit* edit, const QString& caption, const QString& filter, bool save);
    TLogonBatchOptions FOptions;
};

} // namespace quandrel
