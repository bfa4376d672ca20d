#pragma once
// The database tree on the left of the main window: a schema box over the schema's tables (with
// the server's row estimate) and views, and the tree's pop-up commands. The catalogue questions
// go to the factory's dictionary; the controls belong to the main window.
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace quandrel {

class TDBObjectFactory;
class TDBDictionary;

class TDBObjectView : public QObject {
    Q_OBJECT
public:
    TDBObjectView(QTreeView* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* menu, QObject* parent);

    // Runs when the user asks for an object's data (double click, Enter, "View Table Data").
    std::function<void()> OnViewData;
    // Runs after the user picked another schema (the main window remembers it).
    std::function<void(const QString&)> OnSchemaChanged;
    // The schema to select on Attach when the server lists it; else the default schema.
    QString PreferredSchema;

    void Attach(TDBObjectFactory* factory);
    void Detach();
    // Reloads the tables and views of the current schema.
    void Refresh();
    QString SelectedSchema() const;
    // The selected node's text when it is a table (level 2 under "Tables"), else empty.
    QString SelectedTable() const;
    // The selected node's text when it is a table or a view, else empty.
    QString SelectedObject() const;
    // Selects the table of that name: the exact spelling first, else the first one whose name
    // differs only in letter case. False when there is none.
    bool SelectTable(const QString& name);
    // Selects the schema in the box (as the user would); false when it is not listed.
    bool SelectSchema(const QString& schema);

    // The commands of the tree menu, for the main window and tests.
    void DropTable();
    void ViewTableStruct();
    void CreateTable();

    QStandardItemModel* Model() const { return TreeModel; }
    QAction* RefreshAction() const { return actRefresh; }
    QAction* CreateTableAction() const { return actCreateTable; }
    QAction* DropTableAction() const { return actDropTable; }
    QAction* ViewTableStructAction() const { return actViewTableStruct; }
    QAction* ViewTableDataAction() const { return actViewTableData; }

    // The role of the second column holding the estimated row count (qint64, -1 unknown).
    static constexpr int RowEstimateRole = Qt::UserRole + 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeView* Tree;
    QLabel* SchemaLabel;
    QComboBox* SchemaBox;
    QMenu* Menu;
    QStandardItemModel* TreeModel;
    TDBObjectFactory* Factory = nullptr;
    TDBDictionary* Dictionary = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actCreateTable = nullptr;
    QAction* actDropTable = nullptr;
    QAction* actViewTableStruct = nullptr;
    QAction* actViewTableData = nullptr;
    bool Filling = false;

    void CreateMenuItems();
    void SetMenuItemsEnabled(bool enabled);
    void FillSchemas();
    void SetupTree();
    QStandardItem* Category(const QString& text) const;
    void LoadCategory(const QString& text);
    void SchemaChanged(int index);
    void SelectionChanged();
    QModelIndex SelectedIndex() const;
    void ShowError(const QString& text);
};

} // namespace quandrel
