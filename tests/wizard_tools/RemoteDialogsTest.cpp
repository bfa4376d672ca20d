// The "Open Url" dialog against a web server on 127.0.0.1 (tests/textio/remote_server.py), and the
// folder dialog over a scratch folder, driven by objectName.
#include "../textio/RemoteTestServer.h"
#include "FileTestSupport.h"
#include "GuiTestSupport.h"
#include "session/SourceSetOptions.h"
#include "wizard/remote/OpenFolderDlg.h"
#include "wizard/remote/OpenUrlDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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

class RemoteDialogsTest : public QObject {
    Q_OBJECT
    fs::path Dir;
    std::unique_ptr<TTestServer> Server;
    std::string Body;

private slots:
    void initTestCase() {
        // The process id in the folder name keeps two test runs on one machine from sharing or
        // deleting each other's scratch folder.
        Dir = fs::temp_directory_path() / ("quandrel_remotegui_" + std::to_string(::getpid()));
        // Clears anything left by an earlier run that had the same process id, so every test
        // starts from empty www and data folders.
        fs::remove_all(Dir);
        fs::create_directories(Dir / "www");
        fs::create_directories(Dir / "data");
        ::setenv("QUANDREL_DATA_HOME", (Dir / "home").c_str(), 1);
        // Each line is one N-Triples statement of about 47 bytes, so the 20000 lines give a served
        // file of several hundred kilobytes.
        for (int i = 0; i < 20000; ++i)
            Body += "<http://ex.org/s" + std::to_string(i) + "> <http://ex.org/p> \"v\" .\n";
        // Binary mode writes the "\n" endings unchanged, so the file's bytes equal Body and the
        // downloads can later be compared with it byte for byte.
        std::ofstream(Dir / "www" / "people.nt", std::ios::binary) << Body;
        // The server is started once for all tests and serves the www folder; Server->Url builds
        // the address of a path under it.
        Server = std::make_unique<TTestServer>(Dir / "www", Dir);
    }
    void cleanupTestCase() {
        // The server is stopped before the folder it serves is removed.
        Server.reset();
        fs::remove_all(Dir);
    }

    // The controller proposes the "Save To" name from the URL; the dialog then refuses bad input
    // through ShowMessage and moves focus to the field at fault.
    void proposalsAndInputChecks() {
        TOpenUrlController c;
        c.ProposalFolder = QString::fromStdString((Dir / "data").string());
        struct Case {
            QString Url, File;
        };
        for (const Case& k :
             {Case{"http://ex.org/", "a.rdf"}, Case{"http://ex.org/dir/people.ttl?x=1&y=2", "people.rdf"},
              Case{"https://ex.org/..%2F..", "%2F.rdf"}}) {
            c.SetUrl(k.Url);
            QCOMPARE(QFileInfo(c.GetSaveToFileName()).fileName(), k.File);
            QCOMPARE(QFileInfo(c.GetSaveToFileName()).absolutePath(), c.ProposalFolder);
        }
        // The source kind decides the extension: for "Excel" the xlsx URL gives "book.xls" rather
        // than an ".rdf" name.
        c.SourceKind = "Excel";
        c.SetUrl("http://ex.org/book.xlsx");
        QCOMPARE(QFileInfo(c.GetSaveToFileName()).fileName(), QString("book.xls"));
        // Without a folder of its own the proposal goes to the application-data folder.
        TOpenUrlController d;
        d.SetUrl("http://ex.org/x.nt");
        // With no ProposalFolder the path is built from QUANDREL_DATA_HOME, set in initTestCase,
        // plus a "Quandrel" subfolder.
        QCOMPARE(d.GetSaveToFileName(),
                 QString::fromStdString((Dir / "home" / "Quandrel" / "x.rdf").string()));

        TOpenUrlDlg dlg;
        QStringList messages;
        // Collecting messages instead of showing a box keeps the test from blocking on a modal
        // window and lets it check the exact text.
        dlg.ShowMessage = [&](const QString& t) { messages << t; };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // With everything empty, the URL is checked first, so its message comes and focus goes to
        // edtUrl.
        QVERIFY(!dlg.CheckInput());
        QCOMPARE(messages.last(), QString("Please enter URL."));
        QCOMPARE(dlg.focusWidget(), Find<QWidget>(&dlg, "edtUrl"));
        // Typing the URL fills "Save To" from the proposal at once, so that field must be cleared
        // by hand to reach the second check.
        QTest::keyClicks(Find<QLineEdit>(&dlg, "edtUrl"), "http://ex.org/x.nt");
        QVERIFY(Find<QLineEdit>(&dlg, "edtSaveToFileName")->text().endsWith("/x.rdf"));
        Find<QLineEdit>(&dlg, "edtSaveToFileName")->clear();
        QVERIFY(!dlg.CheckInput());
        QCOMPARE(messages.last(), QString("Please enter \"Save To\" filename."));
        QCOMPARE(dlg.focusWidget(), Find<QWidget>(&dlg, "edtSaveToFileName"));
        // Next with a file that does not exist.
        const QString missing = QString::fromStdString((Dir / "data" / "missing.rdf").string());
        Find<QLineEdit>(&dlg, "edtSaveToFileName")->setText(missing);
        // Next with a name that does not exist gives a message and leaves the dialog open rather
        // than accepting it.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        QCOMPARE(messages.last(), "File " + missing + " not exists.");
        QVERIFY(dlg.isVisible());
        // AuditAccessibility returns one text per problem; they are joined so a failure shows all
        // of them.
        const QStringList problems = AuditAccessibility(&dlg, "TOpenUrlDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
    }

    void downloadsOffTheWindowThreadAndGoesOn() {
        TOpenUrlDlg dlg;
        QStringList messages;
        dlg.ShowMessage = [&](const QString& t) { messages << t; };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // people.nt is the file written from Body in initTestCase.
        dlg.SetUrl(QString::fromStdString(Server->Url("people.nt")));
        const QString file = QString::fromStdString((Dir / "data" / "people.rdf").string());
        dlg.SetSaveToFileName(file);
        // DownloadFinished carries a success flag as its first argument and a message as its
        // second; the spy is on the controller, not on the dialog.
        QSignalSpy done(&dlg.Controller(), &TOpenUrlController::DownloadFinished);
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnSaveFile"), Qt::LeftButton);
        // These states are checked straight after the click, so the click must return while the
        // transfer still runs instead of waiting for it.
        QVERIFY(!Find<QPushButton>(&dlg, "btnSaveFile")->isEnabled());
        QVERIFY(Find<QPushButton>(&dlg, "btnStopSave")->isEnabled());
        // wait runs the event loop for up to 20 s, so the progress updates and the finish signal
        // can be delivered meanwhile.
        QVERIFY(done.wait(20000));
        QCOMPARE(done.first().at(0).toBool(), true);
        QCOMPARE(ReadAll(file.toStdString()), Body);
        QCOMPARE(Find<QLabel>(&dlg, "lblNotify")->text(), QString("Download Complete."));
        QCOMPARE(Find<QLabel>(&dlg, "lblPercent")->text(), QString("100 %"));
        auto* bar = Find<QProgressBar>(&dlg, "pgSaveFile");
        QCOMPARE(bar->value(), bar->maximum());
        // lblMessage reports the transferred size in bytes.
        QVERIFY(Find<QLabel>(&dlg, "lblMessage")->text().contains("bytes"));
        QVERIFY(Find<QPushButton>(&dlg, "btnSaveFile")->isEnabled());
        QVERIFY(!Find<QPushButton>(&dlg, "btnStopSave")->isEnabled());
        // With the complete file on disk, Next accepts the dialog at once and shows no message.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(messages.isEmpty());

        // A file left from before is fetched again by Next, and the wizard goes on afterwards.
        TOpenUrlDlg again;
        again.ShowMessage = [&](const QString& t) { messages << t; };
        again.show();
        // A second server path is used here, so Next must also work when the body comes from it.
        again.SetUrl(QString::fromStdString(Server->Url("chunked/people.nt")));
        again.SetSaveToFileName(file);
        std::ofstream(file.toStdString()) << "old";
        QSignalSpy accepted(&again, &QDialog::accepted);
        QTest::mouseClick(Find<QPushButton>(&again, "btnNext"), Qt::LeftButton);
        // accepted is emitted only after the download ends, so the test must wait for it rather
        // than check right after the click.
        QVERIFY(accepted.wait(20000));
        QCOMPARE(ReadAll(file.toStdString()), Body);
        QVERIFY(messages.isEmpty());
    }

    void stopEndsADownloadAtOnceAndClosingAsksFirst() {
        TOpenUrlDlg dlg;
        QStringList messages, questions;
        dlg.ShowMessage = [&](const QString& t) { messages << t; };
        // The stub answers No on its first call (questions.size() is 1) and Yes on every later
        // call.
        dlg.AskYesNo = [&](const QString& q) {
            questions << q;
            return questions.size() > 1; // No the first time, then Yes
        };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // "slow" is a server path whose transfer takes long enough to be stopped part-way.
        dlg.SetUrl(QString::fromStdString(Server->Url("slow")));
        const QString file = QString::fromStdString((Dir / "data" / "slow.rdf").string());
        dlg.SetSaveToFileName(file);
        QSignalSpy done(&dlg.Controller(), &TOpenUrlController::DownloadFinished);
        dlg.StartDownload();
        auto* bar = Find<QProgressBar>(&dlg, "pgSaveFile");
        // QTRY polls while processing events until some progress is shown, so the later stop and
        // Escape happen during the transfer.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
        QVERIFY(dlg.Controller().IsRunning());
        // The window answers while the transfer goes on.
        QTest::keyClicks(Find<QLineEdit>(&dlg, "edtSaveToFileName"), "x");
        SaveScreenshot(&dlg, "open_url_downloading");
        const QStringList problems = AuditAccessibility(&dlg, "TOpenUrlDlg (downloading)");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));

        // Escape asks first; "No" keeps the dialog and the download.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // Escape goes through AskYesNo before closing; the first answer is No, so the dialog and
        // the download stay.
        QCOMPARE(questions, QStringList{"A download is running. Stop it first?"});
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.Controller().IsRunning());

        // The timer spans the Stop click to the finish signal, which must come within one second.
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnStopSave"), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(done.first().at(1).toString(), QString("Download Stopped."));
        QCOMPARE(Find<QLabel>(&dlg, "lblNotify")->text(), QString("Download Stopped."));
        // After a stop neither the target file nor its ".part" file is left behind.
        QVERIFY(!fs::exists(file.toStdString() + "x") && !fs::exists(file.toStdString() + "x.part"));
        // The bar returns to 0 after a stop.
        QCOMPARE(bar->value(), 0);
        // Next now refuses: the file is not there.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        // Next refuses because the stop left no file at the "Save To" path.
        QVERIFY(messages.last().endsWith(" not exists."));

        // Closing during a download: Yes stops it and the dialog closes.
        dlg.StartDownload();
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, 10000);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // The second question gets Yes, so the download is stopped, the dialog hides and nothing
        // remains running.
        QCOMPARE(questions.size(), 2);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.Controller().IsRunning());

        // A failed download shows the server's answer.
        TOpenUrlDlg bad;
        bad.show();
        bad.SetUrl(QString::fromStdString(Server->Url("status/404")));
        bad.SetSaveToFileName(file);
        QSignalSpy badDone(&bad.Controller(), &TOpenUrlController::DownloadFinished);
        bad.StartDownload();
        QVERIFY(badDone.wait(10000));
        // The failure text in lblNotify contains the HTTP status code; the label text is printed
        // if it does not.
        QVERIFY2(Find<QLabel>(&bad, "lblNotify")->text().contains("404"),
                 qPrintable(Find<QLabel>(&bad, "lblNotify")->text()));
    }

    // Next with a file left from before downloads it again; when that download fails or is
    // stopped, the dialog stays where it is and starts no other download.
    void nextGoesOnlyAfterACompleteDownload() {
        const QString file = QString::fromStdString((Dir / "data" / "old.rdf").string());
        // Two passes: stop=false uses the 404 path and ends in failure, stop=true uses "slow" and
        // is ended with Stop.
        for (const bool stop : {false, true}) {
            // Rewritten in each pass so that Next always finds an existing file and starts a new
            // download.
            std::ofstream(file.toStdString()) << "old";
            TOpenUrlDlg dlg;
            QStringList messages;
            dlg.ShowMessage = [&](const QString& t) { messages << t; };
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            dlg.SetUrl(QString::fromStdString(Server->Url(stop ? "slow" : "status/404")));
            dlg.SetSaveToFileName(file);
            QSignalSpy started(&dlg.Controller(), &TOpenUrlController::DownloadStarted);
            QSignalSpy done(&dlg.Controller(), &TOpenUrlController::DownloadFinished);
            QSignalSpy accepted(&dlg, &QDialog::accepted);
            QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
            // Next starts exactly one download before the click returns.
            QCOMPARE(started.size(), 1);
            if (stop) {
                QTRY_VERIFY_WITH_TIMEOUT(Find<QProgressBar>(&dlg, "pgSaveFile")->value() > 0, 10000);
                QTest::mouseClick(Find<QPushButton>(&dlg, "btnStopSave"), Qt::LeftButton);
            }
            QVERIFY(done.wait(10000));
            QTest::qWait(300); // whatever the end of the download sets off
            // Still one start after the extra wait: an unsuccessful end does not set off a second
            // download.
            QCOMPARE(started.size(), 1);
            QVERIFY(!dlg.Controller().IsRunning());
            QVERIFY(accepted.isEmpty());
            QVERIFY(dlg.isVisible());
            // The file still holds "old", so a failed or stopped download leaves the earlier file
            // untouched.
            QCOMPARE(ReadAll(file.toStdString()), std::string("old"));
        }
    }

    void filterItemsSplitAtSemicolonsAndBlanks() {
        // Semicolons and blanks both separate items, empty items between ";;" are dropped, and
        // double quotes keep blanks and semicolons inside one item and are removed from it.
        QCOMPARE(TFolderChoiceLogic::SplitFilterItems("*.ttl;*.nt;*.ntriples;*.*"),
                 QStringList({"*.ttl", "*.nt", "*.ntriples", "*.*"}));
        QCOMPARE(TFolderChoiceLogic::SplitFilterItems("*.a *.b;;\"my data*.nt\";\"x;y\""),
                 QStringList({"*.a", "*.b", "my data*.nt", "x;y"}));
        TOpenFolderDlg dlg;
        dlg.SetFilterItems("*.ttl;*.nt;*.ntriples;*.*");
        auto* combo = Find<QComboBox>(&dlg, "cbbFilter");
        QCOMPARE(combo->count(), 4);
        // The combo box gets one entry per item and selects the first one.
        QCOMPARE(combo->currentText(), QString("*.ttl"));
    }

    void folderPreviewCountsAndChecks() {
        const fs::path data = Dir / "set";
        fs::create_directories(data / "sub");
        // notes.txt never matches "*.ttl", and sub/d.ttl only counts once chkRecursive is checked.
        std::ofstream(data / "a.ttl"); // empty: never the first file
        std::ofstream(data / "b.ttl") << "<a> <b> <c> .\n";
        std::ofstream(data / "c.TTL") << "x";
        std::ofstream(data / "sub" / "d.ttl") << "x";
        std::ofstream(data / "notes.txt") << "x";

        TOpenFolderDlg dlg;
        QStringList messages;
        dlg.ShowMessage = [&](const QString& t) { messages << t; };
        dlg.SetFilterItems("*.ttl;*.nt;*.ntriples;*.*");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* count = Find<QLabel>(&dlg, "lblFileCount");
        auto* first = Find<QLabel>(&dlg, "lblFirstFile");
        auto* hint = Find<QLabel>(&dlg, "hintPreview");

        // Next with no data folder gives a message and moves focus to edtDataFolder.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        QCOMPARE(messages.last(), QString("Please select data folder."));
        QCOMPARE(dlg.focusWidget(), Find<QWidget>(&dlg, "edtDataFolder"));

        Find<QLineEdit>(&dlg, "edtDataFolder")->setText(QString::fromStdString(data.string()));
        // Setting a folder resets the count and first-file labels to their bare captions and shows
        // the hint until Preview is pressed.
        QCOMPARE(count->text(), QString("Files :"));
        QCOMPARE(first->text(), QString("First File :"));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QString("Click \"Preview\" button to see the chanage"));
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnPreview"), Qt::LeftButton);
        QVERIFY(!hint->isVisible());
        // Two of the top-level files are counted without recursion, and b.ttl is named as the
        // first file.
        QCOMPARE(count->text(), QString("Files : 2"));
        QCOMPARE(first->text(), QString::fromStdString("First File : " + (data / "b.ttl").string()));

        Find<QCheckBox>(&dlg, "chkRecursive")->setChecked(true);
        // Ticking recursion also clears the count until the next Preview.
        QCOMPARE(count->text(), QString("Files :"));
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnPreview"), Qt::LeftButton);
        // With recursion, sub/d.ttl adds one file: 2 becomes 3.
        QCOMPARE(count->text(), QString("Files : 3"));

        // A mask without files says so; Next stays blocked without another message.
        Find<QComboBox>(&dlg, "cbbFilter")->setCurrentText("*.nt");
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnPreview"), Qt::LeftButton);
        QCOMPARE(messages.last(), QString("No *.nt file in this folder."));
        const int before = messages.size();
        // Next stays blocked after the empty preview and adds no new message.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        QCOMPARE(messages.size(), before);
        QVERIFY(dlg.isVisible());
        // Switching back to "*.ttl" restores a mask with files for the checks that follow.
        Find<QComboBox>(&dlg, "cbbFilter")->setCurrentText("*.ttl");

        // File name column and moving files: enabling follows the check boxes.
        auto* withoutExt = Find<QCheckBox>(&dlg, "chkWithoutExt");
        auto* moveTo = Find<QLineEdit>(&dlg, "edtMoveToFolder");
        // Both dependent controls start disabled and are enabled only when their check boxes are
        // ticked.
        QVERIFY(!withoutExt->isEnabled() && !moveTo->isEnabled());
        Find<QCheckBox>(&dlg, "chkFileNameAsColumn")->setChecked(true);
        QVERIFY(withoutExt->isEnabled());
        Find<QCheckBox>(&dlg, "chkMoveFiles")->setChecked(true);
        QVERIFY(moveTo->isEnabled() && Find<QLabel>(&dlg, "lblMoveToFolder")->isEnabled());
        const QStringList problems = AuditAccessibility(&dlg, "TOpenFolderDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));

        struct Case {
            std::string Target, Message;
        };
        const std::string missing = (Dir / "nowhere").string();
        // Each wrong Move To target gives its own message and puts focus on the Move To field; a
        // trailing "/" is still taken as the data folder itself.
        for (const Case& c : {Case{"", "Please select Move To Folder."},
                              Case{missing, "The Move To Folder \"" + missing + "\" not exists."},
                              Case{data.string(), "The Move To Folder can not same to Data Folder."},
                              Case{data.string() + "/", "The Move To Folder can not same to Data Folder."}}) {
            moveTo->setText(QString::fromStdString(c.Target));
            QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
            QCOMPARE(messages.last(), QString::fromStdString(c.Message));
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(moveTo));
        }
        fs::create_directories(Dir / "done");
        moveTo->setText(QString::fromStdString((Dir / "done").string()));
        // Preview is run again with the final choices before Next accepts, and its count is what
        // SaveTo later stores.
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnPreview"), Qt::LeftButton);
        SaveScreenshot(&dlg, "open_folder_dialog");
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnNext"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        TFolderChoiceOptions options;
        // SaveTo copies the dialog's choices into the options object.
        dlg.Logic().SaveTo(options);
        QCOMPARE(options.DataFolder, data.string());
        QCOMPARE(options.Filter, std::string("*.ttl"));
        QVERIFY(options.Recursive && options.AddFileNameColumn && options.MoveFiles);
        QCOMPARE(options.MoveToFolder, (Dir / "done").string());
        // ItemNames holds the three files counted by the recursive preview.
        QCOMPARE(options.ItemNames.size(), std::size_t(3));
        QCOMPARE(options.FirstFile, (data / "b.ttl").string());

        // Loading shows the same choices again.
        TOpenFolderDlg back;
        // LoadFrom fills the logic and ShowLogic copies it into the widgets; the count shows
        // "Files : 3" without pressing Preview.
        back.Logic().LoadFrom(options);
        back.ShowLogic();
        QCOMPARE(Find<QLineEdit>(&back, "edtDataFolder")->text(), QString::fromStdString(data.string()));
        QVERIFY(Find<QCheckBox>(&back, "chkMoveFiles")->isChecked());
        QCOMPARE(Find<QLabel>(&back, "lblFileCount")->text(), QString("Files : 3"));
    }
};

QTEST_MAIN(RemoteDialogsTest)
#include "RemoteDialogsTest.moc"
