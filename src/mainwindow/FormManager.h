#pragma once
// The child windows of the main window: the abstract manager, the MDI one with its tab row, and the
// conversion program's additions (task list, log) and database additions (SQL windows).
#include <QString>
#include <memory>

class QMdiArea;
class QTabBar;
class QWidget;

namespace quandrel {

class TMDIPager;

class TFormManager {
public:
    virtual ~TFormManager() = default;
    // Workspace items: opening one by its text, and the text that identifies the active child.
    virtual void OpenWorkspaceItem(const QString& text) = 0;
    virtual void SelectPage(int index) = 0;
    virtual QString GetActiveItemText() const = 0;
    virtual int PageCount() const = 0;
    virtual void CloseAll() = 0;
};

class TMDIFormManager : public TFormManager {
public:
    TMDIFormManager(QWidget* mainForm, QMdiArea* area, QTabBar* tabs);
    ~TMDIFormManager() override;
    void SelectPage(int index) override;
    int PageCount() const override;
    void CloseAll() override;
    TMDIPager& Pager() const { return *Pager_; }

protected:
    QWidget* MainForm;
    TMDIPager* Pager_; // owned by the main form (a QObject child)
};

class TConvertFormManager : public TMDIFormManager {
public:
    using TMDIFormManager::TMDIFormManager;
    // The scheduled-task list and the log viewer (the log viewer is a child window here).
    void ShowTaskList();
    void ShowLog();
};

class TDBConvertFormManager : public TConvertFormManager {
public:
    using TConvertFormManager::TConvertFormManager;
    void OpenWorkspaceItem(const QString& text) override { OpenSqlFile(text); }
    QString GetActiveItemText() const override;
    // An empty SQL window, tab "Query".
    void NewQuery();
    // An SQL window on a file, tab the file name.
    void OpenSqlFile(const QString& path);
    // An SQL window that runs the text at once, tab the text.
    void RunQuery(const QString& sql);
    // The data viewer of a table (tab the table's name; a table already shown has its tab
    // activated instead); an SQL window on its rows when there is no data viewer in this build.
    void ViewTableData(const QString& schema, const QString& table, const QString& selectSql);
};

// Tells the user that a window of another library is not part of this build.
void ShowNotAvailable(QWidget* parent, const QString& what);

} // namespace quandrel
