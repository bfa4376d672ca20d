// "Import 1 File to a Schema": its models and controller without a window (the DCAT fixture's
// profile, the ticks, the proposal, the session file), then the wizard driven by objectName from
// the file to the tables in PostgreSQL, and a Stop during a long profile.
#include "wizard/schema/SchemaImportController.h"

#include "WizardTestSupport.h"
#include "session/SessionIni.h"
#include "session/SessionObjectFactory.h"
#include "wizard/SummaryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    }
};

QTEST_MAIN(SchemaWizardTest)
#include "SchemaWizardTest.moc"
