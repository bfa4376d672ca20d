// The conversion runner of the run page: a large N-Triples file converted into the private
// PostgreSQL on a worker thread, stopped part-way. Stop must end the run within a second as
// "Partly", every row read must be accounted for, and the window must stay usable meanwhile.
#include "FileTestSupport.h"
#include "PgTestDb.h"
#include "app/Quandrel.h"
#include "postgres/client/PgConnection.h"
#include "session/ConvertSession.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"
#include "wizard/run/ConvertRunner.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::test;
using namespace quandrel::testing;
namespace fs = std::filesystem;

// Qt Test fixture: initTestCase sets up a scratch PostgreSQL database, starts the application and
// logs it on to that database; the tests share the connection, the application and the session
// factory.
class RunnerTest : public QObject {
    Q_OBJECT
    fs::path Dir;
    std::unique_ptr<TScratchDatabase> Scratch;
    std::unique_ptr<TPgConnection> Conn;
    TQuandrel* App = nullptr;
    std::unique_ptr<TBrisktalSessionObjectFactory> Factory;

    // Builds a single-file RDF-to-table session in "S-P-O" mode that appends into public.<table>,
    // with its own log file named after the table.
    std::unique_ptr<TConvertSession> MakeSession(const std::string& file, const std::string& table) {
        auto session = NewSession(*Factory, TConvertTypeOptions::CreateForType("RdfToTable"));
        // The casts rely on the "RdfToTable" type creating an RDF source and a table destination.
        auto* src = dynamic_cast<TRdfSourceOptions*>(session->SourceSet->Source.get());
        src->SetItemFile(file);
        src->DataMode = "S-P-O";
        auto* dst = dynamic_cast<TTableDestOptions*>(session->DestSet->Dest.get());
        dst->Schema.SchemaName = "public";
        dst->Table.SchemaName = "public";
        dst->Table.TableName = table;
        dst->Table.LoadType = "Append";
        session->Misc.LogFile = (Dir / (table + ".log")).string();
        return session;
    }
    // Returns the row count as text, taken from the first field of the query result.
    std::string Count(const std::string& table) {
        return Conn->Exec("select count(*) from " + table).Value(0, 0);
    }

private slots:
    void initTestCase() {
        // Fails at once with a hint when PGHOST is not set, instead of failing later on a
        // connection.
        QVERIFY2(!EnvOr("PGHOST").empty(), "PGHOST not set: run through ./test.sh");
        Dir = fs::temp_directory_path() / ("quandrel_runner_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        ::setenv("QUANDREL_DATA_HOME", (Dir / "data").c_str(), 1);
        ::setenv("QUANDREL_CONFIG_HOME", (Dir / "config").c_str(), 1);
        Scratch = std::make_unique<TScratchDatabase>("h_runner");
        Conn = Scratch->Connect();

        // A writable char array is used because SetCommandLine takes char* arguments.
        char arg0[] = "quandrel";
        char* argv[] = {arg0};
        TApp::SetCommandLine(1, argv);
        // Module startup runs before Instance is fetched; the instance is then checked to be
        // non-null.
        RunModuleStartup();
        App = TQuandrel::Instance();
        QVERIFY(App);
        auto p = Scratch->Params();
        // Logs the application on to the scratch database, so converted rows land where Count
        // reads them.
        QVERIFY(App->TargetDBObjects->LogonFromParams(
            {"postgres_server=" + p.Host, "postgres_port=" + p.Port, "postgres_username=" + p.User,
             "postgres_password=" + p.Password, "postgres_database=" + p.Database}));
        Factory = std::make_unique<TBrisktalSessionObjectFactory>();
    }
    void cleanupTestCase() {
        Factory.reset();
        // The application is deleted after the factory is reset and before the connection and the
        // scratch database go away.
        delete App;
        Conn.reset();
        Scratch.reset();
        fs::remove_all(Dir);
    }

    void rowRate() {
        // Add takes a time in milliseconds and a row count; with no samples the rate is 0.
        TRowRate r;
        QCOMPARE(r.RowsPerSecond(), 0.0);
        r.Add(0, 0);
        r.Add(100, 50);
        QCOMPARE(r.RowsPerSecond(), 0.0); // too short a time to tell
        // 1000 rows in 1000 ms give 1000 rows/s; with a total of 4000, (4000 - 1000) / 1000 = 3
        // seconds are left, and a total of -1 means no estimate and no "left" part in the text.
        r.Add(1000, 1000);
        QCOMPARE(r.RowsPerSecond(), 1000.0);
        QCOMPARE(r.SecondsLeft(4000), 3.0);
        QCOMPARE(r.SecondsLeft(-1), -1.0);
        QCOMPARE(QString::fromStdString(r.Text(4000)), QString("1,000 rows/s, 00:00:03 left"));
        QCOMPARE(QString::fromStdString(r.Text(-1)), QString("1,000 rows/s"));
        // Only the last seconds count: a slow start does not drag the rate down later.
        for (int t = 2; t <= 8; ++t)
            r.Add(t * 1000.0, 1000 + (t - 1) * 100);
        // The samples add 100 rows per second up to 1700 rows at 8 s; the average since the start
        // would be 1700 / 8 = 212.5, but only the recent window counts, giving 100.
        QVERIFY(qAbs(r.RowsPerSecond() - 100.0) < 1e-9);
    }

    // The output list keeps the newest lines whatever has been shown yet.
    void queuedListDropsTheOldestLines() {
        QObject receiver;
        QPlainTextEdit edit;
        // The list is bound to the edit, which it fills when Apply runs.
        TQueuedMessageList list(&receiver);
        list.Bind(&edit);
        for (int i = 1; i <= 3; ++i)
            list.AddLine("line " + std::to_string(i));
        list.Apply();
        list.AddLine("line 4");
        // Removing a line already shown also removes it from the edit on the next Apply.
        list.RemoveFirstLine(); // line 1, already shown
        list.AddLine("line 5");
        list.Apply();
        QCOMPARE(edit.toPlainText(), QString("line 2\nline 3\nline 4\nline 5"));
        list.Clear();
        list.AddLine("a");
        list.AddLine("b");
        // A removed line that was never shown does not reach the edit; processEvents shows that
        // the update is also applied from the event loop.
        list.RemoveFirstLine(); // "a", not shown yet
        QCoreApplication::processEvents();
        QCOMPARE(edit.toPlainText(), QString("b"));
        list.RemoveFirstLine();
        list.RemoveFirstLine(); // nothing left: no effect
        list.AddLine("c");
        QCoreApplication::processEvents();
        QCOMPARE(edit.toPlainText(), QString("c"));
    }

    void stopEndsPartlyWithinASecondWithExactAccounting() {
        // 400000 triples, with predicates cycling over seven values, so the run lasts long enough
        // to be stopped part-way.
        const int triples = 400000;
        const std::string file = (Dir / "big.nt").string();
        {
            std::ofstream nt(file);
            for (int i = 0; i < triples; ++i)
                nt << "<http://ex.org/s" << i << "> <http://ex.org/p" << (i % 7) << "> \"value number " << i
                   << "\" .\n";
        }
        // The five text columns receive the S-P-O rows, including graph and datatype.
        Conn->Exec("create table big (subject text, predicate text, object text, graph text, datatype text)");
        auto session = MakeSession(file, "big");

        QWidget page;
        auto* bar = new QProgressBar(&page);
        auto* status = new QLabel(&page);
        auto* percent = new QLabel(&page);
        auto* message = new QLabel(&page);
        auto* output = new QPlainTextEdit(&page);
        auto* rate = new QLabel(&page);
        TConvertRunner runner;
        runner.SetProgressWidgets(bar, status, percent, message, output, rate);
        QSignalSpy finished(&runner, &TConvertRunner::Finished);
        QVERIFY(runner.Start(session.get()));
        QVERIFY(runner.IsRunning());
        // The message label is still empty right after Start, because updates reach the widgets
        // only through the window's event loop.
        QCOMPARE(message->text(), QString());  // applied on the window's thread only
        // A second Start during a run returns false and starts nothing.
        QVERIFY(!runner.Start(session.get())); // one run at a time

        // Wait until rows flow (the window's thread keeps processing events meanwhile).
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 5000, 120000);
        QVERIFY(runner.IsRunning());
        QCOMPARE(message->text(), QString("Converting..."));
        QTRY_VERIFY_WITH_TIMEOUT(!rate->text().isEmpty(), 5000);
        QVERIFY2(rate->text().contains("rows/s"), qPrintable(rate->text()));

        // The owner window asks before closing; "No" keeps the run going.
        runner.AskYesNo = [](QWidget*, const QString& q) {
            return q != "A conversion is running. Stop it first?";
        };
        QVERIFY(!runner.ConfirmClose(&page));
        QVERIFY(runner.IsRunning());

        runner.Stop();
        QVERIFY(finished.wait(5000));
        QVERIFY(!runner.IsRunning());
        // StopLatencyMs is the time from the stop request to the end of the run; smallRunSucceeds
        // shows it is -1 when there was no stop.
        QVERIFY2(runner.StopLatencyMs() < 1000, qPrintable(QString::number(runner.StopLatencyMs())));
        QCOMPARE(runner.Result(), int(rrPartly));

        auto& exec = runner.Executor();
        auto& st = exec.Converter().Status();
        QVERIFY(st.StopRequested);
        QCOMPARE(st.ErrorRows, std::int64_t(0));
        // Every row read is either converted or in error, and with no errors the table must hold
        // exactly the converted rows.
        QCOMPARE(st.ReadRows, st.ConvertedRows + st.ErrorRows);
        QVERIFY(st.ConvertedRows > 5000 && st.ConvertedRows < triples);
        QCOMPARE(exec.ItemsPartly, 1);
        const std::string rows = Count("big");
        QCOMPARE(rows, std::to_string(st.ConvertedRows));
        QCOMPARE(exec.TotalRows, st.ConvertedRows);
        const std::string log = ReadAll(session->Misc.LogFile);
        // The log and the output widget both report the converted total, and the log also records
        // the stop.
        QVERIFY2(log.find("] Total Convert Records: " + rows + "\n") != std::string::npos, log.c_str());
        QVERIFY2(log.find("] Stopped\n") != std::string::npos, log.c_str());
        QVERIFY(output->toPlainText().contains(QString::fromStdString("Total Convert Records: " + rows)));
        QVERIFY(bar->value() > 0);

        // A stop asked through the close question ends the next run, and the window may close.
        Conn->Exec("truncate big");
        runner.AskYesNo = [](QWidget*, const QString&) { return true; };
        QVERIFY(runner.Start(session.get()));
        // The bar must first drop below 1000, so that the later value above 1000 belongs to the
        // new run and not to the one stopped before.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() < 1000, 5000); // the new run's reset has been shown
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 1000, 120000);
        // With Yes, ConfirmClose stops the run and returns true, and nothing is running when it
        // returns.
        QVERIFY(runner.ConfirmClose(&page));
        QVERIFY(!runner.IsRunning());
        QCOMPARE(runner.Result(), int(rrPartly));
        QCOMPARE(Count("big"), std::to_string(runner.Executor().Converter().Status().ConvertedRows));
    }

    // An N-to-1 run: the second bar counts the files, the first the rows of the current one.
    void folderRunCountsFiles() {
        // Three files with 10, 11 and 12 triples give 10 + 11 + 12 = 33 rows in total.
        const fs::path folder = Dir / "set";
        fs::create_directories(folder);
        for (int f = 0; f < 3; ++f) {
            std::ofstream nt(folder / ("part" + std::to_string(f) + ".nt"));
            for (int i = 0; i < 10 + f; ++i)
                nt << "<http://ex.org/f" << f << "s" << i << "> <http://ex.org/p> \"v\" .\n";
        }
        Conn->Exec(
            "create table parts (subject text, predicate text, object text, graph text, datatype text)");
        {
            auto s = NewSession(*Factory, TConvertTypeOptions::CreateForType("RdfSetToTable"));
            auto* set = dynamic_cast<TNItemSourceSetOptions*>(s->SourceSet.get());
            auto* choice = dynamic_cast<TFolderChoiceOptions*>(set->Choice.get());
            choice->DataFolder = folder.string();
            choice->Filter = "*.nt";
            dynamic_cast<TRdfSourceOptions*>(s->SourceSet->Source.get())->DataMode = "S-P-O";
            auto* dst = dynamic_cast<TTableDestOptions*>(s->DestSet->Dest.get());
            dst->Schema.SchemaName = "public";
            dst->Table.SchemaName = "public";
            dst->Table.TableName = "parts";
            dst->Table.LoadType = "Append";
            s->Misc.LogFile = (Dir / "parts.log").string();
            // The session is saved and loaded back, so the run uses the folder choice read from
            // the saved file.
            s->SaveModels((Dir / "parts.rin").string());
        }
        auto session = Factory->LoadSession((Dir / "parts.rin").string());
        QProgressBar bar, files;
        QLabel status, percent, message, fileStatus, filePercent, fileMessage;
        TConvertRunner runner;
        // No output widget is given for this run.
        runner.SetProgressWidgets(&bar, &status, &percent, &message, nullptr);
        // The unit name "files" shows up in the batch status text, as in "3 files / 3 files".
        runner.SetBatchWidgets(&files, &fileStatus, &filePercent, &fileMessage, "files");
        QSignalSpy finished(&runner, &TConvertRunner::Finished);
        QVERIFY(runner.Start(session.get()));
        QVERIFY(finished.wait(60000));
        QCOMPARE(runner.Result(), int(rrSuccess));
        // All 33 rows from the three files arrive, and the file bar ends at its maximum of 3.
        QCOMPARE(Count("parts"), std::string("33"));
        QCOMPARE(files.maximum(), 3);
        QCOMPARE(files.value(), 3);
        QVERIFY2(fileStatus.text().startsWith("3 files / 3 files") &&
                     fileStatus.text().endsWith("Total Records: 33"),
                 qPrintable(fileStatus.text()));
    }

    void smallRunSucceeds() {
        const std::string file = (Dir / "small.nt").string();
        {
            std::ofstream nt(file);
            for (int i = 0; i < 30; ++i)
                nt << "<http://ex.org/s" << i << "> <http://ex.org/p> \"v" << i << "\" .\n";
        }
        Conn->Exec(
            "create table small (subject text, predicate text, object text, graph text, datatype text)");
        // 30 triples are appended into the "small" table.
        auto session = MakeSession(file, "small");
        TConvertRunner runner;
        QProgressBar bar;
        QLabel status, percent, message;
        runner.SetProgressWidgets(&bar, &status, &percent, &message, nullptr);
        QSignalSpy finished(&runner, &TConvertRunner::Finished);
        QVERIFY(runner.Start(session.get()));
        QVERIFY(finished.wait(60000));
        QCOMPARE(runner.Result(), int(rrSuccess));
        QCOMPARE(Count("small"), std::string("30"));
        QCOMPARE(percent.text(), QString("100 %"));
        // The status text starts with the number of records converted.
        QVERIFY2(status.text().startsWith("30 records"), qPrintable(status.text()));
        // StopLatencyMs stays -1 when the run was never stopped.
        QCOMPARE(runner.StopLatencyMs(), -1.0);
    }
};

QTEST_MAIN(RunnerTest)
#include "RunnerTest.moc"
