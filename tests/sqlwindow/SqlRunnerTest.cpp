// The SQL window's runner without a window, against the private PostgreSQL: the path a text takes,
// what a run reports when it ends (rows, affected rows, the failing statement's message, a stop),
// progress every thousand rows and the record count beside a query's rows.
#include "sqlwindow/SqlRunner.h"

#include "GuiTestSupport.h"
#include "SqlWindowFixture.h"
#include "sqlwindow/CursorModel.h"

#include <QTimer>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

Q_DECLARE_METATYPE(quandrel::TSqlRunOutcome)

class SqlRunnerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TTargetDatabase> Db;
    std::unique_ptr<TCursorModel> Model;
    std::unique_ptr<TSqlRunner> Runner;

    TSqlRunOutcome RunToEnd(const QString& sql) {
        TSqlRunOutcome outcome;
        bool ended = false;
        auto c = connect(Runner.get(), &TSqlRunner::Finished, this, [&](const TSqlRunOutcome& o) {
            outcome = o;
            ended = true;
        });
        if (!Runner->Run(sql)) return outcome;
        QElapsedTimer t;
        t.start();
        while (!ended && t.elapsed() < 60000)
            QTest::qWait(10);
        disconnect(c);
        return outcome;
    }

private slots:
    void initTestCase() {
        Db = std::make_unique<TTargetDatabase>("quandrel_sqlrunner_test");
        Db->Sql().Exec("create table r_t (v int)");
    }
    void init() {
        Model = std::make_unique<TCursorModel>();
        Runner = std::make_unique<TSqlRunner>(Model.get());
    }
    void cleanup() {
        Runner.reset();
        Model.reset();
    }
    void cleanupTestCase() { Db.reset(); }

    void pathsAndOutcomes() {
        // One query: its rows through the cursor, counted beside them.
        QSignalSpy counted(Runner.get(), &TSqlRunner::Counted);
        TSqlRunOutcome o = RunToEnd("select g from generate_series(1, 250) g");
        QVERIFY2(o.Error.isEmpty(), qPrintable(o.Error));
        QVERIFY(o.RowsShown && o.Counting && !o.Script);
        QCOMPARE(Model->rowCount(), TCursorModel::FetchSize);
        QVERIFY(counted.wait(10000));
        QCOMPARE(counted.first().at(0).toLongLong(), 250);

        // A WITH that writes is a command, not a cursor's query.
        o = RunToEnd("with w as (insert into r_t values (1), (2) returning v) select count(*) from w");
        QVERIFY2(o.Error.isEmpty(), qPrintable(o.Error));
        QVERIFY(o.Script);

        // A script: statements one by one, the last one's rows shown.
        o = RunToEnd("insert into r_t values (3);\ninsert into r_t select 4;\nselect count(*) as n from r_t");
        QVERIFY2(o.Error.isEmpty(), qPrintable(o.Error));
        QCOMPARE(o.Affected, 2);
        QVERIFY(o.RowsShown);
        QCOMPARE(Model->CellText(0, 0), QString("4"));

        // The failing statement ends the script with the server's message; the rows before stay.
        o = RunToEnd("insert into r_t values (5);\ninsert into r_t values ('x');\ninsert into r_t values (6)");
        QVERIFY(o.Script && !o.RowsShown);
        QCOMPARE(o.Affected, 1);
        QVERIFY2(o.Error.contains("invalid input syntax for type integer"), qPrintable(o.Error));
        QCOMPARE(Db->Scalar("select count(*) from r_t"), std::string("5"));

        // A run under way refuses a second one.
        QVERIFY(Runner->Run("select pg_sleep(0.2)"));
        QVERIFY(!Runner->Run("select 1"));
        QSignalSpy finished(Runner.get(), &TSqlRunner::Finished);
        QVERIFY(finished.wait(10000));
    }

    void progressAndStop() {
        QString script;
        for (int i = 1; i <= 2100; ++i)
            script += QString("insert into r_t values (%1);\n").arg(i);
        QList<qint64> totals;
        connect(Runner.get(), &TSqlRunner::Progress, this, [&](qint64 n) { totals << n; });
        TSqlRunOutcome o = RunToEnd(script);
        QVERIFY2(o.Error.isEmpty(), qPrintable(o.Error));
        QCOMPARE(o.Affected, 2100);
        QCOMPARE(totals, (QList<qint64>{1000, 2000}));

        // Stop ends a long statement within a second, as "Stopped." or the server's cancel message.
        QTimer::singleShot(300, Runner.get(), [this] { Runner->Stop(); });
        QElapsedTimer t;
        t.start();
        o = RunToEnd("select 1;\nselect pg_sleep(30);\nselect 2");
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(!o.Error.isEmpty());
        QVERIFY(!Runner->IsRunning());
    }
};

QTEST_MAIN(SqlRunnerTest)
#include "SqlRunnerTest.moc"
