#pragma once
// The "Save Session" dialog: the session's description, the file (typed or chosen), and OK,
// "Save && Make Batch File" and Cancel. The name checks are TSessionSaver's.
#include "wizard/run/SessionSaveAgent.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quandrel {

class TSessionSaveDlg : public QDialog {
    Q_OBJECT
public:
    // description: the session's description (CR LF shown as two blanks); fileName its current file;
    // filter and defaultExt of its kind ("1 To 1 Rdf Import Session (*.rif)|*.rif", "rif").
    TSessionSaveDlg(const QString& description, const QString& fileName, const QString& filter,
                    const QString& defaultExt, QWidget* parent = nullptr);
    TSaveChoice Choice() const { return FChoice; }

    // Runs the dialog for a session (its description, file name and kind settings).
    static TSaveChoice Run(const TConvertSession& session, QWidget* parent);

    // Replaceable for tests.
    std::function<void(const QString& text)> ShowMessage;
    std::function<bool(const QString& question)> AskYesNo;

    QLabel* lblSessionDesc;
    QLineEdit* edtSessionFile;
    QPushButton *btnBrowse, *btnSave, *btnBatch, *btnCancel;

private:
    void Finish(bool batch);
    QString Filter, DefaultExt;
    TSaveChoice FChoice;
};

} // namespace quandrel
