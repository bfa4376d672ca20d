// The data viewer (rows through the cursor, the count with its time limit) and the log viewer.
#include "GuiTestSupport.h"
#include "SqlWindowFixture.h"
#include "base/Log.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/LogViewerForm.h"
#include "sqlwindow/PanDBGrid.h"
#include "sqlwindow/SqlMessageForm.h"
#include "sqlwindow/SqlWindows.h"
#include "sqlwindow/TextViewerForm.h"
#include "sqlwindow/ViewDataForm.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

class ViewersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TTargetDatabase> Db;

private slots:
    // Three fixtures for the tests below. big_t's million rows make it plain whether the viewer
    // reads everything or only a first batch. mid_t's 2500 rows are more than the first fetch
    // brings in. The schema name contains a doubled quote and a space, so only a correctly quoted
    // name can reach the table.
    void initTestCase() {
        Db = std::make_unique<TTargetDatabase>("quandrel_viewers_test");
        auto& c = Db->Sql();
        c.Exec("create table big_t as select g as id, md5(g::text) as t from generate_series(1, 1000000) g");
        c.Exec("create table mid_t as select g as id from generate_series(1, 2500) g");
        c.Exec("create schema \"Odd \"\"Schema\"");
        c.Exec("create table \"Odd \"\"Schema\".\"a table\" (v int)");
        c.Exec("insert into \"Odd \"\"Schema\".\"a table\" values (1), (2)");
    }
    void cleanupTestCase() { Db.reset(); }

    // Checks that the form shows rows long before the count finishes and never reads the whole
    // table.
    void millionRowTableShowsFirstRowsAndCount() {
        std::unique_ptr<QWidget> w(CreateDataViewer(nullptr, "public", "big_t"));
        auto* form = qobject_cast<TViewDataForm*>(w.get());
        QVERIFY(form);
        QSignalSpy shown(form, &TViewDataForm::DataShown);
        QSignalSpy counted(form, &TViewDataForm::CountFinished);
        form->show();
        QVERIFY(WaitFor(shown));
        QVERIFY2(form->ErrorText().isEmpty(), qPrintable(form->ErrorText()));
        auto* model = form->Model();
        // Lets any further fetches the shown view triggers settle, so the limits below bound what
        // really got fetched rather than a snapshot taken too early.
        QTest::qWait(300);
        QVERIFY(model->rowCount() > 0);
        QVERIFY2(model->rowCount() <= 3 * TCursorModel::FetchSize,
                 qPrintable(QString::number(model->rowCount())));
        // At most three fetch round trips, so rows come from the cursor batch by batch, not from
        // one full read.
        QVERIFY(model->FetchCount() <= 3);
        QVERIFY(!model->AtEnd());
        QVERIFY(WaitFor(counted));
        // The count label is filled only once CountFinished has come.
        QCOMPARE(form->findChild<QLabel*>("txtCount")->text(), QString("1000000 Records"));
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        const QStringList problems = AuditAccessibility(form, "ViewDataForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The navigator's last-record button fetches the rest and goes to the last row, as the SQL
    // window's does; Tab leaves the read-only grid.
    void lastRecordAndTabLeaveTheGrid() {
        TViewDataForm form;
        QSignalSpy shown(&form, &TViewDataForm::DataShown);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowTable("public", "mid_t");
        QVERIFY(WaitFor(shown));
        auto* model = form.Model();
        // Fewer than 2500 rows before the click proves that the Last button itself fetches the
        // rest.
        QVERIFY(model->rowCount() < 2500);
        auto* grid = form.findChild<TPanDBGrid*>("grdData");
        // Checked while only the first batch is loaded, so Tab must leave the grid even before
        // AtEnd.
        QVERIFY(TabLeaves(grid));
        auto* last = form.findChild<QWidget*>("dbnvgr1_Last");
        QVERIFY(last);
        QCOMPARE(last->accessibleName(), QString("Last record"));
        QTest::mouseClick(last, Qt::LeftButton);
        // Polled, because fetching the remaining rows may take several event-loop turns; 2499 is
        // the zero-based index of row 2500.
        QTRY_COMPARE(grid->currentIndex().row(), 2499);
        QCOMPARE(model->rowCount(), 2500);
        QVERIFY(model->AtEnd());
        QTest::mouseClick(form.findChild<QWidget*>("dbnvgr1_First"), Qt::LeftButton);
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void namesAreQuoted() {
        TViewDataForm form;
        QSignalSpy shown(&form, &TViewDataForm::DataShown);
        QSignalSpy counted(&form, &TViewDataForm::CountFinished);
        // The schema and table are passed raw, so the two rows come back only if the form quotes
        // them itself.
        form.ShowTable("Odd \"Schema", "a table");
        QVERIFY(WaitFor(shown));
        QVERIFY2(form.ErrorText().isEmpty(), qPrintable(form.ErrorText()));
        QCOMPARE(form.Model()->rowCount(), 2);
        QVERIFY(WaitFor(counted));
        QCOMPARE(form.CountText(), QString("2 Records"));
    }

    void slowCountIsGivenUpRowsStay() {
        TViewDataForm form;
        form.show();
        QSignalSpy shown(&form, &TViewDataForm::DataShown);
        QSignalSpy counted(&form, &TViewDataForm::CountFinished);
        QElapsedTimer t;
        t.start();
        // A one-row data query paired with a count query that sleeps 20 seconds, to keep the two
        // apart.
        form.ShowData("select 1 as a", "select count(*) from (select pg_sleep(20)) s");
        QVERIFY(WaitFor(shown));
        // Rows within 2 s while the count still sleeps show the data does not wait on the count.
        QVERIFY2(t.elapsed() < 2000, "the rows do not wait for the count");
        QCOMPARE(form.Model()->rowCount(), 1);
        QVERIFY(form.IsCounting());
        QVERIFY(WaitFor(counted, 15000));
        // Under 8 s against a 20 s sleep means the count was given up, not finished; the empty
        // CountText confirms that and the row stays.
        QVERIFY2(t.elapsed() < 8000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(form.CountText(), QString());
        QCOMPARE(form.Model()->rowCount(), 1);
    }

    void smallWindowsAreAccessible() {
        TSqlMessageForm message;
        // The second argument marks the message as an error; false here, then true below to check
        // the red text.
        message.SetMessage("Table created", false);
        message.SetSql("create table t (v int)");
        message.show();
        QCOMPARE(message.windowTitle(), QString("Sql Message"));
        QVERIFY(!message.MessageIsError());
        message.SetMessage("Failed", true);
        QCOMPARE(message.findChild<QLabel*>("txtMessage")->palette().color(QPalette::WindowText),
                 QColor(Qt::red));
        QStringList problems = AuditAccessibility(&message, "SqlMessageForm");
        TTextViewerForm text;
        text.SetText("0AFF");
        text.show();
        QCOMPARE(text.windowTitle(), QString("Text"));
        problems += AuditAccessibility(&text, "TextViewerForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Log lines reach the form through a memory appender the test owns.
    void logViewerNewestLastWithLevelColours() {
        TMemoryLogAppender memory;
        TLog::GetLogger("viewer-test").AddAppender(&memory);
        TLog::GetLogger("viewer-test").Info("first line");
        TLog::GetLogger("viewer-test").Error("broken thing");
        TLog::GetLogger("viewer-test").Debug("last line");
        TLogViewerForm form(nullptr, &memory);
        form.show();
        auto* text = form.findChild<QPlainTextEdit*>("memLog");
        QVERIFY(text);
        const QStringList lines = text->toPlainText().split('\n');
        // The three lines in the order logged, oldest first, so the newest is at the bottom.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith("first line"));
        QVERIFY(lines[2].endsWith("last line"));
        auto colourOf = [&](int block) {
            return text->document()
                ->findBlockByNumber(block)
                .begin()
                .fragment()
                .charFormat()
                .foreground()
                .color();
        };
        // The Error line gets its own colour, distinct from both the Info and Debug lines around
        // it.
        QCOMPARE(colourOf(1), QColor(0xC0, 0, 0));
        QVERIFY(colourOf(0) != colourOf(1) && colourOf(2) != colourOf(1));
        TLog::GetLogger("viewer-test").Warn("later");
        // Refresh re-reads the appender, so a line logged after the form opened shows up last.
        QTest::mouseClick(form.findChild<QPushButton*>("btnRefresh"), Qt::LeftButton);
        QVERIFY(text->toPlainText().split('\n').last().endsWith("later"));
        const QStringList problems = AuditAccessibility(&form, "LogViewerForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // Removed before memory goes out of scope, so the logger keeps no pointer to a destroyed
        // appender.
        TLog::GetLogger("viewer-test").RemoveAppender(&memory);
        std::unique_ptr<QWidget> hooked(CreateLogViewer(nullptr));
        QVERIFY(qobject_cast<TLogViewerForm*>(hooked.get()));
    }

    // Close closes what holds the viewer: its sub-window in the main window's MDI area, or the
    // viewer itself when it is a window of its own.
    void closeButtonClosesWhatHoldsTheViewer() {
        TMemoryLogAppender memory;
        // Runs once inside an MDI area and once as a top-level window.
        for (const bool inArea : {true, false}) {
            QMdiArea area;
            // Ownership differs by case: in the area, WA_DeleteOnClose lets the close delete the
            // form; on its own, the unique_ptr deletes it.
            auto* form = new TLogViewerForm(nullptr, &memory);
            std::unique_ptr<QWidget> own;
            QWidget* window = form;
            if (inArea) {
                form->setAttribute(Qt::WA_DeleteOnClose);
                window = area.addSubWindow(form);
                area.show();
            } else
                own.reset(form);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            auto* close = form->findChild<QPushButton*>("btnClose");
            QVERIFY(close && close->isDefault());
            // Becomes null if the close deletes the window, so the check below handles a deleted
            // window and a hidden one alike.
            QPointer<QWidget> held(window);
            close->click();
            QTRY_VERIFY(held.isNull() || !held->isVisible());
            if (inArea) {
                // Only the sub-window goes away; the MDI area itself stays shown.
                QTRY_VERIFY(area.subWindowList().isEmpty());
                QVERIFY(area.isVisible());
            }
        }
    }
};

QTEST_MAIN(ViewersTest)
#include "ViewersTest.moc"
