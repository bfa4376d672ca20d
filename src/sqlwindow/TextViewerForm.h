#pragma once
// "Text": one long cell value, read-only.
#include <QDialog>

class QPlainTextEdit;

namespace quandrel {

class TTextViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextViewerForm(QWidget* parent = nullptr);
    // Puts the text in and shows the window modally.
    void ShowText(const QString& text);
    void SetText(const QString& text);
    QString Text() const;

private:
    QPlainTextEdit* memLog = nullptr;
};

} // namespace quandrel
