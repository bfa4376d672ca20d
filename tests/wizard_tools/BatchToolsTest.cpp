// The "Create Batch File" dialog, the "Task Scheduler" list and the "Scheduled task wizard",
// driven by objectName; the crontab is a stand-in program working on a scratch file.
#include "GuiTestSupport.h"
#include "ProcessTestSupport.h"
#include "postgres/logon/DBLogonOption.h"
#include "wizard/batch/BatchFileDlg.h"
#include "wizard/batch/TaskListDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::test;
namespace fs = std::filesystem;

// Shared by every slot; QtTest runs initTestCase first, then the test slots in declaration order,
// so the scratch folder, crontab script and logon exist before any dialog is built.
class BatchToolsTest : public QObject {
    Q_OBJECT
    fs::path Dir;
    // The crontab script reads and writes this file, and the task-list test checks its text
    // directly to see which lines survive.
    fs::path CronFile;
    QString CronProgram;
    // Creator holds a pointer to this logon. Declaring it before Creator means it is destroyed
    // after Creator, so the pointer never outlives it.
    TPostgresDBLogonOption Logon;
    TBatchFileCreator Creator;

private slots:
    void initTestCase() {
        // The process id keeps parallel runs apart, and remove_all clears anything left by an
        // earlier run with the same id. The folder name contains a space, so every session and
        // batch path built on it contains one too.
        Dir = fs::temp_directory_path() / ("quandrel_batchgui_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "my sessions");
        CronFile = Dir / "crontab.txt";
        const fs::path prog = Dir / "fake-crontab";
        // The script prints the scratch file for "-l", or writes an error and exits 1 when the
        // file is absent. For "-" it replaces the file with its standard input, and any other
        // argument does nothing. ShellQuote embeds the path so the space in it survives.
        std::ofstream(prog)
            << "#!/bin/sh\nf=" << ShellQuote(CronFile.string())
            << "\ncase \"$1\" in\n"
               "  -l) if [ -f \"$f\" ]; then cat \"$f\"; else echo \"no crontab for tester\" >&2; "
               "exit 1; fi ;;\n"
               "  -) cat > \"$f\" ;;\n"
               "esac\n";
        // Read, write and execute for the owner only, enough for QProcess to run the script.
        fs::permissions(prog, fs::perms::owner_all);
        CronProgram = QString::fromStdString(prog.string());
        Logon.Username = "loader";
        // The password contains a double quote, a space and a dollar sign; the first test checks
        // that the shown option string masks it completely.
        Logon.Password = "pa\"ss $word";
        Logon.Server = "db.example.org";
        Logon.Database = "warehouse";
        Logon.Port = "5432";
        Creator.TargetLogon = &Logon;
    }
    void cleanupTestCase() { fs::remove_all(Dir); }

    // The log and batch names are derived from the session path by swapping the extension:
    // "people.rif" is proposed as "people.log" and "people.sh". The source-database panel stays
    // hidden because only a target logon is set.
    void batchDialogShowsTheMaskedLogonAndProposesFiles() {
        TLogonBatchFileCreateDlg dlg(Creator);
        QStringList messages;
        dlg.ShowMessage = [&](QWidget*, const QString& t) { messages << t; };
        dlg.OpenInEditor = [](const QString&) {};
        const QString session = QString::fromStdString((Dir / "my sessions" / "people.rif").string());
        dlg.SetSessionFile(session);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QString("Create Batch File"));
        QCOMPARE(Find<QLabel>(&dlg, "lblDestDBType")->text(), QString("PostgreSQL (Target DB)"));
        const QString params = Find<QLabel>(&dlg, "lblDestDBOptionString")->text();
        QVERIFY2(params.contains("postgres_password=\"******\""), qPrintable(params));
        QVERIFY(!params.contains("$word"));
        QVERIFY(!Find<QWidget>(&dlg, "pnlSourceDB")->isVisible());
        QCOMPARE(Find<QLineEdit>(&dlg, "edtLogFile")->text(), QString(session).replace(".rif", ".log"));
        // A POSIX shell script, named as one.
        QCOMPARE(Find<QLineEdit>(&dlg, "edtBatchFile")->text(), QString(session).replace(".rif", ".sh"));
        QCOMPARE(Find<QPushButton>(&dlg, "btnScheduleTask")->text(), QString("Create && Sc&hedule Task"));
        const QStringList problems = AuditAccessibility(&dlg, "TLogonBatchFileCreateDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        SaveScreenshot(&dlg, "batch_file_dialog");
    }

    // OK checks in a fixed order: session name, then log name, then the logon. Only after all pass
    // does it write the script, report it, open it through OpenInEditor and accept the dialog.
    void batchDialogValidatesThenWrites() {
        TLogonBatchFileCreateDlg dlg(Creator);
        QStringList messages, opened;
        dlg.ShowMessage = [&](QWidget*, const QString& t) { messages << t; };
        dlg.OpenInEditor = [&](const QString& f) { opened << f; };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Enter presses OK: the first check fails and the dialog stays.
        QTest::keyClick(Find<QLineEdit>(&dlg, "edtSessionFile"), Qt::Key_Return);
        QCOMPARE(messages, QStringList{"Please enter sessoin file name."});
        QVERIFY(dlg.isVisible());

        const fs::path sessionFile = Dir / "my sessions" / "people.rif";
        // The session file exists with content beforehand; after a successful OK it has gained a
        // "[TargetDB]" section and owner-only permissions.
        std::ofstream(sessionFile) << "[Load]\nConvertType=RdfToTable\n";
        dlg.SetSessionFile(QString::fromStdString(sessionFile.string()));
        Find<QLineEdit>(&dlg, "edtLogFile")->clear();
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        QCOMPARE(messages.last(), QString("Please enter log file name."));

        // Calling SetSessionFile again refills the log name that was cleared, so this OK gets past
        // every check.
        dlg.SetSessionFile(QString::fromStdString(sessionFile.string()));
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnOK"), Qt::LeftButton);
        const QString batch = QString::fromStdString((Dir / "my sessions" / "people.sh").string());
        QCOMPARE(messages.last(), "File " + batch + " Created.");
        QCOMPARE(opened, QStringList{batch});
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QVERIFY(ReadAll(batch.toStdString()).rfind("#!/bin/sh\n", 0) == 0);
        // The shell reads it without a syntax error.
        QProcess check;
        // "sh -n" parses the script without running any of it.
        check.start("sh", {"-n", batch});
        QVERIFY(check.waitForFinished(10000));
        QCOMPARE(check.exitCode(), 0);
        QVERIFY(ReadAll(sessionFile).find("[TargetDB]") != std::string::npos);
        struct stat st {};
        ::stat(sessionFile.c_str(), &st);
        // Masking with 0777 keeps only the permission bits and drops the file-type bits from
        // st_mode.
        QCOMPARE(int(st.st_mode & 0777), 0600);

        // With an invalid logon the logon's message comes first and nothing is written.
        TPostgresDBLogonOption noUser;
        TBatchFileCreator c;
        c.TargetLogon = &noUser;
        TLogonBatchFileCreateDlg bad(c);
        bad.ShowMessage = [&](QWidget*, const QString& t) { messages << t; };
        const fs::path other = Dir / "my sessions" / "other.rif";
        bad.SetSessionFile(QString::fromStdString(other.string()));
        bad.show();
        QTest::mouseClick(Find<QPushButton>(&bad, "btnOK"), Qt::LeftButton);
        QCOMPARE(messages.last(), QString("Please enter Username."));
        QVERIFY(!fs::exists(other) && !fs::exists(Dir / "my sessions" / "other.sh"));
        // Escape cancels.
        QTest::keyClick(&bad, Qt::Key_Escape);
        QCOMPARE(bad.result(), int(QDialog::Rejected));
    }

    // ScheduleTask receives the batch path, and the file already exists on disk by the time it is
    // called.
    void createAndScheduleOpensTheTaskListForTheBatchFile() {
        TLogonBatchFileCreateDlg dlg(Creator);
        QString scheduled;
        dlg.ShowMessage = [](QWidget*, const QString&) {};
        dlg.ScheduleTask = [&](QWidget*, const QString& b) { scheduled = b; };
        const fs::path sessionFile = Dir / "my sessions" / "nightly.rif";
        dlg.SetSessionFile(QString::fromStdString(sessionFile.string()));
        dlg.show();
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnScheduleTask"), Qt::LeftButton);
        QCOMPARE(scheduled, QString::fromStdString((Dir / "my sessions" / "nightly.sh").string()));
        QVERIFY(fs::exists(scheduled.toStdString()));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void taskListAddsListsAndRemovesOnlyItsOwnEntries() {
        // Lines the dialog did not write; they must stay at the start of the crontab through every
        // add and remove.
        const std::string others = "# the user's own jobs\n15 3 * * 0 /usr/local/bin/backup\n";
        std::ofstream(CronFile) << others;
        TTaskListDlg dlg(CronProgram);
        // Answering yes to every question keeps the removal confirmation from blocking the test.
        dlg.AskYesNo = [](const QString&) { return true; };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QString("Task Scheduler"));
        auto* list = Find<QTreeWidget>(&dlg, "lvTasks");
        // The list is empty even though the crontab holds a job, because only the dialog's own
        // entries are listed.
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(!Find<QPushButton>(&dlg, "btnRemoveTask")->isEnabled());

        const QString batch = QString::fromStdString((Dir / "my sessions" / "nightly.sh").string());
        // The new-task dialog, preset with the batch file: weekly on Friday at 23:45.
        dlg.RunNewTaskDlg = [&](TNewTaskDlg& t) {
            t.show();
            if (t.BatchFile() != batch) return false;
            Find<QComboBox>(&t, "cbbPreset")->setCurrentIndex(1);
            Find<QComboBox>(&t, "cbbWeekday")->setCurrentIndex(5);
            Find<QTimeEdit>(&t, "tmeTime")->setTime(QTime(23, 45));
            const QString preview = Find<QLabel>(&t, "lblPreview")->text();
            if (!preview.contains("Weekly on Friday at 23:45")) return false;
            const QStringList problems = AuditAccessibility(&t, "TNewTaskDlg");
            if (!problems.isEmpty()) qWarning() << problems;
            SaveScreenshot(&t, "new_task_dialog");
            return problems.isEmpty();
        };
        dlg.NewTask(batch);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Weekly on Friday at 23:45"));
        // Cron fields in order: minute 45, hour 23, any day of the month, any month, weekday 5.
        QCOMPARE(list->topLevelItem(0)->text(1), QString("45 23 * * 5"));
        QCOMPARE(list->topLevelItem(0)->text(2), batch);
        // AddTask writes an entry directly, without the new-task dialog.
        QVERIFY(dlg.AddTask(TCronSchedule::Daily(6, 0), batch + " (copy)"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QVERIFY(ReadAll(CronFile).rfind(others, 0) == 0);
        const QStringList problems = AuditAccessibility(&dlg, "TTaskListDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        SaveScreenshot(&dlg, "task_list");

        // A bad custom schedule is refused in the dialog and nothing is added.
        dlg.RunNewTaskDlg = [&](TNewTaskDlg& t) {
            Find<QComboBox>(&t, "cbbPreset")->setCurrentIndex(4);
            Find<QLineEdit>(&t, "edtHour")->setText("25");
            QTest::mouseClick(Find<QPushButton>(&t, "btnOK"), Qt::LeftButton);
            return t.result() == QDialog::Accepted ||
                   Find<QLabel>(&t, "lblPreview")->text() != "Invalid Hour field: \"25\"";
        };
        dlg.NewTask(batch);
        QCOMPARE(list->topLevelItemCount(), 2);

        // Removing the first row, the weekly entry, leaves only the daily one added through
        // AddTask.
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(Find<QPushButton>(&dlg, "btnRemoveTask")->isEnabled());
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnRemoveTask"), Qt::LeftButton);
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), QString("Daily at 06:00"));
        list->setCurrentItem(list->topLevelItem(0));
        dlg.RemoveSelected();
        // Once both of its entries are removed, the file holds exactly the user's original lines
        // again.
        QCOMPARE(ReadAll(CronFile), others);

        // A crontab that cannot be read is said in the window.
        TTaskListDlg broken(QString::fromStdString((Dir / "no-such-crontab").string()));
        QVERIFY(!Find<QLabel>(&broken, "lblTaskError")->text().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot of the class.
QTEST_MAIN(BatchToolsTest)
#include "BatchToolsTest.moc"
