/*
 * Shows a text file read-only in a modal dialog with a fixed-width font. The constructor builds
 * the editor and a Close button. LoadFile then picks syntax colouring from the file's extension
 * and reads the whole file as UTF-8. ShowFile does both for one file and blocks until the window
 * is closed.
 */
#include "wizard/FileViewerForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QVBoxLayout>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

namespace quandrel {

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("FileViewerForm");
    setWindowTitle("File");
    auto* layout = new QVBoxLayout(this);
    auto* edit = new QsciScintilla(this);
    edit->setObjectName("edtFileContent");
    edit->setAccessibleName("File content");
    edit->setReadOnly(true);
    edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(edit);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(800, 560);
}

void TFileViewerForm::LoadFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    setWindowTitle(file);
    // The editor is found by the object name the constructor gave it, so that name must stay in
    // step.
    auto* edit = findChild<QsciScintilla*>("edtFileContent");
    const QString ext = QFileInfo(file).suffix().toLower();
    QsciLexer* lexer = nullptr;
    // The suffix is lowercased first, so "Data.JSON" gets the JavaScript lexer. Any other
    // extension gets no lexer and shows plain text.
    if (ext == "xml")
        lexer = new QsciLexerXML(edit);
    else if (ext == "json")
        lexer = new QsciLexerJavaScript(edit);
    else if (ext == "sql")
        lexer = new QsciLexerSQL(edit);
    else if (ext == "ini")
        lexer = new QsciLexerProperties(edit);
    else if (ext == "sh")
        lexer = new QsciLexerBash(edit);
    if (lexer) {
        // A lexer brings its own font, so the fixed font is set on it again; otherwise coloured
        // files would lose it.
        lexer->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        edit->setLexer(lexer);
    }
    QFile f(file);
    // If the file cannot be opened, the editor stays empty and no message is shown.
    if (f.open(QIODevice::ReadOnly)) edit->setText(QString::fromUtf8(f.readAll()));
}

void TFileViewerForm::ShowFile(const std::string& path) {
    // The dialog lives on the stack. exec blocks until Close, and the active window becomes its
    // parent.
    TFileViewerForm form(QApplication::activeWindow());
    form.LoadFile(path);
    form.exec();
}

} // namespace quandrel
