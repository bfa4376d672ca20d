/*
 * Declares the UI packages that hold the table part's controls, the views that fill those
 * controls, and the controllers that move values between views and option models.
 * TTableDestUIPackage binds both part packages against one dialog. TTableDestController owns a
 * schema controller and a table controller and hands each its own part of that package.
 * TDestController adds the source options and result display that destination controllers share.
 */
#pragma once
// The target step's table part: packages, views and controllers for the schema and the table,
// and the table destination controller that holds both.
#include "wizard/DataConvertController.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quandrel {

class TDBDictionary;
class TDestSchemaOptions;
class TDestTableOptions;
class TTableDestOptions;
class TSourceOptions;
class TDestTableCreator;

// Index of the entry named name: the exact-case entry when there is one, else the first that
// matches without regard to letter case; -1 when none.
int IndexOfName(const QComboBox* list, const std::string& name);

class TDestSchemaUIPackage : public TPartUIPackage {
public:
    // Fills the control pointers below by object name; they stay null until then.
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TDestSchemaUIPackage"; }
    QLabel* LblDestSchema = nullptr;
    QComboBox* CbbDestSchema = nullptr;
};

class TDestTableUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TDestTableUIPackage"; }
    QComboBox* CbbDestTable = nullptr;
    QPushButton* BtnNewTable = nullptr;
    QPushButton* BtnRefreshTables = nullptr;
    QComboBox* CbbLoadType = nullptr;
    QLabel* LblUpdateKey = nullptr;
    QComboBox* CbbUpdateKey = nullptr;
    QCheckBox* ChkSaveToSql = nullptr;
    QLineEdit* EdtSqlFile = nullptr;
    QComboBox* CbbEncoding = nullptr;
    // Parent for the Create Table dialog opened by NewTable.
    QWidget* Dialog = nullptr;
};

class TTableDestUIPackage : public TUIPackage {
public:
    void Bind(QWidget* dialog) override {
        SchemaPart.Bind(dialog);
        TablePart.Bind(dialog);
    }
    std::string ClassName() const override { return "TTableDestUIPackage"; }
    TDestSchemaUIPackage SchemaPart;
    TDestTableUIPackage TablePart;
};

class TDestSchemaView : public TDataConvertView {
    Q_OBJECT
public:
    TDestSchemaView(TDestSchemaUIPackage* package, TDBDictionary* dictionary);
    void FillSchemas();
    void SelectSchema(const std::string& name);
    std::string GetSchemaName() const;

private:
    // Not owned; it must outlive the view.
    TDestSchemaUIPackage* P;
    TDBDictionary* Dictionary;
};

class TDestTableView : public TDataConvertView {
    Q_OBJECT
public:
    TDestTableView(TDestTableUIPackage* package, TDBDictionary* dictionary);
    ~TDestTableView() override;

    // The schema whose tables the combo lists. It is changed through SetSchema so the list
    // reloads, and NewTable copies it into Creator.
    std::string Schema;
    std::unique_ptr<TDestTableCreator> Creator;

    void RefreshTables();
    void SelectTable(const std::string& name);
    std::string GetTableName() const;
    void RefreshUpdateKeys();
    void ShowUpdateKey();
    void EnableSqlFile();
    void SetSchema(const std::string& name);
    void SelectSourceTable(const std::string& name);
    std::string GetLoadType() const;
    void SelectLoadType(const std::string& loadType);
    std::string GetUpdateKey() const;
    void SelectUpdateKey(const std::string& key);
    bool GetSaveToSql() const;
    void SetSaveToSql(bool on);
    std::string GetSqlFile() const;
    void SetSqlFile(const std::string& file);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& name);
    bool Validate() override;
    // "Create New Table": the Create Table dialog proposed from the source; true when created.
    bool NewTable();

private:
    TDestTableUIPackage* P;
    TDBDictionary* Dictionary;
};

class TDestController : public TDataConvertController {
    Q_OBJECT
public:
    // Virtual so that the table controller can pass the options on to its creator as well.
    virtual void SetSourceOptions(TSourceOptions* options) { SourceOptions = options; }
    virtual void RefreshFromSource() {}
    virtual void ShowResult() = 0;
    TSourceOptions* SourceOptions = nullptr;
};

class TDestSchemaController : public TDataConvertController {
    Q_OBJECT
public:
    void SaveToModel() override;
    void LoadFromModel() override;
    void CreateView() override;
    void SetModel(TDataConvertModel* model) override;
    TDestSchemaOptions* Options = nullptr;
    TDBDictionary* Dictionary = nullptr;
    // The static_cast is valid because CreateView always builds a TDestSchemaView.
    TDestSchemaView* SchemaView() const { return static_cast<TDestSchemaView*>(View.get()); }
};

class TDestTableController : public TDestController {
    Q_OBJECT
public:
    void SaveToModel() override;
    void LoadFromModel() override;
    void CreateView() override;
    void SetModel(TDataConvertModel* model) override;
    void SetSourceOptions(TSourceOptions* options) override;
    // Empty here; TTableDestController shows the result for the whole table part.
    void ShowResult() override {}
    void SchemaChanged(TDestSchemaOptions* schema);
    void SelectSourceTable();
    // Null when the model given to SetModel is not a TDestTableOptions.
    TDestTableOptions* Options = nullptr;
    TDBDictionary* Dictionary = nullptr;
    TDestTableView* TableView() const { return static_cast<TDestTableView*>(View.get()); }
};

class TTableDestController : public TDestController {
    Q_OBJECT
public:
    TTableDestController();
    ~TTableDestController() override;
    void InitSubControllers() override;
    void SetModel(TDataConvertModel* model) override;
    // A table made with "Create New Table" in this wizard: its program-typed columns may widen.
    void SaveToModel() override;
    void RefreshFromSource() override;
    // "View": the script in the file window, or the table's rows through the main window.
    void ShowResult() override;
    TTableDestOptions* Options = nullptr;
    // Owned sub-controllers, wired together in the constructor and given their packages in
    // InitSubControllers.
    std::unique_ptr<TDestSchemaController> SchemaController;
    std::unique_ptr<TDestTableController> TableController;
};

} // namespace quandrel
