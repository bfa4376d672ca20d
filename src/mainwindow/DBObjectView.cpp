/*
 * Shows the target database's catalogue as a two-column tree: a root node, the categories "Tables"
 * and "Views" below it, and the objects of the schema chosen in the combo box, with each table's
 * server row estimate. Attach fills the schema box, builds the tree and loads it; Detach empties
 * both. In between, the box's choice is written to the dictionary's CurrentSchema and the tree
 * selection to CurrentTable. The Filling flag keeps SchemaChanged from reacting while the box is
 * filled in code, and the context-menu actions report their errors in message boxes.
 */
#include "mainwindow/DBObjectView.h"

#include "session/DBObjectFactory.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/PgConnection.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

namespace quandrel {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// The kinds of tree node. NodeIcon maps them to the style's standard icons, with the same folder
// icon for both categories.
enum TNodeImage { imgDatabase, imgCategory, imgViews, imgTable, imgView };

QIcon NodeIcon(TNodeImage image) {
    QStyle* style = QApplication::style();
    switch (image) {
    case imgDatabase:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case imgCategory:
    case imgViews:
        return style->standardIcon(QStyle::SP_DirIcon);
    case imgTable:
        return style->standardIcon(QStyle::SP_FileIcon);
    case imgView:
        return style->standardIcon(QStyle::SP_FileLinkIcon);
    }
    // Reached only for a value outside the enum: an empty icon.
    return {};
}

QStandardItem* NewNode(const QString& text, TNodeImage image) {
    auto* item = new QStandardItem(NodeIcon(image), text);
    item->setEditable(false);
    return item;
}

// The busy cursor for the length of a catalogue read, restored even when it fails.
struct TBusyCursor {
    // Override cursors stack, so each scope pops only the one it pushed.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TDBObjectView::TDBObjectView(QTreeView* tree, QLabel* schemaLabel, QComboBox* schemaBox, QMenu* menu,
                             QObject* parent)
    : QObject(parent), Tree(tree), SchemaLabel(schemaLabel), SchemaBox(schemaBox), Menu(menu),
      TreeModel(new QStandardItemModel(this)) {
    // Column 0 holds the names and column 1 the estimates. The model is a child of this object and
    // is destroyed with it.
    TreeModel->setHorizontalHeaderLabels({"Name", "Rows"});
    TreeModel->horizontalHeaderItem(1)->setToolTip("The server's estimate of the rows, without counting");
    Tree->setModel(TreeModel);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setUniformRowHeights(true);
    // The Name column takes the spare width and Rows fits its text.
    Tree->header()->setStretchLastSection(false);
    Tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    Tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets Enter on a selected object open it (see eventFilter).
    Tree->installEventFilter(this);
    connect(Tree, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& pos) { Menu->popup(Tree->viewport()->mapToGlobal(pos)); });
    // Any double click, including one on a category or the root, goes to OnViewData when it is
    // set.
    connect(Tree, &QTreeView::doubleClicked, this, [this] {
        if (OnViewData) OnViewData();
    });
    connect(Tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDBObjectView::SelectionChanged);
    connect(SchemaBox, &QComboBox::currentIndexChanged, this, &TDBObjectView::SchemaChanged);
    SchemaBox->setEnabled(false);
}

bool TDBObjectView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Tree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return and Enter are taken only with a table or view selected; otherwise the key goes on
        // to the tree.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !SelectedObject().isEmpty()) {
            if (OnViewData) OnViewData();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDBObjectView::CreateMenuItems() {
    // The actions are made once: a second Attach finds actRefresh set and leaves the menu as it
    // is.
    if (actRefresh) return;
    auto make = [this](const QString& caption, const QString& hint, const QString& name) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        return action;
    };
    actRefresh = make("&Refresh", "Refresh Object Tree", "mniRefresh");
    actRefresh->setShortcut(QKeySequence::Refresh);
    // With the action added to the tree, the refresh key acts only while the tree has focus.
    actRefresh->setShortcutContext(Qt::WidgetShortcut);
    Tree->addAction(actRefresh);
    actCreateTable = make("&Create Table", "Create New Table", "mniCreateTable");
    actDropTable = make("&Drop Table", "Drop Table", "mniDropTable");
    actViewTableStruct = make("View Table &Struct", "View Table Struct", "mniViewTableStruct");
    actViewTableData = make("View Table D&ata", "View Table Data", "mniViewTableData");
    connect(actRefresh, &QAction::triggered, this, [this] {
        try {
            // An error of the catalogue read ends in a message box instead of leaving the slot.
            Refresh();
        } catch (const std::exception& e) {
            ShowError(Q(e.what()));
        }
    });
    connect(actCreateTable, &QAction::triggered, this, &TDBObjectView::CreateTable);
    connect(actDropTable, &QAction::triggered, this, &TDBObjectView::DropTable);
    connect(actViewTableStruct, &QAction::triggered, this, &TDBObjectView::ViewTableStruct);
    connect(actViewTableData, &QAction::triggered, this, [this] {
        if (OnViewData) OnViewData();
    });
    // At the top of the menu, in this order.
    QAction* first = Menu->actions().isEmpty() ? nullptr : Menu->actions().first();
    // Inserted before the menu's first existing action, or appended to an empty menu. A separator
    // then parts them from the entries already there.
    Menu->insertActions(first,
                        {actRefresh, actCreateTable, actDropTable, actViewTableStruct, actViewTableData});
    if (first) Menu->insertSeparator(first);
}

void TDBObjectView::SetMenuItemsEnabled(bool enabled) {
    // Nothing to do before CreateMenuItems has run.
    if (!actRefresh) return;
    for (QAction* a : {actRefresh, actCreateTable, actDropTable, actViewTableStruct, actViewTableData})
        a->setEnabled(enabled);
    // Enabling goes through SelectionChanged, so Drop Table and View Table Struct stay off without
    // a selected table.
    if (enabled) SelectionChanged();
}

void TDBObjectView::Attach(TDBObjectFactory* factory) {
    Factory = factory;
    Dictionary = factory ? factory->GetDictionary() : nullptr;
    // Refresh reads the schema from the box, so the box is filled first. SetupTree builds the root
    // and the categories that Refresh loads into.
    FillSchemas();
    SetupTree();
    Refresh();
    SetMenuItemsEnabled(true);
}

void TDBObjectView::Detach() {
    // Filling hides the index changes of clear from SchemaChanged, which would otherwise refresh
    // against a dictionary that is still set.
    Filling = true;
    SchemaBox->clear();
    SchemaBox->setEnabled(false);
    Filling = false;
    TreeModel->removeRows(0, TreeModel->rowCount());
    SetMenuItemsEnabled(false);
    Factory = nullptr;
    Dictionary = nullptr;
}

void TDBObjectView::FillSchemas() {
    Filling = true;
    SchemaBox->clear();
    // A PostgreSQL connection always has schemas; the box is shown.
    SchemaLabel->setVisible(true);
    SchemaBox->setVisible(true);
    QStringList schemas;
    for (auto& s : Dictionary->GetSchemas())
        schemas << Q(s);
    SchemaBox->addItems(schemas);
    // The choice falls from PreferredSchema, matched with exact case, to the dictionary's default
    // schema, matched without case, to the first entry. For example, with "Sales" absent and a
    // default of "public", an entry "Public" is chosen.
    int index = PreferredSchema.isEmpty() ? -1 : schemas.indexOf(PreferredSchema);
    if (index < 0) {
        const QString def = Q(Dictionary->GetDefaultSchema());
        for (int i = 0; i < schemas.size() && index < 0; ++i)
            if (schemas[i].compare(def, Qt::CaseInsensitive) == 0) index = i;
    }
    SchemaBox->setCurrentIndex(index < 0 ? 0 : index);
    SchemaBox->setEnabled(true);
    // SchemaChanged is held back by Filling, so the dictionary learns the schema here.
    Dictionary->CurrentSchema = S(SchemaBox->currentText());
    Filling = false;
}

void TDBObjectView::SetupTree() {
    CreateMenuItems();
    TreeModel->removeRows(0, TreeModel->rowCount());
    // The root first shows the database name; SchemaChanged later writes the schema name over it.
    QStandardItem* root = NewNode(Q(Dictionary->GetDatabaseName()), imgDatabase);
    root->setAccessibleText("Database " + root->text());
    QStandardItem* tables = NewNode("Tables", imgCategory);
    QStandardItem* views = NewNode("Views", imgViews);
    // Each row is two cells. The empty second cell fills the Rows column and is made read-only as
    // well.
    root->appendRow({tables, new QStandardItem});
    root->appendRow({views, new QStandardItem});
    for (QStandardItem* item : {root->child(0, 1), root->child(1, 1)})
        item->setEditable(false);
    TreeModel->appendRow({root, new QStandardItem});
    TreeModel->item(0, 1)->setEditable(false);
}

QStandardItem* TDBObjectView::Category(const QString& text) const {
    QStandardItem* root = TreeModel->item(0);
    if (!root) return nullptr;
    // A direct child of the root with exactly this text: a table called "Views" is never taken
    // for the category.
    for (int i = 0; i < root->rowCount(); ++i)
        if (root->child(i)->text() == text) return root->child(i);
    return nullptr;
}

void TDBObjectView::LoadCategory(const QString& text) {
    QStandardItem* category = Category(text);
    if (!category) return;
    // Old entries are removed first, so a reload never doubles the list.
    category->removeRows(0, category->rowCount());
    const std::string schema = S(SelectedSchema());
    QList<QList<QStandardItem*>> rows;
    if (text == "Tables") {
        auto estimates = Dictionary->GetTableRowEstimates(schema);
        // Without estimates the tables are still listed, each with -1 as its estimate.
        if (estimates.empty())
            for (auto& t : Dictionary->GetTables(schema))
                estimates.emplace_back(t, -1);
        const QLocale locale;
        for (auto& [name, rowsEstimate] : estimates) {
            auto* count =
                new QStandardItem(rowsEstimate < 0 ? QString() : "~" + locale.toString(qint64(rowsEstimate)));
            count->setData(qint64(rowsEstimate), RowEstimateRole);
            count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            count->setEditable(false);
            rows.append(QList<QStandardItem*>{NewNode(Q(name), imgTable), count});
        }
    } else {
        for (auto& v : Dictionary->GetViews(schema)) {
            auto* empty = new QStandardItem;
            empty->setEditable(false);
            rows.append(QList<QStandardItem*>{NewNode(Q(v), imgView), empty});
        }
    }
    // Rows are appended only after the catalogue reads have returned, so a read that throws leaves
    // the category emptied, not half filled.
    for (auto& row : rows)
        category->appendRow(row);
}

void TDBObjectView::Refresh() {
    // Does nothing without a dictionary or before SetupTree has built the root. Errors of the
    // reads propagate to the caller, which shows them.
    if (!Dictionary || !TreeModel->item(0)) return;
    TBusyCursor busy;
    LoadCategory("Tables");
    LoadCategory("Views");
    Tree->expand(TreeModel->item(0)->index());
    Tree->scrollToTop();
}

void TDBObjectView::SchemaChanged(int) {
    // Changes made by FillSchemas or Detach are ignored here.
    if (Filling || !Dictionary) return;
    const QString schema = SchemaBox->currentText();
    if (QStandardItem* root = TreeModel->item(0)) root->setText(schema);
    try {
        // A failed reload is shown, but the switch still goes through: the dictionary and
        // OnSchemaChanged get the new schema.
        Refresh();
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
    }
    Dictionary->CurrentSchema = S(schema);
    if (OnSchemaChanged) OnSchemaChanged(schema);
}

bool TDBObjectView::SelectSchema(const QString& schema) {
    // Matches exactly, with case. The box signals only a real change, so choosing the schema
    // already shown reloads nothing but still answers true.
    const int index = SchemaBox->findText(schema, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) return false;
    SchemaBox->setCurrentIndex(index);
    return true;
}

QModelIndex TDBObjectView::SelectedIndex() const {
    // Only column-0 cells count, so each row is counted once. Anything but exactly one selected
    // row yields an invalid index.
    const QModelIndexList rows = Tree->selectionModel()->selectedRows(0);
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

QString TDBObjectView::SelectedSchema() const {
    return SchemaBox->currentText();
}

QString TDBObjectView::SelectedTable() const {
    const QModelIndex index = SelectedIndex();
    // A table sits at depth two, below a category below the root. The root, a category, anything
    // deeper, or a view gives an empty name.
    if (!index.isValid() || !index.parent().isValid() || !index.parent().parent().isValid()) return {};
    if (index.parent().parent().parent().isValid()) return {};
    return index.parent().data().toString() == "Tables" ? index.data().toString() : QString();
}

QString TDBObjectView::SelectedObject() const {
    const QModelIndex index = SelectedIndex();
    if (!index.isValid() || !index.parent().isValid() || !index.parent().parent().isValid()) return {};
    if (index.parent().parent().parent().isValid()) return {};
    // Same depth test as SelectedTable, but views count too.
    return index.data().toString();
}

bool TDBObjectView::SelectTable(const QString& name) {
    QStandardItem* tables = Category("Tables");
    if (!tables) return false;
    QStandardItem* found = nullptr;
    // An exact match wins over a case-insensitive one: with "Orders" and "orders" both listed,
    // "orders" selects the second.
    for (int i = 0; i < tables->rowCount() && !found; ++i)
        if (tables->child(i)->text() == name) found = tables->child(i);
    for (int i = 0; i < tables->rowCount() && !found; ++i)
        if (tables->child(i)->text().compare(name, Qt::CaseInsensitive) == 0) found = tables->child(i);
    if (!found) return false;
    Tree->expand(tables->index());
    // The whole row is selected, which fires SelectionChanged and so sets CurrentTable.
    Tree->selectionModel()->setCurrentIndex(found->index(),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree->scrollTo(found->index());
    return true;
}

void TDBObjectView::SelectionChanged() {
    const QString table = SelectedTable();
    if (actDropTable && Factory) {
        // Both table actions need a factory; without one they are left as they are.
        actDropTable->setEnabled(!table.isEmpty());
        actViewTableStruct->setEnabled(!table.isEmpty());
    }
    // With no table selected, the empty name clears the dictionary's current table.
    if (Dictionary) Dictionary->CurrentTable = S(table);
}

void TDBObjectView::ShowError(const QString& text) {
    QMessageBox::critical(Tree->window(), "Quandrel", text);
}

void TDBObjectView::DropTable() {
    const QString table = SelectedTable();
    if (table.isEmpty() || !Factory) {
        QMessageBox::information(Tree->window(), "Quandrel", "Please select a table.");
        return;
    }
    // Cancel is the default button, so Enter alone does not drop the table.
    if (QMessageBox::question(Tree->window(), "Quandrel", "Drop table " + table + "?",
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The name as listed by the catalogue, quoted by the dialect's one quoting rule; the statement
    // goes out alone (the client refuses a second statement in it).
    const std::string sql = Dictionary->GetDropTableSQL(S(SelectedSchema()), S(table));
    try {
        // A failed drop is shown, and the tree is not reloaded.
        Factory->GetConnection()->Exec(sql);
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
        return;
    }
    try {
        // After a drop the tree reloads, so the table disappears from it.
        Refresh();
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
    }
}

void TDBObjectView::ViewTableStruct() {
    const QString table = SelectedTable();
    if (table.isEmpty() || !Dictionary) {
        QMessageBox::information(Tree->window(), "Quandrel", "Please select a table.");
        return;
    }
    QStringList lines;
    try {
        // The cursor scope ends before the message box, so the box shows with the normal cursor. A
        // read error goes to ShowError, and nothing else is shown.
        TBusyCursor busy;
        // One line per column, "name<tab>type", with the type as the database names it.
        for (auto& [column, type] : Dictionary->GetDBFieldTypes(S(SelectedSchema()), S(table)).Items)
            lines << Q(column) + "\t" + Q(type);
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
        return;
    }
    QMessageBox box(QMessageBox::Information, "View Table Struct", "Table " + SelectedSchema() + "." + table,
                    QMessageBox::Close, Tree->window());
    box.setObjectName("dlgTableStruct");
    box.setInformativeText(lines.join("\n"));
    box.exec();
}

void TDBObjectView::CreateTable() {
    // The Create Table dialog belongs to the conversion wizard's library.
    if (WindowHooks().ShowCreateTable) {
        // A dialog that answers false leaves the tree as it is.
        if (!WindowHooks().ShowCreateTable(Tree->window(), SelectedSchema())) return;
    } else {
        QMessageBox::information(Tree->window(), "Quandrel",
                                 "The Create Table dialog is not available in this build; the import wizard "
                                 "creates tables.");
    }
    try {
        // Without the hook, the tree is reloaded anyway after the notice.
        Refresh();
    } catch (const std::exception& e) {
        ShowError(Q(e.what()));
    }
}

} // namespace quandrel
