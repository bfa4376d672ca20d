// "Import 1 File to a Schema": its models and controller without a window (the DCAT fixture's
// profile, the ticks, the proposal, the session file), then the wizard driven by objectName from
// the file to the tables in PostgreSQL, and a Stop during a long profile.
#include "wizard/schema/SchemaWizard.h"

#include "WizardTestSupport.h"
#include "session/SessionIni.h"
#include "session/SessionObjectFactory.h"
#include "wizard/SummaryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTableView>
#include <Qsci/qsciscintilla.h>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace quandrel;
using namespace quandrel::test;

namespace {

const std::string kDcat = "http://www.w3.org/ns/dcat#";
const std::string kCatalog = kDcat + "Catalog";
const std::string kDataset = kDcat + "Dataset";

QString DcatFile() {
    return QString(QUANDREL_TEST_DATA) + "/profile/dcat.ttl";
}

std::unique_ptr<TSourceProfile> Profile(const QString& file) {
    std::atomic<bool> stop{false};
    return TSchemaImportController::ReadProfile(file.toStdString(), stop);
}

// (class IRI, subjects shown) of every row of the class grid's model.
std::map<std::string, QString> ClassCounts(const QAbstractItemModel& m) {
    std::map<std::string, QString> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out[m.index(r, TProfileClassModel::colClass).data(kIriRole).toString().toStdString()] =
            m.index(r, TProfileClassModel::colSubjects).data().toString();
    return out;
}

const std::map<std::string, QString> kDcatClasses = {
    {kDataset, "3"},
    {kDcat + "Distribution", "3"},
    {"http://xmlns.com/foaf/0.1/Organization", "2"},
    {"http://www.w3.org/2006/vcard/ns#Kind", "1"},
    {"http://www.w3.org/2006/vcard/ns#Organization", "1"},
    {kCatalog, "1"},
    {"untyped", "1"},
};

int RowOfPredicate(const QAbstractItemModel& m, const std::string& iri) {
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r, 0).data(kIriRole).toString().toStdString() == iri) return r;
    return -1;
}

QStringList TableNames(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, TTablesListModel::colTable).data().toString();
    return out;
}

// An N-Triples file of n subjects with a class and two values each: long enough to profile that a
// Stop lands in the middle.
QString WriteLargeFile(const QString& dir, int subjects) {
    const QString path = dir + "/large.nt";
    std::ofstream out(path.toStdString());
    for (int i = 0; i < subjects; ++i) {
        out << "<http://example.org/s" << i << "> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> "
            << "<http://example.org/C" << i % 5 << "> .\n";
        out << "<http://example.org/s" << i << "> <http://example.org/name> \"name " << i << "\" .\n";
        out << "<http://example.org/s" << i << "> <http://example.org/n> \"" << i
            << "\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n";
    }
    return path;
}

} // namespace

class SchemaWizardTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TWizardTestTarget> Db;

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PGHOST"), "PGHOST not set: run through ./test.sh");
        QVERIFY2(QFile::exists(DcatFile()), qPrintable(DcatFile()));
        Db = std::make_unique<TWizardTestTarget>("h_schemawiz");
    }
    void cleanupTestCase() { Db.reset(); }
    void init() { Db->Messages.clear(); }

    // The models as the pages show them, without a window: classes with counts and bars, the
    // predicates of one class, the tables of the ticked classes and their statements.
    void modelsFollowTheProfileAndTheTicks() {
        TSchemaImportController c;
        c.SourceFile = DcatFile().toStdString();
        c.SetProfile(Profile(DcatFile()));
        QCOMPARE(ClassCounts(c.ClassModel), kDcatClasses);
        // Most subjects first: the first class has the full bar, a class of 1 a third of it.
        QCOMPARE(c.ClassModel.index(0, TProfileClassModel::colSubjects).data(kBarShareRole).toDouble(), 1.0);
        const int catalog = c.ClassModel.RowOf(kCatalog);
        QVERIFY(catalog >= 0);
        QCOMPARE(c.ClassModel.index(catalog, TProfileClassModel::colSubjects).data(kBarShareRole).toDouble(),
                 1.0 / 3.0);
        QCOMPARE(c.ClassModel.index(catalog, 0).data(Qt::DisplayRole).toString(), QString("Catalog"));
        // Classes of the same local name are told apart by their namespace.
        QSet<QString> shown;
        for (int r = 0; r < c.ClassModel.rowCount(); ++r)
            shown << c.ClassModel.index(r, 0).data(Qt::DisplayRole).toString();
        QCOMPARE(shown.size(), c.ClassModel.rowCount());
        QVERIFY(shown.contains("Organization  <http://xmlns.com/foaf/0.1/>"));
        for (int r = 0; r < c.ClassModel.rowCount(); ++r)
            QCOMPARE(c.ClassModel.index(r, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(c.TablesModel.rowCount(), 7);

        // The predicates of Dataset: coverage as a share of its three subjects, the most values
        // one subject has, languages lower-cased with their counts, datatypes short.
        c.SelectClass(c.ClassModel.RowOf(kDataset));
        const auto& p = c.PredicateModel;
        struct TCase {
            std::string Predicate;
            QString Coverage;
            double Share;
            QString Most, Datatypes, Languages;
        };
        const TCase cases[] = {
            {kDcat + "keyword", "2 of 3 (67%)", 2.0 / 3.0, "3", "rdf:langString 6", "de 3, en 3"},
            {"http://purl.org/dc/terms/title", "3 of 3 (100%)", 1.0, "2", "rdf:langString 3, xsd:string 1",
             "en 2, de 1"},
            {"http://purl.org/dc/terms/issued", "2 of 3 (67%)", 2.0 / 3.0, "1", "xsd:date 2", ""},
            {kDcat + "landingPage", "1 of 3 (33%)", 1.0 / 3.0, "1", "", ""},
        };
        for (const TCase& k : cases) {
            const int r = RowOfPredicate(p, k.Predicate);
            QVERIFY2(r >= 0, k.Predicate.c_str());
            QCOMPARE(p.index(r, TProfilePredicateModel::colCoverage).data().toString(), k.Coverage);
            QCOMPARE(p.index(r, TProfilePredicateModel::colCoverage).data(kBarShareRole).toDouble(), k.Share);
            QCOMPARE(p.index(r, TProfilePredicateModel::colMostPerSubject).data().toString(), k.Most);
            QCOMPARE(p.index(r, TProfilePredicateModel::colDatatypes).data().toString(), k.Datatypes);
            QCOMPARE(p.index(r, TProfilePredicateModel::colLanguages).data().toString(), k.Languages);
        }

        // Unticking a class takes its table out of the proposal at once; none ticked is no table.
        c.ClassModel.setData(c.ClassModel.index(catalog, 0), Qt::Unchecked, Qt::CheckStateRole);
        QVERIFY(!TableNames(c.TablesModel).contains("catalog"));
        QCOMPARE(c.TablesModel.rowCount(), 6);
        QCOMPARE(c.Plan().LeftOut, std::vector<std::string>{kCatalog});
        for (int r = 0; r < c.ClassModel.rowCount(); ++r)
            c.ClassModel.SetChecked(c.ClassModel.ClassAt(r), false);
        QCOMPARE(c.TablesModel.rowCount(), 0);
        QCOMPARE(c.CheckTarget(), std::string("Choose at least one class to load."));
        c.ClassModel.SetChecked(kDataset, true);
        c.ClassModel.SetChecked("http://xmlns.com/foaf/0.1/Organization", true);
        QCOMPARE(TableNames(c.TablesModel), (QStringList{"dataset", "organization"}));

        // The proposal: CREATE with arrays and language columns, the IRIs as comments, and the
        // foreign key only when asked for.
        c.Schema = "dcat";
        const std::string sql = c.CreateSqlText(0);
        for (const char* part :
             {"CREATE TABLE \"dcat\".\"dataset\"", "\"keyword_en\" text[]", "\"issued\" date",
              "COMMENT ON TABLE \"dcat\".\"dataset\" IS 'http://www.w3.org/ns/dcat#Dataset'",
              "COMMENT ON COLUMN \"dcat\".\"dataset\".\"keyword_en\" IS "
              "'http://www.w3.org/ns/dcat#keyword'"})
            QVERIFY2(sql.find(part) != std::string::npos, (std::string(part) + "\n in \n" + sql).c_str());
        QVERIFY(sql.find("FOREIGN KEY") == std::string::npos);
        c.ForeignKeys = true;
        c.RefreshPlan();
        const std::string withKeys = c.CreateSqlText(0);
        QVERIFY2(withKeys.find("ALTER TABLE \"dcat\".\"dataset\" ADD FOREIGN KEY (\"publisher\") REFERENCES "
                               "\"dcat\".\"organization\"") != std::string::npos,
                 withKeys.c_str());
        // The organization table references nothing: no foreign key in its text.
        QVERIFY(c.CreateSqlText(1).find("FOREIGN KEY") == std::string::npos);
        QCOMPARE(c.CreateSqlText(2), std::string());

        // The session file: the keys the schema load reads.
        QTemporaryDir dir;
        const std::string file = dir.filePath("dcat.rif").toStdString();
        c.LoadType = "Append";
        TBrisktalSessionObjectFactory factory;
        c.SaveSession(factory, file, nullptr);
        TSessionIni ini(file);
        QCOMPARE(ini.ReadString("Load", "RdfDataMode"), std::string("Tables"));
        QCOMPARE(ini.ReadString("Load", "SourceFile"), DcatFile().toStdString());
        QCOMPARE(ini.ReadString("Load", "DestSchema"), std::string("dcat"));
        QCOMPARE(ini.ReadInteger("Load", "LoadType", -1), 0); // Append
        QCOMPARE(ini.ReadString("Load", "TablesClasses"),
                 kDataset + " http://xmlns.com/foaf/0.1/Organization");
        QCOMPARE(ini.ReadBool("Load", "TablesForeignKeys", false), true);
    }

    // A Stop lands within a second, and an unreadable file says where.
    void stopAndErrorsOfTheProfile() {
        QTemporaryDir dir;
        const QString large = WriteLargeFile(dir.path(), 400000);
        std::atomic<bool> stop{false};
        std::atomic<std::int64_t> read{0};
        bool stopped = false;
        std::thread worker([&] {
            try {
                TSchemaImportController::ReadProfile(large.toStdString(), stop, &read);
            } catch (const TProfileStopped&) {
                stopped = true;
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return read.load() > 1000; }, 10000));
        QElapsedTimer t;
        t.start();
        stop = true;
        worker.join();
        QVERIFY(stopped);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));

        TSchemaImportController c;
        c.SourceFile = (dir.path() + "/missing.ttl").toStdString();
        QCOMPARE(c.CheckSource(), "File not found: " + c.SourceFile);
        c.SourceFile.clear();
        QCOMPARE(c.CheckSource(), std::string("Choose the file to import."));

        // In the wizard: Stop on the profile page ends the read and leaves Next off.
        TSchemaImportWizard w;
        w.Start();
        w.SourcePage->edtDataFile->setText(large);
        QTimer::singleShot(300, [&] {
            if (w.Profiling()) QTest::mouseClick(w.ProfilePage->btnStopProfile, Qt::LeftButton);
            t.restart();
        });
        QTest::mouseClick(Find<QPushButton>(w.SourcePage, "btnNext"), Qt::LeftButton);
        QVERIFY(!w.Profiling());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(w.ProfilePage->lblProfile->text().startsWith("Stopped."),
                 qPrintable(w.ProfilePage->lblProfile->text()));
        QVERIFY(!w.ProfilePage->NextButton()->isEnabled());
        QVERIFY(w.ProfilePage->btnReadAgain->isEnabled());
        QCOMPARE(w.Controller.ClassModel.rowCount(), 0);

        // Closing the window while the file is read: the read stops, then every page closes.
        TSchemaImportWizard closing;
        bool finished = false;
        closing.OnFinished = [&] { finished = true; };
        closing.Start();
        closing.SourcePage->edtDataFile->setText(large);
        QTimer::singleShot(300, [&] {
            if (closing.Profiling()) closing.ProfilePage->close();
            t.restart();
        });
        QTest::mouseClick(Find<QPushButton>(closing.SourcePage, "btnNext"), Qt::LeftButton);
        QVERIFY(!closing.Profiling());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(finished);
        QCOMPARE(closing.Current(), static_cast<TWizardDlg*>(nullptr));
    }

    // Every control the user or a test reaches has an objectName.
    void everyControlIsNamed() {
        TSchemaImportWizard w;
        for (TWizardDlg* page : w.Pages) {
            QStringList unnamed;
            for (QWidget* c : page->findChildren<QWidget*>()) {
                const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                                     qobject_cast<QComboBox*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                                     qobject_cast<QsciScintilla*>(c) || qobject_cast<QPlainTextEdit*>(c);
                bool inner = false;
                for (QWidget* p = c->parentWidget(); p && p != page; p = p->parentWidget())
                    inner = inner || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractItemView*>(p) ||
                            qobject_cast<QsciScintilla*>(p);
                if (control && !inner && c->objectName().isEmpty()) unnamed << c->metaObject()->className();
            }
            QVERIFY2(unnamed.isEmpty(), qPrintable(page->objectName() + ": " + unnamed.join(", ")));
        }
    }

    // An address: Next downloads it first, then profiles the copy; the session keeps the address.
    void addressDownloadedThenProfiled() {
        QFile nt(QString(QUANDREL_TEST_DATA) + "/profile/dcat.nt");
        QVERIFY(nt.open(QIODevice::ReadOnly));
        TLocalHttpServer server(nt.readAll().toStdString());
        QTemporaryDir dir;
        TSchemaImportWizard w;
        w.Start();
        Find<QRadioButton>(w.SourcePage, "rbUrl")->click();
        QVERIFY(!Find<QLineEdit>(w.SourcePage, "edtDataFile")->isEnabled());
        const QString url = server.Url("catalog/dcat.nt");
        const QString saveTo = dir.filePath("dcat.nt");
        Find<QLineEdit>(w.SourcePage, "edtUrl")->setText(url);
        Find<QLineEdit>(w.SourcePage, "edtSaveToFileName")->setText(saveTo);
        QTest::mouseClick(Find<QPushButton>(w.SourcePage, "btnNext"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.Current(), static_cast<TWizardDlg*>(w.ProfilePage), 20000);
        QVERIFY(QTest::qWaitFor([&] { return !w.Profiling(); }, 10000));
        QCOMPARE(server.Gets.load(), 1);
        QCOMPARE(ClassCounts(w.Controller.ClassModel), kDcatClasses);
        QCOMPARE(w.Controller.SourceUrl, url.toStdString());
        QCOMPARE(w.Controller.SourceFile, saveTo.toStdString());
        // Back and Next again: the profile of the same file is kept, nothing is fetched again.
        QTest::mouseClick(Find<QPushButton>(w.ProfilePage, "btnBack"), Qt::LeftButton);
        QTest::mouseClick(Find<QPushButton>(w.SourcePage, "btnNext"), Qt::LeftButton);
        QCOMPARE(w.Current(), static_cast<TWizardDlg*>(w.ProfilePage));
        QCOMPARE(server.Gets.load(), 1);
        TBrisktalSessionObjectFactory factory;
        w.Controller.Schema = "public";
        const std::string file = dir.filePath("url.rif").toStdString();
        w.Controller.SaveSession(factory, file, nullptr);
        QCOMPARE(TSessionIni(file).ReadString("Load", "SourceUrl"), url.toStdString());
        Find<QPushButton>(w.ProfilePage, "btnCancel")->click();
    }

    // From the file to the tables: the profile shows the classes with their counts, one class is
    // unticked, the proposal of a table is shown, the run loads the others into the schema.
    void fileToTables() {
        QTemporaryDir dir;
        const QString file = dir.filePath("dcat.ttl");
        QVERIFY(QFile::copy(DcatFile(), file));
        Db->Db.Exec("CREATE SCHEMA dcat_wizard");

        TSchemaImportWizard w;
        w.Start();
        QVERIFY(w.SourcePage->isVisible());
        QCOMPARE(AuditAccessibility(w.SourcePage, "Schema source"), QStringList());
        auto* edit = Find<QLineEdit>(w.SourcePage, "edtDataFile");
        edit->setFocus();
        QTest::keyClicks(edit, file);
        SaveScreenshot(w.SourcePage, "schema-wizard-source");
        QTest::mouseClick(Find<QPushButton>(w.SourcePage, "btnNext"), Qt::LeftButton);

        TWizardDlg* profile = w.ProfilePage;
        QCOMPARE(w.Current(), profile);
        QVERIFY(QTest::qWaitFor([&] { return !w.Profiling(); }, 10000));
        auto* classes = Find<QTableView>(profile, "grdClasses");
        QCOMPARE(ClassCounts(*classes->model()), kDcatClasses);
        QCOMPARE(Find<QLabel>(profile, "lblProfile")->text(),
                 QString("7 classes, 11 subjects, 49 statements"));
        // Selecting a class shows its predicates.
        const int dataset = w.Controller.ClassModel.RowOf(kDataset);
        classes->setCurrentIndex(classes->model()->index(dataset, 0));
        auto* predicates = Find<QTableView>(profile, "grdPredicates");
        QVERIFY(RowOfPredicate(*predicates->model(), kDcat + "keyword") >= 0);
        QVERIFY(Find<QLabel>(profile, "lblPredicates")->text().contains("Dataset"));
        QCOMPARE(AuditAccessibility(profile, "Schema profile"), QStringList());
        SaveScreenshot(profile, "schema-wizard-profile");

        // Untick Catalog as the user does: its check box in the grid.
        const int catalog = w.Controller.ClassModel.RowOf(kCatalog);
        classes->model()->setData(classes->model()->index(catalog, 0), Qt::Unchecked, Qt::CheckStateRole);
        QTest::mouseClick(Find<QPushButton>(profile, "btnNext"), Qt::LeftButton);

        TWizardDlg* tables = w.TablesPage;
        QCOMPARE(w.Current(), tables);
        auto* schema = Find<QComboBox>(tables, "cbbDestSchema");
        QVERIFY(schema->findText("dcat_wizard") >= 0);
        schema->setCurrentIndex(schema->findText("dcat_wizard"));
        auto* loadType = Find<QComboBox>(tables, "cbbLoadType");
        // Nothing is overwritten unless asked for.
        QCOMPARE(loadType->currentData().toString(), QString("Append"));
        auto* grid = Find<QTableView>(tables, "grdTables");
        const QStringList names = TableNames(*grid->model());
        QCOMPARE(names, (QStringList{"dataset", "distribution", "organization", "kind", "organization_2",
                                     "untyped"}));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        const QString sql = Find<QsciScintilla>(tables, "edtSql")->text();
        QVERIFY2(sql.contains("CREATE TABLE \"dcat_wizard\".\"dataset\""), qPrintable(sql));
        QVERIFY(Find<QsciScintilla>(tables, "edtSql")->isReadOnly());
        Find<QCheckBox>(tables, "chkForeignKeys")->setChecked(true);
        QVERIFY(Find<QsciScintilla>(tables, "edtSql")->text().contains("ADD FOREIGN KEY (\"publisher\")"));
        QCOMPARE(Find<QLabel>(tables, "lblTablesNote")->text(),
                 QString("6 tables, 26 columns in schema dcat_wizard. 1 class left out."));
        QCOMPARE(AuditAccessibility(tables, "Schema tables"), QStringList());
        SaveScreenshot(tables, "schema-wizard-tables");

        QTest::mouseClick(Find<QPushButton>(tables, "btnNext"), Qt::LeftButton);
        QCOMPARE(w.Current(), static_cast<TWizardDlg*>(w.ConvertPage));
        QVERIFY(QTest::qWaitFor([&] { return !w.Running(); }, 60000));
        QCoreApplication::processEvents();
        SaveScreenshot(w.ConvertPage, "schema-wizard-convert");
        const QString output = Find<QPlainTextEdit>(w.ConvertPage, "memOutput")->toPlainText();

        // The chosen classes' tables with their rows; none for the unticked class.
        QCOMPARE(
            Db->Rows("select table_name from information_schema.tables where table_schema = 'dcat_wizard'"),
            (std::vector<std::string>{"dataset", "distribution", "kind", "organization", "organization_2",
                                      "untyped"}));
        QCOMPARE(Db->Rows("select (select count(*) from dcat_wizard.dataset), "
                          "(select count(*) from dcat_wizard.distribution), "
                          "(select count(*) from dcat_wizard.organization), "
                          "(select count(*) from dcat_wizard.untyped)"),
                 std::vector<std::string>{"3\t3\t2\t1"});
        QCOMPARE(Db->Rows("select array_to_string(keyword_en, '|') from dcat_wizard.dataset "
                          "where subject = 'http://example.org/ds1'"),
                 std::vector<std::string>{"air|pollution"});
        QVERIFY2(!output.isEmpty(), "no run output");

        // The session the user saves holds the run's keys and the target's logon.
        const QString saved = dir.filePath("dcat-schema.rif");
        w.AskSessionFile = [&](const std::string&) { return saved.toStdString(); };
        QTest::mouseClick(Find<QPushButton>(w.ConvertPage, "btnSaveConfig"), Qt::LeftButton);
        TSessionIni ini(saved.toStdString());
        QCOMPARE(ini.ReadString("Load", "RdfDataMode"), std::string("Tables"));
        QCOMPARE(ini.ReadString("Load", "DestSchema"), std::string("dcat_wizard"));
        QVERIFY(ini.ReadString("Load", "TablesClasses").find(kCatalog) == std::string::npos);
        QCOMPARE(ini.ReadBool("Load", "TablesForeignKeys", false), true);
        QCOMPARE(ini.ReadString("TargetDB", "Database"), Db->Name);
        Find<QPushButton>(w.ConvertPage, "btnClose")->click();

        // Opened again, the session fills the pages: the file, the classes ticked as saved (Catalog
        // not), the schema, load type and foreign keys.
        QVERIFY(TSchemaImportController::IsTablesSession(saved.toStdString()));
        {
            TSchemaImportWizard again;
            QVERIFY(again.LoadSessionFile(saved.toStdString()));
            again.Start();
            QCOMPARE(again.SourcePage->edtDataFile->text(), file);
            QTest::mouseClick(Find<QPushButton>(again.SourcePage, "btnNext"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return !again.Profiling(); }, 10000));
            const auto& m = again.Controller.ClassModel;
            for (int r = 0; r < m.rowCount(); ++r)
                QCOMPARE(m.index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked,
                         m.ClassAt(r) != kCatalog);
            QTest::mouseClick(Find<QPushButton>(again.ProfilePage, "btnNext"), Qt::LeftButton);
            QCOMPARE(Find<QComboBox>(again.TablesPage, "cbbDestSchema")->currentText(),
                     QString("dcat_wizard"));
            QVERIFY(Find<QCheckBox>(again.TablesPage, "chkForeignKeys")->isChecked());
            QCOMPARE(Find<QComboBox>(again.TablesPage, "cbbLoadType")->currentData().toString(),
                     QString("Append"));
            QCOMPARE(TableNames(again.Controller.TablesModel), names);
            Find<QPushButton>(again.TablesPage, "btnCancel")->click();
        }
        // A session of another data mode is not one.
        QVERIFY(!TSchemaImportController::IsTablesSession(
            QString(QUANDREL_TEST_DATA "/session/people.rif").toStdString()));

        // The saved session runs from the command line alone, into an empty schema, to the same
        // tables and rows.
        const auto before =
            Db->Rows("select table_name, (xpath('/row/c/text()', query_to_xml("
                     "format('select count(*) as c from dcat_wizard.%I', table_name), false, true, "
                     "'')))[1]::text from information_schema.tables where table_schema = "
                     "'dcat_wizard'");
        QCOMPARE(before.size(), std::size_t(6));
        Db->Db.Exec("DROP SCHEMA dcat_wizard CASCADE");
        Db->Db.Exec("CREATE SCHEMA dcat_wizard");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE"})
            env.remove(name);
        QProcess cli;
        cli.setProcessEnvironment(env);
        const QString log = dir.filePath("saved.log");
        cli.start(QString(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel",
                  {"session=" + saved, "logfile=" + log});
        QVERIFY(cli.waitForFinished(60000));
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        QVERIFY2(cli.exitCode() == 0,
                 qPrintable(QString::fromUtf8(logFile.readAll() + cli.readAllStandardError())));
        QCOMPARE(Db->Rows("select table_name, (xpath('/row/c/text()', query_to_xml("
                          "format('select count(*) as c from dcat_wizard.%I', table_name), false, true, "
                          "'')))[1]::text from information_schema.tables where table_schema = 'dcat_wizard'"),
                 before);
    }
};

QTEST_MAIN(SchemaWizardTest)
#include "SchemaWizardTest.moc"
