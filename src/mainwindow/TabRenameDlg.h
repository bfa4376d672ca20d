#pragma once
// "Rename Tab Name": the current caption and an edit for the new one.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quandrel {

class TTabRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTabRenameDlg(QWidget* parent = nullptr);
    // Shows the dialog for a caption; true when the user confirmed. The new name is NewName().
    bool Execute(const QString& currentName);
    QString NewName() const;

private:
    QLabel* lblCurrentName;
    QLineEdit* edtNewName;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

} // namespace quandrel
