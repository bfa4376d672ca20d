#pragma once
// "View Data": a table's rows, read through a cursor as the grid needs them, with the record count.
// The count runs beside the rows with a time limit; when it fails or runs out, no count is shown.
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolBar;

namespace quandrel {

class TCursorModel;
class TPanDBGrid;
class TSqlSession;

class TViewDataForm : public QWidget {
    Q_OBJECT
public:
    // Milliseconds the count may take.
    static constexpr int CountTimeoutMs = 5000;

    explicit TViewDataForm(QWidget* parent = nullptr);
    ~TViewDataForm() override;

    // The rows of schema.table (names quoted here).
    void ShowTable(const QString& schema, const QString& table);
    // The rows of one SELECT statement; countSql, when set, gives the record count.
    void ShowData(const QString& sql, const QString& countSql = {});

    QString CountText() const;
    bool IsCounting() const { return Counting; }
    TCursorModel* Model() const { return DataModel; }
    TPanDBGrid* Grid() const { return grdData; }
    QString ErrorText() const { return LastError; }

signals:
    void DataShown();
    void CountFinished();

private:
    QToolBar* dbnvgr1 = nullptr;
    QLabel* txtCount = nullptr;
    QLabel* lblError = nullptr;
    TPanDBGrid* grdData = nullptr;
    QPushButton* btnClose = nullptr;
    TCursorModel* DataModel = nullptr;
    TSqlSession* Session = nullptr;
    TSqlSession* CountSession = nullptr;
    QString LastError;
    bool Counting = false;
    bool Waiting = false; // the busy cursor is up
    int ShowId = 0;

    void EnsureSessions();
};

} // namespace quandrel
