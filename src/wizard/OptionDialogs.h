#pragma once
// "Select Convert Type", asked before a one-file wizard starts, and the "Options" dialog with the
// default column type of new tables and the folder of local JSON-LD context files.
#include <QDialog>
#include <string>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace quandrel {

class TSelectSourceFileTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSourceFileTypeDlg(QWidget* parent = nullptr);
    void HideFormatChoice();
    std::string GetSourceFrom() const;
    bool Confirmed() const { return FConfirmed; }

private:
    QButtonGroup* From;
    QGroupBox* Format;
    bool FConfirmed = false;
};

class TLoadOptionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoadOptionDlg(QWidget* parent = nullptr);
    // "OK": stores the choice as DefaultFieldType in config.ini and the contexts folder (when it
    // exists, or empty) as the ContextsDir setting, and closes.
    void accept() override;
    QComboBox* DefaultFieldType() const { return Types; }
    QLineEdit* ContextsDir() const { return Contexts; }

private:
    QComboBox* Types;
    QLineEdit* Contexts;
};

} // namespace quandrel
