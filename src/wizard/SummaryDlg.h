#pragma once
// The summary step (what will be converted, which rows, error limit, log file) and the run step
// (progress and output), and the folder step of the N-to-1 wizard.
#include "wizard/WizardDlg.h"

namespace quandrel {

class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSummaryDlg(QWidget* parent = nullptr);
};

class TConvertDlg : public TWizardDlg {
    Q_OBJECT
public:
    // A set run (nTo1) also shows the progress over the files and a grid with a row per file.
    explicit TConvertDlg(QWidget* parent = nullptr, bool nTo1 = false);
    // Back, Close, Save Session and View disabled and Stop enabled while a run is active.
    void SetRunning(bool running);
    std::function<void()> OnStop, OnSaveSession, OnView;
};

class TFolderChoiceDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TFolderChoiceDlg(QWidget* parent = nullptr);
};

} // namespace quandrel
