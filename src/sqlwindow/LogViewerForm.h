#pragma once
// "Log": the program's in-memory log, oldest first and newest last, each line coloured by level.
#include <QColor>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace quandrel {

class TMemoryLogAppender;

class TLogViewerForm : public QWidget {
    Q_OBJECT
public:
    // memory: the log to show (the "Global" logger's memory when none is given); not owned.
    explicit TLogViewerForm(QWidget* parent = nullptr, TMemoryLogAppender* memory = nullptr);
    // Reads the log again and scrolls to its end.
    void LoadLog();
    QString Text() const;
    // The colour a line of the log is shown in (by its "[level]" mark).
    static QColor LevelColour(const QString& line);

private:
    TMemoryLogAppender* Memory;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace quandrel
