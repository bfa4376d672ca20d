/*
 * Shows the lines of a memory log appender in a read-only, unwrapped, fixed-width text box, each
 * line coloured by its level, with a Refresh button that reloads it and a Close button. The
 * constructor builds the widgets and loads the log once; each LoadLog rebuilds the whole text.
 */
#include "sqlwindow/LogViewerForm.h"

#include "app/Quandrel.h"
#include "base/Log.h"
#include "sqlwindow/CloseButton.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quandrel {

// When no appender is given, the global log memory is shown.
TLogViewerForm::TLogViewerForm(QWidget* parent, TMemoryLogAppender* memory)
    : QWidget(parent), Memory(memory ? memory : &GlobalLogMemory()) {
    setObjectName("LogViewerForm");
    setWindowTitle("Log");
    resize(584, 362);
    auto* root = new QVBoxLayout(this);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memLog->setAccessibleName("Log");
    root->addWidget(memLog, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btnRefresh = new QPushButton("&Refresh", this);
    btnRefresh->setObjectName("btnRefresh");
    connect(btnRefresh, &QPushButton::clicked, this, &TLogViewerForm::LoadLog);
    buttons->addWidget(btnRefresh);
    btnClose = NewCloseButton(this);
    buttons->addWidget(btnClose);
    root->addLayout(buttons);
    setTabOrder(memLog, btnRefresh);
    setTabOrder(btnRefresh, btnClose);
    LoadLog();
}

QColor TLogViewerForm::LevelColour(const QString& line) {
    // Error and fatal are checked first, so a line that carries two marks is shown in red; "[warn"
    // matches both "[warn]" and "[warning]".
    if (line.contains("[error]") || line.contains("[fatal]")) return QColor(0xC0, 0x00, 0x00);
    if (line.contains("[warn")) return QColor(0xA0, 0x60, 0x00);
    if (line.contains("[debug]")) return QColor(0x70, 0x70, 0x70);
    return QColor(0x00, 0x00, 0x00);
}

void TLogViewerForm::LoadLog() {
    // Works on a copy of the lines.
    const std::vector<std::string> lines = Memory->Lines;
    memLog->clear();
    QTextCursor c(memLog->document());
    // The edit block groups all the insertions into one document change.
    c.beginEditBlock();
    bool first = true;
    for (const auto& l : lines) {
        const QString line = QString::fromStdString(l);
        QTextCharFormat f;
        f.setForeground(LevelColour(line));
        // A new block before every line except the first leaves no empty line at the end.
        if (!first) c.insertBlock();
        first = false;
        c.insertText(line, f);
    }
    c.endEditBlock();
    memLog->moveCursor(QTextCursor::End);
    memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
    // Lines start at the left edge, whatever width the window had when the cursor moved.
    memLog->horizontalScrollBar()->setValue(0);
}

QString TLogViewerForm::Text() const {
    return memLog->toPlainText();
}

} // namespace quandrel
