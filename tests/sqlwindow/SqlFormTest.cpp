// The SQL query window against the private PostgreSQL: selections, scripts and their messages,
// progress, counting, copy formats, binary cells, macros, editing rules, cancelling and the cursor.
#include "sqlwindow/SqlForm.h"

#include "GuiTestSupport.h"
#include "SqlWindowFixture.h"
#include "base/Log.h"
#include "sqlwindow/CursorModel.h"
#include "sqlwindow/PanDBGrid.h"
#include "sqlwindow/SqlMruList.h"
#include "sqlwindow/SqlRunRules.h"
#include "sqlwindow/SqlWindows.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

// Shares one database across the whole case, but builds a new form for each test function, so no
// test sees another test's text, results or macros.
class SqlFormTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TTargetDatabase> Db;
    // Made in init and reset in cleanup, around every test function.
    std::unique_ptr<TSqlForm> Form;

    // Runs text (all of it) and waits for the end of the run.
    void RunText(const QString& text) {
        // The spy is made after the text is set but before Run. A failed QVERIFY2 here returns
        // only from this helper, so the calling test goes on after the failure has been recorded.
        Form->SetSqlText(text);
        QSignalSpy done(Form.get(), &TSqlForm::RunFinished);
        Form->Run();
        QVERIFY2(WaitFor(done, 60000), qPrintable("run did not end: " + text.left(60)));
    }
    // An empty info text still gives one element, an empty string.
    QStringList InfoLines() const { return Form->InfoText().split('\n'); }

private slots:
    void initTestCase() {
        Db = std::make_unique<TTargetDatabase>("quandrel_sqlform_test");
        auto& c = Db->Sql();
        // Dropping the role first lets create role succeed when a role of that name is left from
        // an earlier run.
        c.Exec("drop role if exists q_masked_role");
        c.Exec("create role q_masked_role");
        c.Exec("create table seq_t (v int)");
        c.Exec("create table script_t (v int)");
        c.Exec("create table prog_t (v int)");
        c.Exec("create table macro_t (v int)");
        c.Exec("insert into macro_t values (7), (8)");
        c.Exec("create table edit_t (id int primary key, name text, note text)");
        c.Exec("insert into edit_t values (1, 'one', 'a'), (2, 'two', 'a'), (3, 'three', 'a')");
        c.Exec("create table nokey_t (name text)");
        c.Exec("insert into nokey_t values ('x'), ('x')");
        // A million rows are far more than a few fetch blocks, which millionRowsShowFirstRowsOnly
        // relies on.
        c.Exec("create table big_t as select g as id, md5(g::text) as t from generate_series(1, 1000000) g");
    }
    void init() {
        Form = std::make_unique<TSqlForm>();
        Form->resize(800, 600);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    void cleanup() { Form.reset(); }
    void cleanupTestCase() { Db.reset(); }

    void selectionOnlyRuns() {
        Form->SetSqlText("insert into seq_t values (1);\ninsert into seq_t values (2);");
        Form->Editor()->setSelection(0, 0, 0, 29);
        QSignalSpy done(Form.get(), &TSqlForm::RunFinished);
        QTest::mouseClick(Form->findChild<QToolButton*>("tbRun"), Qt::LeftButton);
        QVERIFY(WaitFor(done));
        QCOMPARE(Db->Scalar("select string_agg(v::text, ',') from seq_t"), std::string("1"));
        QCOMPARE(InfoLines().first(), QString("1 Affected"));
    }

    // The third statement fails, so only the first two run: one row plus two rows gives 1,2,3 and
    // "3 Affected", and the last two inserts never run.
    void scriptStopsAtTheFailingStatement() {
        RunText("insert into script_t values (1);\n"
                "insert into script_t values (2), (3);\n"
                "insert into no_such_table values (4);\n"
                "insert into script_t values (5);\n"
                "insert into script_t values (6);");
        QCOMPARE(Db->Scalar("select string_agg(v::text, ',' order by v) from script_t"),
                 std::string("1,2,3"));
        // The server's message (its first line names the relation), an empty line, the total, the time.
        const QStringList lines = InfoLines();
        QVERIFY2(lines.size() >= 4, qPrintable(Form->InfoText()));
        QVERIFY2(lines[0].contains("no_such_table") && lines[0].contains("does not exist"),
                 qPrintable(lines[0]));
        const int n = lines.size();
        // The error text may take several lines, so the blank line, the total and the time are
        // counted from the end.
        QCOMPARE(lines[n - 3], QString());
        QCOMPARE(lines[n - 2], QString("3 Affected"));
        // Either "." or "," is allowed as the decimal separator, and the line ends with a dot and
        // a trailing blank.
        QVERIFY2(QRegularExpression("^[0-9]+([.,][0-9]+)? seconds\\. $").match(lines[n - 1]).hasMatch(),
                 qPrintable(lines[n - 1]));
        QCOMPARE(Form->InfoColour(), QColor(Qt::red));
        QVERIFY(!Form->GridShown());
        // The next run starts black again, on a working connection.
        RunText("insert into script_t values (9)");
        // Expects the colour to return to the palette's text colour, not to a fixed black.
        QCOMPARE(Form->InfoColour(), Form->palette().color(QPalette::Text));
        QCOMPARE(InfoLines().first(), QString("1 Affected"));
    }

    void progressEveryThousandRows() {
        QString script;
        // 2500 one-row inserts: Progress is expected at 1000 and 2000 only, with no signal for the
        // last 500 rows.
        for (int i = 1; i <= 2500; ++i)
            script += QString("insert into prog_t values (%1);\n").arg(i);
        Form->SetSqlText(script);
        QList<qint64> totals;
        connect(Form.get(), &TSqlForm::Progress, this, [&](qint64 n) { totals << n; });
        QSignalSpy done(Form.get(), &TSqlForm::RunFinished);
        Form->Run();
        QVERIFY(WaitFor(done, 120000));
        QCOMPARE(totals, (QList<qint64>{1000, 2000}));
        // With no error there is no message and no blank line, only the total and the time.
        QCOMPARE(InfoLines().size(), 2);
        QCOMPARE(InfoLines()[0], QString("2500 Affected"));
        QVERIFY(InfoLines()[1].endsWith(" seconds. "));
        QCOMPARE(Db->Scalar("select count(*) from prog_t"), std::string("2500"));
    }

    void pivotIsNotCountedOthersAre() {
        // A result column named pivot is not counted, so the status holds only the time.
        RunText("select relname as pivot from pg_class limit 3");
        QVERIFY(Form->GridShown());
        QVERIFY(!Form->LastRunCounted());
        QVERIFY2(
            QRegularExpression("^[0-9]+([.,][0-9]+)? second\\(s\\)$").match(Form->StatusText()).hasMatch(),
            qPrintable(Form->StatusText()));

        // The spy is made before RunText because counting can finish while RunText is still
        // waiting for the run.
        QSignalSpy counted(Form.get(), &TSqlForm::CountFinished);
        // Leading blanks and an upper-case SELECT still make the query counted; the status then
        // starts with the record count followed by two blanks.
        RunText("  SELECT 1 union all select 2 union all select 3");
        QVERIFY(Form->LastRunCounted());
        QVERIFY(WaitFor(counted));
        QVERIFY2(Form->StatusText().startsWith("3 record(s)  ") && Form->StatusText().endsWith(" second(s)"),
                 qPrintable(Form->StatusText()));
    }

    void slowCountIsGivenUp() {
        const int saved = TSqlForm::CountTimeoutMs;
        // CountTimeoutMs is static and shared by every form, so it is put back right after the
        // run. Each of the 4 rows waits 0.1 s, about 0.4 s in all, which is over the 200 ms limit.
        TSqlForm::CountTimeoutMs = 200;
        QSignalSpy counted(Form.get(), &TSqlForm::CountFinished);
        RunText("select g from generate_series(1, 4) g where pg_sleep(0.1) is not null");
        TSqlForm::CountTimeoutMs = saved;
        QVERIFY(Form->LastRunCounted());
        QVERIFY(WaitFor(counted));
        // The rows are shown even though the count was given up; only the record count is missing
        // from the status.
        QCOMPARE(Form->ResultModel()->rowCount(), 4);
        QVERIFY2(!Form->StatusText().contains("record(s)") && Form->StatusText().endsWith(" second(s)"),
                 qPrintable(Form->StatusText()));
    }

    void copyModesAndFormats() {
        RunText("select 'a' as name, 1 as n union all select 'b', 2 order by 1");
        TPanDBGrid* grid = Form->findChild<TPanDBGrid*>("SqlGrid");
        QVERIFY(grid);
        QClipboard* clip = QApplication::clipboard();
        // Presetting the clipboard shows whether a failed copy left it alone.
        clip->setText("untouched");
        QVERIFY(!grid->CopySelection()); // nothing chosen yet
        QCOMPARE(clip->text(), QString("untouched"));

        auto* header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        // A column-header click gives mode 1: the header and each value of that column, every line
        // ending in CR LF.
        QCOMPARE(grid->SelectOptions().Mode, 1);
        QVERIFY(grid->CopySelection());
        QCOMPARE(clip->text(), QString("name\r\na\r\nb\r\n"));

        auto* rows = grid->verticalHeader();
        QVERIFY2(rows->isVisible() && rows->width() > 0 && rows->count() == 2,
                 qPrintable(QString("%1 %2").arg(rows->width()).arg(rows->count())));
        QVERIFY2(rows->isVisible() && rows->width() > 0 && rows->count() == 2,
                 qPrintable(QString("%1 %2").arg(rows->width()).arg(rows->count())));
        QTest::qWait(QApplication::doubleClickInterval() + 50); // two clicks, not a double click
        QTest::mouseClick(
            rows->viewport(), Qt::LeftButton, {},
            QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + rows->sectionSize(1) / 2));
        // A row-header click gives mode 2: the row's values joined by tabs, with no header and no
        // line end.
        QCOMPARE(grid->SelectOptions().Mode, 2);
        // Keeps the current index on the clicked row before the copy.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QVERIFY(grid->CopySelection());
        QCOMPARE(clip->text(), QString("b\t2"));

        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // A cell click gives mode 3: the bare value.
        QCOMPARE(grid->SelectOptions().Mode, 3);
        QVERIFY(grid->CopySelection());
        QCOMPARE(clip->text(), QString("1"));

        grid->selectAll(); // the corner button
        // Selecting everything gives mode 4: a header line, then every row, tab separated, each
        // line ending in CR LF.
        QCOMPARE(grid->SelectOptions().Mode, 4);
        QVERIFY(grid->CopySelection());
        QCOMPARE(clip->text(), QString("name\tn\r\na\t1\r\nb\t2\r\n"));

        // An empty result copies nothing, whatever is chosen.
        RunText("select 1 as x where false");
        clip->setText("untouched");
        QVERIFY(!grid->CopySelection());
        QCOMPARE(clip->text(), QString("untouched"));
    }

    void binaryCellsAsHex() {
        RunText("select '\\x0aff'::bytea as b, 'plain' as t");
        auto* model = Form->ResultModel();
        QCOMPARE(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QString("0AFF"));
        // The escaped form of the same bytes must give the same upper-case hex as the grid shows.
        QCOMPARE(TCursorModel::ByteaToHex("\\012\\377"), QString("0AFF"));
        // A click on the cell shows the bytes in the "Text" window.
        QString shown;
        // Armed before the click, so 200 ms later the event loop runs this check while the text
        // window is open; it reads the text and closes the window. If no such window is visible,
        // shown stays empty and the comparison fails.
        QTimer::singleShot(200, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "TextViewerForm" && w->isVisible()) {
                    shown = w->findChild<QPlainTextEdit*>("memLog")->toPlainText();
                    w->close();
                }
        });
        auto* grid = Form->Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(model->index(0, 0)).center());
        QCOMPARE(shown, QString("0AFF"));
    }

    void defineAndMacros() {
        QStringList asked;
        // Stands in for the prompt: it records each title and prompt and answers "7" for every
        // name that is not defined.
        Form->ValueAsker = [&](const std::string& title,
                               const std::string& prompt) -> std::optional<std::string> {
            asked << QString::fromStdString(title + "|" + prompt);
            return "7";
        };
        // val and VAL are one name and are asked for only once; with tbl defined, the query
        // becomes a select from macro_t with v = 7 and 7 = 7, which gives the single row 7.
        RunText("DEFINE tbl=macro_t\nselect v from &&tbl where v = &&val and &&VAL = 7");
        QCOMPARE(asked, QStringList{"Set Value|Enter value for \"val\""});
        QVERIFY2(Form->GridShown(), qPrintable(Form->InfoText()));
        QCOMPARE(Form->ResultModel()->rowCount(), 1);
        QCOMPARE(Form->ResultModel()->CellText(0, 0), QString("7"));
        // The editor keeps the DEFINE line and the references.
        QVERIFY(Form->SqlText().startsWith("DEFINE tbl=macro_t\n"));

        // Blanks around "=", whole names only (&&ab is not &&a), undefined names asked once.
        const TRunText r = ApplyMacros("DEFINE a = 1 b=2\nselect &&a, &&b, &&ab, &&AB;",
                                       [](const QString& n) { return "<" + n + ">"; });
        QCOMPARE(r.Sql, QString("select 1, 2, <ab>, <ab>;"));
        QCOMPARE(r.Asked, QStringList{"ab"});
    }

    void editingOnlyWithTheKey() {
        RunText("select id, name from edit_t order by id");
        // The model is fetched once and used after each later RunText, which relies on the form
        // keeping one result model across runs.
        auto* model = Form->ResultModel();
        QVERIFY2(model->IsEditable(), qPrintable(model->ReadOnlyReason()));
        // Tab walks the cells of an editable result and leaves a read-only one.
        auto* grid = Form->findChild<QTableView*>("SqlGrid");
        // TabLeaves is false while Tab still moves between the cells of the editable grid.
        QVERIFY(!TabLeaves(grid));
        // The edit is held in the model until ApplyEdits writes it to the table.
        QVERIFY(model->setData(model->index(1, 1), "TWO", Qt::EditRole));
        QVERIFY(model->HasPendingEdits());
        QVERIFY(Form->ApplyEdits());
        QVERIFY(!model->HasPendingEdits());
        QCOMPARE(Db->Scalar("select string_agg(id || '=' || name, ',' order by id) from edit_t"),
                 std::string("1=one,2=TWO,3=three"));

        // A join, a table without key or ctid, and a computed column: read-only, with the reason shown.
        struct Case {
            QString Sql;
            QString Reason;
        };
        // For each case, the read-only reason must appear in the edit-state label, no cell may be
        // editable, and Tab must leave the grid.
        for (const Case& c :
             {Case{"select a.id, b.name from edit_t a join nokey_t b on true", "more than one table"},
              Case{"select name from nokey_t", "primary key"},
              Case{"select id, upper(name) from edit_t", "not every column"}}) {
            RunText(c.Sql);
            QVERIFY2(!model->IsEditable(), qPrintable(c.Sql));
            QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
            const QString shown = Form->findChild<QLabel*>("lblEditState")->text();
            QVERIFY2(shown.contains(c.Reason), qPrintable(c.Sql + " -> " + shown));
            QVERIFY2(TabLeaves(grid), qPrintable(c.Sql));
        }
        // The row address makes a keyless table editable, one row at a time.
        RunText("select ctid, name from nokey_t");
        QVERIFY2(model->IsEditable(), qPrintable(model->ReadOnlyReason()));
        QVERIFY(model->setData(model->index(0, 1), "y", Qt::EditRole));
        QVERIFY(Form->ApplyEdits());
        QCOMPARE(Db->Scalar("select string_agg(name, ',' order by name) from nokey_t"), std::string("x,y"));
        // The same row again, at its new address; a failing write stays held and is shown in red.
        QVERIFY(model->setData(model->index(0, 1), "z", Qt::EditRole));
        QVERIFY(Form->ApplyEdits());
        QCOMPARE(Db->Scalar("select string_agg(name, ',' order by name) from nokey_t"), std::string("x,z"));
        RunText("select id, name from edit_t order by id");
        // Setting id 1 to 2 clashes with the existing key 2, so the write fails, the edit stays
        // pending, the error is shown in red and the ids stay 1,2,3.
        QVERIFY(model->setData(model->index(0, 0), "2", Qt::EditRole)); // a duplicate key
        QVERIFY(!Form->ApplyEdits());
        QVERIFY(model->HasPendingEdits());
        QVERIFY2(Form->InfoText().contains("duplicate key"), qPrintable(Form->InfoText()));
        QCOMPARE(Form->InfoColour(), QColor(Qt::red));
        QCOMPARE(Db->Scalar("select string_agg(id::text, ',' order by id) from edit_t"),
                 std::string("1,2,3"));
    }

    void cancelReturnsQuickly() {
        Form->SetSqlText("select pg_sleep(30)");
        QSignalSpy done(Form.get(), &TSqlForm::RunFinished);
        Form->Run();
        // The wait gives the 30 s sleep time to start, so the stop button is tested on a running
        // statement.
        QTest::qWait(300);
        QVERIFY(Form->IsRunning());
        QToolButton* stop = Form->findChild<QToolButton*>("tbBreak");
        QVERIFY(stop && stop->isEnabled());
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(WaitFor(done, 2000));
        // The run must end well within 2 s, not after the 30 s sleep, and the stop button is
        // disabled again afterwards.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(Form->InfoText().contains("cancel"), qPrintable(Form->InfoText()));
        QVERIFY(!stop->isEnabled());
        // The window's connection still works.
        RunText("select 42");
        QCOMPARE(Form->ResultModel()->CellText(0, 0), QString("42"));
    }

    void millionRowsShowFirstRowsOnly() {
        RunText("select * from big_t order by id");
        auto* model = Form->ResultModel();
        // Gives the grid time to ask for the rows it needs after the run.
        QTest::qWait(300);
        QVERIFY(model->rowCount() >= 1);
        QCOMPARE(model->CellText(0, 0), QString("1"));
        // Only what the grid needed came from the server.
        QVERIFY2(model->FetchCount() <= 3, qPrintable(QString::number(model->FetchCount())));
        QVERIFY2(model->rowCount() <= 3 * TCursorModel::FetchSize,
                 qPrintable(QString::number(model->rowCount())));
        QVERIFY(!model->AtEnd());
        // Scrolling to the end of what is there reads the next block.
        const int before = model->rowCount();
        Form->Grid()->scrollToBottom();
        // QTRY_VERIFY polls until the next block has arrived; staying under 10 blocks shows that
        // scrolling does not read the whole table.
        QTRY_VERIFY(model->rowCount() > before);
        QVERIFY(model->rowCount() < 10 * TCursorModel::FetchSize);
        // The server holds the rest in the cursor of the window's connection.
        QCOMPARE(Db->Scalar("select count(*) from pg_stat_activity where application_name = 'Quandrel SQL' "
                            "and query ilike 'fetch%q_cursor'"),
                 std::string("1"));
    }

    void shortcutsRunAllAndStatement() {
        // The window must be active before the key clicks below can reach the editor.
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->SetSqlText("select 1 as first;\nselect 2 as second;");
        Form->Editor()->setFocus();
        Form->Editor()->setCursorPosition(1, 3);
        QSignalSpy done(Form.get(), &TSqlForm::RunFinished);
        QTest::keyClick(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(WaitFor(done));
        QCOMPARE(Form->ResultModel()->ColumnName(0), QString("second"));
        done.clear();
        // A cursor right after the semicolon still belongs to the first statement.
        Form->Editor()->setCursorPosition(0, 18); // just after the first ";"
        QTest::keyClick(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(WaitFor(done));
        QCOMPARE(Form->ResultModel()->ColumnName(0), QString("first"));
        // Ctrl+Enter inside a function body runs the whole definition, not up to its first ";".
        done.clear();
        Form->SetSqlText("select 0;\ncreate or replace function q_body_fn() returns int language plpgsql as $$\n"
                         "begin\n  perform 1;\n  return 7;\nend $$;\nselect 3;");
        Form->Editor()->setCursorPosition(3, 4); // on "perform 1;"
        QTest::keyClick(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(WaitFor(done));
        done.clear();
        // The function returns 7 only if the whole dollar-quoted body was sent, not text cut off
        // at "perform 1;".
        RunText("select q_body_fn() as seven");
        QCOMPARE(Form->ResultModel()->CellText(0, 0), QString("7"));
        // F5 runs everything: a script whose last statement reads rows shows them.
        done.clear();
        Form->SetSqlText("insert into seq_t values (50);\nwith x as (select 5 as five) select * from x;");
        QTest::keyClick(Form->Editor(), Qt::Key_F5);
        QVERIFY(WaitFor(done));
        QVERIFY(Form->GridShown());
        QCOMPARE(Form->ResultModel()->ColumnName(0), QString("five"));
        done.clear();
        // Two statements on one line without a final semicolon: the grid shows the result of the
        // last one.
        Form->SetSqlText("select 1 as a; select 2 as b");
        QTest::keyClick(Form->Editor(), Qt::Key_F5);
        QVERIFY(WaitFor(done));
        QVERIFY2(Form->GridShown(), qPrintable(Form->InfoText()));
        QCOMPARE(Form->ResultModel()->ColumnName(0), QString("b"));
    }

    void loadSaveAndRecentFiles() {
        QTemporaryDir dir;
        QStringList messages;
        // The hook captures the confirmation text that would otherwise be shown to the user.
        Form->ShowMessage = [&](const QString& m) { messages << m; };
        const QString path = dir.filePath("q.sql");
        // The accented character checks that the text survives saving and loading unchanged.
        Form->SetSqlText("select 'é';\n");
        QVERIFY(Form->SaveSqlFile(path));
        QCOMPARE(messages, QStringList{"Sql File \"" + path + "\" Saved"});
        Form->SetSqlText("");
        QVERIFY(Form->LoadSqlFile(path));
        QCOMPARE(Form->SqlText(), QString("select 'é';\n"));
        // Twelve files are added, but the list keeps 10, with the newest first.
        for (int i = 0; i < 12; ++i)
            Form->MruList().AddFile(dir.filePath(QString("f%1.sql").arg(i)));
        const QStringList files = Form->MruList().Files();
        QCOMPARE(files.size(), 10);
        QCOMPARE(files.first(), dir.filePath("f11.sql"));
    }

    void scriptTextAndPasswordsStayOutOfTheLog() {
        TMemoryLogAppender log;
        TLog::GetLogger().AddAppender(&log);
        // The password is in the first statement and the table name only in the second line, so
        // neither line of the script may show up in the log.
        RunText("alter role q_masked_role password 'S3cretValue';\ncreate table secret_second_line (v int);");
        TLog::GetLogger().RemoveAppender(&log);
        const QString text = QString::fromStdString(log.GetText());
        QVERIFY2(!text.contains("S3cretValue"), qPrintable(text));
        QVERIFY2(!text.contains("secret_second_line"), qPrintable(text));
        // The run is still logged, under the method's name.
        QVERIFY2(text.contains("TSqlForm.ExecuteSql"), qPrintable(text));
    }

    void exportCsv() {
        RunText("select 'a,b' as x, 'say \"hi\"' as y union all select null, 'z'");
        QVERIFY2(Form->GridShown(), qPrintable(Form->InfoText()));
        QTemporaryDir dir;
        QVERIFY(Form->ExportCsv(dir.filePath("r.csv")));
        QFile f(dir.filePath("r.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A field with a comma is quoted, inner quotes are doubled, NULL is written as an empty
        // unquoted field, and every line ends in CR LF.
        QCOMPARE(QString::fromUtf8(f.readAll()), QString("x,y\r\n\"a,b\",\"say \"\"hi\"\"\"\r\n,z\r\n"));
    }

    void completionFromTheCatalogue() {
        // A form of its own, so the spy exists before show and CompletionReady cannot be missed.
        std::unique_ptr<TSqlForm> form = std::make_unique<TSqlForm>();
        QSignalSpy ready(form.get(), &TSqlForm::CompletionReady);
        form->show();
        QVERIFY(WaitFor(ready));
        // The completions must offer table, column and schema names from the catalogue.
        QVERIFY2(form->CompletionsFor("edit").contains("edit_t"),
                 qPrintable(form->CompletionsFor("edit").join(',')));
        QVERIFY(form->CompletionsFor("nam").contains("name"));
        QVERIFY(form->CompletionsFor("publ").contains("public"));
    }

    void accessibility() {
        RunText("select 1 as one");
        // Audits the form after a run, so the result grid is included as well.
        const QStringList problems = AuditAccessibility(Form.get(), "SqlForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        // The form is made with no parent, so this test must delete it itself.
        QWidget* hooked = CreateSqlForm(nullptr, {}, "select 1", false);
        QCOMPARE(qobject_cast<TSqlForm*>(hooked)->SqlText(), QString("select 1"));
        delete hooked;
    }
};

QTEST_MAIN(SqlFormTest)
#include "SqlFormTest.moc"
