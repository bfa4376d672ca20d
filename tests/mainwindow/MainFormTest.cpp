// The main window against a prepared database on the private PostgreSQL: logon through the dialog
// and the enabling rule, child windows and their tab row, the database tree and its commands, the
// information and launch dialogs, dropped files, and accessibility.
#include "mainwindow/MainForm.h"

#include "GuiTestSupport.h"
#include "MainWindowTestSupport.h"
#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Settings.h"
#include "mainwindow/DBFacade.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/FormManager.h"
#include "mainwindow/MDIPager.h"
#include "mainwindow/PostgresLogonForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "mainwindow/TabRenameDlg.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/PostgresClasses.h"
#include "postgres/logon/DBLogon.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using namespace quandrel;
using namespace quandrel::test;

namespace {

// Table name containing blanks and double quotes. initTestCase creates it by doubling each quote
// inside the quoted identifier.
const char* const AwkwardTable = "He said \"hi\" Table";

// qFatal ends the run with the missing name, because QVERIFY cannot return a pointer. findChild
// also finds the QActions, which are QObjects as well.
template <class T> T* Child(QWidget* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    if (!w) qFatal("no control %s", name);
    return w;
}

QAction* Action(QWidget* form, const char* name) {
    return Child<QAction>(form, name);
}

// Removes every '&', so the captions compare without mnemonic markers.
QString Caption(QAction* a) {
    return a->text().remove('&');
}

// A user's double click on a tree node: press and release, then the double click.
// Drags files of dir over the window and drops them when the window takes the drag; true when it did.
bool DropFiles(QWidget* form, const QTemporaryDir& dir, const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& n : names)
        urls << QUrl::fromLocalFile(dir.filePath(n));
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    const bool accepted = enter.isAccepted();
    if (accepted) {
        QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &dropEvent);
    }
    QTest::qWait(50);
    return accepted;
}

// Clicks at the centre of the node's rectangle on the viewport, where the view takes its mouse
// events.
void DoubleClick(QTreeView* tree, const QModelIndex& index) {
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
}

// A null item gives an empty list.
QStringList ChildTexts(QStandardItem* item) {
    QStringList out;
    for (int i = 0; item && i < item->rowCount(); ++i)
        out << item->child(i)->text();
    return out;
}

// Searches only the children of the first top-level item, the database or schema node. It returns
// null when there is no root or no child with that text.
QStandardItem* Category(TMainForm& form, const QString& text) {
    QStandardItem* root = form.ObjectView().Model()->item(0);
    for (int i = 0; root && i < root->rowCount(); ++i)
        if (root->child(i)->text() == text) return root->child(i);
    return nullptr;
}

// Fake windows of the other libraries: each call is recorded, each window is a plain widget.
struct TFakeHooks {
    QStringList Calls;
    void Install() {
        auto& h = WindowHooks();
        h.CreateSqlForm = [this](QWidget* parent, const QString& file, const QString& sql, bool runNow) {
            Calls << QString("sql|%1|%2|%3").arg(file, sql, runNow ? "run" : "");
            // The SQL hook returns a real widget parented to the given parent, so the pager can
            // wrap it in a tab.
            return new QPlainTextEdit(sql, parent);
        };
        h.CreateDataViewer = [this](QWidget* parent, const QString& schema, const QString& table) {
            Calls << "viewer|" + schema + "|" + table;
            return new QLabel(table, parent);
        };
        h.RunWizard = [this](QWidget*, bool nTo1, const QString& session, const QStringList& files) {
            Calls << QString("wizard|%1|%2|%3").arg(nTo1 ? "N" : "1", session, files.join(","));
        };
        h.ShowCreateTable = [this](QWidget*, const QString& schema) {
            Calls << "createtable|" + schema;
            // Reports success to the caller without showing any dialog.
            return true;
        };
    }
    // Puts back empty default hooks but carries over ViewTableData, which
    // viewTableDataNeedsATableOrView calls directly after a fresh form.
    static void Clear() {
        auto view = WindowHooks().ViewTableData;
        WindowHooks() = TWindowHooks{};
        WindowHooks().ViewTableData = view;
    }
};

} // namespace

// Form is rebuilt before every slot. Home holds the settings, so values a slot stores, such as the
// last schema, are read by later slots.
class MainFormTest : public QObject {
    Q_OBJECT
    QTemporaryDir Home;
    std::unique_ptr<TScratchDatabase> Db;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TMainForm> Form;

    // The old form is destroyed before the logoff, and the new one starts logged off and shown.
    void NewForm() {
        Form.reset();
        Factory->GetLogon()->Logoff();
        Form = std::make_unique<TMainForm>(Factory.get());
        Form->show();
    }

private slots:
    void initTestCase() {
        QVERIFY(Home.isValid());
        UsePrivateUserFolders(Home);
        RegisterPostgresClasses();
        QVERIFY2(!EnvOr("PGPORT").empty(), "PGHOST/PGPORT of the test server are not set");
        Db = std::make_unique<TScratchDatabase>("qmwmain");
        auto c = Db->Connect();
        // The names are chosen to probe the tree: "Orders" and orders differ only in case, a table
        // is called "Views", a view reads from "Orders", the awkward table needs quoting, and
        // "Archive" is a second schema. analyze supplies the row estimates shown as "~3".
        c->ExecScript("create table \"Orders\" (id int primary key, customer text);"
                      "insert into \"Orders\" select g, 'c' || g from generate_series(1, 3) g;"
                      "create table orders (id int);"
                      "insert into orders values (1);"
                      "create table \"He said \"\"hi\"\" Table\" (\"Odd Column\" text);"
                      "create table \"Views\" (x int);"
                      "create view v_orders as select * from \"Orders\";"
                      "create schema \"Archive\";"
                      "create table \"Archive\".old_items (id int);"
                      "analyze;");
        Factory = std::make_unique<TDBObjectFactory>("Postgres");
    }
    // Pending modal handlers are dropped and the hooks emptied before the form is made, so each
    // slot starts with no window library available.
    void init() {
        CancelPendingModalHandlers();
        TFakeHooks::Clear();
        NewForm();
    }
    void cleanupTestCase() {
        Form.reset();
        Factory.reset();
        Db.reset();
    }

    // Captions, hints and states before logon; logon through the dialog and logoff switch exactly
    // the documented set.
    void enablingRuleAfterLogonAndLogoff() {
        struct TRow {
            const char* Name;
            const char* Caption;
            const char* Hint;
            bool Initially;
        };
        // An empty hint skips the tooltip compare for that action. Initially gives the enabled
        // state before any logon.
        const TRow rows[] = {{"actLogon", "Logon", "Logon", true},
                             {"actLogoff", "Logoff", "Logoff", false},
                             {"actQuery", "Sql Query", "Sql Query", false},
                             {"actOpenSql", "Open Sql File", "", false},
                             {"act1To1", "Import 1 File to 1 Table", "Import 1 File to 1 Table", false},
                             {"actNTo1", "Import N Files to 1 Table", "Import N Files to 1 Table", false},
                             {"actImportToSchema", "Import 1 File to a Schema",
                              "Import 1 File to a Schema (a table per class)", false},
                             {"actOpen1To1Session", "Open 1 To 1 Session", "Open 1 To 1 Session", false},
                             {"actOpenNTo1Session", "Open N To 1 Session", "Open N To 1 Session", false},
                             {"actCreateBatchFile", "Create Batch File", "", false},
                             {"actExit", "Exit", "", true},
                             {"actViewTableData", "View Table Data", "View Table Data", false}};
        for (const TRow& r : rows) {
            QAction* a = Action(Form.get(), r.Name);
            QCOMPARE(Caption(a), QString(r.Caption));
            if (*r.Hint) QCOMPARE(a->toolTip(), QString(r.Hint));
            QVERIFY2(a->isEnabled() == r.Initially, r.Name);
        }
        auto* taskList = Child<QToolButton>(Form.get(), "btnTaskList");
        QCOMPARE(taskList->toolTip(), QString("Select Task"));
        QCOMPARE(Child<QToolButton>(Form.get(), "btnImport")->toolTip(), QString("Import RDF"));
        QVERIFY(!taskList->isEnabled());
        QVERIFY(!Child<QComboBox>(Form.get(), "cbbSchema")->isEnabled());
        // The tab row is hidden while there are no child windows.
        QVERIFY(!Child<QTabBar>(Form.get(), "pgcChild")->isVisible());

        LogonThroughDialog(*Form, Db->Name);
        QVERIFY(Form->Facade().IsConnected());
        QCOMPARE(Form->windowTitle(), QString("Quandrel"));
        // These nine actions follow the logged-on state, switching on at logon and off at logoff.
        const char* switched[] = {
            "actLogoff", "actQuery", "actOpen1To1Session", "actOpenNTo1Session", "actOpenSql",
            "act1To1",   "actNTo1",  "actImportToSchema",  "actCreateBatchFile"};
        for (const char* name : switched)
            QVERIFY2(Action(Form.get(), name)->isEnabled(), name);
        QVERIFY(!Action(Form.get(), "actLogon")->isEnabled());
        QVERIFY(taskList->isEnabled());
        QVERIFY(!Action(Form.get(), "actViewTableData")->isEnabled()); // not part of the rule

        Form->actLogoffExecute();
        QVERIFY(!Form->Facade().IsConnected());
        QCOMPARE(Form->windowTitle(), QString("Quandrel -- Not Logged On"));
        for (const char* name : switched)
            QVERIFY2(!Action(Form.get(), name)->isEnabled(), name);
        QVERIFY(Action(Form.get(), "actLogon")->isEnabled());
        QVERIFY(!taskList->isEnabled());
        QCOMPARE(Child<QComboBox>(Form.get(), "cbbSchema")->count(), 0);
        // Logoff empties both the schema list and the tree model.
        QCOMPARE(Form->ObjectView().Model()->rowCount(), 0);
    }

    // Cancelling the logon dialog on the first showing leaves the window logged off, and no
    // launch dialog appears.
    void cancelledFirstLogonLeavesLoggedOff() {
        // The launch dialog is armed, and the logon dialog is then rejected on the first showing.
        TAppGlobals::SetShowLaunchDialog(true);
        OnNextModal<TPostgresLogonForm>([](TPostgresLogonForm* d) { d->reject(); });
        Form->FormShow();
        QVERIFY(!Form->Facade().IsConnected());
        QVERIFY(Action(Form.get(), "actLogon")->isEnabled());
        QVERIFY(Action(Form.get(), "actExit")->isEnabled());
        QVERIFY(!Action(Form.get(), "act1To1")->isEnabled());
        QVERIFY(!Action(Form.get(), "actQuery")->isEnabled());
    }

    void logoffClosesThreeChildrenAndHidesTheTabRow() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        // Each call goes through the fake SQL hook and adds one tab captioned "Query".
        for (int i = 0; i < 3; ++i)
            Form->actQueryExecute();
        auto* tabs = Child<QTabBar>(Form.get(), "pgcChild");
        QCOMPARE(tabs->count(), 3);
        QVERIFY(tabs->isVisible());
        QCOMPARE(tabs->tabText(0), QString("Query"));
        QCOMPARE(Form->MdiArea()->subWindowList().size(), 3);
        QVERIFY(Form->MdiArea()->activeSubWindow()->isMaximized());
        // The maximised child's caption in the window title, without a blank in front.
        QTRY_COMPARE(Form->windowTitle(), QString("Quandrel - [Query]"));
        Form->actLogoffExecute();
        // The children close through the event loop, so both counts are polled.
        QTRY_COMPARE(tabs->count(), 0);
        QTRY_COMPARE(Form->MdiArea()->subWindowList().size(), 0);
        QVERIFY(!tabs->isVisible());
    }

    // Closing a tab activates the one before it, or the last one when the first was closed.
    void tabActivationOrderOnClose() {
        struct TCase {
            int Close;
            QStringList Left;
            QString Active;
        };
        // Closing index 0 leaves B and C with C active, the last one. Closing 1 leaves A and C
        // with A active, the one before it. Closing 2 leaves A and B with B active. The leading
        // blanks stay in the tab texts.
        const TCase cases[] = {{0, {" B", " C"}, " C"}, {1, {" A", " C"}, " A"}, {2, {" A", " B"}, " B"}};
        for (const TCase& c : cases) {
            TMDIPager& pager = Form->Pager();
            for (const char* caption : {" A", " B", " C"})
                QVERIFY(pager.CreateChild([&](QWidget* p) { return new QLabel(caption, p); }, caption));
            // The tab to be closed is selected first, so the case closes the active child.
            pager.SelectPage(c.Close);
            pager.ChildOfTab(c.Close)->close();
            QTRY_COMPARE(pager.Count(), 2);
            QStringList left;
            for (int i = 0; i < pager.Count(); ++i)
                left << pager.Tabs()->tabText(i);
            QCOMPARE(left, c.Left);
            QCOMPARE(pager.Tabs()->tabText(pager.Tabs()->currentIndex()), c.Active);
            QCOMPARE(Form->MdiArea()->activeSubWindow()->windowTitle(), c.Active);
            // Every case starts again from three fresh tabs.
            pager.CloseAll();
            QTRY_COMPARE(pager.Count(), 0);
        }
    }

    void tabRenameKeepsBlanksAndRefusesBlankNames() {
        TMDIPager& pager = Form->Pager();
        QMdiSubWindow* sub = pager.CreateChild([](QWidget* p) { return new QLabel("x", p); }, " Query");
        QVERIFY(sub);
        struct TCase {
            QString Typed;
            bool Confirm;
            QString Expected;
        };
        // A name of blanks only is refused. Cancel keeps the old name, and a confirmed name keeps
        // its surrounding blanks. Each case starts from the tab text the previous case left.
        const TCase cases[] = {
            {"    ", true, " Query"}, {"  Totals  ", false, " Query"}, {"  Totals  ", true, "  Totals  "}};
        for (const TCase& c : cases) {
            QString shownCurrent;
            OnNextModal<TTabRenameDlg>([&](TTabRenameDlg* d) {
                shownCurrent = d->findChild<QLabel*>("lblCurrentName")->text();
                d->findChild<QLineEdit*>("edtNewName")->setText(c.Typed);
                d->findChild<QPushButton*>(c.Confirm ? "btnOK" : "btnCancel")->click();
            });
            const QString before = pager.Tabs()->tabText(0);
            pager.RenameTabWithDialog(0);
            QCOMPARE(shownCurrent, "Current Tab name: " + before);
            QCOMPARE(pager.Tabs()->tabText(0), c.Expected);
            // The sub-window title always matches the tab text.
            QCOMPARE(sub->windowTitle(), c.Expected);
        }
        // The tab's pop-up offers Close and Rename, in that order.
        QStringList items;
        for (QAction* a : pager.PopupMenu()->actions())
            items << Caption(a);
        QCOMPARE(items, QStringList({"Close", "Rename"}));
    }

    void treeListsSchemasTablesViewsAndRowEstimates() {
        LogonThroughDialog(*Form, Db->Name);
        auto* schemas = Child<QComboBox>(Form.get(), "cbbSchema");
        QVERIFY(schemas->isEnabled());
        QVERIFY(schemas->findText("Archive") >= 0);
        QCOMPARE(schemas->currentText(), QString("public"));
        QStandardItem* root = Form->ObjectView().Model()->item(0);
        QCOMPARE(root->text(), QString::fromStdString(Db->Name));
        QCOMPARE(ChildTexts(root), QStringList({"Tables", "Views"}));
        // "Views" the table stays under "Tables"; the views go under the category.
        QCOMPARE(ChildTexts(Category(*Form, "Tables")),
                 QStringList({QString(AwkwardTable), "Orders", "Views", "orders"}));
        QCOMPARE(ChildTexts(Category(*Form, "Views")), QStringList({"v_orders"}));
        QStandardItem* tables = Category(*Form, "Tables");
        // Column 1 holds the estimate. Row 1 is "Orders" with 3 rows, shown as "~3", and row 3 is
        // orders with 1 row.
        QCOMPARE(tables->child(1, 1)->data(TDBObjectView::RowEstimateRole).toLongLong(), 3);
        QCOMPARE(tables->child(1, 1)->text(), QString("~3"));
        QCOMPARE(tables->child(3, 1)->data(TDBObjectView::RowEstimateRole).toLongLong(), 1);
        // A refresh rebuilds the tree with the same categories.
        Form->ObjectView().Refresh();
        QCOMPARE(ChildTexts(Category(*Form, "Views")), QStringList({"v_orders"}));

        QVERIFY(Form->ObjectView().SelectSchema("Archive"));
        // In another schema the root shows the schema name instead of the database name.
        QCOMPARE(root->text(), QString("Archive"));
        QCOMPARE(ChildTexts(Category(*Form, "Tables")), QStringList({"old_items"}));
        QCOMPARE(QString::fromStdString(Form->Dictionary()->CurrentSchema), QString("Archive"));
        // The schema is remembered for the next logon.
        QCOMPARE(TSettings::CurrentUser().ReadString("Software\\Zentrilo\\Quandrel\\MainForm", "LastSchema"),
                 std::string("Archive"));
        Form->actLogoffExecute();
        LogonThroughDialog(*Form, Db->Name);
        QCOMPARE(schemas->currentText(), QString("Archive"));
        // Switching back to public stores it as the remembered schema, so later slots, which share
        // the settings, log on to public.
        QVERIFY(Form->ObjectView().SelectSchema("public"));
    }

    void selectionRulesAndExactCaseMatch() {
        LogonThroughDialog(*Form, Db->Name);
        TDBObjectView& view = Form->ObjectView();
        QVERIFY(view.SelectTable("orders"));
        QCOMPARE(view.SelectedTable(), QString("orders"));
        QVERIFY(view.SelectTable("Orders"));
        QCOMPARE(view.SelectedTable(), QString("Orders"));
        QCOMPARE(QString::fromStdString(Form->Dictionary()->CurrentTable), QString("Orders"));
        QVERIFY(view.DropTableAction()->isEnabled());
        QVERIFY(view.ViewTableStructAction()->isEnabled());
        // With no exact match, the first name that equals it ignoring case is chosen. "Orders"
        // comes before orders in the list.
        QVERIFY(view.SelectTable("ORDERS")); // no exact match: the first differing only in case
        QCOMPARE(view.SelectedTable(), QString("Orders"));
        QVERIFY(!view.SelectTable("no_such_table"));

        // A view: no table commands, but it is an object whose data can be shown.
        auto* tree = Child<QTreeView>(Form.get(), "tvDB");
        QStandardItem* views = Category(*Form, "Views");
        tree->setCurrentIndex(views->child(0)->index());
        QCOMPARE(view.SelectedTable(), QString());
        QCOMPARE(view.SelectedObject(), QString("v_orders"));
        QVERIFY(!view.DropTableAction()->isEnabled());
        QVERIFY(!view.ViewTableStructAction()->isEnabled());
        // Selecting the category node itself gives no object.
        tree->setCurrentIndex(views->index());
        QCOMPARE(view.SelectedObject(), QString());
        QVERIFY(!view.DropTableAction()->isEnabled());
        // The tree menu: the five commands on top, then the three wizards.
        QStringList items;
        // Separators are skipped, so only the order of the commands is compared.
        for (QAction* a : Child<QMenu>(Form.get(), "pmTree")->actions())
            if (!a->isSeparator()) items << Caption(a);
        QCOMPARE(items,
                 QStringList({"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data",
                              "Import 1 File to 1 Table", "Import N Files to 1 Table", "Import 1 File to a Schema"}));
    }

    // The tree's "Create Table" opens the wizard library's dialog for the schema shown.
    void createTableGoesToTheHook() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        // The tree's Create Table passes on the schema currently shown, public after logon.
        Form->ObjectView().CreateTableAction()->trigger();
        QCOMPARE(hooks.Calls, QStringList({"createtable|public"}));
        TFakeHooks::Clear();
    }

    void viewTableDataNeedsATableOrView() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        auto* tree = Child<QTreeView>(Form.get(), "tvDB");
        QStandardItem* tables = Category(*Form, "Tables");
        tree->setCurrentIndex(tables->index());
        auto message = AnswerNextMessageBox();
        // The category node is neither a table nor a view, so a double click only shows the
        // message and calls no hook.
        DoubleClick(tree, tables->index());
        QTRY_COMPARE(*message, QString("Please select a table or view."));
        QVERIFY(hooks.Calls.isEmpty());

        // A double click on a view opens its data viewer as a tab.
        QStandardItem* view = Category(*Form, "Views")->child(0);
        tree->setCurrentIndex(view->index());
        DoubleClick(tree, view->index());
        QCOMPARE(hooks.Calls, QStringList({"viewer|public|v_orders"}));
        QCOMPARE(Form->Pager().Tabs()->tabText(0), QString("v_orders"));
        // The hook the other windows call ("View" after a conversion).
        WindowHooks().ViewTableData("public", "Orders");
        QCOMPARE(Form->Pager().Count(), 2);
        QCOMPARE(hooks.Calls.last(), QString("viewer|public|Orders"));
        // A table that has its data tab already: that tab comes forward, no second one opens.
        DoubleClick(tree, view->index());
        QCOMPARE(Form->Pager().Count(), 2);
        QCOMPARE(hooks.Calls, QStringList({"viewer|public|v_orders", "viewer|public|Orders"}));
        // Tab 0 is the view's existing tab, brought forward instead of a new one being created.
        QCOMPARE(Form->Pager().Tabs()->currentIndex(), 0);
        QCOMPARE(Form->MdiArea()->activeSubWindow(), Form->Pager().ChildOfTab(0));
        WindowHooks().ViewTableData("public", "Orders");
        QCOMPARE(Form->Pager().Tabs()->tabText(Form->Pager().Tabs()->currentIndex()), QString("Orders"));
        QCOMPARE(Form->MdiArea()->activeSubWindow(), Form->Pager().ChildOfTab(1));

        // Without a data viewer the SQL window runs the select; without either, a message.
        WindowHooks().CreateDataViewer = nullptr;
        Form->ObjectView().SelectTable(AwkwardTable);
        Form->actViewTableDataExecute();
        QCOMPARE(hooks.Calls.last(),
                 QString("sql||select * from \"public\".\"He said \"\"hi\"\" Table\"|run"));
        WindowHooks().CreateSqlForm = nullptr;
        message = AnswerNextMessageBox();
        Form->actViewTableDataExecute();
        QCOMPARE(*message, QString("The data viewer is not available in this build."));
    }

    void dropTableQuotesAnAwkwardName() {
        LogonThroughDialog(*Form, Db->Name);
        TDBObjectView& view = Form->ObjectView();
        // Each check opens its own connection. The name goes in as a parameter, so it needs no
        // quoting in the SQL text.
        auto exists = [&] {
            auto c = Db->Connect();
            return c->Exec("select count(*) from pg_class where relname = $1", {std::string(AwkwardTable)})
                       .Value(0, 0) == "1";
        };
        QVERIFY(view.SelectTable(AwkwardTable));
        // The question is answered Cancel, so the drop does not run.
        auto question = AnswerNextMessageBox(QMessageBox::Cancel);
        view.DropTable();
        QCOMPARE(*question, QString("Drop table %1?").arg(AwkwardTable));
        QVERIFY(exists()); // cancelled: nothing executed

        question = AnswerNextMessageBox(QMessageBox::Ok);
        view.DropTable();
        QCOMPARE(*question, QString("Drop table %1?").arg(AwkwardTable));
        // With Ok the table is gone from the server, and the tree is rebuilt without it while
        // "Orders" stays.
        QVERIFY(!exists());
        QVERIFY(!ChildTexts(Category(*Form, "Tables")).contains(AwkwardTable));
        QVERIFY(ChildTexts(Category(*Form, "Tables")).contains("Orders"));

        // Without a selected table.
        Child<QTreeView>(Form.get(), "tvDB")->setCurrentIndex(Category(*Form, "Tables")->index());
        auto message = AnswerNextMessageBox();
        view.DropTable();
        QCOMPARE(*message, QString("Please select a table."));
        // Put it back for the other cases.
        Db->Connect()->Exec("create table \"He said \"\"hi\"\" Table\" (\"Odd Column\" text)");
    }

    void databaseInformationText() {
        LogonThroughDialog(*Form, Db->Name);
        const QString version = QString::fromStdString(Factory->ServerVersionText());
        QVERIFY(!version.isEmpty());
        // The expected text is a section header, the database type, the server version, then a
        // blank line.
        const QString expected = "[Target DB]\nDB Type: Postgres\nVersion: " + version + "\n\n";
        QCOMPARE(DatabaseInfoText(Factory.get()), expected);
        QString shown, title;
        OnNextModal<TDBInfoDlg>([&](TDBInfoDlg* d) {
            title = d->windowTitle();
            shown = d->findChild<QPlainTextEdit*>("memInfo")->toPlainText();
            // The clipboard is cleared first, so its text afterwards shows that Copy placed it
            // there.
            QApplication::clipboard()->clear();
            d->findChild<QPushButton*>("btnCopy")->click();
            d->findChild<QPushButton*>("btnClose")->click();
        });
        Form->DatabaseInformation1Click();
        QCOMPARE(title, QString("Database Information"));
        QCOMPARE(shown, expected);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        Form->actLogoffExecute();
        // Logged off, the information text is empty.
        QCOMPARE(DatabaseInfoText(Factory.get()), QString());
    }

    void launchDialogChoices() {
        TFakeHooks hooks;
        hooks.Install();
        // The recent session lists are written before the launch dialog reads them. Menu action 1
        // of the file sessions is b.rif, and action 0 of the folder sessions is n.rin.
        TSettings::CurrentUser().WriteMruList("Software\\Zentrilo\\Quandrel", "1To1SessionList",
                                              {"/data/a.rif", "/data/b.rif"});
        TSettings::CurrentUser().WriteMruList("Software\\Zentrilo\\Quandrel", "NTo1SessionList",
                                              {"/data/n.rin"});
        LogonThroughDialog(*Form, Db->Name);
        struct TCase {
            std::function<void(TStartTaskDlg*)> Choose;
            QString Call;
        };
        const TCase cases[] = {
            {[](TStartTaskDlg* d) { d->findChild<QPushButton*>("alblWizardImportFile")->click(); },
             "wizard|1||"},
            {[](TStartTaskDlg* d) { d->findChild<QPushButton*>("alblWizardImportFolder")->click(); },
             "wizard|N||"},
            {[](TStartTaskDlg* d) {
                 d->findChild<QToolButton*>("btnFileSessions")->menu()->actions()[1]->trigger();
             },
             "wizard|1|/data/b.rif|"},
            {[](TStartTaskDlg* d) {
                 d->findChild<QToolButton*>("btnFolderSessions")->menu()->actions()[0]->trigger();
             },
             "wizard|N|/data/n.rin|"},
        };
        for (const TCase& c : cases) {
            bool closed = false;
            OnNextModal<TStartTaskDlg>([&](TStartTaskDlg* d) {
                QCOMPARE(d->windowTitle(), QString("Start a task - Quandrel"));
                QCOMPARE(d->findChild<QPushButton*>("alblWizardImportFile")->text().remove('&'),
                         QString("Wizard - 1 File To 1 Table"));
                QCOMPARE(d->findChild<QPushButton*>("alblWizardImportFolder")->text().remove('&'),
                         QString("Wizard - N Files To 1 Table"));
                QCOMPARE(d->findChild<QCheckBox*>("chkNotShow")->text().remove('&'),
                         QString("Do not show on start"));
                QCOMPARE(d->Recent1To1(), QStringList({"/data/a.rif", "/data/b.rif"}));
                c.Choose(d);
                // A choice closes the dialog, which is checked while the handler still has it.
                closed = !d->isVisible();
            });
            // Select Task opens the launch dialog modally, and the handler makes the choice.
            Child<QToolButton>(Form.get(), "btnTaskList")->click();
            QVERIFY(closed);
            QCOMPARE(hooks.Calls.last(), c.Call);
        }
    }

    // Shown once per process on the first showing; "Do not show on start" is stored at once and
    // stops it, while the "Select Task" button still shows it.
    void launchDialogOnStartAndDoNotShow() {
        TAppGlobals::SetShowLaunchDialog(true);
        int shown = 0;
        OnNextModal<TPostgresLogonForm>([&](TPostgresLogonForm* d) {
            d->findChild<QComboBox*>("cbbDatabase")->setCurrentText(QString::fromStdString(Db->Name));
            d->findChild<QLineEdit*>("edServer")->setText(QString::fromStdString(EnvOr("PGHOST")));
            d->findChild<QSpinBox*>("edtPort")->setValue(std::stoi(EnvOr("PGPORT")));
            // This handler is registered only once the logon dialog is up, so it is waiting when
            // the launch dialog follows the successful connect.
            OnNextModal<TStartTaskDlg>([&](TStartTaskDlg* s) {
                ++shown;
                QVERIFY(!s->findChild<QCheckBox*>("chkNotShow")->isChecked());
                s->findChild<QCheckBox*>("chkNotShow")->setChecked(true);
                s->findChild<QPushButton*>("btnClose")->click();
            });
            d->findChild<QPushButton*>("btnConnect")->click();
        });
        Form->FormShow();
        QTRY_COMPARE(shown, 1);
        // Checking "Do not show on start" writes "-1" at once, and the global setting turns off.
        QCOMPARE(TSettings::CurrentUser().ReadString("Software\\Zentrilo\\Quandrel", "NotShowLaunch"),
                 std::string("-1"));
        QVERIFY(!TAppGlobals::ShowLaunchDialog());
        Form->FormShow(); // connected, setting off: nothing shows
        bool again = false;
        OnNextModal<TStartTaskDlg>([&](TStartTaskDlg* s) {
            again = s->findChild<QCheckBox*>("chkNotShow")->isChecked();
            s->findChild<QCheckBox*>("chkNotShow")->setChecked(false);
            s->reject();
        });
        // Select Task shows the dialog even with the setting off. Unchecking the box writes "0"
        // and turns the setting back on, even though the dialog is rejected.
        Child<QToolButton>(Form.get(), "btnTaskList")->click();
        QVERIFY(again);
        QCOMPARE(TSettings::CurrentUser().ReadString("Software\\Zentrilo\\Quandrel", "NotShowLaunch"),
                 std::string("0"));
        QVERIFY(TAppGlobals::ShowLaunchDialog());
    }

    void droppedFilesStartTheWizard() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        QTemporaryDir dir;
        auto drop = [&](const QStringList& names) { return DropFiles(Form.get(), dir, names); };
        // A single data file starts the 1-to-1 wizard with that file.
        QVERIFY(drop({"one.ttl"}));
        QCOMPARE(hooks.Calls.last(), "wizard|1||" + dir.filePath("one.ttl"));
        // Several files start the N-to-1 wizard with only the accepted ones; notes.txt is left
        // out.
        QVERIFY(drop({"a.nt", "notes.txt", "b.jsonld"}));
        QCOMPARE(hooks.Calls.last(), "wizard|N||" + dir.filePath("a.nt") + "," + dir.filePath("b.jsonld"));
        // A dropped .rin file opens as an N-to-1 session instead of a data file.
        QVERIFY(drop({"saved.rin"}));
        QCOMPARE(hooks.Calls.last(), "wizard|N|" + dir.filePath("saved.rin") + "|");
        const int calls = hooks.Calls.size();
        // A drop with nothing usable is refused at enter, and no hook is called.
        QVERIFY(!drop({"notes.txt"}));
        QCOMPARE(hooks.Calls.size(), calls);
    }

    // Compressed files load like plain ones, so the window takes them too; the extension under the
    // compression ending decides, as it does for the loaders.
    void droppedCompressedFilesStartTheWizard() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        QTemporaryDir dir;
        const struct {
            QStringList Dropped;
            QString Call; // "" when the window refuses the drop
        } cases[] = {
            {{"data.nt.gz"}, "wizard|1||" + dir.filePath("data.nt.gz")},
            {{"DATA.TTL.BZ2"}, "wizard|1||" + dir.filePath("DATA.TTL.BZ2")},
            {{"feed.jsonl"}, "wizard|1||" + dir.filePath("feed.jsonl")},
            {{"a.nq.xz", "b.ndjson.zst", "c.txt.gz"},
             "wizard|N||" + dir.filePath("a.nq.xz") + "," + dir.filePath("b.ndjson.zst")},
            {{"graph.trig.gz"}, ""},
            {{"notes.txt.gz"}, ""},
            {{"data.gz"}, ""},
        };
        for (const auto& c : cases) {
            const int calls = hooks.Calls.size();
            // Whether the enter event was accepted must match whether a call is expected. Cases
            // that are refused must leave the call count unchanged.
            QCOMPARE(DropFiles(Form.get(), dir, c.Dropped), !c.Call.isEmpty());
            if (c.Call.isEmpty())
                QCOMPARE(hooks.Calls.size(), calls);
            else
                QCOMPARE(hooks.Calls.last(), c.Call);
        }
    }

    void missingWindowsSayNotAvailable() {
        LogonThroughDialog(*Form, Db->Name);
        struct TCase {
            const char* Action;
            const char* Text;
        };
        // init emptied every hook, so each of these commands can only report that its window is
        // missing. None of them opens a tab.
        const TCase cases[] = {{"actQuery", "The SQL window is not available in this build."},
                               {"act1To1", "The import wizard is not available in this build."},
                               {"actImportToSchema", "The import wizard is not available in this build."},
                               {"actCreateBatchFile", "Create Batch File is not available in this build."},
                               {"ScheduledTasks1", "The scheduled-task list is not available in this build."},
                               {"mniSettings", "The Options dialog is not available in this build."},
                               {"ShowLog1", "The log viewer is not available in this build."}};
        for (const TCase& c : cases) {
            auto message = AnswerNextMessageBox();
            Action(Form.get(), c.Action)->trigger();
            QCOMPARE(*message, QString(c.Text));
        }
        QCOMPARE(Form->Pager().Count(), 0);
        // A window whose creation fails leaves no tab behind.
        WindowHooks().CreateSqlForm = [](QWidget*, const QString&, const QString&, bool) -> QWidget* {
            throw std::runtime_error("out of editors");
        };
        auto error = AnswerNextMessageBox();
        Form->actQueryExecute();
        QVERIFY(error->startsWith("Form create error, please send mail to "));
        QVERIFY(error->contains("out of editors"));
        QCOMPARE(Form->Pager().Count(), 0);
        QVERIFY(!Child<QTabBar>(Form.get(), "pgcChild")->isVisible());
    }

    void windowsAreAccessible() {
        QStringList problems = AuditAccessibility(Form.get(), "MainForm (logged off)");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        LogonThroughDialog(*Form, Db->Name);
        problems = AuditAccessibility(Form.get(), "MainForm");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        // Every top-level menu has a mnemonic.
        for (QAction* menu : Form->menuBar()->actions())
            QVERIFY2(menu->text().contains('&'), qPrintable(menu->text()));

        // Each dialog is shown before its audit, then its default button is checked. The default
        // button is what Enter triggers.
        TStartTaskDlg launch(Form.get());
        launch.show();
        problems = AuditAccessibility(&launch, "StartTaskDlg");
        TTabRenameDlg rename(Form.get());
        rename.show();
        problems += AuditAccessibility(&rename, "TabRenameDlg");
        TDBInfoDlg info(Factory.get(), Form.get());
        info.show();
        problems += AuditAccessibility(&info, "DBInfoDlg");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
        QVERIFY(Child<QPushButton>(&launch, "btnClose")->isDefault());
        QVERIFY(Child<QPushButton>(&rename, "btnOK")->isDefault());
        QVERIFY(Child<QPushButton>(&info, "btnClose")->isDefault());
    }

    // Size, position and splitter survive a restart of the window; open children do not keep
    // the window from closing.
    void geometryIsRemembered() {
        TFakeHooks hooks;
        hooks.Install();
        LogonThroughDialog(*Form, Db->Name);
        Form->actQueryExecute();
        Form->actQueryExecute();
        Form->resize(900, 650);
        // The two open children do not stop close from returning true.
        QVERIFY(Form->close());
        QVERIFY(!Form->isVisible());
        NewForm();
        // The new form, made by NewForm from the same settings in Home, comes back at the size the
        // closed one saved.
        QCOMPARE(Form->size(), QSize(900, 650));
    }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
