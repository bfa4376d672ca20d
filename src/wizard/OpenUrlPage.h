#pragma once
// The wizard's address step: the address, the local file it is saved to, "Save File" and "Stop",
// and the download's progress. TOpenUrlController downloads on a worker thread; this page shows it
// and lets the wizard go on once the file is complete.
#include "wizard/WizardDlg.h"
#include "wizard/remote/OpenUrlDlg.h"

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quandrel {

class TOpenUrlPage : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenUrlPage(QWidget* parent = nullptr);
    TOpenUrlController& Controller() { return FController; }

    // Calls done once the file is complete: at once, or after the download this starts. A problem
    // is shown and its field focused instead.
    void WhenDownloaded(std::function<void()> done);
    void StartDownload();

    QLineEdit *edtUrl, *edtSaveToFileName;
    QPushButton *btnSaveToBrowse, *btnSaveFile, *btnStopSave;
    QLabel *lblPercent, *lblMessage, *lblNotify;
    QProgressBar* pgSaveFile;

private:
    bool CheckInput();
    void Focus(TOpenUrlController::TField f);
    TOpenUrlController FController;
    std::function<void()> AfterDownload;
};

} // namespace quandrel
