#pragma once
// "Create Table": columns and indexes of a new table, proposed from the source's sample, edited in
// grids, checked by the table creator and created on the target connection. The dialog edits;
// the table creator proposes, checks and builds the statements.
#include <QDialog>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QStackedWidget;
class QsciScintilla;

namespace quandrel {

class TDBDictionary;
class TSourceOptions;
class TTableCreator;
struct TFieldInfo;
struct TIndexInfo;

// One proposed column: name, column type, up to two sample values of its source column, and
// whether it is proposed as the primary key (then also not null).
struct TProposedColumn {
    std::string Name;
    std::string Type;
    std::string Samples;
    bool PrimaryKey = false;
};

// The proposal for a source: the table named after the source item, one column per source column
// with the type its sample suggests for PostgreSQL; the `subject` column is the primary key when
// every row of the sample has its own subject (one row per subject, as the Relational mode gives).
struct TTableProposal {
    std::string TableName;
    std::vector<TProposedColumn> Columns;
};
TTableProposal ProposeTable(TSourceOptions& source, TTableCreator& creator);

class TCreateTableDlg : public QDialog {
    Q_OBJECT
public:
    TCreateTableDlg(TTableCreator& creator, TDBDictionary* dictionary, QWidget* parent = nullptr);

    void SetSchemas(const std::vector<std::string>& schemas, const std::string& current);
    void SetProposal(const TTableProposal& proposal);
    std::string GetTableName() const;
    std::vector<TFieldInfo> GetColumns() const;
    std::vector<TIndexInfo> GetIndexes() const;
    // The columns whose type is still the one proposed from the sample (the user typed none of
    // them): a load into the new table widens them rather than refuse a value.
    std::vector<std::string> ProgramTypedColumns() const;
    // "View SQL": the statements of the current content, without running anything.
    void ViewSql();
    void ViewForm();
    void accept() override;

private:
    void ApplyFieldTypeMode();
    void InsertColumn(int row, const TProposedColumn& column);
    TTableCreator& Creator;
    TDBDictionary* Dictionary;
    QComboBox* CbbSchema;
    QLineEdit* EdtTableName;
    QComboBox* CbbFieldTypeMode;
    QTableWidget* GrdColumns;
    QTableWidget* GrdIndexes;
    QStackedWidget* Pages;
    QsciScintilla* EdtSql;
    std::vector<std::pair<std::string, std::string>> AutoTypes; // name -> proposed type
};

// The wizard's "Create New Table": proposes from the session's source and runs the dialog.
class TDestTableCreator {
public:
    explicit TDestTableCreator(TDBDictionary* dictionary);
    ~TDestTableCreator();
    TSourceOptions* SourceOptions = nullptr; // not owned
    std::string Schema;
    // True when a table was created.
    bool Execute(QWidget* parent);
    std::string GetTableName() const { return TableName; }
    // The program-typed columns of the table this creator made, when schema.table is that table.
    std::vector<std::string> WidenableColumnsOf(const std::string& schema, const std::string& table) const;

private:
    TDBDictionary* Dictionary;
    std::string TableName;
    std::string CreatedSchema;
    std::vector<std::string> Widenable;
};

} // namespace quandrel
