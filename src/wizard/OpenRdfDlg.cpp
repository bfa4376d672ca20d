/*
 * Builds the RDF source page inside the wizard frame. Its parts are the file field with a browse
 * button, a three-way choice of how the triples are viewed, a hidden class-type list, a hidden
 * note, and a split pane with the file text above a row preview. The widgets carry object names
 * such as "edtDataFile", "rgDataViewAs", "cbbRdfClassType" and "grdData".
 * TRdfSourceUIPackage::Bind looks them up by those names, so renaming one here breaks binding. The
 * page only lays out the widgets; loading and preview behaviour comes from the view that binds to
 * them.
 */
#include "wizard/OpenRdfDlg.h"

#include "rdf/syntax/RdfFormats.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace quandrel {

QString TOpenRdfDlg::FileFilter() {
    // Joins the loader's patterns into one "RDF files" entry and follows it with a catch-all
    // entry.
    return "RDF files (" + QString::fromStdString(LoadableRdfPatterns()) + ");;All files (*.*) (*)";
}

TOpenRdfDlg::TOpenRdfDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("OpenRdfDlg");
    auto* grid = new QGridLayout;
    WorkLayout()->addLayout(grid);

    auto* lblFile = new QLabel("Open an &RDF file", this);
    lblFile->setObjectName("lblDataFile");
    auto* edtFile = new QLineEdit(this);
    edtFile->setObjectName("edtDataFile");
    lblFile->setBuddy(edtFile);
    auto* btnBrowse = new QPushButton("Br&owse...", this);
    btnBrowse->setObjectName("btnBrowseDataFile");
    btnBrowse->setAccessibleName("Browse for the RDF file");
    btnBrowse->setAutoDefault(false);
    // The dialog starts from whatever the field holds. A cancelled dialog returns an empty string,
    // which leaves the field unchanged.
    connect(btnBrowse, &QPushButton::clicked, this, [this, edtFile] {
        const QString f =
            QFileDialog::getOpenFileName(this, "Open an RDF file", edtFile->text(), FileFilter());
        if (!f.isEmpty()) edtFile->setText(f);
    });
    grid->addWidget(lblFile, 0, 0);
    grid->addWidget(edtFile, 0, 1, 1, 2);
    grid->addWidget(btnBrowse, 0, 3);

    auto* lblMode = new QLabel("Data &View As", this);
    lblMode->setObjectName("lblDataViewAs");
    auto* rg = new QGroupBox(this);
    rg->setObjectName("rgDataViewAs");
    rg->setFlat(true);
    auto* rgLayout = new QHBoxLayout(rg);
    rgLayout->setContentsMargins(0, 0, 0, 0);
    // The button group is a child of the group box. TRdfSourceView::Group finds it there with
    // findChild, so it must stay inside rg.
    auto* group = new QButtonGroup(rg);
    group->setObjectName("grpDataViewAs");
    int id = 0;
    // Ids 0, 1 and 2 follow this order. The view treats button 0 as the default and button 1 as
    // Relational. It also uses each button's text as the data-mode string, so these labels are
    // values, not just captions.
    for (const char* item : {"S-P-O", "Relational", "Quads"}) {
        auto* rb = new QRadioButton(item, rg);
        rb->setObjectName(id == 0 ? "rbSPO" : id == 1 ? "rbRelational" : "rbQuads");
        group->addButton(rb, id++);
        rgLayout->addWidget(rb);
    }
    rgLayout->addStretch(1);
    // S-P-O is checked at the start, so a data mode is always selected.
    group->button(0)->setChecked(true);
    lblMode->setBuddy(group->button(0));
    grid->addWidget(lblMode, 1, 0);
    grid->addWidget(rg, 1, 1, 1, 3);

    auto* lblClass = new QLabel("RDF &Class Type", this);
    lblClass->setObjectName("lblRdfClassType");
    auto* cbbClass = new QComboBox(this);
    cbbClass->setObjectName("cbbRdfClassType");
    cbbClass->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbClass->setMinimumContentsLength(30);
    lblClass->setBuddy(cbbClass);
    // The class row stays hidden until the view shows it for the Relational mode.
    lblClass->hide();
    cbbClass->hide();
    grid->addWidget(lblClass, 2, 0);
    grid->addWidget(cbbClass, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    auto* note = new QLabel(this);
    note->setObjectName("lblPreviewNote");
    note->setWordWrap(true);
    // Hidden until a loaded file is too large for the Relational view.
    note->hide();
    WorkLayout()->addWidget(note);

    auto* split = new QSplitter(Qt::Vertical, this);
    auto* text = new QPlainTextEdit(split);
    text->setObjectName("edtFileData");
    text->setAccessibleName("File text");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* rows = new QTableView(split);
    rows->setObjectName("grdData");
    rows->setAccessibleName("Row preview");
    rows->verticalHeader()->hide();
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setTabKeyNavigation(false); // read-only: Tab goes on to the next control
    split->addWidget(text);
    split->addWidget(rows);
    // Equal stretch factors split the height evenly between the file text and the preview.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    WorkLayout()->addWidget(split, 1);

    edtFile->setFocus(); // typing the file name is where a user starts
    // Tab runs from the top rows down to the preview panes, then through Back, Next and Cancel.
    setTabOrder(edtFile, btnBrowse);
    setTabOrder(btnBrowse, group->button(0));
    setTabOrder(group->button(0), group->button(1));
    setTabOrder(group->button(1), cbbClass);
    setTabOrder(cbbClass, text);
    setTabOrder(text, rows);
    setTabOrder(rows, BackButton());
    setTabOrder(BackButton(), NextButton());
    setTabOrder(NextButton(), CancelButton());
}

} // namespace quandrel
