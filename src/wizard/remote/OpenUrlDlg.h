#pragma once
// The "Open Url" step: an address, the local file it is saved to, "Save File" and "Stop", and the
// download's progress. TOpenUrlController decides and downloads (on a worker thread, so the window
// stays responsive and Stop works at once); TOpenUrlDlg only shows it.
#include "engine/ConvertOutputer.h"
#include "textio/FileDownloader.h"
#include "wizard/run/ConvertRunner.h"

#include <QDialog>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <functional>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quandrel {

class TOpenUrlController : public QObject {
    Q_OBJECT
public:
    enum TField { fNone, fUrl, fFile };
    struct TCheck {
        QString Message; // empty: fine
        TField Focus = fNone;
    };

    explicit TOpenUrlController(QObject* parent = nullptr);
    ~TOpenUrlController() override; // stops a running download and waits for it

    QString GetUrl() const { return Url; }
    // Also proposes the local file (see ProposeFileName) unless proposing is off.
    void SetUrl(const QString& url);
    QString GetSaveToFileName() const { return SaveTo; }
    void SetSaveToFileName(const QString& file) { SaveTo = file; }
    // The application-data folder + the address's last path segment (cut before "?", "a" when
    // empty, without its extension) + "." + the lower-cased source kind. Raises "Cannot create
    // "<folder>"" when the folder cannot be made.
    QString ProposeFileName(const QString& url) const;
    QString SourceKind = "Rdf";
    // Folder for proposals; the application-data folder when empty.
    QString ProposalFolder;

    // "Please enter URL." / "Please enter "Save To" filename.".
    TCheck CheckInput() const;
    // Starts the download on a worker thread; false when input is missing or one is running.
    bool StartDownload();
    void Stop();
    bool IsRunning() const { return Running; }
    bool WaitForFinished(int timeoutMs);
    // Whether the last download filled the progress bar (completed).
    bool IsComplete() const { return Complete; }
    // Before the wizard goes on: the input check; "File <name> not exists."; with the file there
    // but the download not complete, needDownload is set (the caller downloads again and asks
    // again when it ended); "Download not complete, please try again." when it still is not.
    TCheck ValidateDownload(bool* needDownload = nullptr) const;

    // The widgets the progress goes to: bar, the message (status) label, percentage and notices.
    void Bind(QProgressBar* bar, QLabel* message, QLabel* percent, QLabel* notify);
    TGUIProgressMonitor& Monitor() { return FMonitor; }
    TFileDownloader& Downloader() { return FDownloader; }
    QString LastError() const { return Error; }

signals:
    void DownloadStarted();
    void DownloadFinished(bool ok, const QString& message);

private:
    void WorkerDone();
    QString Url, SaveTo;
    TFileDownloader FDownloader;
    TGUIProgressMonitor FMonitor;
    TQueuedProgressView View;
    std::thread Worker;
    std::atomic<bool> Running{false}, WorkerEnded{false};
    bool Complete = false;
    bool Ok = false;
    QString Error;
};

// The controls of the "Open Url" step and what they do, for the dialog below and the wizard's
// address page: the address, the local file it is saved to, "Save File" and "Stop", and the
// download's progress. The owner adds its buttons around it and says how messages are shown.
class TOpenUrlForm : public QWidget {
    Q_OBJECT
public:
    // next: the owner's "Next", disabled while a download runs.
    explicit TOpenUrlForm(QPushButton* next, QWidget* parent = nullptr);
    TOpenUrlController& Controller() { return FController; }

    // The address (and the file proposed for it) and the file, as if typed.
    void SetUrl(const QString& url);
    void SetSaveToFileName(const QString& file);

    // Shows a problem to the user; set by the owner.
    std::function<void(const QString& text)> ShowMessage;

    // Takes the address and file as typed; shows the problem and focuses its field, true when the
    // input is complete.
    bool CheckInput();
    void StartDownload();
    // Downloads, then calls done once the file is complete. "Stop" or a failed download drops done,
    // so neither starts another download nor moves on.
    void DownloadThen(std::function<void()> done);
    // Shows the problem of check and focuses its field; true when there is none.
    bool Report(const TOpenUrlController::TCheck& check);

    QLabel *Label3, *Label1;
    QLineEdit *edtUrl, *edtSaveToFileName;
    QPushButton *btnSaveToBrowse, *btnSaveFile, *btnStopSave;
    QLabel *lblPercent, *lblMessage, *lblNotify;
    QProgressBar* pgSaveFile;

private:
    TOpenUrlController FController;
    QPushButton* Next;
    std::function<void()> AfterDownload;
};

class TOpenUrlDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOpenUrlDlg(QWidget* parent = nullptr);
    TOpenUrlController& Controller() { return Form->Controller(); }

    QString GetUrl() const;
    void SetUrl(const QString& url);
    QString GetSaveToFileName() const;
    void SetSaveToFileName(const QString& file);
    // Shows the problem and focuses its field; true when the input is complete.
    bool CheckInput() { return Form->CheckInput(); }
    void StartDownload() { Form->StartDownload(); }
    // True when the wizard may go on (the dialog downloads again first when needed).
    bool ValidateDownload();

    // Replaceable for tests: a message to the user and the "stop first?" question on closing.
    std::function<void(const QString& text)> ShowMessage;
    std::function<bool(const QString& question)> AskYesNo;

    QPushButton *btnBack, *btnNext, *btnCancel;
    TOpenUrlForm* Form;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    bool MayClose();
};

} // namespace quandrel
