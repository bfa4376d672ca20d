#pragma once
// "Database Information": the kind and server version of the target connection, with Copy.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quandrel {

class TDBObjectFactory;

// "[Target DB]", "DB Type: <kind>", "Version: <server version>" and an empty line when the target
// connection is open; empty otherwise.
QString DatabaseInfoText(TDBObjectFactory* target);

class TDBInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDBInfoDlg(TDBObjectFactory* target, QWidget* parent = nullptr);
    // Puts the whole text on the clipboard.
    void Copy();

private:
    QPlainTextEdit* memInfo;
    QPlainTextEdit* memHide;
    QPushButton* btnClose;
    QPushButton* btnCopy;
};

} // namespace quandrel
