/*
 * Maps source columns onto destination table fields in a grid with one row per source column,
 * holding an include check, the source name, the chosen field, a date format and a null text. The
 * controller fills the rows from source options and offers the table's field names and format
 * choices through combo delegates. It proposes a mapping with AutoMapFields and suggests a format
 * from sample rows when a field is picked. Included rows are written back in row order as selected
 * source columns paired with destination fields. Grid writes happen under TSuspend, so only user
 * edits report changes.
 */
#include "wizard/FieldMapController.h"

#include "engine/LoadType.h"
#include "engine/TableDateFormatMatcher.h"
#include "postgres/catalog/DBTableStruct.h"
#include "session/DestOptions.h"
#include "session/FieldAutoMap.h"
#include "session/SourceOptions.h"
#include "wizard/ComboDelegate.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace quandrel {

void TFieldMapUIPackage::Bind(QWidget* dialog) {
    // May be null. Every use checks it, and without it mapping counts as switched on.
    CbMapColumns = Find<QCheckBox>(dialog, "cbMapColumns", false);
    GrdFields = Find<QTableWidget>(dialog, "grdFields");
    BtnSelectAll = Find<QPushButton>(dialog, "btnSelectAll");
    BtnSelectNone = Find<QPushButton>(dialog, "btnSelectNone");
}

TFieldMapView::TFieldMapView(TFieldMapUIPackage* package) : P(package) {
    auto* g = P->GrdFields;
    // The delegates read Fields and Formats when an editor opens, so later SetTableFields and
    // SetFormatList calls change what is offered without new delegates.
    g->setItemDelegateForColumn(clmFieldName,
                                new TComboDelegate(
                                    this, [this](const QModelIndex&) { return Fields; }, false));
    g->setItemDelegateForColumn(clmDataFormat,
                                new TComboDelegate(
                                    this, [this](const QModelIndex&) { return Formats; }, true));
    connect(P->BtnSelectAll, &QPushButton::clicked, this, [this] {
        SetAllIncluded(true);
        Changed(P->BtnSelectAll);
    });
    connect(P->BtnSelectNone, &QPushButton::clicked, this, [this] {
        SetAllIncluded(false);
        Changed(P->BtnSelectNone);
    });
    connect(g, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires for writes made by code. The early return keeps them from
        // triggering OnFieldChosen, which Changed's own suspension check would not cover.
        if (EventsSuspended()) return;
        if (item->column() == clmFieldName && OnFieldChosen) OnFieldChosen(item->row());
        Changed(P->GrdFields);
    });
    WatchEvent(g, "OnChange");
    if (P->CbMapColumns) {
        auto toggle = [this] {
            const bool on = P->CbMapColumns->isChecked();
            P->GrdFields->setVisible(on);
            P->BtnSelectAll->setVisible(on);
            P->BtnSelectNone->setVisible(on);
        };
        connect(P->CbMapColumns, &QCheckBox::toggled, this, toggle);
        // Called once so the initial visibility matches the checkbox.
        toggle();
    }
    SetFormatList({});
}

QString TFieldMapView::Text(int row, int column) const {
    auto* item = P->GrdFields->item(row, column);
    return item ? item->text() : QString();
}

void TFieldMapView::SetText(int row, int column, const std::string& text) {
    // Creating a missing item and setting its text both emit itemChanged, so both happen under
    // suspension.
    TSuspend s(this);
    auto* item = P->GrdFields->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        P->GrdFields->setItem(row, column, item);
    }
    item->setText(QString::fromStdString(text));
}

void TFieldMapView::SetFormatList(const std::vector<std::string>& list) {
    Formats.clear();
    for (const auto& f : list)
        Formats << QString::fromStdString(f);
    // The column stays even without formats to offer: a hidden column is still read out by a
    // screen reader.
}

void TFieldMapView::SetTableFields(const std::vector<std::string>& fields) {
    Fields.clear();
    for (const auto& f : fields)
        Fields << QString::fromStdString(f);
}

void TFieldMapView::ClearRow(int row) {
    SetDestField(row, "");
    SetFormat(row, "");
    SetNullIf(row, "");
}

void TFieldMapView::SetMappedField(int row, const std::string& name) {
    SetDestField(row, name);
    SetNullIf(row, ProposedNullIf);
}

std::string TFieldMapView::GetDestField(int row) const {
    const QString t = Text(row, clmFieldName);
    // Only names in the offered list count; text not in the list reads as empty. The check is
    // case-sensitive, so "Qty" against [qty] gives "".
    return Fields.contains(t) ? t.toStdString() : std::string();
}

void TFieldMapView::SetDestField(int row, const std::string& name) {
    const QString n = QString::fromStdString(name);
    // Unknown names are stored as empty, which is how AutoMap's empty entries clear a row.
    SetText(row, clmFieldName, Fields.contains(n) ? name : std::string());
}

bool TFieldMapView::IsIncluded(int row) const {
    auto* item = P->GrdFields->item(row, clmInclude);
    return item && item->checkState() == Qt::Checked;
}

void TFieldMapView::SetIncluded(int row, bool on) {
    TSuspend s(this);
    auto* item = P->GrdFields->item(row, clmInclude);
    if (!item) {
        item = new QTableWidgetItem;
        // The flags make the include cell checkable but leave its text uneditable.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        P->GrdFields->setItem(row, clmInclude, item);
    }
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::string TFieldMapView::GetSourceName(int row) const {
    return Text(row, clmFileData).toStdString();
}
void TFieldMapView::SetSourceName(int row, const std::string& name) {
    SetText(row, clmFileData, name);
    TSuspend s(this);
    // Leaving out ItemIsEditable makes the source name read-only. Changing flags also reports the
    // item as changed, so this is suspended too.
    P->GrdFields->item(row, clmFileData)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}
std::string TFieldMapView::GetFormat(int row) const {
    return Text(row, clmDataFormat).toStdString();
}
void TFieldMapView::SetFormat(int row, const std::string& format) {
    SetText(row, clmDataFormat, format);
}
std::string TFieldMapView::GetNullIf(int row) const {
    return Text(row, clmNullIf).toStdString();
}
void TFieldMapView::SetNullIf(int row, const std::string& text) {
    SetText(row, clmNullIf, text);
}
int TFieldMapView::GetRowCount() const {
    return P->GrdFields->rowCount();
}

void TFieldMapView::SetRowCount(int rows) {
    TSuspend s(this);
    P->GrdFields->setRowCount(rows);
}

int TFieldMapView::GetSelectedRow() const {
    return P->GrdFields->currentRow();
}
bool TFieldMapView::IsMapColumnsOn() const {
    // Without the checkbox, mapping is always on.
    return !P->CbMapColumns || P->CbMapColumns->isChecked();
}

void TFieldMapView::SetAllIncluded(bool on) {
    for (int r = 0; r < GetRowCount(); ++r)
        SetIncluded(r, on);
}

std::vector<int> TFieldMapView::GetIncludedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < GetRowCount(); ++r)
        if (IsIncluded(r)) rows.push_back(r);
    return rows;
}

void TFieldMapView::FocusRow(int row, int column) {
    P->GrdFields->setCurrentCell(row, column);
    P->GrdFields->setFocus();
}

bool TFieldMapView::Validate() {
    // When mapping is switched off, nothing is checked.
    if (P->CbMapColumns && !P->CbMapColumns->isChecked()) return true;
    const auto rows = GetIncludedRows();
    if (rows.empty()) {
        Fail(P->GrdFields, "please select table fields.");
        return false;
    }
    if (!AllowUnmapped) {
        for (int r : rows) {
            if (GetDestField(r).empty()) {
                FocusRow(r, clmFieldName);
                Fail(P->GrdFields, "please config field #" + std::to_string(r + 1));
                return false;
            }
        }
    }
    // Each pair of included rows is compared. For example, included rows 0, 2 and 3 mapped to id,
    // name and id fail with "field #4 should not same as field #1".
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const std::string a = GetDestField(rows[i]);
            if (!a.empty() && a == GetDestField(rows[j])) {
                FocusRow(rows[j], clmFieldName);
                Fail(P->GrdFields, "field #" + std::to_string(rows[j] + 1) + " should not same as field #" +
                                       std::to_string(rows[i] + 1) + " please change it.");
                return false;
            }
        }
    }
    return true;
}

// ---- controller ----

TFieldMapController::TFieldMapController(TSourceOptions* source, TTableDestOptions* dest)
    : SourceOptions(source), DestOptions(dest) {}

void TFieldMapController::CreateView() {
    auto* pkg = PackageAs<TFieldMapUIPackage>(Package, "TPartUIPackage", "TFieldMapUIPackage");
    View = std::make_unique<TFieldMapView>(pkg);
    MapView()->OnFieldChosen = [this](int row) { FieldChosen(row); };
}

std::string TFieldMapController::SuggestFormat(const std::string& field, int row) {
    // Returns empty when either options object or the field is missing.
    if (!DestOptions || !SourceOptions || field.empty()) return {};
    TTableDateFormatMatcher matcher(DestOptions->TableStruct.get());
    try {
        return matcher.Match(field, row, SourceOptions->SampleRows);
    } catch (const std::exception&) {
        return {}; // a sample that fits no format leaves the choice to the user
    }
}

void TFieldMapController::FieldChosen(int row) {
    auto* v = MapView();
    v->SetFormat(row, SuggestFormat(v->GetDestField(row), row));
}

void TFieldMapController::InitGrid() {
    auto* v = MapView();
    // Without source options the grid gets zero rows.
    const int n = SourceOptions ? SourceOptions->GetColumnCount() : 0;
    v->ProposedNullIf = ProposedNullText(SourceOptions);
    v->SetRowCount(n);
    for (int r = 0; r < n; ++r) {
        // Every row starts included, with no field or format and with the proposed null text.
        v->SetIncluded(r, true);
        v->SetSourceName(r, SourceOptions->ColumnNames[r]);
        v->SetDestField(r, "");
        v->SetFormat(r, "");
        v->SetNullIf(r, v->ProposedNullIf);
    }
}

void TFieldMapController::FillTableFields() {
    auto* v = MapView();
    // TableFieldNames is read through TableStruct as soon as DestOptions is set.
    v->SetTableFields(DestOptions ? DestOptions->TableStruct->TableFieldNames : std::vector<std::string>{});
    TTableDateFormatMatcher matcher(DestOptions ? DestOptions->TableStruct.get() : nullptr);
    v->SetFormatList(matcher.GetFormatChoices());
}

void TFieldMapController::AutoMap() {
    auto* v = MapView();
    const auto& fields = DestOptions->TableStruct->TableFieldNames;
    if (fields.empty() || v->GetRowCount() == 0) return;
    std::vector<std::string> names;
    for (int r = 0; r < v->GetRowCount(); ++r)
        names.push_back(v->GetSourceName(r));
    // mapped is indexed by row, so it must hold one entry per source name; an empty entry leaves
    // that row unmapped.
    const auto mapped = AutoMapFields(names, fields);
    for (int r = 0; r < v->GetRowCount(); ++r) {
        v->ClearRow(r);
        v->SetMappedField(r, mapped[r]);
        if (!mapped[r].empty()) v->SetFormat(r, SuggestFormat(mapped[r], r));
    }
}

void TFieldMapController::RefreshFromSource() {
    InitGrid();
    FillTableFields();
    AutoMap();
}

void TFieldMapController::RefreshFromDest() {
    InitGrid();
    FillTableFields();
    AutoMap();
}

void TFieldMapController::SaveToModel() {
    // When mapping is off, the previous selection and fields are kept unchanged.
    if (!SourceOptions || !DestOptions) return;
    auto* v = MapView();
    if (!v->IsMapColumnsOn()) return;
    SourceOptions->ClearSelection();
    DestOptions->ClearFields();
    for (int r : v->GetIncludedRows()) {
        SourceOptions->AddSelected(r, v->GetSourceName(r));
        // Fields are added in row order, so the k-th destination field belongs to the k-th
        // included row; LoadFromModel relies on this.
        DestOptions->AddField({v->GetDestField(r), v->GetFormat(r), v->GetNullIf(r), false});
    }
    SourceOptions->MapColumns = true;
}

void TFieldMapController::LoadFromModel() {
    if (!SourceOptions || !DestOptions) return;
    auto* v = MapView();
    TDataConvertView::TSuspend s(v);
    InitGrid();
    FillTableFields();
    if (!SourceOptions->SelectedNames.empty()) SourceOptions->SelectByNames();
    const bool anySelection = !SourceOptions->SelectedIndexes.empty();
    // Nothing saved yet, so a fresh automatic mapping is proposed instead.
    if (!anySelection && DestOptions->GetFieldCount() == 0) {
        AutoMap();
        return;
    }
    int k = 0;
    // k counts included rows to pair each with the k-th saved field. With selection {0, 2} and
    // fields [a, b], row 0 gets a, row 1 is excluded, and row 2 gets b.
    for (int j = 0; j < v->GetRowCount(); ++j) {
        if (anySelection && !SourceOptions->IsSelected(j)) {
            v->SetIncluded(j, false);
            v->SetDestField(j, "");
            continue;
        }
        v->SetIncluded(j, true);
        if (k < DestOptions->GetFieldCount()) {
            v->SetDestField(j, DestOptions->GetFieldName(k));
            v->SetFormat(j, DestOptions->GetDateFormat(k));
            v->SetNullIf(j, DestOptions->GetNullValue(k));
        }
        ++k;
    }
}

bool TFieldMapController::Validate() {
    // For load types that need a key, the trimmed update key must equal the field of an included
    // row exactly. An empty key or a load type without a key passes.
    const std::string key = DestOptions ? TrimText(DestOptions->Table.UpdateKey) : std::string();
    const std::string load = DestOptions ? DestOptions->Table.LoadType : std::string();
    if (key.empty() || !NameNeedsKey(load)) return true;
    auto* v = MapView();
    for (int r : v->GetIncludedRows())
        if (v->GetDestField(r) == key) return true;
    TDataConvertView::Fail(nullptr, "Please check Update Key: " + key);
    return false;
}

} // namespace quandrel
