/*
 * Declares the column-map step of the wizard. The UI package holds the map's widgets, and the view
 * reads and writes one grid row at a time through column indexes. The controller ties the view to
 * the source options and the table destination options. The grid is refreshed from either side,
 * and columns are matched to fields. The view's per-row accessors and the controller's refresh
 * methods all work on the same grid rows, so a row index means the same source column throughout.
 */
#pragma once
// The column map on the target step: one grid row per source column, ticked to load it, with the
// table field that receives it, a date/number format and a NULLIF text.
#include "wizard/DataConvertController.h"

#include <QStringList>
#include <string>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace quandrel {

class TSourceOptions;
class TTableDestOptions;

class TFieldMapUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TFieldMapUIPackage"; }
    QCheckBox* CbMapColumns = nullptr; // absent here: counts as switched on
    QTableWidget* GrdFields = nullptr;
    QPushButton* BtnSelectAll = nullptr;
    QPushButton* BtnSelectNone = nullptr;
};

class TFieldMapView : public TDataConvertView {
    Q_OBJECT
public:
    // Column indexes of GrdFields. Text and SetText take one of these, so reordering the enum
    // moves every per-row getter and setter to a different grid column.
    enum { clmInclude = 0, clmFileData, clmFieldName, clmDataFormat, clmNullIf };
    explicit TFieldMapView(TFieldMapUIPackage* package);

    bool AllowUnmapped = false;
    // The NULLIF text a row starts with and a mapped field gets (none for a Quads source).
    std::string ProposedNullIf = "NULL";
    // Called with the row index whose destination field was chosen.
    std::function<void(int row)> OnFieldChosen;

    bool Validate() override;
    void SetFormatList(const std::vector<std::string>& list);
    void SetTableFields(const std::vector<std::string>& fields);
    void ClearRow(int row);
    void SetMappedField(int row, const std::string& name);
    std::string GetDestField(int row) const;
    void SetDestField(int row, const std::string& name);
    bool IsIncluded(int row) const;
    void SetIncluded(int row, bool on);
    std::string GetSourceName(int row) const;
    void SetSourceName(int row, const std::string& name);
    std::string GetFormat(int row) const;
    void SetFormat(int row, const std::string& format);
    std::string GetNullIf(int row) const;
    void SetNullIf(int row, const std::string& text);
    int GetRowCount() const;
    void SetRowCount(int rows);
    int GetSelectedRow() const;
    bool IsMapColumnsOn() const;
    void SetAllIncluded(bool on);
    std::vector<int> GetIncludedRows() const;
    void FocusRow(int row, int column);
    // Returns a reference to the view's own list, so the caller sees later changes to it.
    const QStringList& TableFields() const { return Fields; }

private:
    QString Text(int row, int column) const;
    void SetText(int row, int column, const std::string& text);
    TFieldMapUIPackage* P;
    // The table's field names offered for the destination column.
    QStringList Fields;
    // The date/number format choices offered for the format column.
    QStringList Formats;
};

class TFieldMapController : public TDataConvertController {
    Q_OBJECT
public:
    TFieldMapController(TSourceOptions* source, TTableDestOptions* dest);

    void SaveToModel() override;
    void LoadFromModel() override;
    void CreateView() override;
    bool Validate() override;
    std::string SuggestFormat(const std::string& field, int row);
    void InitGrid();
    void FillTableFields();
    void RefreshFromSource();
    void RefreshFromDest();
    void AutoMap();
    // Only replaces the pointer. The grid keeps what it shows until it is refreshed from the
    // source again.
    void SetSourceOptions(TSourceOptions* source) { SourceOptions = source; }
    // static_cast does no check, so View must hold a TFieldMapView, as built by CreateView, before
    // this is called.
    TFieldMapView* MapView() const { return static_cast<TFieldMapView*>(View.get()); }

    TSourceOptions* SourceOptions;
    TTableDestOptions* DestOptions;

private:
    void FieldChosen(int row);
};

} // namespace quandrel
