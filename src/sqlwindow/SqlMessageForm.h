#pragma once
// "Sql Message": a message (red for an error) above a block of SQL, for table creation.
#include <QDialog>

class QLabel;
class QPushButton;
class QsciScintilla;

namespace quandrel {

class TSqlMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlMessageForm(QWidget* parent = nullptr);
    void SetMessage(const QString& text, bool isError);
    void SetSql(const QString& text);
    QString Message() const;
    QString Sql() const;
    bool MessageIsError() const { return IsError; }

private:
    QLabel* txtMessage = nullptr;
    QsciScintilla* edtSql = nullptr;
    QPushButton* btnClose = nullptr;
    bool IsError = false;
};

} // namespace quandrel
