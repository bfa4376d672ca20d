/*
 * Builds two small dialogs. "Select Convert Type" offers a File/Url choice and a row of format
 * buttons that can be hidden; Confirmed reports whether it was closed with OK. "Options" edits the
 * default column type of new tables and a folder of local JSON-LD context files. Its OK button
 * checks the folder, writes the type to the config file and stores the folder setting. A failure
 * keeps the dialog open.
 */
#include "wizard/OptionDialogs.h"

#include "base/Places.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "session/ConvertMiscOptions.h"
#include "session/RdfSourceOptions.h"
#include "wizard/WizardMessages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quandrel {

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("SelectSourceFileTypeDlg");
    setWindowTitle("Select Convert Type");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Source Type", this));
    auto* from = new QGroupBox("From", this);
    from->setObjectName("rgSourceFrom");
    auto* fromLayout = new QHBoxLayout(from);
    From = new QButtonGroup(from);
    int id = 0;
    // Ids 0 and 1 follow this order, and File is checked below, so a choice is always made at the
    // start.
    for (const char* item : {"&File", "&Url"}) {
        auto* rb = new QRadioButton(item, from);
        rb->setObjectName(id == 0 ? "rbFile" : "rbUrl");
        From->addButton(rb, id++);
        fromLayout->addWidget(rb);
    }
    From->button(0)->setChecked(true);
    layout->addWidget(from);
    Format = new QGroupBox("Format", this);
    Format->setObjectName("rgSourceFormat");
    auto* fmtLayout = new QHBoxLayout(Format);
    for (const char* item : {"TXT", "CSV", "TSV", "Excel", "XML", "JSON"})
        fmtLayout->addWidget(new QRadioButton(item, Format));
    layout->addWidget(Format);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        // Set only on OK. Cancel or closing the window leaves it false.
        FConfirmed = true;
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void TSelectSourceFileTypeDlg::HideFormatChoice() {
    Format->hide();
    // The dialog is shrunk so no empty space is left where the format row was.
    adjustSize();
}

std::string TSelectSourceFileTypeDlg::GetSourceFrom() const {
    auto* b = From->checkedButton();
    // The mnemonic '&' is stripped, so the result is "File" or "Url". With nothing checked, it is
    // an empty string.
    return b ? b->text().remove('&').toStdString() : std::string();
}

TLoadOptionDlg::TLoadOptionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("LoadOptionDlg");
    setWindowTitle("Options");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Default &Field Type", this);
    Types = new QComboBox(this);
    Types->setObjectName("cbbDefaultFieldType");
    label->setBuddy(Types);
    // The column types come from the table creator's list, so this combo offers exactly what table
    // creation knows.
    TPostgresTableCreator creator;
    for (const auto& t : creator.DataTypes)
        Types->addItem(QString::fromStdString(t));
    const int i = Types->findText(QString::fromStdString(creator.DefaultColumnType));
    // The creator's default is selected. If that is not in the list, "varchar(255)" is selected;
    // if that is also missing, findText gives -1 and nothing is selected.
    Types->setCurrentIndex(i >= 0 ? i : Types->findText("varchar(255)"));
    auto* grid = new QGridLayout;
    grid->addWidget(label, 0, 0);
    grid->addWidget(Types, 0, 1, 1, 2);

    // Quads: JSON-LD contexts are looked up here before any is fetched, so files naming a
    // well-known context load offline.
    auto* contextsLabel = new QLabel("JSON-LD &Contexts Folder", this);
    contextsLabel->setObjectName("lblContextsDir");
    Contexts = new QLineEdit(this);
    Contexts->setObjectName("edtContextsDir");
    Contexts->setMinimumWidth(320);
    Contexts->setPlaceholderText("none: contexts are fetched");
    Contexts->setToolTip(
        "Quads data mode: a folder of JSON-LD context files, used before fetching a context");
    // The folder currently in effect for the window is shown.
    Contexts->setText(QString::fromStdString(TRdfSourceOptions::WindowContextsDir()));
    contextsLabel->setBuddy(Contexts);
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("btnContextsDirBrowse");
    browse->setAccessibleName("Browse for the JSON-LD contexts folder");
    browse->setToolTip("Browse for the JSON-LD contexts folder");
    browse->setAutoDefault(false);
    // Wide enough for the "..." caption plus padding, so the button stays narrow next to the
    // field.
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("....") + 16);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d =
            QFileDialog::getExistingDirectory(this, "JSON-LD Contexts Folder", Contexts->text());
        if (!d.isEmpty()) Contexts->setText(d);
    });
    grid->addWidget(contextsLabel, 1, 0);
    grid->addWidget(Contexts, 1, 1);
    grid->addWidget(browse, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    box->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    box->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &TLoadOptionDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    // Centres the dialog on its parent by moving its own centre onto the parent's centre.
    if (parent) move(parent->geometry().center() - rect().center());
}

void TLoadOptionDlg::accept() {
    // The text is trimmed, so a field of only spaces counts as empty, meaning contexts are
    // fetched.
    const QString dir = Contexts->text().trimmed();
    // Only a non-empty name that is not an existing directory is refused. Focus goes back to the
    // field and the dialog stays open.
    if (!dir.isEmpty() && !QFileInfo(dir).isDir()) {
        TWizardMessages::Show(this, "JSON-LD Contexts Folder: \"" + dir.toStdString() + "\" does not exist.");
        Contexts->setFocus();
        return;
    }
    // The static value is set before SaveToFile, so the saved file carries the new type.
    TDBImportSettings::DefaultFieldType = Types->currentText().toStdString();
    try {
        TDBImportSettings::SaveToFile(TPlaces::ConfigIniFile());
        // kept absolute: sessions and runs started elsewhere find the same folder
        TRdfSourceOptions::SetWindowContextsDir(
            dir.isEmpty() ? std::string() : QFileInfo(dir).absoluteFilePath().toStdString());
    } catch (const std::exception& e) {
        // A save or set failure is shown and the dialog stays open, so the user can retry or
        // cancel.
        TWizardMessages::Show(this, e.what());
        return;
    }
    QDialog::accept();
}

} // namespace quandrel
