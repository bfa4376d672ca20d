/*
 * Opens the main window's child windows through the window hooks; a hook that is not set gives a
 * message box instead of a window. Every child goes through the pager, which makes the MDI
 * subwindow and its tab. The database manager uses a key to keep one data tab per table.
 */
#include "mainwindow/FormManager.h"

#include "mainwindow/MDIPager.h"
#include "gui/WindowHooks.h"

#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTabBar>

namespace quandrel {

void ShowNotAvailable(QWidget* parent, const QString& what) {
    QMessageBox::information(parent, "Quandrel", what + " is not available in this build.");
}

// The pager takes the main form as its QObject parent, so the form deletes it; the default
// destructor leaves it alone.
TMDIFormManager::TMDIFormManager(QWidget* mainForm, QMdiArea* area, QTabBar* tabs)
    : MainForm(mainForm), Pager_(new TMDIPager(mainForm, area, tabs)) {}

TMDIFormManager::~TMDIFormManager() = default;

void TMDIFormManager::SelectPage(int index) {
    Pager_->SelectPage(index);
}
int TMDIFormManager::PageCount() const {
    return Pager_->Count();
}
void TMDIFormManager::CloseAll() {
    Pager_->CloseAll();
}

void TConvertFormManager::ShowTaskList() {
    auto& hook = WindowHooks().ShowTaskList;
    if (!hook) return ShowNotAvailable(MainForm, "The scheduled-task list");
    hook(MainForm);
}

void TConvertFormManager::ShowLog() {
    auto& hook = WindowHooks().CreateLogViewer;
    if (!hook) return ShowNotAvailable(MainForm, "The log viewer");
    // The lambda captures by reference; CreateChild calls it before returning, while hook is still
    // in scope.
    Pager_->CreateChild([&](QWidget* parent) { return hook(parent); }, "Log");
}

QString TDBConvertFormManager::GetActiveItemText() const {
    QTabBar* tabs = Pager_->Tabs();
    // Empty when no tab is current (index -1); the text is trimmed, so blanks kept by a rename are
    // dropped here.
    return tabs->currentIndex() < 0 ? QString() : tabs->tabText(tabs->currentIndex()).trimmed();
}

void TDBConvertFormManager::NewQuery() {
    auto& hook = WindowHooks().CreateSqlForm;
    if (!hook) return ShowNotAvailable(MainForm, "The SQL window");
    Pager_->CreateChild([&](QWidget* parent) { return hook(parent, {}, {}, false); }, "Query");
}

void TDBConvertFormManager::OpenSqlFile(const QString& path) {
    auto& hook = WindowHooks().CreateSqlForm;
    if (!hook) return ShowNotAvailable(MainForm, "The SQL window");
    Pager_->CreateChild([&](QWidget* parent) { return hook(parent, path, {}, false); },
                        QFileInfo(path).fileName());
}

void TDBConvertFormManager::RunQuery(const QString& sql) {
    auto& hook = WindowHooks().CreateSqlForm;
    if (!hook) return ShowNotAvailable(MainForm, "The SQL window");
    // The whole SQL text becomes the tab caption.
    Pager_->CreateChild([&](QWidget* parent) { return hook(parent, {}, sql, true); }, sql);
}

void TDBConvertFormManager::ViewTableData(const QString& schema, const QString& table,
                                          const QString& selectSql) {
    auto& viewer = WindowHooks().CreateDataViewer;
    if (viewer) {
        // One data tab per table: asking again brings its tab forward.
        const QString key = "data:" + schema + "." + table;
        const int open = Pager_->IndexOfKey(key);
        if (open >= 0) return Pager_->SelectPage(open);
        Pager_->CreateChild([&](QWidget* parent) { return viewer(parent, schema, table); }, table, key);
        return;
    }
    // Without a data viewer, the select statement goes to an SQL window that runs it at once; with
    // neither hook, the user gets a message.
    if (WindowHooks().CreateSqlForm) return RunQuery(selectSql);
    ShowNotAvailable(MainForm, "The data viewer");
}

} // namespace quandrel
