/*
 * Holds the rows of one query for a Qt view, read on the session's connection through a
 * server-side cursor that lives in its own transaction. Open declares the cursor and reads the
 * first FetchSize rows; fetchMore and FetchAll append later ones, and EndCursor commits once the
 * last row is in. Every reply from the session is checked against Generation, which Reset raises,
 * so a reply for a closed or replaced result is dropped. Edits wait in a map beside Rows until
 * ApplyEdits writes them row by row, or CancelEdits drops them.
 */
#include "sqlwindow/CursorModel.h"

#include "postgres/catalog/DBDictionary.h"
#include "postgres/writer/SqlCreator.h"

#include "base/Log.h"
#include "postgres/client/PgConnection.h"
#include "sqlwindow/SqlSession.h"

#include <QBrush>
#include <QColor>
#include <QPointer>


namespace quandrel {

namespace {

// Type OID of bytea; columns of this type are shown and edited as hexadecimal.
constexpr unsigned ByteaOid = 17;
const char* const CursorName = "q_cursor";

// Turns a result into rows of text with one entry per column; a NULL cell stays nullopt, so it
// stays distinct from an empty string.
std::vector<TRowTexts> ReadRows(const TPgResult& res) {
    std::vector<TRowTexts> rows;
    const auto n = res.RowCount();
    const int cols = res.ColumnCount();
    rows.reserve(static_cast<size_t>(n));
    for (std::int64_t r = 0; r < n; ++r) {
        TRowTexts row(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c)
            if (!res.IsNull(r, c)) row[static_cast<size_t>(c)] = QString::fromStdString(res.Value(r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The statement as DECLARE needs it: without the ";" and blanks at its end.
std::string StripStatementEnd(std::string sql) {
    // Trims from the end every byte up to 32 (space and control characters) and every ";", so
    // "select 1 ;" followed by a line break becomes "select 1".
    while (!sql.empty() && (static_cast<unsigned char>(sql.back()) <= 32 || sql.back() == ';'))
        sql.pop_back();
    return sql;
}

} // namespace

TCursorModel::TCursorModel(QObject* parent) : QAbstractTableModel(parent) {}

// If the cursor is still open, ends its transaction through the session; the posted job checks
// InTransaction, so it does nothing when no transaction is left.
TCursorModel::~TCursorModel() {
    if (CursorDeclared && Session)
        Session->Post([](TPgConnection& c) {
            if (c.InTransaction()) c.Exec("commit");
        });
}

void TCursorModel::Reset() {
    // Raising Generation makes every completion still queued for the old result return early.
    ++Generation;
    Columns.clear();
    ColumnTypes.clear();
    TableColumns.clear();
    Rows.clear();
    Edits.clear();
    Key.clear();
    TableName.clear();
    ReadOnlyWhy.clear();
    Editable = false;
    Opened = false;
    // Eof is true while no cursor is open, so canFetchMore stays false until a result arrives.
    Eof = true;
    Fetching = false;
    Fetches = 0;
}

void TCursorModel::Close() {
    // The reset comes first so views drop the rows; the commit is posted afterwards, and
    // CursorDeclared is cleared so EndCursor and the destructor do not post a second one.
    beginResetModel();
    Reset();
    endResetModel();
    if (CursorDeclared && Session) {
        CursorDeclared = false;
        Session->Post([](TPgConnection& c) {
            if (c.InTransaction()) c.Exec("commit");
        });
    }
}

void TCursorModel::Open(const QString& sqlText, std::function<void(const QString&)> done) {
    // Close raises Generation, so the value captured next belongs to this query alone.
    Close();
    const int generation = Generation;
    // Filled on the connection side and read in the completion; the shared pointer keeps it alive
    // between the two.
    struct TOpened {
        QStringList Columns;
        std::vector<unsigned> Types;
        QStringList TableColumns;
        std::vector<TRowTexts> Rows;
        std::vector<TKeyPart> Key;
        QString Table;
        QString Why;
        bool Editable = false;
    };
    auto out = std::make_shared<TOpened>();
    const std::string sql = StripStatementEnd(sqlText.toStdString());
    // Set before the job runs, so a Close that comes while the job is pending still posts the
    // commit.
    CursorDeclared = true;
    Fetching = true;
    Session->Post(
        [out, sql](TPgConnection& c) {
            // Rolls back anything left open, then starts the transaction that the cursor lives in;
            // a NO SCROLL cursor only moves forward, one FETCH after another.
            if (c.InTransaction()) c.Exec("rollback");
            c.Exec("begin");
            TPgResult res;
            try {
                // Exec sends one statement only, so nothing can follow the query inside the DECLARE.
                c.Exec(std::string("declare ") + CursorName + " no scroll cursor for " + sql);
                res = c.Exec("fetch " + std::to_string(FetchSize) + " from " + CursorName);
            } catch (...) {
                // Rolls back so the connection is not left inside a failed transaction, then
                // rethrows the exception.
                if (c.InTransaction()) c.Exec("rollback");
                throw;
            }
            const int cols = res.ColumnCount();
            for (int i = 0; i < cols; ++i) {
                out->Columns << QString::fromStdString(res.ColumnName(i));
                out->Types.push_back(res.ColumnTypeOid(i));
            }
            out->Rows = ReadRows(res);
            // Which table, and which key finds a row again.
            const TEditableResult e = TDBDictionary::EditableResult(c, res);
            for (const std::string& name : e.TableColumns)
                out->TableColumns << QString::fromStdString(name);
            for (const auto& [column, name] : e.Key)
                out->Key.push_back({column, QString::fromStdString(name)});
            out->Table = QString::fromStdString(e.Table);
            out->Why = QString::fromStdString(e.Why);
            out->Editable = e.Editable;
        },
        [this, out, generation, done](const QString& error) {
            // Skips the reply when a Close or another Open came in between.
            if (generation != Generation) return;
            Fetching = false;
            if (!error.isEmpty()) {
                // The failing job already rolled back, so there is no cursor left to end.
                CursorDeclared = false;
                if (done) done(error);
                return;
            }
            beginResetModel();
            Columns = out->Columns;
            ColumnTypes = out->Types;
            TableColumns = out->TableColumns;
            Rows = std::move(out->Rows);
            Key = out->Key;
            TableName = out->Table;
            // Example: a one-table result whose key was found, in a form where editing is switched
            // off, is shown read-only with the reason "Read-only".
            Editable = out->Editable && EditingAllowed;
            ReadOnlyWhy = EditingAllowed ? out->Why : QString("Read-only");
            Opened = true;
            Fetches = 1;
            // Example: 37 rows mean the query is finished; exactly 100 rows keep the cursor open,
            // and the next FETCH then returns none and ends it.
            Eof = static_cast<int>(Rows.size()) < FetchSize;
            endResetModel();
            if (Eof) EndCursor();
            emit RowsFetched(static_cast<int>(Rows.size()));
            if (done) done({});
        });
}

void TCursorModel::SetResult(const TPgResult& result) {
    Close();
    beginResetModel();
    for (int i = 0; i < result.ColumnCount(); ++i) {
        Columns << QString::fromStdString(result.ColumnName(i));
        ColumnTypes.push_back(result.ColumnTypeOid(i));
        // An empty table column name for each column means flags never marks a cell editable, so
        // script results stay read-only.
        TableColumns << QString();
    }
    Rows = ReadRows(result);
    ReadOnlyWhy = "Read-only: the rows a script statement returned";
    Opened = true;
    Eof = true;
    endResetModel();
    emit RowsFetched(static_cast<int>(Rows.size()));
}

void TCursorModel::EndCursor() {
    // Every row is here: end the transaction, so its snapshot and table locks go too.
    if (!CursorDeclared || !Session) return;
    // Cleared before posting so the commit is posted only once.
    CursorDeclared = false;
    Session->Post([](TPgConnection& c) {
        if (c.InTransaction()) c.Exec("commit");
    });
}

void TCursorModel::AppendRows(std::vector<TRowTexts>&& rows, bool eof) {
    // Eof is set and the cursor ended before the rows are inserted, so a view that asks
    // canFetchMore while it handles rowsInserted already gets false.
    Eof = eof;
    if (Eof) EndCursor();
    if (!rows.empty()) {
        const int first = static_cast<int>(Rows.size());
        // Example: with 100 rows held and 37 new ones, the inserted range is 100 to 136.
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        for (auto& r : rows)
            Rows.push_back(std::move(r));
        endInsertRows();
    }
    emit RowsFetched(static_cast<int>(Rows.size()));
}

bool TCursorModel::canFetchMore(const QModelIndex& parent) const {
    // Fetching keeps a second FETCH from going out while one is pending; only the top level has
    // rows.
    return !parent.isValid() && Opened && CursorDeclared && !Eof && !Fetching;
}

void TCursorModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    Fetching = true;
    ++Fetches;
    const int generation = Generation;
    auto rows = std::make_shared<std::vector<TRowTexts>>();
    Session->Post(
        [rows](TPgConnection& c) {
            *rows = ReadRows(c.Exec("fetch " + std::to_string(FetchSize) + " from " + CursorName));
        },
        [this, rows, generation](const QString& error) {
            if (generation != Generation) return;
            Fetching = false;
            if (!error.isEmpty()) {
                TLog::GetLogger().Error("TCursorModel.fetchMore " + error.toStdString());
                // After a failed FETCH no more rows are asked for; the error goes only to the log.
                Eof = true;
                return;
            }
            const bool eof = static_cast<int>(rows->size()) < FetchSize;
            AppendRows(std::move(*rows), eof);
        });
}

void TCursorModel::FetchAll(std::function<void(const QString&)> done) {
    // Nothing is left to read, so done runs at once with no error.
    if (!Opened || Eof || !CursorDeclared) {
        if (done) done({});
        return;
    }
    if (Fetching) {
        // One FETCH is under way; ask again once it is in.
        const int generation = Generation;
        // An empty job is posted behind the FETCH that is under way; its completion calls FetchAll
        // again, which then either starts FETCH ALL or waits once more.
        Session->Post([](TPgConnection&) {},
                      [this, generation, done](const QString&) {
                          if (generation == Generation) FetchAll(done);
                      });
        return;
    }
    Fetching = true;
    ++Fetches;
    const int generation = Generation;
    auto rows = std::make_shared<std::vector<TRowTexts>>();
    // FETCH ALL reads every row the cursor still has, in one reply.
    Session->Post(
        [rows](TPgConnection& c) { *rows = ReadRows(c.Exec(std::string("fetch all from ") + CursorName)); },
        [this, rows, generation, done](const QString& error) {
            if (generation != Generation) return;
            Fetching = false;
            // On failure nothing is appended and Eof stays as it was; done gets the error text
            // either way.
            if (error.isEmpty()) AppendRows(std::move(*rows), true);
            if (done) done(error);
        });
}

// Example of the hex form: "\x0aff" gives "0AFF".
QString TCursorModel::ByteaToHex(const QString& text) {
    if (text.startsWith("\\x")) return text.mid(2).toUpper();
    // The older escape output: decode it, then write the bytes.
    QByteArray bytes;
    const QByteArray raw = text.toLatin1();
    for (int i = 0; i < raw.size(); ++i) {
        // In the escape form a doubled backslash stands for one backslash, and a backslash
        // followed by three octal digits stands for one byte; for example "a", a backslash and
        // "001" give the bytes 0x61 and 0x01, hence "6101".
        if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (raw[i] == '\\' && i + 3 < raw.size()) {
            bytes += static_cast<char>(raw.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else
            bytes += raw[i];
    }
    return QString::fromLatin1(bytes.toHex().toUpper());
}

bool TCursorModel::IsBinaryColumn(int col) const {
    return col >= 0 && col < static_cast<int>(ColumnTypes.size()) && ColumnTypes[col] == ByteaOid;
}

QString TCursorModel::CellText(int row, int col) const {
    if (row < 0 || row >= static_cast<int>(Rows.size()) || col < 0 || col >= Columns.size()) return {};
    // A held edit replaces the value that was read, so the grid shows it before it is written.
    const TCellText* cell = &Rows[row][col];
    auto er = Edits.find(row);
    if (er != Edits.end()) {
        auto ec = er->second.find(col);
        if (ec != er->second.end()) cell = &ec->second;
    }
    // NULL, whether read or edited, shows as an empty string.
    if (!*cell) return {};
    return IsBinaryColumn(col) ? ByteaToHex(**cell) : **cell;
}

int TCursorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}
int TCursorModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns.size();
}

QVariant TCursorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        QString t = CellText(index.row(), index.column());
        // The grid shows the start of long values; the text viewer shows them whole.
        if (t.size() > 500) t = t.left(500) + QChar(0x2026);
        return t;
    }
    // The edit role returns the whole text, so an editor never starts from the shortened display
    // text.
    if (role == Qt::EditRole) return CellText(index.row(), index.column());
    if (role == Qt::BackgroundRole) {
        auto er = Edits.find(index.row());
        // A cell with a held edit gets a pale yellow background.
        if (er != Edits.end() && er->second.count(index.column())) return QBrush(QColor(255, 250, 200));
    }
    return {};
}

QVariant TCursorModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return ColumnName(section);
    return section + 1; // the record number
}

Qt::ItemFlags TCursorModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only cells of a plain table column can be edited, and only while the whole result is
    // editable.
    if (Editable && index.isValid() && !TableColumns.value(index.column()).isEmpty()) f |= Qt::ItemIsEditable;
    return f;
}

bool TCursorModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    TCellText v;
    // A null QVariant becomes NULL; any other value is taken as text.
    if (!value.isNull()) v = value.toString();
    // The editor shows bytea as hexadecimal, so the typed text is turned back into the "\x" form
    // that the server reads.
    if (IsBinaryColumn(index.column()) && v) v = "\\x" + *v; // edited as hexadecimal
    // Setting a cell back to the value that was read drops the edit, and the row's entry goes when
    // its last edit goes, so HasPendingEdits turns false again.
    if (v == Rows[index.row()][index.column()]) {
        auto er = Edits.find(index.row());
        if (er != Edits.end()) {
            er->second.erase(index.column());
            if (er->second.empty()) Edits.erase(er);
        }
    } else
        Edits[index.row()][index.column()] = v;
    emit dataChanged(index, index);
    return true;
}

void TCursorModel::CancelEdits() {
    if (Edits.empty()) return;
    Edits.clear();
    // dataChanged over the whole grid repaints every cell that had an edit.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString TCursorModel::ApplyEdits(TPgConnection& connection) {
    while (!Edits.empty()) {
        // Always takes the lowest row still held; that row is erased only after its UPDATE is
        // committed, so a failure returns with this row and every later one still held.
        auto it = Edits.begin();
        const int row = it->first;
        TPgParams params;
        std::vector<std::string> setColumns, keyColumns;
        for (const auto& [col, value] : it->second) {
            // Parameters go in a fixed order: first the new values in column order, then the key
            // values as read, matching the column lists passed to KeyedRowUpdateSql.
            params.push_back(value ? std::optional<std::string>(value->toStdString()) : std::nullopt);
            setColumns.push_back(TableColumns[col].toStdString());
        }
        for (const TKeyPart& k : Key) {
            // The key comes from Rows, the values read from the server, and never from held edits.
            const auto& cell = Rows[row][k.Column];
            params.push_back(cell ? std::optional<std::string>(cell->toStdString()) : std::nullopt);
            keyColumns.push_back(k.Name.toStdString());
        }
        const std::string sql = KeyedRowUpdateSql(TableName.toStdString(), setColumns, keyColumns);
        try {
            TPgTransaction tx(connection);
            // An updated row gets a new address: keep it, so the row can be edited again.
            const bool byAddress = Key.size() == 1 && Key[0].Name == "ctid";
            const TPgResult res = connection.Exec(sql, params);
            const auto changed = res.AffectedRows();
            // The new row address is taken from the first value the statement returned, and only
            // when exactly one row changed.
            if (byAddress && changed == 1) Rows[row][Key[0].Column] = QString::fromStdString(res.Value(0, 0));
            // Returns before Commit, so tx is never committed for this row.
            if (changed != 1)
                return QString("Row %1: the update would change %2 rows; nothing was written.")
                    .arg(row + 1)
                    .arg(changed);
            tx.Commit();
        } catch (const EPgError& e) {
            return QString::fromStdString(e.ServerMessage().empty() ? e.what() : e.ServerMessage()).trimmed();
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        // Once the row is committed, its new values become the read values and its edits are
        // dropped.
        for (const auto& [col, value] : it->second)
            Rows[row][col] = value;
        Edits.erase(it);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    return {};
}

} // namespace quandrel
