// Pictures of the main window and its dialogs for scripts/screenshots.sh (PNG files only when
// QUANDREL_SCREENSHOT_DIR is set): logged on with the tree expanded and two child windows, the
// database information, the logon dialog (both pages), the launch dialog; and the logon dialog at
// the process's scale factor (run a second time with QT_SCALE_FACTOR=2), checked to lay out whole.
#include "GuiTestSupport.h"
#include "MainWindowTestSupport.h"
#include "session/DBObjectFactory.h"
#include "mainwindow/DBFacade.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PostgresLogonForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "gui/WindowHooks.h"
#include "postgres/PostgresClasses.h"
#include "postgres/logon/DBLogon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

namespace {
// Puts the test server's host, port and user from the environment, plus the given database name,
// into the logon dialog. Each control is found by its object name, so renaming one in the form
// breaks this helper.
void FillLogon(QWidget* dialog, const std::string& database) {
    dialog->findChild<QLineEdit*>("edServer")->setText(QString::fromStdString(EnvOr("PGHOST")));
    // std::stoi throws on an empty or non-numeric PGPORT. initTestCase checks that PGPORT is set
    // before any test reaches this line.
    dialog->findChild<QSpinBox*>("edtPort")->setValue(std::stoi(EnvOr("PGPORT")));
    dialog->findChild<QLineEdit*>("edUsername")->setText(QString::fromStdString(EnvOr("PGUSER")));
    dialog->findChild<QComboBox*>("cbbDatabase")->setCurrentText(QString::fromStdString(database));
}

// Every visible control lies inside the window: nothing is cut off by the layout.
QStringList ClippedControls(QWidget* window) {
    // Collects the object names of controls whose rectangle, in the window's coordinates, is not
    // wholly inside the window. For example, a 100x30 button placed at (300, 200) in a window 380
    // wide ends at x=400 and is listed.
    QStringList out;
    const QRect area = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Skips controls that would be hidden even with the window shown, controls that are not
        // interactive, and separate top-level windows such as popups, which have their own
        // geometry.
        if (!w->isVisibleTo(window) || !IsInteractive(w) || w->isWindow()) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!area.contains(r)) out << w->objectName();
    }
    return out;
}
} // namespace

// Members are destroyed in reverse order: the factory first, then the scratch database, then the
// temporary home folder.
class ScreenshotsTest : public QObject {
    Q_OBJECT
    QTemporaryDir Home;
    std::unique_ptr<TScratchDatabase> Db;
    std::unique_ptr<TDBObjectFactory> Factory;

private slots:
    // Runs once before the test slots. The Postgres classes are registered before the factory is
    // built for the "Postgres" kind. The tables are sized and named (a quoted, mixed-case
    // "Orders") so the screenshots show realistic row counts, and analyze gives the server
    // statistics for them.
    void initTestCase() {
        QVERIFY(Home.isValid());
        UsePrivateUserFolders(Home);
        RegisterPostgresClasses();
        // A failure here stops the run before FillLogon's std::stoi can see an empty port.
        QVERIFY2(!EnvOr("PGPORT").empty(), "PGHOST/PGPORT of the test server are not set");
        Db = std::make_unique<TScratchDatabase>("qmwshots");
        Db->Connect()->ExecScript(
            "create table customers (id int primary key, name text, city text);"
            "insert into customers select g, 'Customer ' || g, 'Town' from "
            "generate_series(1, 1250) g;"
            "create table \"Orders\" (id int, customer_id int, total numeric(12,2));"
            "insert into \"Orders\" select g, g % 1250, g * 1.5 from generate_series(1, 48200) g;"
            "create table products (sku text, title text);"
            "create view big_orders as select * from \"Orders\" where total > 1000;"
            "analyze;");
        Factory = std::make_unique<TDBObjectFactory>("Postgres");
    }

    void mainWindowAndItsDialogs() {
        // Swaps the SQL window for a plain text editor, so child windows open without the real SQL
        // form. A window opened without SQL shows a sample query against the customers table.
        WindowHooks().CreateSqlForm = [](QWidget* parent, const QString&, const QString& sql, bool) {
            auto* editor = new QPlainTextEdit(
                sql.isEmpty() ? "select * from customers where city = 'Town';" : sql, parent);
            editor->setAccessibleName("SQL");
            return editor;
        };
        TMainForm form(Factory.get());
        form.resize(1100, 700);
        form.show();
        // The handler is armed before the action that opens the dialog, so it is waiting when that
        // modal appears. Clicking Connect is what lets actLogonExecute return connected.
        OnNextModal<TPostgresLogonForm>([this](TPostgresLogonForm* d) {
            FillLogon(d, Db->Name);
            SaveScreenshot(d, "logon_dialog");
            d->findChild<QPushButton*>("btnConnect")->click();
        });
        form.actLogonExecute();
        QVERIFY(form.Facade().IsConnected());
        auto* tree = form.findChild<QTreeView*>("tvDB");
        // Expanding the whole tree and opening two query windows on "Orders" gives the main-window
        // picture its two child windows. The short wait lets pending events and painting finish.
        tree->expandAll();
        QVERIFY(form.ObjectView().SelectTable("Orders"));
        form.actQueryExecute();
        form.actQueryExecute();
        QTest::qWait(100);
        SaveScreenshot(&form, "main_window");

        // Each modal handler is set just before the call that opens its dialog. accept or reject
        // closes the dialog, so the next step can run.
        OnNextModal<TDBInfoDlg>([](TDBInfoDlg* d) {
            SaveScreenshot(d, "database_information");
            d->accept();
        });
        form.DatabaseInformation1Click();
        OnNextModal<TStartTaskDlg>([](TStartTaskDlg* d) {
            SaveScreenshot(d, "launch_dialog");
            d->reject();
        });
        form.ShowStartTaskDlg();
        form.actLogoffExecute();
        QTest::qWait(50);
        SaveScreenshot(&form, "main_window_logged_off");
        WindowHooks() = TWindowHooks{};
    }

    // Both pages at the scale factor of this process; none of the controls is cut off.
    void logonDialogScaled() {
        // Used only in file names: with QT_SCALE_FACTOR=2 the pictures become logon_dialog_scale2
        // and logon_dialog_ssh_scale2.
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
        // Builds the dialog straight from the factory's logon object, with no main window.
        TPostgresLogonForm dialog(*Factory->GetLogon());
        FillLogon(&dialog, Db->Name);
        dialog.show();
        QTest::qWait(50);
        QStringList clipped = ClippedControls(&dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
        SaveScreenshot(&dialog, "logon_dialog_scale" + scale);
        // The second page with SSH switched on shows more controls, so clipping is checked again
        // after the layout settles.
        dialog.findChild<QTabWidget*>("pgcLogon")->setCurrentIndex(1);
        dialog.findChild<QCheckBox*>("chkUseSSH")->setChecked(true);
        QTest::qWait(50);
        clipped = ClippedControls(&dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
        SaveScreenshot(&dialog, "logon_dialog_ssh_scale" + scale);
    }
};

// QTEST_MAIN builds the application and runs the private slots in declaration order. The class
// lives in this .cpp, so its moc output is included below.
QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
