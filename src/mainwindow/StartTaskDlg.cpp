/*
 * Shows a modal launcher with links to two import wizards and to two kinds of saved session, each
 * session link with a drop-down of recent session files read from the user's settings. The dialog
 * only routes the choice: every link and menu item goes through RunAndClose, which accepts the
 * dialog and then calls the matching On... callback that the owner assigned. An unset callback
 * makes the click just close the dialog. The "Do not show on start" box stores its value as soon
 * as it is toggled.
 */
#include "mainwindow/StartTaskDlg.h"

#include "base/AppGlobals.h"
#include "base/Settings.h"
#include "session/SessionObjectFactory.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quandrel {

namespace {

// Reads the MRU list under ProgramSettingsKey and drops empty entries. A std::exception from the
// settings is swallowed, so a bad store costs only the recent list.
QStringList RecentSessions(const char* listName) {
    QStringList out;
    try {
        for (auto& f : TSettings::CurrentUser().ReadMruList(ProgramSettingsKey, listName))
            if (!f.empty()) out << QString::fromStdString(f);
    } catch (const std::exception&) {
    }
    return out;
}

// Flat, left-aligned buttons drawn like links. autoDefault is off, so Enter still goes to
// btnClose, the default button, rather than to the link that has focus.
QPushButton* LinkButton(const QString& text, const QString& name, QStyle::StandardPixmap icon,
                        QWidget* parent) {
    auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setStyleSheet("text-align: left; padding: 4px;");
    b->setAutoDefault(false);
    return b;
}

} // namespace

TStartTaskDlg::TStartTaskDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("StartTaskDlg");
    setWindowTitle("Start a task - Quandrel");
    setModal(true);
    auto* wizard = new QGroupBox("Wizard Import", this);
    alblWizardImportFile =
        LinkButton("Wizard - &1 File To 1 Table", "alblWizardImportFile", QStyle::SP_FileIcon, wizard);
    alblWizardImportFolder =
        LinkButton("Wizard - &N Files To 1 Table", "alblWizardImportFolder", QStyle::SP_DirIcon, wizard);
    auto* wl = new QVBoxLayout(wizard);
    wl->addWidget(alblWizardImportFile);
    wl->addWidget(alblWizardImportFolder);

    auto* sessions = new QGroupBox("Open Saved Session", this);
    alblOpenFileSession = LinkButton("Session - 1 &File To 1 Table", "alblOpenFileSession",
                                     QStyle::SP_DialogOpenButton, sessions);
    btnFileSessions = new QToolButton(sessions);
    btnFileSessions->setObjectName("btnFileSessions");
    btnFileSessions->setText("...");
    btnFileSessions->setAccessibleName("Recent 1 File To 1 Table sessions");
    btnFileSessions->setToolTip("Recent 1 File To 1 Table sessions");
    alblOpenFolderSession = LinkButton("Session - N File&s To 1 Table", "alblOpenFolderSession",
                                       QStyle::SP_DialogOpenButton, sessions);
    btnFolderSessions = new QToolButton(sessions);
    btnFolderSessions->setObjectName("btnFolderSessions");
    btnFolderSessions->setText("...");
    btnFolderSessions->setAccessibleName("Recent N Files To 1 Table sessions");
    btnFolderSessions->setToolTip("Recent N Files To 1 Table sessions");
    auto* sl = new QGridLayout(sessions);
    sl->addWidget(alblOpenFileSession, 0, 0);
    sl->addWidget(btnFileSessions, 0, 1);
    sl->addWidget(alblOpenFolderSession, 1, 0);
    sl->addWidget(btnFolderSessions, 1, 1);
    sl->setColumnStretch(0, 1);

    chkNotShow = new QCheckBox("&Do not show on start", this);
    chkNotShow->setObjectName("chkNotShow");
    // A checked box means the dialog is hidden, the inverse of ShowLaunchDialog.
    chkNotShow->setChecked(!TAppGlobals::ShowLaunchDialog());
    btnClose = new QPushButton("&Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkNotShow);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wizard);
    layout->addWidget(sessions);
    layout->addLayout(bottom);

    // StrongFocus lets Tab reach every link and menu button in the order set below.
    for (QWidget* w :
         std::initializer_list<QWidget*>{alblWizardImportFile, alblWizardImportFolder, alblOpenFileSession,
                                         btnFileSessions, alblOpenFolderSession, btnFolderSessions})
        w->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(alblWizardImportFile, alblWizardImportFolder);
    setTabOrder(alblWizardImportFolder, alblOpenFileSession);
    setTabOrder(alblOpenFileSession, btnFileSessions);
    setTabOrder(btnFileSessions, alblOpenFolderSession);
    setTabOrder(alblOpenFolderSession, btnFolderSessions);
    setTabOrder(btnFolderSessions, chkNotShow);
    setTabOrder(chkNotShow, btnClose);

    // Read once here; the menus are not refreshed while the dialog is open.
    Files1To1 = RecentSessions("1To1SessionList");
    FilesNTo1 = RecentSessions("NTo1SessionList");
    FillMenu(btnFileSessions, Files1To1, false);
    FillMenu(btnFolderSessions, FilesNTo1, true);

    connect(alblWizardImportFile, &QPushButton::clicked, this, [this] { RunAndClose(On1To1); });
    connect(alblWizardImportFolder, &QPushButton::clicked, this, [this] { RunAndClose(OnNTo1); });
    connect(alblOpenFileSession, &QPushButton::clicked, this, [this] {
        // The plain link passes an empty path, while the menu items pass a file.
        RunAndClose([this] {
            if (OnOpen1To1Session) OnOpen1To1Session({});
        });
    });
    connect(alblOpenFolderSession, &QPushButton::clicked, this, [this] {
        RunAndClose([this] {
            if (OnOpenNTo1Session) OnOpenNTo1Session({});
        });
    });
    // Updates the in-memory flag and the stored setting together, so the choice holds even when
    // the dialog is closed with Close.
    connect(chkNotShow, &QCheckBox::toggled, this, [](bool notShow) {
        TAppGlobals::SetShowLaunchDialog(!notShow);
        // Written at once, as "-1" (hide) or "0" (show).
        TSettings::CurrentUser().WriteString(ProgramSettingsKey, "NotShowLaunch", notShow ? "-1" : "0");
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The menu is a child of the button and is deleted with it, and each action captures its own file
// path by value. InstantPopup opens the menu on any click, because the button has no action of its
// own.
void TStartTaskDlg::FillMenu(QToolButton* button, const QStringList& files, bool nTo1) {
    auto* menu = new QMenu(button);
    menu->setObjectName(nTo1 ? "pmFolderSessions" : "pmFileSessions");
    for (const QString& file : files)
        connect(menu->addAction(file), &QAction::triggered, this, [this, file, nTo1] {
            RunAndClose([this, file, nTo1] {
                // The callback is chosen by nTo1 when the item is clicked, so a callback assigned
                // after the dialog was built is still used.
                auto& open = nTo1 ? OnOpenNTo1Session : OnOpen1To1Session;
                if (open) open(file);
            });
        });
    // An empty list gets one disabled placeholder, so the menu never opens blank.
    if (files.isEmpty()) menu->addAction("(no recent sessions)")->setEnabled(false);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

// accept hides the dialog and sets its result before command runs, and a null command only closes
// the dialog.
void TStartTaskDlg::RunAndClose(const std::function<void()>& command) {
    accept();
    if (command) command();
}

} // namespace quandrel
