// The conversion wizard driven as a user drives it: real dialogs found by objectName, a real
// PostgreSQL target, the rows afterwards compared with what the RDF reader gives for the file.
#include "WizardTestSupport.h"
#include "base/IniFile.h"
#include "base/Settings.h"
#include "base/Places.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/logon/DBLogon.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "rdf/table/RdfFileStructCache.h"
#include "session/ConvertMiscOptions.h"
#include "session/ConvertSession.h"
#include "session/ConvertSessionExecutor.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SourceSetOptions.h"
#include "wizard/ConvertWizard.h"
#include "wizard/CreateTableDlg.h"
#include "wizard/DestTableController.h"
#include "wizard/FieldMapController.h"
#include "wizard/FileViewerForm.h"
#include "wizard/OpenUrlPage.h"
#include "wizard/OptionDialogs.h"
#include "wizard/SummaryDlg.h"
#include "wizard/SummaryPreview.h"
#include "wizard/WizardLaunch.h"
#include "wizard/WizardMessages.h"
#include "wizard/run/SessionSaveDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quandrel;
using namespace quandrel::test;

namespace {

// Looks a control up among the widget's descendants by its objectName and logs a warning naming
// both the control and the parent's objectName when it is absent. The result is then null; callers
// use it directly. T defaults to QWidget, so callers that only need visibility or enabled state
// can leave out the type.
template <class T = QWidget> T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    if (!c) qWarning("no control %s on %s", name, qPrintable(w->objectName()));
    return c;
}

// The run goes on a worker thread: wait (processing events) until it ended.
bool WaitForRun(TConvertWizard& w, int timeoutMs = 60000) {
    // QTest::qWait processes events while it sleeps, so the worker's signals reach the GUI thread
    // during the 10 ms polls. The loop ends either when the run is over or after timeoutMs (60 s
    // by default).
    QElapsedTimer t;
    t.start();
    while (w.Running() && t.elapsed() < timeoutMs)
        QTest::qWait(10);
    // One more pass of the event loop delivers whatever the worker posted just before it finished.
    // The return value is false only when the timeout ran out with the run still going.
    QCoreApplication::processEvents();
    return !w.Running();
}

// Clicks the centre of the named button with the left mouse button, as a user would.
void Click(QWidget* w, const char* name) {
    QTest::mouseClick(Child<QAbstractButton>(w, name), Qt::LeftButton);
}

// Types a file name into the source page and waits until its preview shows rows.
bool OpenOnSourcePage(QWidget* page, const QString& file) {
    // Focus and select-all first, so the typed text replaces whatever the edit held instead of
    // being appended to it.
    auto* edit = Child<QLineEdit>(page, "edtDataFile");
    edit->setFocus();
    edit->selectAll();
    // Typing key by key fires the edit's text-change handling the same way a user's typing does;
    // setText would skip the per-key events.
    QTest::keyClicks(edit, file);
    auto* grid = Child<QTableView>(page, "grdData");
    // Waits up to 10 s both for the grid to get a model and for that model to have at least one
    // row, so a file that opens empty also counts as a failure.
    return QTest::qWaitFor([&] { return grid->model() && grid->model()->rowCount() > 0; }, 10000);
}

// Column 1 of the field map holds the source field name. Returns the first row whose column 1
// equals source, passes over rows with no item there, and gives -1 when none matches.
int FieldRow(QTableWidget* grid, const QString& source) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 1) && grid->item(r, 1)->text() == source) return r;
    return -1;
}

// Column 0's check box is the row's include flag; the validation test's Select All and Select None
// act on the same column.
void SetInclude(QTableWidget* grid, int row, bool on) {
    grid->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// findText gives -1 for text that is not in the list, and setCurrentIndex(-1) then clears the
// combo's selection.
void SetCombo(QWidget* page, const char* name, const QString& text) {
    auto* c = Child<QComboBox>(page, name);
    c->setCurrentIndex(c->findText(text));
}

// The pages' window titles in the order of Dialogs, which stepsCaptionsAndCancel compares for both
// 1-to-1 and N-to-1 wizards.
QStringList Captions(const TConvertWizard& w) {
    QStringList out;
    for (auto& d : w.Dialogs)
        out << d->windowTitle();
    return out;
}

} // namespace

// Test functions run in declaration order against the one target database created in initTestCase.
// Tables made by one function, such as items, are still there for the functions after it.
class WizardPages : public QObject {
    Q_OBJECT
    std::unique_ptr<TWizardTestTarget> Db;

private slots:
    void initTestCase() {
        // An empty PGHOST fails initTestCase, and with it every test function, before any
        // connection is tried.
        QVERIFY2(!qEnvironmentVariableIsEmpty("PGHOST"), "PGHOST not set: run through ./test.sh");
        // One target for the whole run; each test creates the tables it needs in it.
        Db = std::make_unique<TWizardTestTarget>("h_wizard");
    }
    // Releasing the target here ends its use once every test function has run.
    void cleanupTestCase() { Db.reset(); }
    // Runs before each test function, so Messages and LastMessage only hold what the current test
    // produced.
    void init() { Db->Messages.clear(); }

    // Turtle, Relational for one class, a new table proposed from the sample, a day-first date.
    void turtleRelationalIntoANewTable() {
        // False gives the 1-to-1 wizard with four pages (Source, Target, Summary, Convert); true
        // gives the five-page N-to-1 wizard, as stepsCaptionsAndCancel checks.
        auto w = NewConvertWizard(false);
        // Start shows the first page; the isVisible check below relies on it.
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(src->isVisible());
        QVERIFY(OpenOnSourcePage(src, Fixture("people.ttl")));
        SaveScreenshot(src, "wizard-source-spo");

        // Relational mode reveals the class combo, which holds two classes for this file.
        Click(src, "rbRelational");
        auto* classes = Child<QComboBox>(src, "cbbRdfClassType");
        QVERIFY(classes->isVisible());
        // Two rdf:type classes in people.ttl: Person with three subjects and another with one.
        QCOMPARE(classes->count(), 2);
        // Most frequent first, each with its number of subjects.
        QCOMPARE(classes->itemData(0).toString(), QString("http://example.org/Person"));
        // The item text ends with the subject count in parentheses, while the item data holds the
        // full class IRI.
        QVERIFY(classes->itemText(0).endsWith("(3)"));
        QVERIFY(classes->itemText(1).endsWith("(1)"));
        auto* grid = Child<QTableView>(src, "grdData");
        // Three preview rows in Relational mode, one per Person subject.
        QCOMPARE(grid->model()->rowCount(), 3);
        // Changing the class refills the preview with no Next or Refresh; index 1 is the class
        // with one subject.
        classes->setCurrentIndex(1);
        QCOMPARE(grid->model()->rowCount(), 1); // the preview follows the class at once
        classes->setCurrentIndex(0);
        QCOMPARE(grid->model()->rowCount(), 3);
        // The raw text pane shows the file's content next to the parsed grid.
        QVERIFY(!Child<QPlainTextEdit>(src, "edtFileData")->toPlainText().isEmpty());
        SaveScreenshot(src, "wizard-source-relational");
        // The preview is read-only: Tab goes on instead of walking its cells.
        QVERIFY(TabLeaves(grid));

        // Next with a valid file and class moves to the target page.
        Click(src, "btnNext");
        QCOMPARE(w->Current(), w->TargetDialog);
        TWizardDlg* tgt = w->TargetDialog;
        // No existing table is preselected for this source, so the table combo starts empty.
        QCOMPARE(Child<QComboBox>(tgt, "cbbDestTable")->currentText(), QString());

        // Read what the dialog proposes, then accept it; checked once the dialog is closed.
        bool proposed = false;
        QString title, tableName, bornType, bornSamples, mode, restored, created;
        int allText = 0;
        QMessageBox::Icon createdIcon = QMessageBox::NoIcon;
        QStringList names, problems, keys;
        // The handler has to be registered before the click that opens the dialog, because that
        // click only returns once the dialog has been handled.
        WhenModal<TCreateTableDlg>([&](TCreateTableDlg* dlg) {
            title = dlg->windowTitle();
            tableName = Child<QLineEdit>(dlg, "edtTableName")->text();
            auto* cols = Child<QTableWidget>(dlg, "grdColumns");
            // The columns grid: 0 is the column name, 1 the type, 2 the samples, 4 Not Null and 5
            // Primary Key. keys collects the primary-key columns, each with " not null" added when
            // it is ticked too.
            for (int r = 0; r < cols->rowCount(); ++r) {
                names << cols->item(r, 0)->text();
                // Primary Key and Not Null ticked.
                if (cols->item(r, 5)->checkState() == Qt::Checked)
                    keys << cols->item(r, 0)->text() +
                                (cols->item(r, 4)->checkState() == Qt::Checked ? " not null" : "");
            }
            // Row 3 is read only when the grid has exactly four rows; with any other count
            // bornType stays empty, and the comparison of names reports the real difference.
            if (cols->rowCount() == 4) {
                bornType = cols->item(3, 1)->text();
                bornSamples = cols->item(3, 2)->text();
            }
            auto* modes = Child<QComboBox>(dlg, "cbbFieldTypeMode");
            mode = modes->currentText();
            // Another mode writes its type into every row; "Auto Detect" brings the proposal back.
            modes->setCurrentIndex(modes->findText("text"));
            for (int r = 0; r < cols->rowCount(); ++r)
                allText += cols->item(r, 1)->text() == "text" ? 1 : 0;
            // Index 0 is "Auto Detect", the mode asserted below, so this checks that the
            // per-column proposal comes back.
            modes->setCurrentIndex(0);
            restored = cols->rowCount() == 4 ? cols->item(3, 1)->text() : QString();
            problems = AuditAccessibility(dlg, "Create Table");
            SaveScreenshot(dlg, "wizard-create-table");
            // The SQL view and back again, each caught in a screenshot, before OK.
            dlg->ViewSql();
            SaveScreenshot(dlg, "wizard-create-table-sql");
            dlg->ViewForm();
            proposed = true;
            // The outcome as the user sees it: the box itself, not the test's message sink.
            auto sink = TWizardMessages::Sink;
            TWizardMessages::Sink = nullptr;
            // Registered before OK, since OK is what brings up the box.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                created = box->text();
                createdIcon = box->icon();
                box->accept();
            });
            // OK creates the table in the target database and reports the result in the message
            // box.
            Click(dlg, "btnOK");
            TWizardMessages::Sink = sink;
            // If creation failed and the dialog is still open, reject it so that the click below
            // returns and the assertions can report the failure.
            if (dlg->isVisible()) dlg->reject();
        });
        // Opens the Create Table dialog; the callback above runs while the dialog is modal.
        Click(tgt, "btnNewTable");
        QVERIFY(proposed);
        QCOMPARE(title, QString("Create Table"));
        // Named after the class's local name: <http://example.org/Person> gives person.
        QCOMPARE(tableName, QString("person"));
        // One column per predicate in the class, after subject; the predicates' prefixes turn into
        // name prefixes such as ex_.
        QCOMPARE(names, (QStringList{"subject", "a", "ex_name", "ex_born"}));
        QCOMPARE(bornType, QString("timestamp"));
        // The samples cell lists the sampled values joined with " | ".
        QCOMPARE(bornSamples, QString("13/02/1990 | 01/12/1985"));
        QCOMPARE(mode, QString("Auto Detect"));
        // Four rows, so the "text" mode reached every column.
        QCOMPARE(allText, 4);
        QCOMPARE(restored, QString("timestamp"));
        QCOMPARE(problems, QStringList());
        // One row per subject in the sample: subject is proposed as the key.
        QCOMPARE(keys, QStringList{"subject not null"});
        // The message starts with a fixed line and then the CREATE statement. Line breaks are bare
        // \n, which the next check makes sure of.
        QVERIFY2(created.startsWith("Table created.\ncreate table "), qPrintable(created));
        QVERIFY2(!created.contains('\r'), qPrintable(created));
        QCOMPARE(createdIcon, QMessageBox::Information);
        // Reads the primary key from the catalogue to confirm the ticked key really became a
        // constraint on the created table.
        QCOMPARE(
            Db->Rows("select kcu.column_name from information_schema.table_constraints tc join "
                     "information_schema.key_column_usage kcu using (constraint_schema, constraint_name) "
                     "where tc.table_name = 'person' and tc.constraint_type = 'PRIMARY KEY'"),
            std::vector<std::string>{"subject"});
        // After creation the new table is selected as the destination.
        QCOMPARE(Child<QComboBox>(tgt, "cbbDestTable")->currentText(), QString("person"));

        // The field map: column 1 is the source field, 2 the destination field, 3 the format and 4
        // the NULL-if text. For Relational data, column 4 proposes "NULL".
        auto* fields = Child<QTableWidget>(tgt, "grdFields");
        QCOMPARE(fields->rowCount(), 4);
        const int born = FieldRow(fields, "ex_born");
        QCOMPARE(fields->item(born, 2)->text(), QString("ex_born"));
        const QString format = fields->item(born, 3)->text();
        // The day-first samples such as 13/02/1990 lead to a dd/mm/yyyy format. The comparison
        // ignores case so that "DD/MM/YYYY" passes as well.
        QVERIFY2(format.startsWith("dd/mm/yyyy", Qt::CaseInsensitive), qPrintable(format));
        QCOMPARE(fields->item(born, 4)->text(), QString("NULL"));
        SaveScreenshot(tgt, "wizard-target");

        Click(tgt, "btnNext");
        // The cast is needed because QCOMPARE wants both sides to have the same type, and
        // SummaryDialog is a more specific type.
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        QVERIFY(Child<QPlainTextEdit>(w->SummaryDialog, "memSummary")->toPlainText().startsWith("From : "));
        // The button that starts writing to the database says so.
        QCOMPARE(Child<QPushButton>(w->SummaryDialog, "btnNext")->text(), QString("&Convert"));
        // Like the source preview, the summary preview passes Tab on to the next control.
        QVERIFY(TabLeaves(Child<QTableWidget>(w->SummaryDialog, "grdPreview")));
        SaveScreenshot(w->SummaryDialog, "wizard-summary");
        Click(w->SummaryDialog, "btnNext");
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->ConvertDialog));
        // Next on the summary starts the run on a worker thread; the run has to end before the
        // table is read.
        QVERIFY(WaitForRun(*w));
        SaveScreenshot(w->ConvertDialog, "wizard-convert");

        // Confirms the column really is a timestamp in PostgreSQL, not text that merely holds a
        // date.
        QCOMPARE(Db->Rows("select data_type from information_schema.columns where table_name = 'person' "
                          "and column_name = 'ex_born'"),
                 std::vector<std::string>{"timestamp without time zone"});
        // Db->Rows and ReaderRows both give rows with tab-separated fields. Formatting ex_born as
        // DD/MM/YYYY makes the stored timestamp read like the source literal, e.g. 13/02/1990.
        QCOMPARE(Db->Rows("select subject, a, ex_name, to_char(ex_born, 'DD/MM/YYYY') from person"),
                 ReaderRows(Fixture("people.ttl"), {"datamode=Relational", "class=ex:Person"}));
    }

    // The third data mode chosen by its value (a key, an accessibility tool or code checks it; no
    // click): the preview turns to the Quads columns and rows, and back again for S-P-O.
    void quadsChosenOnTheSourcePage() {
        // Quads mode is selected through setChecked, which runs the mode change without any mouse
        // event.
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, Fixture("people.ttl")));
        auto* grid = Child<QTableView>(src, "grdData");
        // the grid's first column numbers the rows
        auto headers = [grid] {
            QStringList h;
            for (int c = 1; c < grid->model()->columnCount(); ++c)
                h << grid->model()->headerData(c, Qt::Horizontal).toString();
            return h;
        };
        QCOMPARE(headers(), (QStringList{"subject", "predicate", "object"}));
        auto* quads = Child<QRadioButton>(src, "rbQuads");
        QVERIFY(quads->isEnabled());
        // Selecting Quads widens the preview to six columns, adding datatype, language and graph.
        quads->setChecked(true);
        QCOMPARE(headers(), (QStringList{"subject", "predicate", "object", "object_datatype", "object_lang",
                                         "graph_name"}));
        // Eleven rows: each of the file's statements has its own row, where Relational mode gave
        // one row per subject.
        QCOMPARE(grid->model()->rowCount(), 11); // every statement, none folded
        // Column 2 is the predicate, because column 1 is the subject after the row number; the
        // first statement is an rdf:type.
        QCOMPARE(grid->model()->index(0, 2).data().toString(),
                 QString("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
        QCOMPARE(grid->model()->index(1, 2).data().toString(), QString("http://example.org/name"));
        // Column 4 is object_datatype; a plain literal such as a name is given xsd:string.
        QCOMPARE(grid->model()->index(1, 4).data().toString(),
                 QString("http://www.w3.org/2001/XMLSchema#string"));
        SaveScreenshot(src, "wizard-source-quads");
        // Back to S-P-O, which takes the grid back to three columns.
        Child<QRadioButton>(src, "rbSPO")->setChecked(true);
        QCOMPARE(headers(), (QStringList{"subject", "predicate", "object"}));

        // Quads again, on to a new table: the six columns are proposed as text, whatever the sample
        quads->setChecked(true);
        Click(src, "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        QCOMPARE(w->Current(), tgt);
        QStringList proposed;
        WhenModal<TCreateTableDlg>([&](TCreateTableDlg* dlg) {
            auto* cols = Child<QTableWidget>(dlg, "grdColumns");
            for (int r = 0; r < cols->rowCount(); ++r)
                proposed << cols->item(r, 0)->text() + " " + cols->item(r, 1)->text();
            // Rejected, so no table is created; only the proposal is checked.
            dlg->reject();
        });
        Click(tgt, "btnNewTable");
        QCOMPARE(proposed, (QStringList{"subject text", "predicate text", "object text", "object_datatype text",
                                        "object_lang text", "graph_name text"}));
    }

    // The field map's NULLIF proposal by data mode, the controller alone on an unshown grid: a
    // Quads row's texts are data (its NULLs are parts a statement lacks), so no text is proposed.
    void fieldMapNullTextByDataMode() {
        // One case per data mode, with the NULL-if text expected for the third field.
        struct TCase {
            const char* Mode;
            QString Expected;
        };
        // S-P-O and Relational propose "NULL" as the NULL-if text; Quads proposes none, so a
        // literal "NULL" is kept as data.
        for (const TCase& c : {TCase{"S-P-O", "NULL"}, TCase{"Relational", "NULL"}, TCase{"Quads", ""}}) {
            // A bare page holding only the controls Bind looks up by objectName: the field grid
            // and the two selection buttons.
            QWidget page;
            page.setObjectName("FieldMapPage");
            auto* grid = new QTableWidget(0, 5, &page);
            grid->setObjectName("grdFields");
            (new QPushButton(&page))->setObjectName("btnSelectAll");
            (new QPushButton(&page))->setObjectName("btnSelectNone");
            TFieldMapUIPackage package;
            package.Bind(&page);
            // Source and destination have the same three names, so mapping by name pairs each
            // field with itself.
            TRdfSourceOptions source;
            source.DataMode = c.Mode;
            source.ColumnNames = {"subject", "predicate", "object"};
            TTableDestOptions dest;
            dest.TableStruct->TableFieldNames = {"subject", "predicate", "object"};
            TFieldMapController controller(&source, &dest);
            controller.SetPackage(&package);
            controller.InitGrid();
            // InitGrid fills the rows already, so the proposal is there before any mapping.
            QCOMPARE(grid->item(2, TFieldMapView::clmNullIf)->text(), c.Expected); // before mapping
            // RefreshFromDest maps by name: every destination name equals the source name in
            // column 1, and NULL-if keeps the mode's proposal.
            controller.RefreshFromDest();
            QCOMPARE(grid->rowCount(), 3);
            for (int r = 0; r < 3; ++r) {
                QCOMPARE(grid->item(r, TFieldMapView::clmFieldName)->text(), grid->item(r, 1)->text());
                QCOMPARE(grid->item(r, TFieldMapView::clmNullIf)->text(), c.Expected);
            }
            // SaveToModel writes the grid back into dest, which then gives the third field's NULL
            // value as a std::string.
            controller.SaveToModel();
            QCOMPARE(dest.GetNullValue(2), c.Expected.toStdString());
        }
    }

    // A Quads load through the wizard keeps literals that read like nulls as the texts they are;
    // only the parts a statement lacks (the language of an IRI object, the default graph) are NULL.
    void quadsLoadKeepsNullLikeLiterals() {
        // The six Quads columns, all text, made ahead of time so that the run loads into an
        // existing table.
        Db->Db.Exec(
            "create table quads_nulls (subject text, predicate text, object text, object_datatype text, "
            "object_lang text, graph_name text)");
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, Fixture("quads-nulls.ttl")));
        Child<QRadioButton>(src, "rbQuads")->setChecked(true);
        Click(src, "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        QCOMPARE(w->Current(), tgt);
        // An existing table whose column names equal the Quads columns maps every row by name.
        SetCombo(tgt, "cbbDestTable", "quads_nulls");
        auto* fields = Child<QTableWidget>(tgt, "grdFields");
        QCOMPARE(fields->rowCount(), 6);
        for (int r = 0; r < fields->rowCount(); ++r) {
            // Each source field maps to the destination field of the same name, and Quads gives no
            // NULL-if text (column 4 empty).
            QCOMPARE(fields->item(r, 2)->text(), fields->item(r, 1)->text());
            QCOMPARE(fields->item(r, 4)->text(), QString());
        }
        Click(tgt, "btnNext");
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        const QString output = Child<QPlainTextEdit>(w->ConvertDialog, "memOutput")->toPlainText();
        // The run's own account of the four statements, all converted and none rejected.
        QVERIFY2(output.contains("Rows read: 4, converted: 4, rejected: 0"), qPrintable(output));
        const std::string x = "http://example.org/", xsd = "http://www.w3.org/2001/XMLSchema#string",
                          lang = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
        // coalesce turns SQL NULL into '<NULL>', which tells it apart from the literals "NULL",
        // "null" and "(null)". Those stay text in the object column, while an IRI object has no
        // datatype or language and the default graph has no name.
        QCOMPARE(Db->Rows("select subject, predicate, coalesce(object, '<NULL>'), coalesce(object_datatype, "
                          "'<NULL>'), coalesce(object_lang, '<NULL>'), coalesce(graph_name, '<NULL>') from "
                          "quads_nulls"),
                 (std::vector<std::string>{
                     x + "a\t" + x + "knows\t" + x + "b\t<NULL>\t<NULL>\t<NULL>",
                     x + "a\t" + x + "name\tNULL\t" + xsd + "\t<NULL>\t<NULL>",
                     x + "a\t" + x + "note\tnull\t" + lang + "\ten\t<NULL>",
                     x + "b\t" + x + "name\t(null)\t" + xsd + "\t<NULL>\t<NULL>",
                 }));
    }

    // The Options dialog's JSON-LD contexts folder: the Quads preview and load of a document whose
    // context lives only there (its address refuses connections), and the folder saved with the
    // session, which the command line then runs alone.
    void contextsFolderFromTheOptions() {
        // The folder that holds the local copy of the context the document refers to.
        const QString contexts =
            QFileInfo(QString(QUANDREL_TEST_DATA) + "/wizard/contexts").absoluteFilePath();
        const QString file = Fixture("remote-context.jsonld");
        const QString url = "http://127.0.0.1:1/contexts/people.jsonld";
        // Clears the window's contexts folder, so a value left earlier in the process cannot let
        // the first block find the context.
        TRdfSourceOptions::SetWindowContextsDir("");
        // Selects Quads, then joins each row's cells from column 1 with single spaces and sorts
        // the rows so that their order does not matter. Empty cells still add a space: a literal
        // with a datatype and no language or graph ends "Ann xsd#string" plus two spaces.
        auto quadsRows = [](TWizardDlg* src) {
            Child<QRadioButton>(src, "rbQuads")->setChecked(true);
            auto* grid = Child<QTableView>(src, "grdData");
            QStringList rows;
            for (int r = 0; r < grid->model()->rowCount(); ++r) {
                QStringList cells;
                for (int c = 1; c < grid->model()->columnCount(); ++c)
                    cells << grid->model()->index(r, c).data().toString();
                rows << cells.join(' ');
            }
            rows.sort();
            return rows;
        };
        const QString s = "http://schema.example/", x = "http://example.org/";
        // The datatype with a leading space and two trailing ones, the trailing ones standing for
        // the empty language and graph cells.
        const QString str = " http://www.w3.org/2001/XMLSchema#string  ";
        const QStringList expected{
            x + "ann " + s + "born 1990-02-13 http://www.w3.org/2001/XMLSchema#date  ",
            x + "ann " + s + "knows " + x + "bob   ",
            x + "ann " + s + "name Ann" + str,
            x + "ann http://www.w3.org/1999/02/22-rdf-syntax-ns#type " + s + "Person   ",
            x + "bob " + s + "name Bob" + str,
            x + "bob http://www.w3.org/1999/02/22-rdf-syntax-ns#type " + s + "Person   ",
        };

        // No folder set: the context is fetched, and the refused address is named.
        {
            // A scope of its own, so this wizard is gone before the options are changed.
            auto w = NewConvertWizard(false);
            w->Start();
            TWizardDlg* src = w->Dialogs[0];
            QVERIFY(OpenOnSourcePage(src, file));
            // Cleared after the open, so LastMessage comes from the Quads preview.
            Db->Messages.clear();
            // The context cannot be fetched, so the Quads preview has no rows, and the message
            // names the refused address.
            QCOMPARE(quadsRows(src), QStringList());
            QVERIFY2(QString::fromStdString(Db->LastMessage()).contains(url), Db->LastMessage().c_str());
        }

        // The Options dialog refuses a folder that does not exist and keeps one that does.
        {
            TLoadOptionDlg options;
            options.show();
            auto* edit = Child<QLineEdit>(&options, "edtContextsDir");
            QVERIFY(Child<QPushButton>(&options, "btnContextsDirBrowse"));
            QCOMPARE(edit->text(), QString());
            // A folder that does not exist: OK leaves the dialog open and reports the full path.
            edit->setText(contexts + "/nowhere");
            Click(&options, "btnOK");
            QVERIFY(options.isVisible());
            QCOMPARE(Db->LastMessage(), "JSON-LD Contexts Folder: \"" +
                                            (contexts + "/nowhere").toStdString() + "\" does not exist.");
            // An existing folder is accepted, and OK closes the dialog.
            edit->setText(contexts);
            QCOMPARE(AuditAccessibility(&options, "Options"), QStringList());
            SaveScreenshot(&options, "wizard-options-contexts");
            Click(&options, "btnOK");
            QVERIFY(!options.isVisible());
        }
        // In the user's settings file, and shown again by the dialog.
        QCOMPARE(TSettings(TSettings::CurrentUserFileName()).ReadString(ProgramSettingsKey, "ContextsDir"),
                 contexts.toStdString());
        // A new dialog reads the saved folder back; the temporary dialog lives until the end of
        // this statement.
        QCOMPARE(Child<QLineEdit>(std::make_unique<TLoadOptionDlg>().get(), "edtContextsDir")->text(),
                 contexts);

        // The preview and the load read the context from the folder.
        Db->Db.Exec("create table remote_context (subject text, predicate text, object text, "
                    "object_datatype text, object_lang text, graph_name text)");
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, file));
        // Cleared after the open, so the check below covers only what the Quads preview reports.
        Db->Messages.clear();
        // With the folder set, the preview gives the six statements of the expected list, and no
        // message at all is raised.
        QCOMPARE(quadsRows(src), expected);
        QCOMPARE(Db->Messages, std::vector<std::string>{});
        Click(src, "btnNext");
        QCOMPARE(w->Current(), w->TargetDialog);
        SetCombo(w->TargetDialog, "cbbDestTable", "remote_context");
        Click(w->TargetDialog, "btnNext");
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        // Two name statements, one each for ann and bob, out of six rows in all.
        const std::string count =
            "select count(*) from remote_context where predicate = 'http://schema.example/name'";
        QCOMPARE(Db->Rows(count), std::vector<std::string>{"2"});
        QCOMPARE(Db->Rows("select count(*) from remote_context"), std::vector<std::string>{"6"});

        // Saved with the session: the command line reads the context from the folder too.
        const QString session = Db->Home.filePath("remote_context.rif");
        // Fills in the session path, answers yes to any question (such as replacing an existing
        // file) and saves.
        WhenModal<TSessionSaveDlg>([&](TSessionSaveDlg* dlg) {
            dlg->edtSessionFile->setText(session);
            dlg->AskYesNo = [](const QString&) { return true; };
            dlg->btnSave->click();
        });
        Click(w->ConvertDialog, "btnSaveConfig");
        QVERIFY(QFileInfo::exists(session));
        // The session file keeps the folder in its [Load] section, so it does not depend on the
        // window's setting.
        QCOMPARE(TIniFile(session.toStdString()).ReadString("Load", "RdfContextsDir", ""),
                 contexts.toStdString());
        // The wizard goes and the window's folder is cleared, so the wizard opened below can only
        // find the context through the session file.
        w.reset();
        TRdfSourceOptions::SetWindowContextsDir("");
        // Emptied so that the count of six below comes from the command-line run alone.
        Db->Db.Exec("truncate remote_context");
        QProcess cli;
        // The command-line program runs the session in a separate process and writes to its own
        // log.
        cli.start(QString(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel",
                  {"session=" + session, "logfile=" + Db->Home.filePath("remote_context.log")});
        QVERIFY(cli.waitForFinished(60000));
        // Any exit code other than rrSuccess fails the test, with the program's stderr as the
        // message.
        QVERIFY2(cli.exitCode() == int(rrSuccess), cli.readAllStandardError().constData());
        QCOMPARE(Db->Rows("select count(*) from remote_context"), std::vector<std::string>{"6"});

        // Opened again with no folder set in the window, the session's own folder is used.
        auto again = NewConvertWizard(false);
        // Loading the session restores its contexts folder, so the Quads preview works again with
        // the window's folder empty.
        again->LoadSessionFile(session.toStdString());
        QCOMPARE(quadsRows(again->Dialogs[0]), expected);
    }

    // RDF/XML as S-P-O into an existing table, upserting on its key.
    void rdfXmlSpoUpsertIntoAnExistingTable() {
        // The key makes upsert possible, and the existing item2 row, whose object is 'old', has to
        // be replaced by the file's values.
        Db->Db.Exec("create table items (subject text primary key, predicate text, object text)");
        Db->Db.Exec("insert into items values ('http://example.org/item2', 'p', 'old')");
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, Fixture("items.rdf")));
        Click(src, "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        QCOMPARE(w->Current(), tgt);
        // A table named like the source file is chosen.
        QCOMPARE(Child<QComboBox>(tgt, "cbbDestTable")->currentText(), QString("items"));
        // The Update Key combo only appears for a load type that needs a key, such as Upsert.
        SetCombo(tgt, "cbbLoadType", "Upsert");
        QVERIFY(Child<QComboBox>(tgt, "cbbUpdateKey")->isVisible());
        SetCombo(tgt, "cbbUpdateKey", "subject");
        // RDF/XML as S-P-O: subject, predicate, object, mapped by name.
        auto* fields = Child<QTableWidget>(tgt, "grdFields");
        QCOMPARE(fields->rowCount(), 3);
        // Row 2 maps the source object to the destination field object.
        QCOMPARE(fields->item(2, 2)->text(), QString("object"));
        Click(tgt, "btnNext");
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        const QString output = Child<QPlainTextEdit>(w->ConvertDialog, "memOutput")->toPlainText();
        QVERIFY(output.contains("Start Convert"));

        // The reader rows cut down to their first three tab-separated fields, to match the three
        // columns of the table.
        std::vector<std::string> expected;
        for (const auto& row : ReaderRows(Fixture("items.rdf"), {"datamode=S-P-O"})) {
            const QStringList parts = QString::fromStdString(row).split('\t');
            expected.push_back((parts.mid(0, 3).join('\t')).toStdString());
        }
        // The account of the rows the command line's log gives, in the window too.
        const QString account = QString("Rows read: %1, converted: %1, rejected: 0").arg(expected.size());
        QVERIFY2(output.contains(account), qPrintable(output));
        // The table holds exactly the reader's rows, so item2's 'old' row was updated rather than
        // added.
        QCOMPARE(Db->Rows("select subject, predicate, object from items"), expected);

        // The session as saved opens again into the same pages ("Open 1 To 1 Session").
        const QString file = Db->Home.filePath("items.rif");
        // Saved straight from the session object, with no save dialog.
        w->Session->SaveToFile(file.toStdString());
        auto again = NewConvertWizard(false);
        again->LoadSessionFile(file.toStdString());
        // A loaded session opens on the summary page, with the pages before it filled from the
        // file.
        QCOMPARE(again->Current(), static_cast<TWizardDlg*>(again->SummaryDialog));
        QCOMPARE(Child<QLineEdit>(again->Dialogs[0], "edtDataFile")->text(), Fixture("items.rdf"));
        QCOMPARE(Child<QComboBox>(again->TargetDialog, "cbbDestTable")->currentText(), QString("items"));
        QCOMPARE(Child<QComboBox>(again->TargetDialog, "cbbLoadType")->currentText(), QString("Upsert"));
        QCOMPARE(Child<QComboBox>(again->TargetDialog, "cbbUpdateKey")->currentText(), QString("subject"));
        auto* map = Child<QTableWidget>(again->TargetDialog, "grdFields");
        QCOMPARE(map->rowCount(), 3);
        // Row 0 is still included and mapped to subject after the round trip through the file.
        QCOMPARE(map->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(map->item(0, 2)->text(), QString("subject"));

        // The main window's "Open 1 To 1 Session" opens the same summary, modal until closed.
        again.reset();
        w.reset();
        bool shown = false;
        WhenModal<TSummaryDlg>([&](TSummaryDlg* dlg) {
            shown = Child<QPlainTextEdit>(dlg, "memSummary")->toPlainText().contains("items");
            Click(dlg, "btnCancel");
        });
        // Opens the saved 1-to-1 session with no parent window. It only returns once the summary
        // dialog has been cancelled.
        RunWizard(nullptr, false, file, {});
        QVERIFY(shown);
    }

    void stepsCaptionsAndCancel() {
        auto one = NewConvertWizard(false);
        QCOMPARE(Captions(*one), (QStringList{"Source", "Target", "Summary", "Convert"}));
        // The first page has no Back button; every page after it does, as Dialogs[1] shows.
        QVERIFY(one->Dialogs[0]->BackButton()->isHidden());
        QVERIFY(!one->Dialogs[1]->BackButton()->isHidden());
        auto n = NewConvertWizard(true);
        // The N-to-1 wizard adds a folder page before the first file's configuration.
        QCOMPARE(Captions(*n), (QStringList{"Open Source", "Source Config", "Target", "Summary", "Convert"}));
        QVERIFY(n->Dialogs[0]->BackButton()->isHidden());
        n->Start();
        QCOMPARE(AuditAccessibility(n->Dialogs[0], "Open Source"), QStringList());
        SaveScreenshot(n->Dialogs[0], "wizard-folder");

        // Cancel on the summary closes every dialog of the wizard.
        one->Start();
        QVERIFY(OpenOnSourcePage(one->Dialogs[0], Fixture("items.rdf")));
        Click(one->Dialogs[0], "btnNext");
        Click(one->TargetDialog, "btnNext");
        QCOMPARE(one->Current(), static_cast<TWizardDlg*>(one->SummaryDialog));
        Click(one->SummaryDialog, "btnBack");
        QCOMPARE(one->Current(), one->TargetDialog);
        Click(one->TargetDialog, "btnNext");
        Click(one->SummaryDialog, "btnCancel");
        // Cancel on the summary closes without a question: Closing is set and no page is current.
        QVERIFY(one->Closing);
        QCOMPARE(one->Current(), nullptr);

        // Cancel on the first page asks about saving only once something was chosen.
        const struct {
            bool NTo1;
            const char* File;
            int Asked;
        } cancels[] = {{false, nullptr, 0}, {true, nullptr, 0}, {false, "items.rdf", 1}};
        for (const auto& c : cancels) {
            auto w = NewConvertWizard(c.NTo1);
            w->Start();
            if (c.File) QVERIFY(OpenOnSourcePage(w->Dialogs[0], Fixture(c.File)));
            QStringList asked;
            // The replaced question records the text and answers No; it is cleared straight after
            // so that later tests meet the real question.
            TWizardMessages::AskSink = [&](const std::string& q) {
                asked << QString::fromStdString(q);
                return false;
            };
            Click(w->Dialogs[0], "btnCancel");
            TWizardMessages::AskSink = nullptr;
            QVERIFY2(asked.size() == c.Asked, qPrintable(asked.join(" | ")));
            QVERIFY(w->Closing);
        }
    }

    // A session saved from the wizard runs from the command line without logon arguments: the
    // save dialog proposes the table's name in the folder last used, and the file's [TargetDB]
    // section names server, port, database and user; the password only when the user chose to
    // keep it ("Save Password"), scrambled, the file then the owner's alone. The run gets no PG*
    // settings but PGPASSWORD when no password was kept.
    void savedSessionRunsFromTheCommandLineAlone() {
        // The same five columns as the people table used in keyboardOnly.
        Db->Db.Exec("create table saved_people (subject text, predicate text, object text, graph_name text, "
                    "object_datatype text)");
        QDir home(Db->Home.path());
        home.mkpath("sessions");
        // A session saved into sessions/ beforehand, so that this is the folder last used and the
        // one the save dialog proposes.
        NewConvertWizard(false)->Session->SaveToFile(home.filePath("sessions/earlier.rif").toStdString());
        // The proposal is the destination table's name with .rif, placed in that folder.
        const QString expectedFile = home.filePath("sessions/saved_people.rif");
        // A reference to the target's logon options, so that SavePassword set here is what the
        // save reads.
        TDBLogonOption& logon = Db->Target->GetLogon()->GetLogonOption();
        const auto p = ServerParams(Db->Name);
        // Without the password first, then with it; the second pass saves over the first pass's
        // file.
        for (const bool keep : {false, true}) {
            logon.SavePassword = keep;
            auto w = NewConvertWizard(false);
            w->Start();
            QVERIFY(OpenOnSourcePage(w->Dialogs[0], Fixture("people.ttl")));
            Click(w->Dialogs[0], "btnNext");
            SetCombo(w->TargetDialog, "cbbDestTable", "saved_people");
            Click(w->TargetDialog, "btnNext");
            Click(w->SummaryDialog, "btnNext");
            QVERIFY(WaitForRun(*w));
            QString proposed;
            WhenModal<TSessionSaveDlg>([&](TSessionSaveDlg* dlg) {
                proposed = dlg->edtSessionFile->text();
                dlg->AskYesNo = [](const QString&) { return true; }; // replace the first pass's file
                dlg->btnSave->click();
            });
            Click(w->ConvertDialog, "btnSaveConfig");
            QCOMPARE(proposed, expectedFile);
            QVERIFY(QFileInfo::exists(expectedFile));
            // Reset at once, so that later tests and sessions do not keep the password.
            logon.SavePassword = false;

            TIniFile ini(expectedFile.toStdString());
            QCOMPARE(ini.ReadString("TargetDB", "Server", ""), p.Host);
            QCOMPARE(ini.ReadString("TargetDB", "Port", ""), p.Port);
            QCOMPARE(ini.ReadString("TargetDB", "Database", ""), Db->Name);
            QCOMPARE(ini.ReadString("TargetDB", "Username", ""), p.User);
            // The password is stored only when kept, and never as the plain text ServerParams
            // gives.
            const std::string stored = ini.ReadString("TargetDB", "Password", "");
            QCOMPARE(stored.empty(), !keep);
            QVERIFY(stored.find(p.Password) == std::string::npos);
            // A kept password leaves the file with no group or other read/write bits.
            if (keep)
                QCOMPARE(QFileInfo(expectedFile).permissions() &
                             (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                         QFile::Permissions());
            // Text files here are UTF-8.
            QCOMPARE(ini.ReadString("Load", "SqlToSqlEncoding", ""), std::string("UTF-8"));

            // Emptied so that the count of 11 below comes only from the command-line run.
            Db->Db.Exec("truncate saved_people");
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The command line gets no server, port, user, database or service from the
            // environment; those have to come from [TargetDB].
            for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE"})
                env.remove(name);
            // PGPASSWORD is removed only when the file holds the password; otherwise it is the
            // run's only source for it.
            if (keep) env.remove("PGPASSWORD");
            QProcess cli;
            cli.setProcessEnvironment(env);
            const QString log = home.filePath("sessions/saved.log");
            cli.start(QString(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel",
                      {"session=" + expectedFile, "logfile=" + log});
            QVERIFY(cli.waitForFinished(60000));
            QFile logFile(log);
            QVERIFY(logFile.open(QIODevice::ReadOnly));
            // On failure the message shows the run's log followed by its stderr.
            QVERIFY2(cli.exitCode() == int(rrSuccess),
                     qPrintable(QString::fromUtf8(logFile.readAll() + cli.readAllStandardError())));
            // Eleven rows, one per statement in people.ttl, as the Quads preview counted.
            QCOMPARE(Db->Rows("select count(*) from saved_people"), std::vector<std::string>{"11"});
        }
    }

    void validationTexts() {
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        // Next with no file name stays on the page and asks for a file.
        Click(src, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("Please select data file."));
        Child<QLineEdit>(src, "edtDataFile")->setText("/no/such/file.ttl");
        Click(src, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("Rdf File: \"/no/such/file.ttl\" not exists."));
        // A file that does not exist keeps the wizard on the source page.
        QCOMPARE(w->Current(), src);

        QVERIFY(OpenOnSourcePage(src, Fixture("people.ttl")));
        Click(src, "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        QCOMPARE(w->Current(), tgt);
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("select table name"));
        // items was created by rdfXmlSpoUpsertIntoAnExistingTable, which runs earlier; its
        // subject, predicate and object match the S-P-O fields.
        SetCombo(tgt, "cbbDestTable", "items");
        // Update needs a key column, so Next stops until one is chosen.
        SetCombo(tgt, "cbbLoadType", "Update");
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("select update key"));
        SetCombo(tgt, "cbbUpdateKey", "subject");
        // Ticking Save To SQL enables the file name and encoding controls and makes a file name
        // required.
        QTest::mouseClick(Child<QCheckBox>(tgt, "chkSaveToSql"), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(Child<QLineEdit>(tgt, "edtSqlFile")->isEnabled());
        QVERIFY(Child<QComboBox>(tgt, "cbbEncoding")->isEnabled());
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("enter SQL file name"));
        // Unticked again, so that the later checks go on to the field map.
        QTest::mouseClick(Child<QCheckBox>(tgt, "chkSaveToSql"), Qt::LeftButton, {}, QPoint(5, 5));

        auto* fields = Child<QTableWidget>(tgt, "grdFields");
        // With no field included, Next asks for table fields.
        Click(tgt, "btnSelectNone");
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("please select table fields."));
        Click(tgt, "btnSelectAll");
        QCOMPARE(fields->item(2, 0)->checkState(), Qt::Checked);
        // A blank destination for row 2 is reported with 1-based numbering, as field #3.
        fields->item(2, 2)->setText("");
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("please config field #3"));
        fields->item(2, 2)->setText("object");
        // Row 1 mapped to subject, which row 0 already uses: the message names field #2 against
        // #1, and the grid's current row moves to row 1.
        fields->item(1, 2)->setText("subject");
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("field #2 should not same as field #1 please change it."));
        QCOMPARE(fields->currentRow(), 1);
        fields->item(1, 2)->setText("predicate");
        // Leaving out row 0 drops subject, the chosen update key, and Next names that key.
        SetInclude(fields, 0, false);
        Click(tgt, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("Please check Update Key: subject"));
        QCOMPARE(w->Current(), tgt);

        // A saved session whose class is no longer in the file.
        const QString rif = Db->Home.filePath("gone.rif");
        QFile f(rif);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[Load]\r\nConvertType=RdfToTable\r\nSourceType=Rdf\r\nDestType=Table\r\nSourceStoreType="
                 "File\r\n"
                 "SourceFile=" +
                 Fixture("people.ttl") +
                 "\r\nRdfDataMode=Relational\r\nRdfClassType=ex:Gone\r\n"
                 "DestSchema=public\r\nDestTable=items\r\nLoadType=0\r\n")
                    .toUtf8());
        f.close();
        auto loaded = NewConvertWizard(false);
        loaded->LoadSessionFile(rif.toStdString());
        // The missing class is reported while loading; the message is looked for anywhere in
        // Messages, since more may follow it.
        QVERIFY(std::find(Db->Messages.begin(), Db->Messages.end(),
                          "RdfClassType: \"ex:Gone\" not exists.") != Db->Messages.end());
    }

    void everyWindowIsAccessible() {
        auto w = NewConvertWizard(false);
        w->Start();
        const QStringList names{"Source", "Target", "Summary", "Convert"};
        // Each page is shown before the audit, since the audit works on the widgets as displayed.
        for (int i = 0; i < 4; ++i) {
            w->Dialogs[i]->show();
            QCOMPARE(AuditAccessibility(w->Dialogs[i], names[i]), QStringList());
        }
        TLoadOptionDlg options;
        QCOMPARE(options.windowTitle(), QString("Options"));
        // varchar(255) is one of the default field types on offer.
        QVERIFY(options.DefaultFieldType()->findText("varchar(255)") >= 0);
        options.show();
        QCOMPARE(AuditAccessibility(&options, "Options"), QStringList());
        SaveScreenshot(&options, "wizard-options");
        // Choosing text and pressing OK writes DefaultFieldType=text to the config ini file, which
        // is read back as raw bytes below.
        options.DefaultFieldType()->setCurrentIndex(options.DefaultFieldType()->findText("text"));
        Click(&options, "btnOK");
        QVERIFY(!options.isVisible());
        QFile config(QString::fromStdString(TPlaces::ConfigIniFile()));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QVERIFY(config.readAll().contains("DefaultFieldType=text"));
        // Clears the choice and writes the file again, so that text does not carry into later
        // proposals.
        TDBImportSettings::DefaultFieldType.clear();
        TDBImportSettings::SaveToFile(TPlaces::ConfigIniFile());
        TSelectSourceFileTypeDlg ask;
        // With the format choice hidden, the dialog still reports File as the source kind.
        ask.HideFormatChoice();
        ask.show();
        QCOMPARE(ask.windowTitle(), QString("Select Convert Type"));
        QCOMPARE(ask.GetSourceFrom(), std::string("File"));
        QCOMPARE(AuditAccessibility(&ask, "Select Convert Type"), QStringList());
    }

    // A file over 20 MiB: S-P-O and Quads (both read it batch by batch) but not Relational, the
    // first batch previewed and said so, and a cached structure that a previous pass left on a
    // later batch is shown from its start. The Quads preview reads the first batch, not the file.
    void largeFileShowsItsFirstBatch() {
        // About 77 bytes a line over 300000 lines is about 23 MB, beyond the 20 MiB the assertion
        // below requires.
        const QString file = Db->Home.filePath("large.nt");
        {
            std::FILE* f = std::fopen(file.toUtf8().constData(), "wb");
            for (long long i = 0; i < 300000; ++i)
                std::fprintf(
                    f, "<http://example.org/s%lld> <http://example.org/name> \"Name number %lld\" .\n", i, i);
            std::fclose(f);
        }
        QVERIFY(QFileInfo(file).size() > 20LL * 1024 * 1024);
        // The wizard uses the same cache instance for the same file. Moving to row 100000 leaves
        // the cached structure on a later batch, which the source page has to rewind.
        auto fs = TRdfFileStructCache::Instance().GetFileStruct(file.toStdString());
        QVERIFY(fs->IsPaged());
        // Row 100000 lies past the first batch, which makes BatchIndex greater than zero.
        fs->GotoRow(100000);
        QVERIFY(fs->BatchIndex() > 0);
        fs->CloseRows();

        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, file));
        // The view switch stays enabled, but Relational cannot be chosen for a paged file; S-P-O
        // is the default.
        QVERIFY(Child<QWidget>(src, "rgDataViewAs")->isEnabled());
        QVERIFY(Child<QRadioButton>(src, "rbSPO")->isChecked());
        QVERIFY(!Child<QRadioButton>(src, "rbRelational")->isEnabled());
        // The note tells the user that only the first batch is shown.
        QVERIFY(Child<QLabel>(src, "lblPreviewNote")->isVisible());
        auto* grid = Child<QTableView>(src, "grdData");
        // The preview shows 100 rows of the first batch, starting at s0.
        QCOMPARE(grid->model()->rowCount(), 100);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("http://example.org/s0"));
        // The structure that was left on a later batch is back on batch 0.
        QCOMPARE(fs->BatchIndex(), 0);

        auto* quads = Child<QRadioButton>(src, "rbQuads");
        QVERIFY(quads->isEnabled());
        // Times the switch to Quads alone, to check that it reads a batch and not the whole file.
        QElapsedTimer clock;
        clock.start();
        quads->setChecked(true);
        const qint64 ms = clock.elapsed();
        qInfo("Quads preview of a %lld-byte file: %lld ms", static_cast<long long>(QFileInfo(file).size()),
              static_cast<long long>(ms));
        // Seven columns: the row number and the six Quads columns.
        QCOMPARE(grid->model()->columnCount(), 7); // the row number and the six Quads columns
        QCOMPARE(grid->model()->rowCount(), 100);
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QString("http://example.org/s0"));
        QCOMPARE(grid->model()->index(0, 3).data().toString(), QString("Name number 0"));
        // Only the first batch was read: the file goes on past it.
        QVERIFY(fs->IsQuads());
        QCOMPARE(fs->BatchIndex(), 0);
        // The loader has more to read, and fewer than all 300000 statements have been counted, so
        // only part of the file was parsed. The elapsed ms becomes the message.
        QVERIFY(fs->SettledLoader() && fs->Loader->HasMore());
        QVERIFY2(fs->SettledLoader()->StatementCount < 300000, qPrintable(QString::number(ms)));
        // A ten-second ceiling on the Quads switch.
        QVERIFY2(ms < 10000, "the Quads preview took too long");
        QVERIFY(Child<QLabel>(src, "lblPreviewNote")->isVisible());
        SaveScreenshot(src, "wizard-source-large-quads");
    }

    void jsonLdPreviewsTwentyRows() {
        // Thirty nodes in one @graph, each with an @id and a name.
        const QString file = Db->Home.filePath("many.jsonld");
        {
            std::FILE* f = std::fopen(file.toUtf8().constData(), "wb");
            std::fprintf(f, "{\"@context\": {\"name\": \"http://example.org/name\"}, \"@graph\": [");
            for (int i = 0; i < 30; ++i)
                std::fprintf(f, "%s{\"@id\": \"http://example.org/n%d\", \"name\": \"N%d\"}", i ? "," : "", i,
                             i);
            std::fprintf(f, "]}\n");
            std::fclose(f);
        }
        auto w = NewConvertWizard(false);
        w->Start();
        QVERIFY(OpenOnSourcePage(w->Dialogs[0], file));
        // The JSON-LD preview stops at 20 rows although the file has 30 subjects.
        QCOMPARE(Child<QTableView>(w->Dialogs[0], "grdData")->model()->rowCount(), 20);
    }

    // A table chosen by name takes the exact-case one; another case finds the first match.
    void tableNamesPreferTheExactCase() {
        // Two names differing only in case, plus a longer name that starts with one of them.
        QComboBox list;
        list.addItems({"Orders", "orders", "ORDERS2"});
        // The exact case wins: "orders" gives 1 and "Orders" gives 0.
        QCOMPARE(IndexOfName(&list, "orders"), 1);
        QCOMPARE(IndexOfName(&list, "Orders"), 0);
        // With no exact match the first case-insensitive match is taken (0). A prefix alone
        // matches nothing (-1).
        QCOMPARE(IndexOfName(&list, "ORDERS"), 0);
        QCOMPARE(IndexOfName(&list, "order"), -1);
    }

    // The run goes on a worker thread: the window stays live, a second run cannot start, closing
    // asks first (No keeps the run), and Stop ends it "Partly" within a second with every row
    // accounted for: the table holds exactly the rows the log reports.
    void stopDuringARun() {
        // 400000 statements, so that the run is still going when Stop is pressed.
        const QString file = Db->Home.filePath("stopme.nt");
        {
            std::FILE* f = std::fopen(file.toUtf8().constData(), "wb");
            for (long long i = 0; i < 400000; ++i)
                std::fprintf(f, "<http://example.org/s%lld> <http://example.org/p> \"v%lld\" .\n", i, i);
            std::fclose(f);
        }
        Db->Db.Exec("create table stopme (subject text, predicate text, object text)");
        auto w = NewConvertWizard(false);
        w->Start();
        QVERIFY(OpenOnSourcePage(w->Dialogs[0], file));
        Click(w->Dialogs[0], "btnNext");
        // The table named like the file is chosen.
        QCOMPARE(Child<QComboBox>(w->TargetDialog, "cbbDestTable")->currentText(), QString("stopme"));
        Click(w->TargetDialog, "btnNext");
        const QString log = Db->Home.filePath("stopme.log");
        // The log path goes into both the session and the summary's edit, so that the run writes
        // the log read below.
        w->Session->Misc.LogFile = log.toStdString();
        Child<QLineEdit>(w->SummaryDialog, "edtLogFile")->setText(log);
        // A reference to the runner, so that its question, result and timings can be checked after
        // the run.
        TConvertRunner& runner = *w->Configuration->Execute->Runner;
        int asked = 0;
        // The replaced question counts how often it is asked and answers No, keeping the run
        // going.
        runner.AskYesNo = [&](QWidget*, const QString&) {
            ++asked;
            return false;
        };
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(w->Running());
        // Progress above zero shows that rows are being written before the checks that need a run
        // under way.
        QTRY_VERIFY_WITH_TIMEOUT(Child<QProgressBar>(w->ConvertDialog, "pbConvert")->value() > 0, 20000);
        // While a run is going, a second Run is refused with false.
        QVERIFY(!w->Configuration->Execute->Run()); // no second run while one goes
        // Closing asks once; the No answer keeps the page open, the wizard not closing and the run
        // going.
        w->ConvertDialog->close();
        QCOMPARE(asked, 1);
        QVERIFY(w->ConvertDialog->isVisible() && !w->Closing && w->Running());
        // The rate label fills in during the run and shows rows per second.
        QTRY_VERIFY_WITH_TIMEOUT(!Child<QLabel>(w->ConvertDialog, "lblRate")->text().isEmpty(), 10000);
        QVERIFY2(Child<QLabel>(w->ConvertDialog, "lblRate")->text().contains("rows/s"),
                 qPrintable(Child<QLabel>(w->ConvertDialog, "lblRate")->text()));
        SaveScreenshot(w->ConvertDialog, "wizard-convert-running");
        Click(w->ConvertDialog, "btnStop");
        // After Stop, the runner has to finish within 1000 ms, and its own stop latency has to
        // stay under a second as well.
        QVERIFY(runner.WaitForFinished(1000));
        QVERIFY2(runner.StopLatencyMs() < 1000, std::to_string(runner.StopLatencyMs()).c_str());
        QTRY_VERIFY(!w->Running());
        // A stopped run ends as rrPartly, and the output says Stopped.
        QCOMPARE(runner.Result(), int(rrPartly));
        QVERIFY(Child<QPlainTextEdit>(w->ConvertDialog, "memOutput")->toPlainText().contains("Stopped"));
        // Some rows, but not all 400000, were written before Stop.
        const long long written = std::stoll(Db->Rows("select count(*) from stopme").front());
        QVERIFY2(written > 0 && written < 400000, std::to_string(written).c_str());
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The log's total matches the rows in the table exactly, so every row written is accounted
        // for.
        QVERIFY2(text.contains(QString("Total Convert Records: %1").arg(written)), qPrintable(text));
        // With the run over, Close is enabled and Stop is not.
        QVERIFY(Child<QPushButton>(w->ConvertDialog, "btnClose")->isEnabled());
        QVERIFY(!Child<QPushButton>(w->ConvertDialog, "btnStop")->isEnabled());
        SaveScreenshot(w->ConvertDialog, "wizard-convert-stopped");
        QCOMPARE(AuditAccessibility(w->ConvertDialog, "Convert"), QStringList());
    }

    // "Url" in Select Convert Type: the address page downloads the file (served on 127.0.0.1)
    // with progress, the source page opens it, and the run converts it.
    void urlSourceDownloadedAndConverted() {
        // 5000 S-P-O lines, each with its own subject, served as the download body.
        std::string body;
        for (int i = 0; i < 5000; ++i)
            body += "<http://e.org/u" + std::to_string(i) + "> <http://e.org/p> \"u" + std::to_string(i) +
                    "\" .\n";
        // The local server counts its GET requests in Gets, which is checked once the download is
        // done.
        TLocalHttpServer server(body);
        Db->Db.Exec("create table urlrows (subject text, predicate text, object text)");
        QVERIFY(TWizardPageRegistry::Instance().Has("Rdf", "Url"));
        // The third argument picks the "Url" source page, which the registry check above confirms
        // exists.
        auto w = NewConvertWizard(false, nullptr, "Url");
        w->Start();
        // The first page is the URL page itself; qobject_cast gives null for any other page type.
        auto* page = qobject_cast<TOpenUrlPage*>(w->Dialogs[0]);
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->windowTitle(), QString("Url"));
        const QString saveTo = Db->Home.filePath("fromurl.nt");
        Child<QLineEdit>(page, "edtUrl")->setText(server.Url("data/people.nt"));
        Child<QLineEdit>(page, "edtSaveToFileName")->setText(saveTo);
        // Save File downloads to the given name; the test waits until the controller reports it
        // complete and no longer running.
        Click(page, "btnSaveFile");
        QTRY_VERIFY_WITH_TIMEOUT(page->Controller().IsComplete() && !page->Controller().IsRunning(), 20000);
        auto* bar = Child<QProgressBar>(page, "pgSaveFile");
        // The bar has a real maximum and ends full, and the saved file has the size of the body.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(QFileInfo(saveTo).size(), qint64(body.size()));
        SaveScreenshot(page, "wizard-url");
        // The joined list is empty only when the audit found no problem.
        QCOMPARE(AuditAccessibility(page, "Open Url").join("; "), QString());
        Click(page, "btnNext");
        // Next moves on without waiting, so QTRY polls. The cast reaches SourceDialog, which
        // belongs to the 1-to-1 wizard.
        QTRY_COMPARE(w->Current(), static_cast<T1To1Wizard*>(w.get())->SourceDialog);
        // Exactly one GET: a finished download is not fetched again by Next.
        QCOMPARE(server.Gets.load(), 1); // complete: Next did not fetch it again
        Click(w->Current(), "btnNext");
        QCOMPARE(w->Current(), w->TargetDialog);
        SetCombo(w->TargetDialog, "cbbDestTable", "urlrows");
        Click(w->TargetDialog, "btnNext");
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        auto* preview = Child<QTableWidget>(w->SummaryDialog, "grdPreview");
        // Row 0 holds the headings and rows 1 to 10 the first ten sample rows. Column 0 numbers
        // the rows from 1, and column 3 is object.
        QCOMPARE(preview->rowCount(), 11); // the headings, then 10 sample rows
        QCOMPARE(preview->item(0, 1)->text(), QString("subject"));
        QCOMPARE(preview->item(0, 3)->text(), QString("object"));
        QCOMPARE(preview->item(1, 0)->text(), QString("1"));
        QCOMPARE(preview->item(1, 3)->text(), QString("u0"));
        SaveScreenshot(w->SummaryDialog, "wizard-summary-url");
        QCOMPARE(AuditAccessibility(w->SummaryDialog, "Summary").join("; "), QString());
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        SaveScreenshot(w->ConvertDialog, "wizard-convert-url-done");
        // 5000 rows with 5000 distinct subjects, so each downloaded line arrived once.
        QCOMPARE(Db->Rows("select count(*), count(distinct subject) from urlrows"),
                 std::vector<std::string>{"5000\t5000"});
        // The session keeps the address as its source's url option.
        QCOMPARE(w->Session->SourceSet->Source->GetOption("url"), server.Url("data/people.nt").toStdString());
    }

    // The database tree's "Create Table": the Create Table dialog without a source starts with an
    // empty column grid the user fills; OK creates the table in the schema proposed.
    // "Create New Table" proposes from the source: S-P-O columns are text whatever the first
    // objects are (here all numbers); a Relational column of numbers is an integer column; text
    // is text, never a length-limited type.
    void createTableProposalTypes() {
        // The file's first twelve objects are whole numbers and the next twelve are labels, so the
        // sample's objects are all numbers.
        QTemporaryDir dir;
        const std::string file = (dir.path() + "/numbers.nt").toStdString();
        {
            std::ofstream out(file);
            // The numbers first: the sample's objects are all numbers.
            for (int i = 0; i < 12; ++i)
                out << "<http://e/s" << i << "> <http://e/n> \"" << i << "\" .\n";
            for (int i = 0; i < 12; ++i)
                out << "<http://e/s" << i << "> <http://e/label> \"item " << i << "\" .\n";
        }
        // S-P-O keeps every column as text. Relational gives n integer (all its values are whole
        // numbers) and label text.
        const std::map<std::string, std::map<std::string, std::string>> expected = {
            {"S-P-O", {{"subject", "text"}, {"predicate", "text"}, {"object", "text"}}},
            {"Relational", {{"subject", "text"}, {"n", "integer"}, {"label", "text"}}}};
        for (const auto& [mode, columns] : expected) {
            TRdfSourceOptions source;
            // Only the options and a creator are needed: the proposal is made with no wizard.
            source.SetItemFile(file);
            source.DataMode = mode;
            TPostgresTableCreator creator;
            const TTableProposal proposal = ProposeTable(source, creator);
            std::map<std::string, std::string> types;
            for (const auto& c : proposal.Columns)
                types[c.Name] = c.Type;
            for (const auto& [name, type] : columns)
                QCOMPARE(types[name], type);
        }
    }

    // A table made with "Create New Table" takes a later value that outgrows the type proposed
    // from the first rows: the column widens, every row lands. A column the user typed in the
    // dialog keeps its type.
    void createdTableWidensForALaterValue() {
        // Forty subjects, each with an n and an m. n is a whole number except at i = 30, which is
        // 400 x's; m is a whole number except at i = 35, which is 3.5.
        QTemporaryDir dir;
        const QString file = dir.path() + "/growing.nt";
        {
            std::ofstream out(file.toStdString());
            for (int i = 0; i < 40; ++i)
                out << "<http://e/s" << i << "> <http://e/n> \"" << (i == 30 ? std::string(400, 'x') : std::to_string(i))
                    << "\" .\n<http://e/s" << i << "> <http://e/m> \"" << (i == 35 ? "3.5" : std::to_string(i))
                    << "\" .\n";
        }
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        QVERIFY(OpenOnSourcePage(src, file));
        Click(src, "rbRelational");
        Click(src, "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        QCOMPARE(w->Current(), tgt);
        bool proposed = false;
        // Names the table and changes m to bigint by hand, while n keeps its proposed type.
        WhenModal<TCreateTableDlg>([&](TCreateTableDlg* dlg) {
            Child<QLineEdit>(dlg, "edtTableName")->setText("growing");
            auto* cols = Child<QTableWidget>(dlg, "grdColumns");
            for (int r = 0; r < cols->rowCount(); ++r)
                if (cols->item(r, 0)->text() == "m") cols->item(r, 1)->setText("bigint"); // typed by hand
            proposed = true;
            Click(dlg, "btnOK");
            if (dlg->isVisible()) dlg->reject();
        });
        Click(tgt, "btnNewTable");
        QVERIFY(proposed);
        QCOMPARE(Child<QComboBox>(tgt, "cbbDestTable")->currentText(), QString("growing"));
        // n is created as integer, proposed from the first rows where every value is a whole
        // number.
        QCOMPARE(Db->Rows("select data_type from information_schema.columns where table_name = 'growing' "
                          "and column_name = 'n'"),
                 std::vector<std::string>{"integer"});
        Click(tgt, "btnNext");
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        // After the run n has widened to text for the 400-character value, while the hand-typed m
        // stays bigint. Ordered by name, m comes first.
        QCOMPARE(Db->Rows("select data_type from information_schema.columns where table_name = 'growing' "
                          "and column_name in ('n', 'm') order by column_name"),
                 (std::vector<std::string>{"bigint", "text"}));
        // Only the row whose hand-typed m is no whole number is refused.
        QCOMPARE(Db->Rows("select count(*) || ' ' || count(*) filter (where length(n) = 400) from growing"),
                 std::vector<std::string>{"39 1"});
    }

    void createTableWithoutSource() {
        int rowsAtStart = -1;
        QString schema;
        // Opened with no source, the grid starts with no rows, and the proposed schema is the one
        // passed to ShowCreateTable.
        WhenModal<TCreateTableDlg>([&](TCreateTableDlg* dlg) {
            auto* grid = Child<QTableWidget>(dlg, "grdColumns");
            rowsAtStart = grid->rowCount();
            schema = Child<QComboBox>(dlg, "cbbSchema")->currentText();
            Child<QLineEdit>(dlg, "edtTableName")->setText("handmade");
            // Each Insert Column adds a row, which is filled in before the next one is added.
            Click(dlg, "btnInsertColumn");
            grid->item(0, 0)->setText("id");
            grid->item(0, 1)->setText("integer");
            grid->setCurrentCell(0, 0);
            Click(dlg, "btnInsertColumn");
            grid->item(1, 0)->setText("label");
            grid->item(1, 1)->setText("text");
            QCOMPARE(AuditAccessibility(dlg, "Create Table").join("; "), QString());
            Click(dlg, "btnOK");
        });
        // Returns true once OK has created the table; the catalogue then lists both columns with
        // their types.
        QVERIFY(ShowCreateTable(nullptr, "public"));
        QCOMPARE(rowsAtStart, 0);
        QCOMPARE(schema, QString("public"));
        QCOMPARE(Db->Rows("select column_name || ' ' || data_type from information_schema.columns where "
                          "table_name = 'handmade'"),
                 (std::vector<std::string>{"id integer", "label text"}));
    }

    // The summary preview: a source column not taken keeps its place at width 0, and the headings
    // are the destination fields in the order of the taken columns.
    void summaryPreviewFollowsTheFieldMap() {
        // Four source columns with only 0, 2 and 3 taken, and two destination names.
        TRdfSourceOptions source;
        source.ColumnNames = {"s", "p", "o", "g"};
        source.SelectedIndexes = {"0", "2", "3"};
        source.SampleRows = {{"a", "b", "c", "d"}, {"e", "f", "g", "h"}, {"i", "j", "k", "l"}};
        const auto layout = SummaryPreviewLayout(source, {"subj", "obj"});
        // One entry per grid column: the row number first, then s, p, o and g. s gets subj and o
        // gets obj; p is not taken and is hidden at grid column 2; g gets no heading because only
        // two names were given.
        QCOMPARE(layout.Headings, (std::vector<std::string>{"", "subj", "", "obj", ""}));
        QCOMPARE(layout.Hidden, (std::vector<bool>{false, false, true, false, false}));
        QTableWidget grid;
        FillSummaryPreview(&grid, layout);
        QCOMPARE(grid.columnCount(), 5);
        // Four rows: the headings row and then the three samples. Row 3 is numbered "3" and ends
        // with the last sample's g value, "l".
        QCOMPARE(grid.rowCount(), 4);
        QVERIFY(grid.isColumnHidden(2));
        QCOMPARE(grid.item(3, 0)->text(), QString("3"));
        QCOMPARE(grid.item(3, 4)->text(), QString("l"));
        // A column takes at most 200 pixels.
        QVERIFY(grid.columnWidth(1) <= 200);
        // Twenty-five sample rows give a layout of only ten rows.
        source.SampleRows.assign(25, {"x", "y", "z", "w"});
        QCOMPARE(SummaryPreviewLayout(source, {}).Rows.size(), std::size_t(10));
        // An empty layout still leaves two columns, the second 64 pixels wide.
        FillSummaryPreview(&grid, {});
        QCOMPARE(grid.columnCount(), 2);
        QCOMPARE(grid.columnWidth(1), 64);
    }

    // N to 1 over three files, one of them unreadable when its turn comes (removed once the run is
    // under way; the tests run as root, so permissions cannot make it unreadable): the run reports "Total 3
    // files" with one failed, the table holds the other two files' rows and the file grid a row per file. The
    // session is saved through the "Save Session" dialog, reopened through RunWizard with every page restored
    // and run again, then run by the command-line program with the same table content.
    void setRunSaveReopenAndCommandLine() {
        QDir home(Db->Home.path());
        home.mkpath("set");
        const QString folder = home.filePath("set");
        // Writes each file in binary mode, so the text lands byte for byte.
        auto write = [&](const char* name, const std::string& text) {
            std::FILE* f = std::fopen((folder + "/" + name).toUtf8().constData(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        };
        std::string big;
        // a.nt has 30000 statements, which keeps the run busy long enough for c.nt to be removed
        // before its turn.
        for (int i = 0; i < 30000; ++i)
            big += "<http://e.org/a" + std::to_string(i) + "> <http://e.org/p> \"a\" .\n";
        write("a.nt", big);
        write("b.nt", "<http://e.org/b1> <http://e.org/p> \"three\" .\n<http://e.org/b2> <http://e.org/p> "
                      "\"four\" .\n<http://e.org/b3> <http://e.org/p> \"five\" .\n");
        write("c.nt", "<http://e.org/c1> <http://e.org/p> \"six\" .\n");
        Db->Db.Exec("create table setrows (subject text, predicate text, object text)");
        // Rows of "count\tobject". a.nt gives 30000 rows of "a" and b.nt one row each of three,
        // four and five; c.nt's six is missing because the file is removed.
        const std::vector<std::string> expected = {"1\tfive", "1\tfour", "1\tthree", "30000\ta"};
        const std::string query = "select count(*), object from setrows group by object";

        auto w = NewConvertWizard(true);
        w->Start();
        TWizardDlg* folderPage = w->Dialogs[0];
        Child<QLineEdit>(folderPage, "edtDataFolder")->setText(folder);
        // The filter is set through the combo's edit text.
        Child<QComboBox>(folderPage, "cbbFilter")->setEditText("*.nt");
        Click(folderPage, "btnNext");
        QCOMPARE(w->Current(), w->Dialogs[1]);
        Click(w->Dialogs[1], "btnNext");
        QCOMPARE(w->Current(), w->TargetDialog);
        SetCombo(w->TargetDialog, "cbbDestTable", "setrows");
        Click(w->TargetDialog, "btnNext");
        QCOMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(w->Running());
        // Removed once the run is going, so that c.nt was listed among the files but fails when
        // its turn comes.
        QVERIFY(QFile::remove(folder + "/c.nt"));
        QVERIFY(WaitForRun(*w));
        const QString out = Child<QPlainTextEdit>(w->ConvertDialog, "memOutput")->toPlainText();
        QVERIFY2(out.contains("Total 3 files"), qPrintable(out));
        QVERIFY2(out.contains("Failed (partly) 1 files"), qPrintable(out));
        QCOMPARE(Db->Rows(query), expected);
        auto* grid = Child<QTableWidget>(w->ConvertDialog, "grdFiles");
        QCOMPARE(grid->rowCount(), 3);
        QStringList outcomes;
        // Each file's row as name=status:count, sorted so that the order of the files does not
        // matter. The failed file has an empty count.
        for (int r = 0; r < 3; ++r)
            outcomes << QFileInfo(grid->item(r, 0)->text()).fileName() + "=" + grid->item(r, 1)->text() +
                            ":" + grid->item(r, 2)->text();
        outcomes.sort();
        QCOMPARE(outcomes, (QStringList{"a.nt=Success:30000", "b.nt=Success:3", "c.nt=Failed:"}));
        // The file bar counts the files converted, of all the files.
        QCOMPARE(Child<QProgressBar>(w->ConvertDialog, "pbBatch")->maximum(), 3);
        QCOMPARE(Child<QProgressBar>(w->ConvertDialog, "pbBatch")->value(), 2);
        SaveScreenshot(w->ConvertDialog, "wizard-convert-set");
        QCOMPARE(AuditAccessibility(w->ConvertDialog, "Convert set").join("; "), QString());

        // Save Session through its dialog.
        const QString sessionFile = home.filePath("set-session.rin");
        bool dialogSeen = false;
        WhenModal<TSessionSaveDlg>([&](TSessionSaveDlg* dlg) {
            dialogSeen = true;
            dlg->edtSessionFile->setText(sessionFile);
            dlg->btnSave->click();
        });
        Click(w->ConvertDialog, "btnSaveConfig");
        QVERIFY(dialogSeen);
        QVERIFY(QFileInfo::exists(sessionFile));
        // The saved file joins the recent sessions list of this wizard kind.
        const auto recent = RecentSessions(w->Session->KindSetting.ListName);
        QVERIFY(std::find(recent.begin(), recent.end(), sessionFile.toStdString()) != recent.end());
        // Unchanged since saving: closing asks nothing.
        int asked = 0;
        // The replaced question counts any question asked. Closing right after saving asks none.
        TWizardMessages::AskSink = [&](const std::string&) {
            ++asked;
            return false;
        };
        Click(w->ConvertDialog, "btnClose");
        QTRY_VERIFY(w->Closing);
        QCOMPARE(asked, 0);
        // The wizard is gone before the session is reopened from the file.
        w.reset();

        // Reopened through RunWizard: the pages show the saved session; run it again.
        Db->Db.Exec("truncate setrows");
        QString restored;
        // RunWizard only returns when the wizard closes, so the timer drives it from inside its
        // event loop. Every 20 ms the timer looks for a visible summary dialog and stops once it
        // finds one.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* summary = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "SummaryDlg" && top->isVisible()) summary = top;
            if (!summary) return;
            poll.stop();
            QString folderText, tableText;
            // Reads back the folder page and the table page, which are found among the top-level
            // widgets by objectName.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == "FolderChoiceDlg")
                    folderText = Child<QLineEdit>(top, "edtDataFolder")->text() + "|" +
                                 Child<QComboBox>(top, "cbbFilter")->currentText() + "|";
                if (top->objectName() == "SetTableDlg")
                    tableText = Child<QComboBox>(top, "cbbDestTable")->currentText() + "|";
            }
            restored = folderText + tableText;
            // Starts the run, then waits up to 60 s for Close to be enabled, which marks the end
            // of the run, and clicks it. That click lets RunWizard return.
            Click(summary, "btnNext");
            QWidget* convert = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "ConvertDlg" && top->isVisible()) convert = top;
            QElapsedTimer t;
            t.start();
            while (convert && !Child<QPushButton>(convert, "btnClose")->isEnabled() && t.elapsed() < 60000)
                QTest::qWait(10);
            if (convert) Click(convert, "btnClose");
        });
        poll.start();
        // Opens the N-to-1 session; the timer above does all the clicking.
        RunWizard(nullptr, true, sessionFile, {});
        // Cleared only now, so that the reopened run is also checked for questions.
        TWizardMessages::AskSink = nullptr;
        // Folder, filter and table as saved, joined with "|".
        QCOMPARE(restored, folder + "|*.nt|setrows|");
        QCOMPARE(Db->Rows(query), expected);
        QCOMPARE(asked, 0);

        // The command-line program runs the saved session to the same table content.
        Db->Db.Exec("truncate setrows");
        const auto p = ServerParams(Db->Name);
        QProcess cli;
        const QString log = home.filePath("cli.log");
        // Here the logon is given on the command line as postgres_* arguments.
        cli.start(QString(QUANDREL_BINARY_DIR) + "/apps/quandrel/quandrel",
                  {"session=" + sessionFile, "logfile=" + log,
                   QString::fromStdString("postgres_server=" + p.Host),
                   QString::fromStdString("postgres_port=" + p.Port),
                   QString::fromStdString("postgres_database=" + Db->Name),
                   QString::fromStdString("postgres_username=" + p.User),
                   QString::fromStdString("postgres_password=" + p.Password)});
        QVERIFY(cli.waitForFinished(60000));
        QFile logFile(log);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(logFile.readAll());
        QVERIFY2(cli.exitCode() == int(rrSuccess), qPrintable(logText));
        // Only two files now, since c.nt no longer exists, and the table matches the window's run.
        QVERIFY2(logText.contains("Total 2 files"), qPrintable(logText));
        QCOMPARE(Db->Rows(query), expected);
    }

    // N to 1: the folder, then its first file on the source page, then the target.
    void folderThenFirstFile() {
        auto w = NewConvertWizard(true);
        w->Start();
        TWizardDlg* folder = w->Dialogs[0];
        // Next with no folder asks for one.
        Click(folder, "btnNext");
        QCOMPARE(Db->LastMessage(), std::string("Please select data folder."));
        Child<QLineEdit>(folder, "edtDataFolder")->setText(FixtureDir());
        Child<QComboBox>(folder, "cbbFilter")->setEditText("*.ttl");
        // Editing the folder shows the hint at Preview (for 5 seconds).
        auto* hint = Child<QLabel>(folder, "hintPreview");
        // Editing the folder shows the Preview hint, and clicking Preview hides it again.
        QVERIFY(!hint->isHidden());
        QCOMPARE(hint->text(), QString("Click \"Preview\" button to see the chanage"));
        Click(folder, "btnPreview");
        QVERIFY(hint->isHidden());
        // The dependent switches, and the Move To Folder checks in order.
        auto* asColumn = Child<QCheckBox>(folder, "chkFileNameAsColumn");
        // Without Extension is enabled only while File Name As Column is ticked.
        QVERIFY(!Child<QCheckBox>(folder, "chkWithoutExt")->isEnabled());
        asColumn->setChecked(true);
        QVERIFY(Child<QCheckBox>(folder, "chkWithoutExt")->isEnabled());
        asColumn->setChecked(false);
        auto* move = Child<QLineEdit>(folder, "edtMoveToFolder");
        // The Move To Folder field is enabled only while Move Files is ticked.
        QVERIFY(!move->isEnabled());
        Child<QCheckBox>(folder, "chkMoveFiles")->setChecked(true);
        QVERIFY(move->isEnabled());
        // The checks in order: empty, a folder that does not exist, then the data folder itself.
        // The third is the data folder with a trailing slash, which still counts as the same
        // folder.
        const struct {
            QString Folder;
            std::string Message;
        } moves[] = {{"", "Please select Move To Folder."},
                     {FixtureDir() + "/nowhere",
                      "The Move To Folder \"" + (FixtureDir() + "/nowhere").toStdString() + "\" not exists."},
                     {FixtureDir() + "/", "The Move To Folder can not same to Data Folder."}};
        for (const auto& m : moves) {
            move->setText(m.Folder);
            Click(folder, "btnNext");
            QCOMPARE(Db->LastMessage(), m.Message);
            QCOMPARE(w->Current(), folder);
        }
        SaveScreenshot(folder, "wizard-folder");
        // Unticked so that Next passes the checks.
        Child<QCheckBox>(folder, "chkMoveFiles")->setChecked(false);
        QCOMPARE(AuditAccessibility(folder, "Open Source Set").join("; "), QString());
        Click(folder, "btnNext");
        TWizardDlg* first = w->Dialogs[1];
        QCOMPARE(w->Current(), first);
        // The first matching file's name is shown but cannot be edited, and its preview fills with
        // eleven rows.
        QVERIFY(!Child<QLineEdit>(first, "edtDataFile")->isEnabled());
        QCOMPARE(Child<QLineEdit>(first, "edtDataFile")->text(), Fixture("people.ttl"));
        QTRY_COMPARE(Child<QTableView>(first, "grdData")->model()->rowCount(), 11);
        QCOMPARE(AuditAccessibility(first, "Source Config"), QStringList());
        Click(first, "btnNext");
        QCOMPARE(w->Current(), w->TargetDialog);
        // Back from the target returns to the first file's page, not to the folder page.
        Click(w->TargetDialog, "btnBack");
        QCOMPARE(w->Current(), first);
    }

    // "Save To SQL File": the run writes a script instead of the table; "View" shows it coloured
    // as SQL. Without it, "View" asks the main window for the table's rows.
    void sqlFileAndView() {
        // items may already exist from earlier tests, hence if not exists.
        Db->Db.Exec(
            "create table if not exists items (subject text primary key, predicate text, object text)");
        const QString script = Db->Home.filePath("items.sql");
        auto w = NewConvertWizard(false);
        w->Start();
        QVERIFY(OpenOnSourcePage(w->Dialogs[0], Fixture("items.rdf")));
        Click(w->Dialogs[0], "btnNext");
        TWizardDlg* tgt = w->TargetDialog;
        // Ticking Save To SQL makes the run write a script; the file name and encoding are set
        // before Next.
        QTest::mouseClick(Child<QCheckBox>(tgt, "chkSaveToSql"), Qt::LeftButton, {}, QPoint(5, 5));
        Child<QLineEdit>(tgt, "edtSqlFile")->setText(script);
        SetCombo(tgt, "cbbEncoding", "UTF-8");
        Click(tgt, "btnNext");
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        QVERIFY(QFileInfo::exists(script));
        QFile f(script);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The script holds the file's data, for example "First item".
        QVERIFY(QString::fromUtf8(f.readAll()).contains("First item"));
        bool viewed = false;
        // The viewer's title is the script path, and its editor uses the SQL lexer and shows the
        // script.
        WhenModal<TFileViewerForm>([&](TFileViewerForm* form) {
            auto* edit = form->findChild<QsciScintilla*>("edtFileContent");
            viewed = form->windowTitle() == script && edit && edit->lexer() &&
                     QString(edit->lexer()->language()) == "SQL" && edit->text().contains("First item");
            form->reject();
        });
        Click(w->ConvertDialog, "btnView");
        QVERIFY(viewed);

        QString schema, table;
        // The hook stands in for the main window's table view and captures schema and table.
        WindowHooks().ViewTableData = [&](const QString& s, const QString& t) {
            schema = s;
            table = t;
        };
        // Back twice to the target page; there Save To SQL is unticked, so the second run writes
        // to the table.
        Click(w->ConvertDialog, "btnBack");
        Click(w->SummaryDialog, "btnBack");
        QTest::mouseClick(Child<QCheckBox>(tgt, "chkSaveToSql"), Qt::LeftButton, {}, QPoint(5, 5));
        Click(tgt, "btnNext");
        Click(w->SummaryDialog, "btnNext");
        QVERIFY(WaitForRun(*w));
        Click(w->ConvertDialog, "btnView");
        // Cleared at once, so that later tests do not call the lambda after its captures are gone.
        WindowHooks().ViewTableData = nullptr;
        QCOMPARE(schema, QString("public"));
        QCOMPARE(table, QString("items"));
    }

    // The keyboard alone: type the file name, Enter, then Alt+N through the pages and the run.
    void keyboardOnly() {
        // The five columns; the S-P-O run fills three and leaves graph_name and object_datatype
        // null.
        Db->Db.Exec("create table people (subject text, predicate text, object text, graph_name text, "
                    "object_datatype text)");
        auto w = NewConvertWizard(false);
        w->Start();
        TWizardDlg* src = w->Dialogs[0];
        // The window is activated and waited for, so that the focus check and the key events reach
        // the source page.
        QApplication::setActiveWindow(src);
        QVERIFY(QTest::qWaitForWindowActive(src));
        // The file name edit gets focus when the page opens.
        QCOMPARE(QApplication::focusWidget(), Child<QWidget>(src, "edtDataFile"));
        QTest::keyClicks(QApplication::focusWidget(), Fixture("people.ttl"));
        // Return in the file name edit acts as Next.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(w->Current(), w->TargetDialog);
        QVERIFY(QTest::qWaitForWindowActive(w->TargetDialog));
        QCOMPARE(Child<QComboBox>(w->TargetDialog, "cbbDestTable")->currentText(), QString("people"));
        // Alt+N is Next, Alt+B is Back, and Alt+C is the summary's "&Convert".
        QTest::keyClick(w->TargetDialog, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        QVERIFY(QTest::qWaitForWindowActive(w->SummaryDialog));
        QTest::keyClick(w->SummaryDialog, Qt::Key_B, Qt::AltModifier);
        QTRY_COMPARE(w->Current(), w->TargetDialog);
        QVERIFY(QTest::qWaitForWindowActive(w->TargetDialog));
        QTest::keyClick(w->TargetDialog, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(w->Current(), static_cast<TWizardDlg*>(w->SummaryDialog));
        QVERIFY(QTest::qWaitForWindowActive(w->SummaryDialog));
        QTest::keyClick(w->SummaryDialog, Qt::Key_C, Qt::AltModifier); // "&Convert"
        QTRY_COMPARE(w->Current(), static_cast<TWizardDlg*>(w->ConvertDialog));
        QVERIFY(WaitForRun(*w));
        QTRY_COMPARE(Db->Rows("select count(*) from people"), std::vector<std::string>{"11"});
        // The S-P-O reader gives subject, predicate, object; the other two columns stay empty.
        QCOMPARE(Db->Rows("select subject, predicate, object from people where graph_name is null and "
                          "object_datatype is null"),
                 ReaderRows(Fixture("people.ttl"), {"datamode=S-P-O"}));
        // Escape on the run page closes the wizard once the run is over.
        QVERIFY(QTest::qWaitForWindowActive(w->ConvertDialog));
        // Escape on the Convert page closes the wizard once the run is over.
        QTest::keyClick(w->ConvertDialog, Qt::Key_Escape);
        QTRY_VERIFY(w->Closing);
    }
};

// Generates main() with a QApplication and runs the test functions in the order they are declared.
QTEST_MAIN(WizardPages)
#include "WizardTest.moc"
