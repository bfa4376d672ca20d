// Pictures of the SQL window with a result, the data viewer and the log viewer.
#include "GuiTestSupport.h"
#include "SqlWindowFixture.h"
#include "base/Log.h"
#include "sqlwindow/LogViewerForm.h"
#include "sqlwindow/SqlForm.h"
#include "sqlwindow/ViewDataForm.h"

#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

// Puts each window into a finished state before saving its picture, so the images show results, an
// error and log lines rather than empty windows.
class ScreenshotsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TTargetDatabase> Db;

private slots:
    void initTestCase() {
        // The city table gets one NULL photo and two non-null ones, so the result grid and the
        // data viewer show both kinds of binary cell.
        Db = std::make_unique<TTargetDatabase>("quandrel_sqlshots_test");
        Db->Sql().Exec("create table city (id int primary key, name text, population bigint, photo bytea)");
        Db->Sql().Exec(
            "insert into city values (1, 'Avalon', 120500, '\\x0aff'), (2, 'Brightwater', 98000, null), "
            "(3, 'Cedar Falls', 45210, '\\xdeadbeef')");
    }
    void cleanupTestCase() { Db.reset(); }

    void windows() {
        TSqlForm form;
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.SetSqlText("select id, name, population, photo\n  from city -- the largest first\n order by "
                        "population desc;");
        // Both spies exist before Run, so a signal sent while the run starts is still recorded.
        QSignalSpy done(&form, &TSqlForm::RunFinished);
        QSignalSpy counted(&form, &TSqlForm::CountFinished);
        form.Run();
        QVERIFY(WaitFor(done));
        // Counting finishes after the run, so waiting for it as well lets the status text settle
        // before the picture is taken.
        QVERIFY(WaitFor(counted));
        QVERIFY(form.GridShown());
        SaveScreenshot(&form, "sqlwindow_result");

        // The second statement names a table that does not exist, so this picture shows the
        // window's error state after a partly applied script.
        form.SetSqlText(
            "insert into city values (4, 'Dunmore', 1000, null);\ninsert into missing values (1);");
        // Clearing the spy drops the first run's signal, so the wait below can only end on this
        // run's signal.
        done.clear();
        form.Run();
        QVERIFY(WaitFor(done));
        SaveScreenshot(&form, "sqlwindow_error");

        TViewDataForm viewer;
        viewer.resize(700, 400);
        viewer.show();
        QSignalSpy shown(&viewer, &TViewDataForm::DataShown);
        QSignalSpy viewerCounted(&viewer, &TViewDataForm::CountFinished);
        viewer.ShowTable("public", "city");
        QVERIFY(WaitFor(shown));
        QVERIFY(WaitFor(viewerCounted));
        SaveScreenshot(&viewer, "dataviewer");

        // Writes one line at each of the four levels into a memory appender, which the log viewer
        // is then given to display.
        TMemoryLogAppender memory;
        TLog::GetLogger("shots").AddAppender(&memory);
        TLog::GetLogger("shots").Info("TQuandrel.Run started");
        TLog::GetLogger("shots").Debug("TSqlForm.ExecuteSql select id, name ... (64 characters)");
        TLog::GetLogger("shots").Warn("Slow count given up");
        TLog::GetLogger("shots").Error("relation \"missing\" does not exist");
        TLogViewerForm log(nullptr, &memory);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        SaveScreenshot(&log, "logviewer");
        // Taken off the logger before the local appender goes out of scope at the end of the
        // function.
        TLog::GetLogger("shots").RemoveAppender(&memory);
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
