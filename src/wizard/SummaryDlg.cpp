/*
 * Builds three wizard pages. The summary page has a read-only text box, the row range, the error
 * limit, a log file and a preview grid. The run page has progress bars, output and its own row of
 * buttons. The folder page chooses the data folder of the N-to-1 wizard. Each page is put together
 * in its constructor on the base class's work area. TConvertDlg::SetRunning later finds the run
 * page's buttons by the object names its constructor assigns, so those names have to stay in step.
 * The run page's buttons only call the optional OnStop, OnSaveSession and OnView callbacks, or
 * close().
 */
#include "wizard/SummaryDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

namespace quandrel {

TSummaryDlg::TSummaryDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SummaryDlg");
    auto* lblSummary = new QLabel("Su&mmary", this);
    auto* mem = new QPlainTextEdit(this);
    mem->setObjectName("memSummary");
    mem->setReadOnly(true);
    mem->setMaximumHeight(110);
    lblSummary->setBuddy(mem);
    WorkLayout()->addWidget(lblSummary);
    WorkLayout()->addWidget(mem);

    auto* grid = new QGridLayout;
    WorkLayout()->addLayout(grid);
    auto* lblRows = new QLabel("Convert &Rows", this);
    auto* cbbRows = new QComboBox(this);
    cbbRows->setObjectName("cbbConvertRows");
    // "All" and "Part" are index 0 and 1. The row count and skip fields beside them start hidden,
    // and nothing here shows them.
    cbbRows->addItems({"All", "Part"});
    lblRows->setBuddy(cbbRows);
    // The row fields start at "0" and the error limit at "50"; they are plain text, and nothing
    // checks them here.
    auto* edtRows = new QLineEdit("0", this);
    edtRows->setObjectName("edtConvertRows");
    edtRows->setAccessibleName("Rows to convert");
    auto* lblSkip = new QLabel("S&kip Rows", this);
    lblSkip->setObjectName("lblSkipRows");
    auto* edtSkip = new QLineEdit("0", this);
    edtSkip->setObjectName("edtSkipRows");
    lblSkip->setBuddy(edtSkip);
    edtRows->hide();
    lblSkip->hide();
    edtSkip->hide();
    grid->addWidget(lblRows, 0, 0);
    grid->addWidget(cbbRows, 0, 1);
    grid->addWidget(edtRows, 0, 2);
    grid->addWidget(lblSkip, 0, 3);
    grid->addWidget(edtSkip, 0, 4);

    auto* lblErrors = new QLabel("&Errors to allow", this);
    auto* edtErrors = new QLineEdit("50", this);
    edtErrors->setObjectName("edtErrorsToAllow");
    lblErrors->setBuddy(edtErrors);
    grid->addWidget(lblErrors, 1, 0);
    grid->addWidget(edtErrors, 1, 1);

    auto* lblLog = new QLabel("Lo&g File", this);
    auto* edtLog = new QLineEdit(this);
    edtLog->setObjectName("edtLogFile");
    lblLog->setBuddy(edtLog);
    auto* btnLog = new QToolButton(this);
    btnLog->setObjectName("btnLogFile");
    btnLog->setText("...");
    btnLog->setAccessibleName("Choose the log file");
    // getSaveFileName returns an empty string on Cancel, so only a chosen path replaces the text.
    // The ";;" separates its two filter entries.
    connect(btnLog, &QToolButton::clicked, this, [this, edtLog] {
        const QString f = QFileDialog::getSaveFileName(this, "Log File", edtLog->text(),
                                                       "Log files (*.log);;All files (*)");
        if (!f.isEmpty()) edtLog->setText(f);
    });
    grid->addWidget(lblLog, 2, 0);
    grid->addWidget(edtLog, 2, 1, 1, 3);
    grid->addWidget(btnLog, 2, 4);
    // Column 2 takes the extra width, which widens the log field that spans columns 1 to 3.
    grid->setColumnStretch(2, 1);
    auto* lblPreview = new QLabel("Pre&view", this);
    // The preview starts as the same 2 by 2 grid, with column 1 at 64, that FillSummaryPreview
    // produces when there are no source columns.
    auto* preview = new QTableWidget(2, 2, this);
    preview->setObjectName("grdPreview");
    preview->setAccessibleName("Preview");
    preview->horizontalHeader()->hide();
    preview->verticalHeader()->hide();
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setTabKeyNavigation(false); // read-only: Tab goes on to the next control
    preview->setColumnWidth(1, 64);
    lblPreview->setBuddy(preview);
    WorkLayout()->addWidget(lblPreview);
    WorkLayout()->addWidget(preview, 1);

    // From here the button starts writing to the database: it says so.
    NextButton()->setText("&Convert");

    // Labels are not in the chain because they take no focus. While the row and skip fields are
    // hidden, focus passes over them. The 11 entries give 10 setTabOrder calls.
    QWidget* order[] = {mem,    cbbRows, edtRows,      edtSkip,      edtErrors,     edtLog,
                        btnLog, preview, BackButton(), NextButton(), CancelButton()};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// When nTo1 is true, the page adds a second progress bar with its percent and message labels, and
// a files grid; otherwise files stays null.
TConvertDlg::TConvertDlg(QWidget* parent, bool nTo1) : TWizardDlg(parent) {
    setObjectName("ConvertDlg");
    auto* notify = new QLabel(this);
    notify->setObjectName("lblNotify");
    notify->setWordWrap(true);
    WorkLayout()->addWidget(notify);
    auto* bar = new QHBoxLayout;
    auto* pb = new QProgressBar(this);
    pb->setObjectName("pbConvert");
    pb->setAccessibleName("Progress");
    pb->setTextVisible(false);
    auto* percent = new QLabel(this);
    percent->setObjectName("lblPercent");
    bar->addWidget(pb, 1);
    bar->addWidget(percent);
    WorkLayout()->addLayout(bar);
    auto* msg = new QLabel(this);
    msg->setObjectName("lblMessage");
    msg->setStyleSheet("color: blue");
    msg->setWordWrap(true);
    WorkLayout()->addWidget(msg);
    auto* rate = new QLabel(this);
    rate->setObjectName("lblRate");
    WorkLayout()->addWidget(rate);
    // files is declared outside the branch so that the Tab order at the end can include it only
    // when it exists.
    QTableWidget* files = nullptr;
    if (nTo1) {
        auto* batchNotify = new QLabel(this);
        batchNotify->setObjectName("lblBatchNotify");
        batchNotify->setWordWrap(true);
        WorkLayout()->addWidget(batchNotify);
        auto* batchBar = new QHBoxLayout;
        auto* pbBatch = new QProgressBar(this);
        pbBatch->setObjectName("pbBatch");
        pbBatch->setAccessibleName("Files progress");
        pbBatch->setTextVisible(false);
        auto* batchPercent = new QLabel(this);
        batchPercent->setObjectName("lblBatchPercent");
        batchBar->addWidget(pbBatch, 1);
        batchBar->addWidget(batchPercent);
        WorkLayout()->addLayout(batchBar);
        auto* batchMsg = new QLabel(this);
        batchMsg->setObjectName("lblBatchMessage");
        batchMsg->setWordWrap(true);
        WorkLayout()->addWidget(batchMsg);
        auto* lblFiles = new QLabel("&Files", this);
        files = new QTableWidget(0, 4, this);
        files->setObjectName("grdFiles");
        files->setAccessibleName("Files");
        files->setHorizontalHeaderLabels({"File", "Outcome", "Rows", "Destination"});
        // All columns first fit their contents; the next call then overrides column 0 alone to
        // stretch, so the order of these two calls matters.
        files->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        files->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        files->setWordWrap(false);
        files->setTextElideMode(Qt::ElideLeft); // the file name at the end stays visible
        files->verticalHeader()->hide();
        files->setEditTriggers(QAbstractItemView::NoEditTriggers);
        files->setTabKeyNavigation(false);
        files->setMinimumHeight(90);
        lblFiles->setBuddy(files);
        WorkLayout()->addWidget(lblFiles);
        WorkLayout()->addWidget(files, 1);
    }
    auto* lblOut = new QLabel("&Output", this);
    auto* mem = new QPlainTextEdit(this);
    mem->setObjectName("memOutput");
    mem->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    mem->setReadOnly(true);
    lblOut->setBuddy(mem);
    WorkLayout()->addWidget(lblOut);
    WorkLayout()->addWidget(mem, 1);

    // The run step's buttons: Back, Stop, Save Session, View, Close (Next starts the run again).
    NextButton()->hide();
    // With Cancel hidden, closing goes through btnClose's close(), which still runs the base
    // class's closeEvent and its CanClose check.
    CancelButton()->hide();
    auto* stop = new QPushButton("&Stop", this);
    stop->setObjectName("btnStop");
    // Stop stays disabled until SetRunning(true) is called.
    stop->setEnabled(false);
    auto* save = new QPushButton("Save Sess&ion", this);
    save->setObjectName("btnSaveConfig");
    auto* view = new QPushButton("&View", this);
    view->setObjectName("btnView");
    auto* closeBtn = new QPushButton("&Close", this);
    closeBtn->setObjectName("btnClose");
    for (auto* b : {stop, save, view, closeBtn}) {
        b->setAutoDefault(false);
        ButtonLayout()->addWidget(b);
    }
    // A dialog has one default button at a time, so this takes Enter away from the hidden Next
    // button and gives it to Close.
    closeBtn->setDefault(true);
    // Each callback is optional; when one is not set, its button does nothing.
    connect(stop, &QPushButton::clicked, this, [this] {
        if (OnStop) OnStop();
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (OnSaveSession) OnSaveSession();
    });
    connect(view, &QPushButton::clicked, this, [this] {
        if (OnView) OnView();
    });
    connect(closeBtn, &QPushButton::clicked, this, [this] { close(); });
    // A vector is used because the files grid is optional. The hidden Next and Cancel buttons are
    // left out. Without the grid, 6 widgets give 5 links; with it, 7 give 6.
    std::vector<QWidget*> order;
    if (files) order.push_back(files);
    for (QWidget* w : std::initializer_list<QWidget*>{mem, BackButton(), stop, save, view, closeBtn})
        order.push_back(w);
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Needs the buttons that the constructor created under these object names, or findChild returns
// null. Focus moves to the one button that stays enabled. For example, SetRunning(true) disables
// Back, Close, Save Session and View, then enables and focuses Stop; SetRunning(false) does the
// reverse and focuses Close.
void TConvertDlg::SetRunning(bool running) {
    BackButton()->setEnabled(!running);
    findChild<QPushButton*>("btnClose")->setEnabled(!running);
    findChild<QPushButton*>("btnSaveConfig")->setEnabled(!running);
    findChild<QPushButton*>("btnView")->setEnabled(!running);
    auto* stop = findChild<QPushButton*>("btnStop");
    stop->setEnabled(running);
    if (running)
        stop->setFocus();
    else
        findChild<QPushButton*>("btnClose")->setFocus();
}

// Builds the N-to-1 folder page: the data folder, the file filter, recursion, a preview button
// with its count and first-file labels, file name options, and an optional folder to move files
// to.
TFolderChoiceDlg::TFolderChoiceDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("FolderChoiceDlg");
    auto* grid = new QGridLayout;
    WorkLayout()->addLayout(grid);
    auto* lblFolder = new QLabel("&Data Folder", this);
    auto* edtFolder = new QLineEdit(this);
    edtFolder->setObjectName("edtDataFolder");
    lblFolder->setBuddy(edtFolder);
    auto* btnFolder = new QToolButton(this);
    btnFolder->setObjectName("btnDataFolder");
    btnFolder->setText("...");
    btnFolder->setAccessibleName("Choose the data folder");
    // getExistingDirectory returns an empty string on Cancel, so the folder text is kept.
    connect(btnFolder, &QToolButton::clicked, this, [this, edtFolder] {
        const QString d = QFileDialog::getExistingDirectory(this, "Data Folder", edtFolder->text());
        if (!d.isEmpty()) edtFolder->setText(d);
    });
    grid->addWidget(lblFolder, 0, 0);
    grid->addWidget(edtFolder, 0, 1);
    grid->addWidget(btnFolder, 0, 2);
    auto* lblFilter = new QLabel("&Filter", this);
    auto* cbbFilter = new QComboBox(this);
    cbbFilter->setObjectName("cbbFilter");
    cbbFilter->setEditable(true);
    // The filter stays editable; the first entry is the one selected at start, and each entry
    // holds patterns separated by semicolons.
    cbbFilter->addItems({"*.ttl;*.nt;*.ntriples;*.*", "*.*", "*.txt", "*.csv", "*.tsv", "*.dat"});
    lblFilter->setBuddy(cbbFilter);
    cbbFilter->lineEdit()->setAccessibleName("Filter"); // its text field is read out on its own
    grid->addWidget(lblFilter, 1, 0);
    grid->addWidget(cbbFilter, 1, 1);
    auto* chkRec = new QCheckBox("&Recursive Folders", this);
    chkRec->setObjectName("chkRecursive");
    grid->addWidget(chkRec, 2, 1);
    auto* btnPreview = new QPushButton("&Preview", this);
    btnPreview->setObjectName("btnPreview");
    btnPreview->setAutoDefault(false);
    grid->addWidget(btnPreview, 3, 1, Qt::AlignLeft);
    auto* lblCount = new QLabel("Files:", this);
    lblCount->setObjectName("lblFileCount");
    grid->addWidget(lblCount, 4, 1);
    auto* lblFirst = new QLabel("First File: ", this);
    lblFirst->setObjectName("lblFirstFile");
    grid->addWidget(lblFirst, 5, 1);
    auto* hint = new QLabel(this);
    hint->setObjectName("hintPreview");
    hint->setStyleSheet("background: #ffffe1; border: 1px solid #888; padding: 3px");
    hint->hide();
    // The hint shares cell (3, 1) with the Preview button, aligned right while the button is
    // aligned left, and starts hidden.
    grid->addWidget(hint, 3, 1, Qt::AlignRight);
    auto* chkName = new QCheckBox("FileName &As Column", this);
    chkName->setObjectName("chkFileNameAsColumn");
    grid->addWidget(chkName, 6, 1);
    auto* chkExt = new QCheckBox("Without File &Ext", this);
    chkExt->setObjectName("chkWithoutExt");
    grid->addWidget(chkExt, 7, 1);
    auto* chkMove = new QCheckBox("After Converting, &move successful files to another folder", this);
    chkMove->setObjectName("chkMoveFiles");
    grid->addWidget(chkMove, 8, 1);
    auto* lblMove = new QLabel("Move &To Folder", this);
    lblMove->setObjectName("lblMoveToFolder");
    auto* edtMove = new QLineEdit(this);
    edtMove->setObjectName("edtMoveToFolder");
    lblMove->setBuddy(edtMove);
    auto* btnMove = new QToolButton(this);
    btnMove->setObjectName("btnMoveToFolder");
    btnMove->setText("...");
    btnMove->setAccessibleName("Choose the Move To folder");
    connect(btnMove, &QToolButton::clicked, this, [this, edtMove] {
        const QString d = QFileDialog::getExistingDirectory(this, "Move To Folder", edtMove->text());
        if (!d.isEmpty()) edtMove->setText(d);
    });
    connect(chkMove, &QCheckBox::toggled, btnMove, &QWidget::setEnabled);
    // The button starts disabled to match the unchecked box; the toggle connection above then
    // keeps it in step.
    btnMove->setEnabled(false);
    grid->addWidget(lblMove, 9, 0);
    grid->addWidget(edtMove, 9, 1);
    grid->addWidget(btnMove, 9, 2);
    grid->setColumnStretch(1, 1);
    // The trailing stretch keeps the grid at the top of the work area when the page is taller than
    // its contents.
    WorkLayout()->addStretch(1);
}

} // namespace quandrel
