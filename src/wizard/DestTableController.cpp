/*
 * Drives the schema and table controls of the target step's table part. Packages look up named
 * controls on the dialog, views fill those controls from the database dictionary and report user
 * edits through Changed, and controllers copy values between views and option models.
 * TTableDestController owns one schema and one table controller. A schema change only moves the
 * table view to that schema's tables, while table-part changes are passed on to NotifyChange.
 * Views fill controls inside TSuspend scopes, so filling by code is not reported as a user edit.
 */
#include "wizard/DestTableController.h"

#include "base/Exception.h"
#include "engine/LoadType.h"
#include "gui/WindowHooks.h"
#include "postgres/catalog/DBDictionary.h"
#include "session/DestOptions.h"
#include "session/SourceOptions.h"
#include "wizard/CreateTableDlg.h"
#include "wizard/FileViewerForm.h"
#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace quandrel {

// An exact, case-sensitive match wins: with entries "Orders" and "orders", the name "orders" picks
// the second. Only when no exact entry exists does the loop fall back to the first entry that is
// equal without regard to case.
int IndexOfName(const QComboBox* list, const std::string& name) {
    const QString n = QString::fromStdString(name);
    const int exact = list->findText(n, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (exact >= 0) return exact;
    for (int i = 0; i < list->count(); ++i)
        if (list->itemText(i).compare(n, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

namespace {
void SelectByName(QComboBox* list, const std::string& name) {
    list->setCurrentIndex(IndexOfName(list, name));
    // An unknown name leaves index -1. For an editable combo the edit text is cleared as well, so
    // no leftover text is read back as a chosen key.
    if (list->isEditable() && list->currentIndex() < 0) list->setEditText(QString());
}
} // namespace

// ---- packages ----

void TDestSchemaUIPackage::Bind(QWidget* dialog) {
    LblDestSchema = Find<QLabel>(dialog, "lblDestSchema");
    CbbDestSchema = Find<QComboBox>(dialog, "cbbDestSchema");
}

// Dialog is kept so that NewTable can open the Create Table dialog over it. The view constructors
// use these pointers without checks, so Bind must run before a view is built.
void TDestTableUIPackage::Bind(QWidget* dialog) {
    Dialog = dialog;
    CbbDestTable = Find<QComboBox>(dialog, "cbbDestTable");
    BtnNewTable = Find<QPushButton>(dialog, "btnNewTable");
    BtnRefreshTables = Find<QPushButton>(dialog, "btnRefreshTables");
    CbbLoadType = Find<QComboBox>(dialog, "cbbLoadType");
    LblUpdateKey = Find<QLabel>(dialog, "lblUpdateKey");
    CbbUpdateKey = Find<QComboBox>(dialog, "cbbUpdateKey");
    ChkSaveToSql = Find<QCheckBox>(dialog, "chkSaveToSql");
    EdtSqlFile = Find<QLineEdit>(dialog, "edtSqlFile");
    CbbEncoding = Find<QComboBox>(dialog, "cbbEncoding");
}

// ---- schema view ----

TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage* package, TDBDictionary* dictionary)
    : P(package), Dictionary(dictionary) {
    // Changed can lead the owning controller to reload the table list for the new schema, so the
    // wait cursor covers that work.
    connect(P->CbbDestSchema, &QComboBox::currentIndexChanged, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Changed(P->CbbDestSchema);
        QApplication::restoreOverrideCursor();
    });
    WatchEvent(P->CbbDestSchema, "OnChange");
    // The connection above is already live, so FillSchemas suspends events itself; filling the
    // list is not reported as a user choice.
    FillSchemas();
}

void TDestSchemaView::FillSchemas() {
    TSuspend s(this);
    P->CbbDestSchema->clear();
    // Without a dictionary or connection the list stays empty and no schema is selected.
    if (!Dictionary || !Dictionary->GetConnection()) return;
    for (const auto& name : Dictionary->GetSchemas())
        P->CbbDestSchema->addItem(QString::fromStdString(name));
    SelectSchema(Dictionary->GetDefaultSchema());
}

void TDestSchemaView::SelectSchema(const std::string& name) {
    TSuspend s(this);
    int i = IndexOfName(P->CbbDestSchema, name);
    // An unknown non-empty name falls back to the first entry; for example "sales" with the list
    // [public, stage] selects "public". An empty name leaves no selection (-1).
    if (i < 0 && !name.empty() && P->CbbDestSchema->count() > 0) i = 0;
    P->CbbDestSchema->setCurrentIndex(i);
}

std::string TDestSchemaView::GetSchemaName() const {
    return P->CbbDestSchema->currentText().toStdString();
}

// ---- table view ----

TDestTableView::TDestTableView(TDestTableUIPackage* package, TDBDictionary* dictionary)
    : P(package), Dictionary(dictionary) {
    // The creator shares the dictionary. Its Schema is set from the view in NewTable, and its
    // SourceOptions are set by the controller.
    Creator = std::make_unique<TDestTableCreator>(Dictionary);
    connect(P->BtnNewTable, &QPushButton::clicked, this, [this] {
        if (NewTable()) Changed(P->BtnNewTable);
    });
    connect(P->BtnRefreshTables, &QPushButton::clicked, this, [this] {
        // The current name is kept across the reload so that the same table stays selected if it
        // still exists. Otherwise SelectTable sets index -1.
        const std::string keep = GetTableName();
        RefreshTables();
        SelectTable(keep);
    });
    connect(P->CbbDestTable, &QComboBox::currentIndexChanged, this, [this] {
        // The key list belongs to the table, so it is rebuilt before the change is reported.
        RefreshUpdateKeys();
        Changed(P->CbbDestTable);
    });
    connect(P->CbbLoadType, &QComboBox::currentIndexChanged, this, [this] {
        ShowUpdateKey();
        Changed(P->CbbLoadType);
    });
    // Uses text rather than index, so typing into the combo also reports a change when it is
    // editable.
    connect(P->CbbUpdateKey, &QComboBox::currentTextChanged, this, [this] { Changed(P->CbbUpdateKey); });
    connect(P->ChkSaveToSql, &QCheckBox::toggled, this, [this] {
        EnableSqlFile();
        Changed(P->ChkSaveToSql);
    });
    connect(P->EdtSqlFile, &QLineEdit::textChanged, this, [this] { Changed(P->EdtSqlFile); });
    connect(P->CbbEncoding, &QComboBox::currentIndexChanged, this, [this] { Changed(P->CbbEncoding); });
    WatchEvent(P->BtnNewTable, "OnClick");
    WatchEvent(P->BtnRefreshTables, "OnClick");
    WatchEvent(P->ChkSaveToSql, "OnClick");
    WatchEvent(P->CbbDestTable, "OnChange");
    WatchEvent(P->CbbLoadType, "OnChange");
    WatchEvent(P->CbbUpdateKey, "OnChange");
    WatchEvent(P->EdtSqlFile, "OnChange");
    WatchEvent(P->CbbEncoding, "OnChange");
    // Without a connection "public" is used as the schema name.
    Schema = Dictionary && Dictionary->GetConnection() ? Dictionary->GetDefaultSchema() : "public";
    RefreshTables();
    // This runs outside any suspension. When the index actually moves, the handler runs
    // ShowUpdateKey and reports a change.
    P->CbbLoadType->setCurrentIndex(0);
    // Text files here are UTF-8.
    P->CbbEncoding->setCurrentIndex(std::max(0, P->CbbEncoding->findText("UTF-8")));
}

TDestTableView::~TDestTableView() = default;

void TDestTableView::RefreshTables() {
    TSuspend s(this);
    // The old name, if any, is read and restored by callers such as SetSchema, not here.
    P->CbbDestTable->clear();
    if (Dictionary && Dictionary->GetConnection())
        for (const auto& t : Dictionary->GetTables(Schema))
            P->CbbDestTable->addItem(QString::fromStdString(t));
    // Adding to an empty combo makes the first item current, so the selection is reset.
    // RefreshUpdateKeys then sees an empty table name and leaves the key list empty.
    P->CbbDestTable->setCurrentIndex(-1);
    RefreshUpdateKeys();
}

void TDestTableView::SelectTable(const std::string& name) {
    {
        TSuspend s(this);
        // Only the index change is suspended, so the table combo's handler stays quiet.
        // RefreshUpdateKeys is then called directly to do the work that handler would have done.
        P->CbbDestTable->setCurrentIndex(IndexOfName(P->CbbDestTable, name));
    }
    RefreshUpdateKeys();
}

std::string TDestTableView::GetTableName() const {
    return P->CbbDestTable->currentText().toStdString();
}

void TDestTableView::RefreshUpdateKeys() {
    TSuspend s(this);
    P->CbbUpdateKey->clear();
    // The edit text is cleared separately so that no typed key survives a table switch.
    P->CbbUpdateKey->setEditText(QString());
    const std::string table = GetTableName();
    if (table.empty() || !Dictionary) return;
    // Unique keys come first, followed by the remaining field names not yet listed. For example,
    // keys [id] and fields [id, name] give [id, name]. No key is preselected.
    std::vector<std::string> keys = Dictionary->GetUniqueKeys(Schema, table);
    for (const auto& f : Dictionary->GetFieldNames(Schema, table))
        if (std::find(keys.begin(), keys.end(), f) == keys.end()) keys.push_back(f);
    for (const auto& k : keys)
        P->CbbUpdateKey->addItem(QString::fromStdString(k));
    P->CbbUpdateKey->setCurrentIndex(-1);
    P->CbbUpdateKey->setEditText(QString());
}

void TDestTableView::ShowUpdateKey() {
    // The update-key label and combo are shown only for load types that NameNeedsKey accepts.
    const bool on = NameNeedsKey(P->CbbLoadType->currentText().toStdString());
    P->LblUpdateKey->setVisible(on);
    P->CbbUpdateKey->setVisible(on);
}

void TDestTableView::EnableSqlFile() {
    const bool on = P->ChkSaveToSql->isChecked();
    P->EdtSqlFile->setEnabled(on);
    P->CbbEncoding->setEnabled(on);
}

void TDestTableView::SetSchema(const std::string& name) {
    // Returning when the schema is unchanged avoids a catalog reload. Otherwise the table name is
    // kept and reselected if the new schema has it.
    if (name == Schema) return;
    Schema = name;
    const std::string keep = GetTableName();
    RefreshTables();
    SelectTable(keep);
}

void TDestTableView::SelectSourceTable(const std::string& name) {
    SelectTable(name);
    // A change with a null sender is reported only when a destination table with the source item's
    // name was found.
    if (!GetTableName().empty()) Changed(nullptr);
}

std::string TDestTableView::GetLoadType() const {
    return P->CbbLoadType->currentText().toStdString();
}

void TDestTableView::SelectLoadType(const std::string& loadType) {
    {
        TSuspend s(this);
        P->CbbLoadType->setCurrentIndex(IndexOfName(P->CbbLoadType, loadType));
    }
    ShowUpdateKey();
}

std::string TDestTableView::GetUpdateKey() const {
    return P->CbbUpdateKey->currentText().toStdString();
}

void TDestTableView::SelectUpdateKey(const std::string& key) {
    TSuspend s(this);
    SelectByName(P->CbbUpdateKey, key);
}

bool TDestTableView::GetSaveToSql() const {
    return P->ChkSaveToSql->isChecked();
}

void TDestTableView::SetSaveToSql(bool on) {
    {
        TSuspend s(this);
        // The toggled handler is suspended, so EnableSqlFile is called below to apply its effect.
        P->ChkSaveToSql->setChecked(on);
    }
    EnableSqlFile();
}

std::string TDestTableView::GetSqlFile() const {
    return P->EdtSqlFile->text().toStdString();
}

void TDestTableView::SetSqlFile(const std::string& file) {
    TSuspend s(this);
    P->EdtSqlFile->setText(QString::fromStdString(file));
}

std::string TDestTableView::GetEncoding() const {
    return P->CbbEncoding->currentText().toStdString();
}

void TDestTableView::SetEncoding(const std::string& name) {
    TSuspend s(this);
    const int i = IndexOfName(P->CbbEncoding, name);
    // An unknown encoding leaves the current choice as it is.
    if (i >= 0) P->CbbEncoding->setCurrentIndex(i);
}

bool TDestTableView::Validate() {
    // Checks run in this order, and the first failure shows its message, focuses its control and
    // stops. The key text is not trimmed, unlike the other fields.
    if (P->CbbDestTable->currentText().trimmed().isEmpty()) {
        Fail(P->CbbDestTable, "select table name");
        return false;
    }
    const QString load = P->CbbLoadType->currentText().trimmed();
    if (load.isEmpty()) {
        Fail(P->CbbLoadType, "select load type");
        return false;
    }
    if (NameNeedsKey(load.toStdString()) && P->CbbUpdateKey->currentText().isEmpty()) {
        Fail(P->CbbUpdateKey, "select update key");
        return false;
    }
    if (P->ChkSaveToSql->isChecked() && P->EdtSqlFile->text().trimmed().isEmpty()) {
        Fail(P->EdtSqlFile, "enter SQL file name");
        return false;
    }
    return true;
}

bool TDestTableView::NewTable() {
    // The creator must use the schema that the view lists at the moment of the click.
    Creator->Schema = Schema;
    bool created = false;
    try {
        created = Creator->Execute(P->Dialog);
    } catch (const std::exception& e) {
        Fail(P->BtnNewTable, e.what());
        return false;
    }
    if (!created) return false;
    // The list is reloaded so it includes the new table, which is then selected along with its key
    // list.
    RefreshTables();
    SelectTable(Creator->GetTableName());
    return true;
}

// ---- controllers ----

void TDestSchemaController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    // Options is null when the model is not a TDestSchemaOptions.
    Options = dynamic_cast<TDestSchemaOptions*>(model);
}

void TDestSchemaController::CreateView() {
    auto* pkg = PackageAs<TDestSchemaUIPackage>(Package, "TPartUIPackage", "TDestSchemaUIPackage");
    View = std::make_unique<TDestSchemaView>(pkg, Dictionary);
}

void TDestSchemaController::LoadFromModel() {
    // The whole view is suspended, so loading the saved schema is not reported as a user change.
    TDataConvertView::TSuspend s(View.get());
    SchemaView()->SelectSchema(Options->SchemaName);
}

void TDestSchemaController::SaveToModel() {
    Options->SchemaName = SchemaView()->GetSchemaName();
}

void TDestTableController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = dynamic_cast<TDestTableOptions*>(model);
}

void TDestTableController::CreateView() {
    auto* pkg = PackageAs<TDestTableUIPackage>(Package, "TPartUIPackage", "TDestTableUIPackage");
    View = std::make_unique<TDestTableView>(pkg, Dictionary);
    // Gives the creator the source options known so far; SetSourceOptions keeps them in step
    // afterwards.
    TableView()->Creator->SourceOptions = SourceOptions;
}

void TDestTableController::SetSourceOptions(TSourceOptions* options) {
    TDestController::SetSourceOptions(options);
    // Before CreateView there is no view; CreateView copies SourceOptions into the creator at that
    // point.
    if (View) TableView()->Creator->SourceOptions = options;
}

void TDestTableController::LoadFromModel() {
    auto* v = TableView();
    TDataConvertView::TSuspend s(v);
    // The order matters. The schema comes first so the list holds its tables. The table comes
    // before the key because SelectTable rebuilds the key list, which would wipe a key chosen
    // earlier.
    v->SetSchema(Options->SchemaName);
    v->SelectTable(Options->TableName);
    v->SelectLoadType(Options->LoadType);
    v->SelectUpdateKey(Options->UpdateKey);
    v->SetSaveToSql(Options->SaveToSql);
    v->SetSqlFile(Options->SaveToSqlFile);
    v->SetEncoding(Options->SqlToSqlEncoding);
}

void TDestTableController::SaveToModel() {
    auto* v = TableView();
    // The schema name is not written here; the schema controller saves it.
    Options->TableName = v->GetTableName();
    Options->LoadType = v->GetLoadType();
    Options->UpdateKey = v->GetUpdateKey();
    Options->SaveToSql = v->GetSaveToSql();
    Options->SaveToSqlFile = v->GetSqlFile();
    Options->SqlToSqlEncoding = v->GetEncoding();
}

void TDestTableController::SchemaChanged(TDestSchemaOptions* schema) {
    // The name is read from the schema options model, not from the schema combo.
    TableView()->SetSchema(schema->SchemaName);
}

void TDestTableController::SelectSourceTable() {
    // The source item's title is matched against destination table names with IndexOfName.
    if (SourceOptions) TableView()->SelectSourceTable(SourceOptions->ItemTitle);
}

TTableDestController::TTableDestController()
    : SchemaController(std::make_unique<TDestSchemaController>()),
      TableController(std::make_unique<TDestTableController>()) {
    SubControllers = {SchemaController.get(), TableController.get()};
    // Schema changes are not passed upward; they only move the table view to that schema's tables.
    // Table changes reach NotifyChange along with their sender.
    SchemaController->OnChange = [this](QObject*) {
        TableController->SchemaChanged(SchemaController->Options);
    };
    TableController->OnChange = [this](QObject* sender) { NotifyChange(sender); };
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = dynamic_cast<TTableDestOptions*>(model);
    // A model of the wrong type is reported through CastError, while a null model only leaves
    // Options null.
    if (model && !Options) CastError("TDataConvertModel", "TTableDestOptions", model->ClassName());
    if (!Options) return;
    // Both sub-controllers share the dictionary of the options. It is set here so that CreateView
    // can hand it to the views.
    SchemaController->Dictionary = TableController->Dictionary = Options->GetDictionary();
    SchemaController->SetModel(&Options->Schema);
    TableController->SetModel(&Options->Table);
}

void TTableDestController::InitSubControllers() {
    auto* pkg = PackageAs<TTableDestUIPackage>(Package, "TUIPackage", "TTableDestUIPackage");
    SchemaController->SetPackage(&pkg->SchemaPart);
    TableController->SetPackage(&pkg->TablePart);
    // The table controller receives the source options its creator uses for proposals.
    TableController->SetSourceOptions(SourceOptions);
}

void TTableDestController::SaveToModel() {
    if (!Options) return;
    // The list is cleared first, so it stays empty when there is no view or creator.
    Options->WidenableColumns.clear();
    if (auto* view = TableController->TableView(); view && view->Creator)
        Options->WidenableColumns =
            view->Creator->WidenableColumnsOf(Options->Schema.SchemaName, Options->Table.TableName);
}

void TTableDestController::RefreshFromSource() {
    TableController->SetSourceOptions(SourceOptions);
    TableController->SelectSourceTable();
}

void TTableDestController::ShowResult() {
    if (!Options) return;
    // A script that was saved to a file is shown in the file viewer. Otherwise the main-window
    // hook shows the table rows when it is set. As a last resort a message shows the select
    // statement, or just the table name when there is no dictionary.
    if (Options->Table.SaveToSql) {
        TFileViewerForm::ShowFile(Options->Table.SaveToSqlFile);
        return;
    }
    auto& hooks = WindowHooks();
    if (hooks.ViewTableData) {
        hooks.ViewTableData(QString::fromStdString(Options->Schema.SchemaName),
                            QString::fromStdString(Options->Table.TableName));
        return;
    }
    TWizardMessages::Show(nullptr, Options->GetDictionary()
                                       ? Options->GetDictionary()->GetSelectSQL(Options->Schema.SchemaName,
                                                                                Options->Table.TableName)
                                       : Options->Table.TableName);
}

} // namespace quandrel
