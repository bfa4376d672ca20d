#pragma once
// "Start a task - Quandrel": start one of the two wizards or open a saved session (recent ones on
// the drop-down buttons), and "Do not show on start".
#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace quandrel {

class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStartTaskDlg(QWidget* parent = nullptr);

    // The main window's commands; a session path empty means "ask with the file dialog".
    std::function<void()> On1To1;
    std::function<void()> OnNTo1;
    std::function<void(const QString& sessionFile)> OnOpen1To1Session;
    std::function<void(const QString& sessionFile)> OnOpenNTo1Session;

    // The recent sessions listed on the drop-down buttons.
    QStringList Recent1To1() const { return Files1To1; }
    QStringList RecentNTo1() const { return FilesNTo1; }

private:
    QPushButton* alblWizardImportFile;
    QPushButton* alblWizardImportFolder;
    QPushButton* alblOpenFileSession;
    QToolButton* btnFileSessions;
    QPushButton* alblOpenFolderSession;
    QToolButton* btnFolderSessions;
    QCheckBox* chkNotShow;
    QPushButton* btnClose;
    QStringList Files1To1;
    QStringList FilesNTo1;

    // Runs a command after the dialog closed, so the wizard it starts is not stacked on it.
    void RunAndClose(const std::function<void()>& command);
    void FillMenu(QToolButton* button, const QStringList& files, bool nTo1);
};

} // namespace quandrel
