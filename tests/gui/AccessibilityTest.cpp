// Every window of the program against the private PostgreSQL, walked once: each interactive
// control has an accessible name and sits on the tab chain, and at a small window size no
// button, label or field is cut off outside a scroll area. The same program runs again at
// QT_SCALE_FACTOR=2 (a second ctest entry).
#include "GuiTestSupport.h"
#include "MainWindowTestSupport.h"
#include "WizardTestSupport.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PostgresLogonForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "mainwindow/TabRenameDlg.h"
#include "postgres/PostgresClasses.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "sqlwindow/SqlWindows.h"
#include "wizard/ConvertWizard.h"
#include "wizard/CreateTableDlg.h"
#include "wizard/OpenUrlPage.h"
#include "wizard/OptionDialogs.h"
#include "wizard/WizardLaunch.h"
#include "wizard/batch/BatchFileDlg.h"
#include "wizard/batch/BatchTools.h"
#include "wizard/batch/TaskListDlg.h"
#include "wizard/remote/OpenFolderDlg.h"
#include "wizard/remote/OpenUrlDlg.h"
#include "wizard/run/SessionSaveDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace quandrel;
using namespace quandrel::test;

// Test object whose private slots QtTest runs one after another in the order they are declared.
// initTestCase builds the database and the factory that every later slot shares, and
// cleanupTestCase releases them.
class AccessibilityTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TWizardTestTarget> Db;
    // Postgres object factory whose logon is shared by the logon form, the main window and the
    // information dialog. cleanupTestCase resets it before Db, so the factory goes before the
    // database it may still be connected to.
    std::unique_ptr<TDBObjectFactory> MainFactory;

    // The audit of one window as it is shown, then the same window at 640x480 (a layout may keep
    // it larger; what it cannot keep must scroll, not be cut off).
    static QStringList Walk(QWidget* window, const QString& name) {
        // A window the caller has already shown, such as the main form, is not shown a second
        // time. qWaitForWindowExposed then blocks until the window system maps it. A window that
        // never appears yields one problem and is not audited at all.
        if (!window->isVisible()) window->show();
        if (!QTest::qWaitForWindowExposed(window)) return {name + ": never shown"};
        // First pass at the window's own size: accessible names, the tab chain and clipping. Only
        // clipping is checked again after the resize.
        QStringList problems = AuditAccessibility(window, name);
        problems += ClippedControls(window, name);
        // processEvents lets the layouts apply the new size before the second clipping check. A
        // minimum size larger than 640x480 keeps the window larger, and that is reported just
        // below.
        window->resize(640, 480);
        QApplication::processEvents();
        problems += ClippedControls(window, name + " at 640x480");
        // Identical lines from the audits appear only once in the result.
        problems.removeDuplicates();
        // A window held larger than this does not fit a small screen (or a 1280x960 one at scale 2).
        if (window->width() > 640 || window->height() > 480)
            problems << QString("%1: keeps %2x%3 instead of 640x480")
                            .arg(name)
                            .arg(window->width())
                            .arg(window->height());
        return problems;
    }

private slots:
    // The PGPORT check comes first, so a run without the test server stops here with the reason
    // instead of failing later inside the setup script.
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PGPORT"), "PGHOST/PGPORT of the test server are not set");
        RegisterPostgresClasses();
        Db = std::make_unique<TWizardTestTarget>("qa11y");
        // people gets 50 rows, ids 1 to 50, each born g days after 2000-01-01. analyze fills in
        // the table statistics. The SQL form and the data viewer in sqlWindowDataViewerAndLog read
        // this table.
        Db->Db.ExecScript(
            "create table people (id int primary key, name text, born date);"
            "insert into people select g, 'p' || g, date '2000-01-01' + g from generate_series(1, 50) g;"
            "analyze;");
        MainFactory = std::make_unique<TDBObjectFactory>("Postgres");
    }
    // Runs before every slot. It drops modal handlers left by an earlier slot, for example an
    // unused WhenModal, so they cannot answer a dialog of the next slot.
    void init() { CancelPendingModalHandlers(); }
    void cleanupTestCase() {
        // The factory is released before the database target.
        MainFactory.reset();
        Db.reset();
    }

    // The walk itself: a button and a label squeezed below their text, and a field without a
    // name, are reported by objectName; the same button inside a scroll area is not.
    void walkCatchesCutOffAndNamelessControls() {
        QWidget window;
        // "&&" puts a literal ampersand in the caption and "&C" is the mnemonic. At 30x30 the
        // button is far smaller than its text.
        auto* button = new QPushButton("&Create && Schedule Task", &window);
        button->setObjectName("btnSqueezed");
        button->setGeometry(0, 0, 30, 30);
        auto* label = new QLabel("A long caption that cannot fit", &window);
        label->setObjectName("lblSqueezed");
        // At 30 pixels wide the caption cannot fit. Word wrap is off, so the label is reported.
        label->setGeometry(0, 40, 30, 20);
        auto* edit = new QLineEdit(&window);
        edit->setObjectName("edtNameless");
        // The field has room for its content but gets no accessible name or buddy label, so only
        // the naming check reports it.
        edit->setGeometry(0, 70, 200, 24);
        auto* scroll = new QScrollArea(&window);
        scroll->setGeometry(0, 100, 200, 100);
        auto* inner = new QPushButton("Another long button text");
        inner->setObjectName("btnScrolled");
        // The fixed width of 30 squeezes this button just like btnSqueezed. Being inside the
        // scroll area is the only difference the check is meant to see.
        inner->setFixedWidth(30);
        scroll->setWidget(inner);
        // 300x220 holds every child: the scroll area ends at y=200. Walk then resizes the window
        // to 640x480 for its second pass.
        window.resize(300, 220);
        const QString problems = Walk(&window, "Squeezed").join("\n");
        QVERIFY2(problems.contains("Squeezed: QPushButton btnSqueezed is clipped"), qPrintable(problems));
        QVERIFY2(problems.contains("Squeezed: QLabel lblSqueezed is clipped"), qPrintable(problems));
        QVERIFY2(problems.contains("Squeezed: QLineEdit edtNameless has no accessible name"),
                 qPrintable(problems));
        // The scrolled button is checked only for what is absent. Its clipping is expected to be
        // forgiven, not reported under another wording.
        QVERIFY2(!problems.contains("btnScrolled is clipped"), qPrintable(problems));
    }

    // What a screen reader reads but the eye does not see: a name ending with a blank, a hidden
    // column, a heading with a blank, the nameless text field of an editable combo box, and a
    // read-only grid that keeps Tab; the same controls made right pass.
    void walkCatchesBlanksHiddenColumnsAndTabTraps() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel("&Load Type ", &window);
        auto* combo = new QComboBox(&window);
        combo->setObjectName("cbbBlank");
        combo->addItem("Append");
        // The buddy makes the label the combo's accessible name. The mnemonic '&' is dropped, and
        // the trailing blank stays in "Load Type ".
        label->setBuddy(combo);
        auto* editable = new QComboBox(&window);
        editable->setObjectName("cbbEditable");
        editable->setEditable(true);
        // Only the combo box gets the name. The line edit that setEditable created inside it stays
        // nameless, which is what the audit must find.
        editable->setAccessibleName("Filter");
        auto* grid = new QTableWidget(2, 3, &window);
        grid->setObjectName("grdHidden");
        grid->setAccessibleName("Columns");
        // The second heading ends with a blank. The third column is hidden on the next line, but
        // the grid still exposes it.
        grid->setHorizontalHeaderLabels({"Name", "Default ", "Auto Increament"});
        grid->hideColumn(2);
        // NoEditTriggers makes the grid read-only. Tab key navigation stays at its default of on,
        // so Tab moves between cells instead of leaving the grid.
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        for (QWidget* w : std::initializer_list<QWidget*>{label, combo, editable, grid})
            layout->addWidget(w);
        window.resize(500, 300);
        const QString problems = Walk(&window, "Blanks").join("\n");
        for (const char* expected :
             {"QComboBox cbbBlank is named by the label \"Load Type \" with a blank at an end",
              "QComboBox cbbEditable has a text field without an accessible name",
              "QTableWidget grdHidden column heading \"Default \" has a blank at an end",
              "QTableWidget grdHidden exposes the hidden column \"Auto Increament\"",
              "QTableWidget grdHidden is read-only but keeps Tab for its cells"})
            QVERIFY2(problems.contains(expected), qPrintable(expected + QString("\nnot in\n") + problems));

        // Second half: each problem is removed in turn, and the same window must then walk with
        // nothing reported.
        label->setText("&Load Type");
        editable->lineEdit()->setAccessibleName("Filter");
        // Dropping the column with setColumnCount, instead of hiding it, removes it from what the
        // screen reader sees.
        grid->setColumnCount(2);
        grid->setHorizontalHeaderLabels({"Name", "Default"});
        grid->setTabKeyNavigation(false);
        // An empty join means no line came back from either pass, the 640x480 one included.
        QCOMPARE(Walk(&window, "Blanks").join("\n"), QString());
    }

    void logonDialog() {
        TPostgresLogonForm form(*MainFactory->GetLogon());
        QStringList problems = Walk(&form, "LogonForm/General");
        // Page index 1 is walked under the "SSH" names. SSH is switched on so that its fields are
        // enabled and shown.
        form.findChild<QTabWidget*>("pgcLogon")->setCurrentIndex(1);
        form.findChild<QCheckBox*>("chkUseSSH")->setChecked(true);
        auto* auth = form.findChild<QComboBox*>("cbbSSHAuth");
        // Each authentication method is walked in turn because the page may show different fields
        // for each one. The current text in the name tells which method a problem belongs to.
        for (int i = 0; i < auth->count(); ++i) {
            auth->setCurrentIndex(i);
            problems += Walk(&form, "LogonForm/SSH (" + auth->currentText() + ")");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void mainWindowAndItsDialogs() {
        // The first walk sees the window logged off and the second sees it logged on, because the
        // two states enable different controls. The three dialogs are parented to the form.
        TMainForm form(MainFactory.get());
        form.show();
        QStringList problems = Walk(&form, "MainForm (logged off)");
        LogonThroughDialog(form, Db->Name);
        problems += Walk(&form, "MainForm");
        TStartTaskDlg launch(&form);
        problems += Walk(&launch, "StartTaskDlg");
        TTabRenameDlg rename(&form);
        problems += Walk(&rename, "TabRenameDlg");
        TDBInfoDlg info(MainFactory.get(), &form);
        problems += Walk(&info, "DBInfoDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        // The shared factory is logged off after the check so that later slots start disconnected.
        // When the check fails, the run never reaches this line.
        MainFactory->GetLogon()->Logoff();
    }

    void sqlWindowDataViewerAndLog() {
        // Each window is created without a parent, and its unique_ptr owns and destroys it at the
        // end of the slot. The SQL form gets a select over the prepared people table.
        std::unique_ptr<QWidget> sql(CreateSqlForm(nullptr, {}, "select * from people", false));
        QStringList problems = Walk(sql.get(), "SqlForm");
        std::unique_ptr<QWidget> viewer(CreateDataViewer(nullptr, "public", "people"));
        problems += Walk(viewer.get(), "ViewDataForm");
        std::unique_ptr<QWidget> log(CreateLogViewer(nullptr));
        problems += Walk(log.get(), "LogViewerForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void everyWizardPage() {
        QStringList problems;
        // The 1-to-1 wizard yields four page dialogs. Each is walked and then hidden again, so
        // that only one page is on screen while the next one is walked.
        auto one = NewConvertWizard(false);
        one->Start();
        const QStringList oneNames{"1-to-1 Source", "1-to-1 Target", "1-to-1 Summary", "1-to-1 Convert"};
        for (int i = 0; i < 4; ++i) {
            problems += Walk(one->Dialogs[i], oneNames[i]);
            one->Dialogs[i]->hide();
        }
        auto n = NewConvertWizard(true);
        n->Start();
        const QStringList nNames{"N-to-1 Open Source (folder)", "N-to-1 Source Config", "N-to-1 Target",
                                 "N-to-1 Summary", "N-to-1 Convert"};
        for (int i = 0; i < 5; ++i) {
            problems += Walk(n->Dialogs[i], nNames[i]);
            n->Dialogs[i]->hide();
        }
        // The third argument "Url" gives a 1-to-1 wizard whose first dialog is the open-URL page.
        // Only that page is walked here.
        auto url = NewConvertWizard(false, nullptr, "Url");
        url->Start();
        problems += Walk(url->Dialogs[0], "1-to-1 Open Url");
        url->Dialogs[0]->hide();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void createTableOptionsAndConvertType() {
        QStringList problems;
        bool shown = false;
        // ShowCreateTable runs its dialog modally and returns only once it closes. The walk
        // therefore runs inside this handler, and reject lets the call return. shown proves that
        // the handler ran at all.
        WhenModal<TCreateTableDlg>([&](TCreateTableDlg* dlg) {
            shown = true;
            problems += Walk(dlg, "Create Table");
            dlg->reject();
        });
        ShowCreateTable(nullptr, "public");
        QVERIFY(shown);
        TLoadOptionDlg options;
        problems += Walk(&options, "Options");
        TSelectSourceFileTypeDlg ask;
        problems += Walk(&ask, "Select Convert Type");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void batchTaskAndRemoteDialogs() {
        // Target logon fields are filled in by hand, so the batch dialog has something to show
        // without a connection. creator keeps a pointer to logon, which lives until the end of the
        // slot.
        TPostgresDBLogonOption logon;
        logon.Username = "loader";
        logon.Server = "db.example.org";
        logon.Database = "warehouse";
        logon.Port = "5432";
        TBatchFileCreator creator;
        creator.TargetLogon = &logon;
        TLogonBatchFileCreateDlg batch(creator);
        // The session path lies in the target's Home directory.
        batch.SetSessionFile(Db->Home.filePath("people.rif"));
        QStringList problems = Walk(&batch, "Create Batch File");
        // "true" stands in for crontab: an empty list, nothing written.
        TTaskListDlg tasks("true");
        problems += Walk(&tasks, "Task Scheduler");
        TNewTaskDlg newTask;
        problems += Walk(&newTask, "Scheduled task wizard");
        TOpenUrlDlg url;
        problems += Walk(&url, "Open Url");
        TOpenFolderDlg folder;
        problems += Walk(&folder, "Open Folder");
        // The save dialog is made with a caption naming a source and target, and a "Session
        // (*.rif)" filter.
        TSessionSaveDlg save("Save Session (From : people.ttl  To : public.people)", {}, "Session (*.rif)",
                             "rif");
        problems += Walk(&save, "Save Session");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }
};

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
