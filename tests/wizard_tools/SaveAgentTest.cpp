// Saving the wizard's session: the close question, a failed save that no longer loses the changes
// silently, "Save && Make Batch File", the recent lists, and the "Save Session" dialog's checks.
#include "GuiTestSupport.h"
#include "session/ConvertSession.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceSetOptions.h"
#include "wizard/run/SessionSaveAgent.h"
#include "wizard/run/SessionSaveDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::test;
namespace fs = std::filesystem;

class SaveAgentTest : public QObject {
    Q_OBJECT
    fs::path Dir;
    std::unique_ptr<TBrisktalSessionObjectFactory> Factory;

    std::unique_ptr<TConvertSession> ChangedSession() {
        auto s = NewSession(*Factory, TConvertTypeOptions::CreateForType("RdfToTable"));
        dynamic_cast<TRdfSourceOptions*>(s->SourceSet->Source.get())
            ->SetItemFile((Dir / "people.nt").string());
        return s;
    }

private slots:
    void initTestCase() {
        Dir = fs::temp_directory_path() / ("quandrel_saveagent_" + std::to_string(::getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "docs");
        ::setenv("QUANDREL_CONFIG_HOME", (Dir / "config").c_str(), 1);
        ::setenv("QUANDREL_DATA_HOME", (Dir / "data").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (Dir / "docs").c_str(), 1);
        std::ofstream(Dir / "people.nt") << "<a> <b> \"c\" .\n";
        Factory = std::make_unique<TBrisktalSessionObjectFactory>();
    }
    void cleanupTestCase() {
        Factory.reset();
        fs::remove_all(Dir);
    }

    void closeQueryPaths() {
        auto session = ChangedSession();
        TSessionSaveLoadAgent agent(*Factory);
        QStringList asked, errors;
        int commits = 0, batches = 0;
        bool answer = false, valid = true;
        TSaveChoice choice;
        agent.CommitPages = [&] { ++commits; };
        agent.ValidatePages = [&] { return valid; };
        agent.AskYesNo = [&](const std::string& q) {
            asked << QString::fromStdString(q);
            return answer;
        };
        agent.ShowError = [&](const std::string& m) { errors << QString::fromStdString(m); };
        agent.RunSaveDialog = [&](const TConvertSession&) { return choice; };
        agent.MakeBatchFile = [&](const std::string& f) {
            QCOMPARE(f, choice.FileName);
            ++batches;
        };

        // "No": the window closes, nothing is written.
        QVERIFY(agent.CloseQuery(*session));
        QCOMPARE(commits, 1);
        QVERIFY2(asked.value(0).startsWith("Save changed session now?\r\nFrom : "),
                 qPrintable(asked.value(0)));
        // "Yes" with a page that refuses: the window stays.
        answer = true;
        valid = false;
        QVERIFY(!agent.CloseQuery(*session));
        // "Yes" and the save fails (a folder that is not there): the error is shown and the user is
        // asked whether to close anyway; answering No keeps the window and the changes.
        valid = true;
        choice = {true, false, (Dir / "missing" / "s.rif").string()};
        asked.clear();
        agent.AskYesNo = [&](const std::string& q) {
            asked << QString::fromStdString(q);
            return asked.size() == 1; // Yes to saving, No to closing anyway
        };
        QVERIFY(!agent.CloseQuery(*session));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith("Can not save session\n"), qPrintable(errors[0]));
        QCOMPARE(asked.last(), QString("Close anyway? The changes of this session are not saved."));
        // "Yes", saved with "Save && Make Batch File": the batch dialog follows for that file.
        agent.AskYesNo = [&](const std::string&) { return true; };
        choice = {true, true, (Dir / "s.rif").string()};
        QVERIFY(agent.CloseQuery(*session));
        QVERIFY(fs::exists(choice.FileName));
        QCOMPARE(batches, 1);
        QCOMPARE(QString::fromStdString(session->GetFileName()), QString::fromStdString(choice.FileName));
        QCOMPARE(RecentSessions("1To1SessionList"), std::vector<std::string>{choice.FileName});
        // Unchanged now: no question at all.
        asked.clear();
        agent.AskYesNo = [&](const std::string& q) {
            asked << QString::fromStdString(q);
            return true;
        };
        QVERIFY(agent.CloseQuery(*session));
        QVERIFY(asked.isEmpty());

        // Saving again keeps the previous file as .bak, owner-only once the file holds a password.
        {
            std::ofstream(choice.FileName + ".bak") << "old";
            ::chmod((choice.FileName + ".bak").c_str(), 0644);
            std::ofstream(choice.FileName, std::ios::app) << "\n[TargetDB]\nPassword=0a1b\n";
        }
        choice.MakeBatch = false;
        QVERIFY(agent.Save(*session));
        struct stat st {};
        ::stat((choice.FileName + ".bak").c_str(), &st);
        QCOMPARE(int(st.st_mode & 0777), 0600);

        // Load: a missing file is said, the pages reload after a good one.
        int reloads = 0;
        agent.ReloadPages = [&] { ++reloads; };
        auto other = ChangedSession();
        QVERIFY(agent.Load(*other, choice.FileName));
        QCOMPARE(reloads, 1);
        // The recent list leaves out files that are gone.
        fs::remove(choice.FileName);
        QVERIFY(RecentSessions("1To1SessionList").empty());
    }

    void dialogFilters() {
        QCOMPARE(QString::fromStdString(DialogFilterOf("1 To 1 Rdf Import Session (*.rif)|*.rif")),
                 QString("1 To 1 Rdf Import Session (*.rif)"));
        QCOMPARE(
            QString::fromStdString(DialogFilterOf("N To 1 Rdf Import Session (*.rin)|*.rin|Workspace|*.xtw")),
            QString("N To 1 Rdf Import Session (*.rin);;Workspace (*.xtw)"));
    }

    void saveDialogChecksTheName() {
        auto session = ChangedSession();
        TSessionSaveDlg dlg(QString::fromStdString(session->Describe()), {},
                            QString::fromStdString(session->KindSetting.Filter),
                            QString::fromStdString(session->KindSetting.DefaultExt));
        QStringList messages, questions;
        bool replace = false;
        dlg.ShowMessage = [&](const QString& t) { messages << t; };
        dlg.AskYesNo = [&](const QString& q) {
            questions << q;
            return replace;
        };
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.windowTitle(), QString("Save Session"));
        const QString desc = Find<QLabel>(&dlg, "lblSessionDesc")->text();
        QVERIFY2(desc.startsWith("Save Session (From : ") && !desc.contains("\r\n") &&
                     desc.contains("  To : "),
                 qPrintable(desc));
        const QStringList problems = AuditAccessibility(&dlg, "TSessionSaveDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QTest::keyClick(Find<QLineEdit>(&dlg, "edtSessionFile"), Qt::Key_Return);
        QCOMPARE(messages, QStringList{"Please choose/enter Sessoin file."});
        QVERIFY(dlg.isVisible());

        // A file that cannot be made (its folder is a file): said, and the dialog stays.
        const std::string badFile = (Dir / "people.nt" / "s.rif").string();
        Find<QLineEdit>(&dlg, "edtSessionFile")->setText(QString::fromStdString(badFile));
        QTest::mouseClick(Find<QPushButton>(&dlg, "btnSave"), Qt::LeftButton);
        QVERIFY2(messages.last().startsWith(
                     QString::fromStdString("Can not create Session file \"" + badFile + "\": ")) &&
                     messages.last().endsWith(", please select another file."),
                 qPrintable(messages.last()));
        QVERIFY(dlg.isVisible());

        // A bare name with a blank goes to the documents folder's Quandrel folder.
        TSessionSaveDlg bare(QString::fromStdString(session->Describe()), {},
                             "1 To 1 Rdf Import Session (*.rif)|*.rif", "rif");
        bare.show();
        Find<QLineEdit>(&bare, "edtSessionFile")->setText("two words");
        SaveScreenshot(&bare, "save_session_dialog");
        QTest::mouseClick(Find<QPushButton>(&bare, "btnBatch"), Qt::LeftButton);
        QCOMPARE(bare.result(), int(QDialog::Accepted));
        QVERIFY(bare.Choice().MakeBatch);
        QCOMPARE(bare.Choice().FileName, (Dir / "docs" / "Quandrel" / "two_words.rif").string());

        // An existing file is replaced only when the user says so.
        std::ofstream(Dir / "exists.rif") << "x";
        TSessionSaveDlg over(QString::fromStdString(session->Describe()), {},
                             "1 To 1 Rdf Import Session (*.rif)|*.rif", "rif");
        over.AskYesNo = dlg.AskYesNo;
        over.show();
        Find<QLineEdit>(&over, "edtSessionFile")->setText(QString::fromStdString((Dir / "exists").string()));
        QTest::mouseClick(Find<QPushButton>(&over, "btnSave"), Qt::LeftButton);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].endsWith("exists.rif already exists.\nDo you want to replace it?"));
        QVERIFY(over.isVisible());
        replace = true;
        QTest::mouseClick(Find<QPushButton>(&over, "btnSave"), Qt::LeftButton);
        QCOMPARE(over.result(), int(QDialog::Accepted));
        QVERIFY(!over.Choice().MakeBatch);
        // Escape cancels.
        TSessionSaveDlg esc({}, {}, {}, "rif");
        esc.show();
        QTest::keyClick(&esc, Qt::Key_Escape);
        QCOMPARE(esc.result(), int(QDialog::Rejected));
        QVERIFY(!esc.Choice().Accepted);
    }
};

QTEST_MAIN(SaveAgentTest)
#include "SaveAgentTest.moc"
