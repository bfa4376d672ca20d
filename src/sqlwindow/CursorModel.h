#pragma once
// The rows of one SELECT, read through a server-side cursor a hundred at a time as the view needs
// them, never all at once. Edits are held until applied; editing is allowed only when every column
// comes from one table and the rows can be found again by that table's primary key (or ctid).
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quandrel {

class TSqlSession;
class TPgConnection;
class TPgResult;

// One cell as the server sent it in text form; nullopt is NULL.
using TCellText = std::optional<QString>;
using TRowTexts = std::vector<TCellText>;

class TCursorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchSize = 100;

    explicit TCursorModel(QObject* parent = nullptr);
    ~TCursorModel() override;

    // The session whose connection runs the cursor (not owned).
    void SetSession(TSqlSession* session) { Session = session; }
    // Opens the cursor for a SELECT and reads the first rows; done gets the server's message on
    // failure (the model is then empty). A previous result is closed first.
    void Open(const QString& sql, std::function<void(const QString& error)> done);
    // Shows a complete result that a statement returned (a script's last statement).
    void SetResult(const TPgResult& result);
    // Closes the cursor and empties the model.
    void Close();
    bool IsOpen() const { return Opened; }
    bool AtEnd() const { return Eof; }
    // FETCH statements sent for the current result (the first one included).
    int FetchCount() const { return Fetches; }
    // Reads every remaining row (a copy or an export of the whole result); done runs afterwards.
    void FetchAll(std::function<void(const QString& error)> done);

    // Editing: whether cells may be changed, and why not.
    bool IsEditable() const { return Editable; }
    QString ReadOnlyReason() const { return ReadOnlyWhy; }
    void SetEditingAllowed(bool allowed) { EditingAllowed = allowed; }
    bool HasPendingEdits() const { return !Edits.empty(); }
    // Writes the held edits, one UPDATE per row with bound values and a WHERE on the key, each
    // changing exactly one row or none (then nothing of that row is kept). Returns the error text of
    // the first failing row (its edits and those after it stay held), empty on success.
    QString ApplyEdits(TPgConnection& connection);
    void CancelEdits();
    // The qualified table the result comes from (for messages), empty when none.
    QString SourceTable() const { return TableName; }

    // Text of a cell as shown (bytea as hexadecimal), empty for NULL.
    QString CellText(int row, int col) const;
    bool IsBinaryColumn(int col) const;
    QString ColumnName(int col) const { return col >= 0 && col < Columns.size() ? Columns[col] : QString(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void RowsFetched(int total);

public:
    // Bytes of a bytea text ("\x0aff") as two upper-case hex digits per byte, no separators.
    static QString ByteaToHex(const QString& byteaText);

private:
    struct TKeyPart {
        int Column = -1; // result column holding the key value
        QString Name;    // key column in the table ("ctid" for the row address)
    };
    TSqlSession* Session = nullptr;
    QStringList Columns;
    std::vector<unsigned> ColumnTypes;
    QStringList TableColumns; // the table's name of each result column, empty when not a plain column
    std::vector<TRowTexts> Rows;
    std::map<int, std::map<int, TCellText>> Edits; // row -> column -> new value
    std::vector<TKeyPart> Key;
    QString TableName; // "schema"."table", quoted
    QString ReadOnlyWhy;
    bool Editable = false;
    bool EditingAllowed = true;
    bool Opened = false;
    bool Eof = true;
    bool Fetching = false;
    bool CursorDeclared = false;
    int Fetches = 0;
    int Generation = 0;

    void Reset();
    void EndCursor();
    void AppendRows(std::vector<TRowTexts>&& rows, bool eof);
};

} // namespace quandrel
