/*
 * Proposes a new PostgreSQL table from a source's sample and lets the user edit it in a dialog
 * before the table creator validates, scripts and runs it. ProposeTable turns the source's column
 * names and sample rows into a TTableProposal. TCreateTableDlg loads that proposal with
 * SetProposal, keeps the proposed name/type pairs in AutoTypes, and reads the grids back through
 * GetColumns and GetIndexes. ViewSql and accept both lend the creator a TTableInfo built from
 * those getters and take it back once the creator is done. TDestTableCreator drives the whole run
 * and remembers which columns kept their proposed types, so a later load can widen them.
 */
#include "wizard/CreateTableDlg.h"

#include "base/Exception.h"
#include "engine/TableStruct.h"
#include "postgres/catalog/ColumnTypeMap.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/UniSqlExecutor.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "session/RdfSourceOptions.h"
#include "session/SourceOptions.h"
#include "values/ValueText.h"
#include "wizard/ComboDelegate.h"
#include "wizard/WizardMessages.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <set>

namespace quandrel {

namespace {
// Grid column indexes of GrdColumns. colCount is the full width; colAutoInc doubles as the width
// when the creator has no auto increment, so that column may not exist.
enum { colName = 0, colType, colSamples, colDefault, colNotNull, colPrimaryKey, colAutoInc, colCount };

// A checkbox cell the user can tick but not edit as text.
QTableWidgetItem* CheckItem(bool on) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}
// Trimmed text of a cell, or an empty string when the cell holds no item.
std::string CellText(const QTableWidget* g, int r, int c) {
    auto* item = g->item(r, c);
    return item ? item->text().trimmed().toStdString() : std::string();
}
// A missing cell counts as unticked, which covers colAutoInc when the grid was built without it.
bool CellChecked(const QTableWidget* g, int r, int c) {
    auto* item = g->item(r, c);
    return item && item->checkState() == Qt::Checked;
}
// True when every sample row has a value in that column and no value comes twice.
bool UniqueInSample(const std::vector<std::vector<std::string>>& rows, std::size_t column) {
    // Rows {"a"},{"b"} give true; {"a"},{"a"} or a row with an empty value give false; no rows at
    // all leave seen empty and also give false.
    std::set<std::string> seen;
    for (const auto& row : rows)
        if (column >= row.size() || row[column].empty() || !seen.insert(row[column]).second) return false;
    return !seen.empty();
}
} // namespace

// Reads the source's structure and sample, guesses an engine type per column, maps it to a
// PostgreSQL type name and lets the creator turn the typed names into proposed columns. The table
// name is the source item's title as the creator normalizes it.
TTableProposal ProposeTable(TSourceOptions& source, TTableCreator& creator) {
    TTableProposal p;
    p.TableName = creator.NormalizeTableName(source.ItemTitle);
    // ReadStructure must run before ColumnNames and SampleRows are read below.
    source.ReadStructure();
    TTableStruct guess;
    guess.SetFieldNames(source.ColumnNames);
    guess.ReadSourceSampleForFieldTypes(source.SampleRows);
    // S-P-O and Quads columns hold statements' parts of any kind: text, whatever the first rows
    // hold.
    if (auto* rdf = dynamic_cast<TRdfSourceOptions*>(&source); rdf && !rdf->IsRelational())
        for (auto& [name, type] : guess.FieldTypes)
            type = rdf->IsQuads() ? ftMemo : ftString;
    // The type map is one shared instance, so selecting the Postgres kind here decides which names
    // MapFieldType returns for every later caller.
    TColumnTypeMap& map = TColumnTypeMap::Instance();
    map.SelectDatabaseKind("Postgres");
    std::vector<std::pair<std::string, std::string>> typed;
    for (const auto& name : source.ColumnNames) {
        auto it = guess.FieldTypes.find(name);
        // A column the guess has no type for is passed on with an empty type.
        typed.emplace_back(name, it == guess.FieldTypes.end() ? std::string() : map.MapFieldType(it->second));
    }
    const auto fields = creator.ProposeColumns(typed);
    // Proposed columns are matched to source columns by position i, so a proposed column beyond
    // the source's columns gets no primary key and no samples.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TProposedColumn c{fields[i].Name, fields[i].DataType, {}, false};
        // Only a column named exactly "subject" whose sample values are all present and distinct
        // is proposed as the primary key.
        c.PrimaryKey = i < source.ColumnNames.size() && source.ColumnNames[i] == "subject" &&
                       UniqueInSample(source.SampleRows, i);
        // Collects at most two non-empty sample values; values "x", "", "y", "z" give Samples "x |
        // y".
        int shown = 0;
        for (const auto& row : source.SampleRows) {
            if (i >= row.size() || row[i].empty()) continue;
            if (shown++) c.Samples += " | ";
            c.Samples += row[i];
            if (shown == 2) break;
        }
        p.Columns.push_back(std::move(c));
    }
    return p;
}

// Builds the form and SQL pages in one stacked widget: index 0 is the tab widget with the columns
// and indexes grids, index 1 the read-only SQL editor. ViewSql, ViewForm and the view button rely
// on that order.
TCreateTableDlg::TCreateTableDlg(TTableCreator& creator, TDBDictionary* dictionary, QWidget* parent)
    : QDialog(parent), Creator(creator), Dictionary(dictionary) {
    setObjectName("CreateTableDlg");
    setWindowTitle("Create Table");
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    outer->addLayout(top);
    auto* lblSchema = new QLabel("&Schema", this);
    CbbSchema = new QComboBox(this);
    CbbSchema->setObjectName("cbbSchema");
    lblSchema->setBuddy(CbbSchema);
    auto* lblName = new QLabel("&Table Name", this);
    EdtTableName = new QLineEdit(this);
    EdtTableName->setObjectName("edtTableName");
    lblName->setBuddy(EdtTableName);
    auto* lblMode = new QLabel("&Field Type", this);
    CbbFieldTypeMode = new QComboBox(this);
    CbbFieldTypeMode->setObjectName("cbbFieldTypeMode");
    // Index 0 is always "Auto Detect", which ApplyFieldTypeMode treats as "use the proposed
    // types"; the creator's modes start at index 1.
    CbbFieldTypeMode->addItem("Auto Detect");
    for (const auto& m : Creator.FieldTypeModes)
        CbbFieldTypeMode->addItem(QString::fromStdString(m));
    lblMode->setBuddy(CbbFieldTypeMode);
    auto* btnView = new QToolButton(this);
    btnView->setObjectName("btnChangeView");
    btnView->setText("View S&QL");
    btnView->setAccessibleName("View SQL");
    btnView->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(btnView);
    auto* actSql = menu->addAction("View SQL");
    actSql->setObjectName("actViewSql");
    auto* actForm = menu->addAction("View Form");
    actForm->setObjectName("actViewForm");
    btnView->setMenu(menu);
    connect(actSql, &QAction::triggered, this, &TCreateTableDlg::ViewSql);
    connect(actForm, &QAction::triggered, this, &TCreateTableDlg::ViewForm);
    // Clicking the button itself, rather than its menu, toggles between the two pages.
    connect(btnView, &QToolButton::clicked, this, [this] {
        if (Pages->currentIndex() == 0)
            ViewSql();
        else
            ViewForm();
    });
    top->addWidget(lblSchema, 0, 0);
    top->addWidget(CbbSchema, 0, 1);
    top->addWidget(lblName, 0, 2);
    top->addWidget(EdtTableName, 0, 3);
    top->addWidget(lblMode, 1, 0);
    top->addWidget(CbbFieldTypeMode, 1, 1);
    top->addWidget(btnView, 1, 3, Qt::AlignRight);
    top->setColumnStretch(3, 1);

    Pages = new QStackedWidget(this);
    outer->addWidget(Pages, 1);
    auto* tabs = new QTabWidget;
    tabs->setObjectName("pgcMain");
    Pages->addWidget(tabs);

    auto* colPage = new QWidget;
    colPage->setObjectName("tsColumns");
    auto* colLayout = new QVBoxLayout(colPage);
    // Without auto increment the column is left out, not hidden: a hidden column is still read out
    // by screen readers.
    GrdColumns = new QTableWidget(0, Creator.SupportsAutoIncrement() ? colCount : colAutoInc, colPage);
    GrdColumns->setObjectName("grdColumns");
    GrdColumns->setAccessibleName("Columns");
    GrdColumns->setHorizontalHeaderLabels({"Field Name", "Data Type", "Sample Values", "Default", "Not Null",
                                           "Primary Key", "Auto Increament"});
    GrdColumns->verticalHeader()->hide();
    GrdColumns->setWordWrap(false);
    GrdColumns->horizontalHeader()->setStretchLastSection(true);
    // The Data Type cell is edited through a combo whose list is built from Creator.DataTypes.
    GrdColumns->setItemDelegateForColumn(colType, new TComboDelegate(
                                                      this,
                                                      [this](const QModelIndex&) {
                                                          QStringList l;
                                                          for (const auto& t : Creator.DataTypes)
                                                              l << QString::fromStdString(t);
                                                          return l;
                                                      },
                                                      true));
    // InsertColumn blocks the grid's signals, so this reacts only to later edits. Unticking the
    // two other boxes here fires itemChanged for their columns, which return at once.
    connect(GrdColumns, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Unticking Not Null also unticks Primary Key and Auto Increament.
        if (item->column() != colNotNull || item->checkState() == Qt::Checked) return;
        for (int c : {colPrimaryKey, colAutoInc})
            if (auto* other = c < GrdColumns->columnCount() ? GrdColumns->item(item->row(), c) : nullptr)
                other->setCheckState(Qt::Unchecked);
    });
    colLayout->addWidget(GrdColumns);
    auto* colButtons = new QHBoxLayout;
    auto* btnIns = new QPushButton("&Insert Column", colPage);
    btnIns->setObjectName("btnInsertColumn");
    auto* btnDel = new QPushButton("&Delete Column", colPage);
    btnDel->setObjectName("btnDeleteColumn");
    connect(btnIns, &QPushButton::clicked, this, [this] {
        // Inserts below the selected row, or appends when no row is current; with row 2 selected
        // the new row goes to index 3, named empty and typed with the creator's default type.
        const int row = GrdColumns->currentRow() < 0 ? GrdColumns->rowCount() : GrdColumns->currentRow() + 1;
        InsertColumn(row, {"", Creator.DefaultColumnType, ""});
    });
    connect(btnDel, &QPushButton::clicked, this, [this] {
        // Does nothing when no row is current.
        if (GrdColumns->currentRow() >= 0) GrdColumns->removeRow(GrdColumns->currentRow());
    });
    colButtons->addWidget(btnIns);
    colButtons->addWidget(btnDel);
    colButtons->addStretch(1);
    colLayout->addLayout(colButtons);
    tabs->addTab(colPage, "&Columns");

    auto* idxPage = new QWidget;
    idxPage->setObjectName("tsIndexes");
    auto* idxLayout = new QVBoxLayout(idxPage);
    GrdIndexes = new QTableWidget(0, 3, idxPage);
    GrdIndexes->setObjectName("grdIndexes");
    GrdIndexes->setAccessibleName("Indexes");
    GrdIndexes->setHorizontalHeaderLabels({"Index Name", "Columns", "Index Type"});
    GrdIndexes->verticalHeader()->hide();
    GrdIndexes->horizontalHeader()->setStretchLastSection(true);
    GrdIndexes->setItemDelegateForColumn(2, new TComboDelegate(
                                                this,
                                                [](const QModelIndex&) {
                                                    return QStringList{"UNIQUE", "NON_UNIQUE"};
                                                },
                                                false));
    idxLayout->addWidget(GrdIndexes);
    auto* idxButtons = new QHBoxLayout;
    auto* btnInsIdx = new QPushButton("Insert Inde&x", idxPage);
    btnInsIdx->setObjectName("btnInsertIndex");
    auto* btnDelIdx = new QPushButton("D&elete Index", idxPage);
    btnDelIdx->setObjectName("btnDeleteIndex");
    // New indexes are appended with an empty name and column list and type NON_UNIQUE, so every
    // row has all three items for GetIndexes.
    connect(btnInsIdx, &QPushButton::clicked, this, [this] {
        const int row = GrdIndexes->rowCount();
        GrdIndexes->insertRow(row);
        GrdIndexes->setItem(row, 0, new QTableWidgetItem);
        GrdIndexes->setItem(row, 1, new QTableWidgetItem);
        GrdIndexes->setItem(row, 2, new QTableWidgetItem("NON_UNIQUE"));
    });
    connect(btnDelIdx, &QPushButton::clicked, this, [this] {
        if (GrdIndexes->currentRow() >= 0) GrdIndexes->removeRow(GrdIndexes->currentRow());
    });
    idxButtons->addWidget(btnInsIdx);
    idxButtons->addWidget(btnDelIdx);
    idxButtons->addStretch(1);
    idxLayout->addLayout(idxButtons);
    tabs->addTab(idxPage, "Inde&xes");

    // EdtSql is added to Pages after the tabs, which makes it page 1.
    EdtSql = new QsciScintilla;
    EdtSql->setObjectName("edtSql");
    EdtSql->setAccessibleName("SQL");
    auto* lexer = new QsciLexerSQL(EdtSql);
    lexer->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EdtSql->setLexer(lexer);
    EdtSql->setReadOnly(true);
    Pages->addWidget(EdtSql);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    box->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &TCreateTableDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TCreateTableDlg::reject);
    outer->addWidget(box);

    // Changing the field type mode retypes every row at once; SetProposal blocks this signal while
    // it resets the mode.
    connect(CbbFieldTypeMode, &QComboBox::currentIndexChanged, this, [this] { ApplyFieldTypeMode(); });

    // Chains each widget in the list to the next for Tab, from the schema combo to the Delete
    // Column button.
    QWidget* order[] = {CbbSchema, EdtTableName, CbbFieldTypeMode, btnView, tabs, GrdColumns, btnIns, btnDel};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    resize(900, 560);
}

// When current is not among the schemas, findText returns -1 and the combo is left with no
// selection.
void TCreateTableDlg::SetSchemas(const std::vector<std::string>& schemas, const std::string& current) {
    CbbSchema->clear();
    for (const auto& s : schemas)
        CbbSchema->addItem(QString::fromStdString(s));
    CbbSchema->setCurrentIndex(CbbSchema->findText(QString::fromStdString(current)));
}

// Signals stay blocked while the row is filled, so the Not Null handler does not fire on these new
// items. A proposed primary key also starts ticked as Not Null. Samples are read-only and shown in
// full as a tooltip. The auto increment box is added only when that grid column exists.
void TCreateTableDlg::InsertColumn(int row, const TProposedColumn& column) {
    QSignalBlocker block(GrdColumns);
    GrdColumns->insertRow(row);
    GrdColumns->setItem(row, colName, new QTableWidgetItem(QString::fromStdString(column.Name)));
    GrdColumns->setItem(row, colType, new QTableWidgetItem(QString::fromStdString(column.Type)));
    auto* samples = new QTableWidgetItem(QString::fromStdString(column.Samples));
    samples->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    samples->setToolTip(samples->text());
    GrdColumns->setItem(row, colSamples, samples);
    GrdColumns->setItem(row, colDefault, new QTableWidgetItem);
    GrdColumns->setItem(row, colNotNull, CheckItem(column.PrimaryKey));
    GrdColumns->setItem(row, colPrimaryKey, CheckItem(column.PrimaryKey));
    if (colAutoInc < GrdColumns->columnCount()) GrdColumns->setItem(row, colAutoInc, CheckItem(false));
}

// Replaces all rows and AutoTypes with the proposal, so AutoTypes holds one name/type pair per
// proposed column in row order.
void TCreateTableDlg::SetProposal(const TTableProposal& proposal) {
    EdtTableName->setText(QString::fromStdString(proposal.TableName));
    GrdColumns->setRowCount(0);
    AutoTypes.clear();
    for (const auto& c : proposal.Columns) {
        InsertColumn(GrdColumns->rowCount(), c);
        AutoTypes.emplace_back(c.Name, c.Type);
    }
    {
        // Resetting to Auto Detect with signals blocked keeps ApplyFieldTypeMode from rewriting
        // the types just loaded.
        QSignalBlocker block(CbbFieldTypeMode);
        CbbFieldTypeMode->setCurrentIndex(0);
    }
    GrdColumns->resizeColumnsToContents();
    // Name and type columns get 24 pixels over their content, with floors of 140 and 150; a
    // 100-pixel name column becomes 140, a 200-pixel one 224. Samples are capped at 300.
    GrdColumns->setColumnWidth(colName, std::max(GrdColumns->columnWidth(colName) + 24, 140));
    GrdColumns->setColumnWidth(colType, std::max(GrdColumns->columnWidth(colType) + 24, 150));
    GrdColumns->setColumnWidth(colSamples, std::min(GrdColumns->columnWidth(colSamples) + 12, 300));
}

// In Auto Detect each row gets the type proposed for its current name, so a renamed column falls
// back to the creator's default type. Any other mode writes the mode's text as the type of every
// row. Every row has a type item because InsertColumn always creates one.
void TCreateTableDlg::ApplyFieldTypeMode() {
    const QString mode = CbbFieldTypeMode->currentText();
    for (int r = 0; r < GrdColumns->rowCount(); ++r) {
        QString type = mode;
        if (CbbFieldTypeMode->currentIndex() == 0) {
            type.clear();
            const std::string name = CellText(GrdColumns, r, colName);
            // There is no break, so when a name was proposed twice the last pair wins.
            for (const auto& [n, t] : AutoTypes)
                if (n == name) type = QString::fromStdString(t);
            if (type.isEmpty()) type = QString::fromStdString(Creator.DefaultColumnType);
        }
        GrdColumns->item(r, colType)->setText(type);
    }
}

std::string TCreateTableDlg::GetTableName() const {
    return EdtTableName->text().trimmed().toStdString();
}

// Reads every row in grid order, empty rows included; checking is left to the creator's Validate.
std::vector<TFieldInfo> TCreateTableDlg::GetColumns() const {
    std::vector<TFieldInfo> out;
    for (int r = 0; r < GrdColumns->rowCount(); ++r) {
        TFieldInfo f;
        f.Name = CellText(GrdColumns, r, colName);
        f.DataType = CellText(GrdColumns, r, colType);
        f.DefaultValue = CellText(GrdColumns, r, colDefault);
        f.NotNull = CellChecked(GrdColumns, r, colNotNull);
        f.PrimaryKey = CellChecked(GrdColumns, r, colPrimaryKey);
        f.AutoIncrement = CellChecked(GrdColumns, r, colAutoInc);
        out.push_back(std::move(f));
    }
    return out;
}

// A row counts only when both its current name and type equal one proposed pair. A proposed
// ("age", "integer") retyped to "text", or renamed, drops out. A pair recorded twice lists its
// name twice.
std::vector<std::string> TCreateTableDlg::ProgramTypedColumns() const {
    std::vector<std::string> out;
    for (int r = 0; r < GrdColumns->rowCount(); ++r) {
        const std::string name = CellText(GrdColumns, r, colName), type = CellText(GrdColumns, r, colType);
        for (const auto& [n, t] : AutoTypes)
            if (n == name && t == type) out.push_back(name);
    }
    return out;
}

std::vector<TIndexInfo> TCreateTableDlg::GetIndexes() const {
    std::vector<TIndexInfo> out;
    for (int r = 0; r < GrdIndexes->rowCount(); ++r)
        out.push_back({CellText(GrdIndexes, r, 0), CellText(GrdIndexes, r, 1), CellText(GrdIndexes, r, 2)});
    return out;
}

// The creator sees the form's content only between SetTableInfo(&info) and SetTableInfo(nullptr),
// since info lives on this stack frame.
void TCreateTableDlg::ViewSql() {
    TTableInfo info;
    TTableCreator::ToTableInfo(info, CbbSchema->currentText().toStdString(), GetTableName(), GetColumns(),
                               GetIndexes());
    Creator.SetTableInfo(&info);
    Creator.BuildStatements();
    Creator.SetTableInfo(nullptr);
    EdtSql->setText(QString::fromStdString(Creator.GetScriptText()));
    Pages->setCurrentIndex(1);
    // The view button is found by its objectName, so both views depend on the name "btnChangeView"
    // set in the constructor.
    auto* button = findChild<QToolButton*>("btnChangeView");
    button->setText("View F&orm");
    button->setAccessibleName("View Form");
}

void TCreateTableDlg::ViewForm() {
    Pages->setCurrentIndex(0);
    auto* button = findChild<QToolButton*>("btnChangeView");
    button->setText("View S&QL");
    button->setAccessibleName("View SQL");
}

// Validate gets a copy of the columns that it may change. On error the form page is shown with the
// message. Focus then goes to the table name when it is empty or the message starts with "Table
// Name", and otherwise to the columns grid. On success the table is built on the dictionary's
// connection.
void TCreateTableDlg::accept() {
    auto columns = GetColumns();
    const auto indexes = GetIndexes();
    const std::string error = Creator.Validate(GetTableName(), columns, indexes);
    if (!error.empty()) {
        // A primary key the creator refused is unticked in the grid too.
        for (int r = 0; r < GrdColumns->rowCount() && r < static_cast<int>(columns.size()); ++r)
            if (!columns[r].PrimaryKey) GrdColumns->item(r, colPrimaryKey)->setCheckState(Qt::Unchecked);
        ViewForm();
        TWizardMessages::Show(this, error);
        // rfind with position 0 tests only whether error starts with "Table Name".
        if (GetTableName().empty() || error.rfind("Table Name", 0) == 0)
            EdtTableName->setFocus();
        else
            GrdColumns->setFocus();
        return;
    }
    TTableInfo info;
    TTableCreator::ToTableInfo(info, CbbSchema->currentText().toStdString(), GetTableName(), columns,
                               indexes);
    TUniSqlExecutor executor;
    // Without a dictionary the executor gets no connection, and the check in the try block reports
    // "Not connected to the target database".
    executor.SetConnection(Dictionary ? Dictionary->GetConnection() : nullptr);
    executor.ReopenAfterRun = false;
    // info and executor are locals, so both pointers are cleared on the failure path and on the
    // normal path before this method returns.
    Creator.SetTableInfo(&info);
    Creator.SetExecutor(&executor);
    bool ok = false;
    try {
        if (!executor.GetConnection()) throw Exception("Not connected to the target database");
        ok = Creator.Execute();
    } catch (const std::exception& e) {
        Creator.SetTableInfo(nullptr);
        Creator.SetExecutor(nullptr);
        TWizardMessages::Show(this, e.what());
        return;
    }
    Creator.SetTableInfo(nullptr);
    Creator.SetExecutor(nullptr);
    // When Execute returns false, the dialog stays open with no message from this method.
    if (!ok) return;
    // The script's CRLF line ends are turned into LF for the message.
    TWizardMessages::Inform(this, "Table created.\n" +
                                      valuetext::ReplaceAll(Creator.GetScriptText(), "\r\n", "\n"));
    QDialog::accept();
}

TDestTableCreator::TDestTableCreator(TDBDictionary* dictionary) : Dictionary(dictionary) {}
TDestTableCreator::~TDestTableCreator() = default;

// Returns false when the user cancels. Without source options or an item file name the proposal
// stays empty, so the dialog opens with no table name and no rows.
bool TDestTableCreator::Execute(QWidget* parent) {
    TPostgresTableCreator creator;
    TTableProposal proposal;
    // ProposeTable is run through RunInBackground and writes proposal by reference.
    if (SourceOptions && !SourceOptions->GetItemFileName().empty())
        RunInBackground([&] { proposal = ProposeTable(*SourceOptions, creator); });
    TCreateTableDlg dlg(creator, Dictionary, parent);
    std::string current = Schema;
    std::vector<std::string> schemas;
    // Schemas are listed only with a live connection. An empty Schema falls back to the
    // dictionary's current schema, then to its default.
    if (Dictionary && Dictionary->GetConnection()) {
        schemas = Dictionary->GetSchemas();
        if (current.empty())
            current = Dictionary->CurrentSchema.empty() ? Dictionary->GetDefaultSchema()
                                                        : Dictionary->CurrentSchema;
    }
    dlg.SetSchemas(schemas, current);
    dlg.SetProposal(proposal);
    if (dlg.exec() != QDialog::Accepted) return false;
    TableName = dlg.GetTableName();
    // The schema is read back from the combo by its objectName.
    CreatedSchema = dlg.findChild<QComboBox*>("cbbSchema")->currentText().toStdString();
    Widenable = dlg.ProgramTypedColumns();
    return true;
}

std::vector<std::string> TDestTableCreator::WidenableColumnsOf(const std::string& schema,
                                                               const std::string& table) const {
    // An empty schema matches any schema. A table other than the created one, or no table created
    // yet, gives an empty list. After creating "public"."t", ("", "t") and ("public", "t") return
    // Widenable, while ("x", "t") returns none.
    if (TableName.empty() || table != TableName || (!schema.empty() && schema != CreatedSchema)) return {};
    return Widenable;
}

} // namespace quandrel
