/*
 * Backs the "Open Source Set" dialog with TFolderChoiceLogic, which holds the folder, mask,
 * recursion, file-name-column and move choices plus the last scan result. The dialog copies its
 * controls into the logic with ReadControls before each step. Editing the folder, filter or
 * recursion drops the scan result, Preview scans, and Next runs Validate, which scans only when no
 * result is held. SaveTo and LoadFrom move the choices and the scanned file list to and from
 * TFolderChoiceOptions. ShowLogic puts loaded values back into the controls without dropping the
 * loaded file list.
 */
#include "wizard/remote/OpenFolderDlg.h"

#include "session/SourceSetOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

// ---- TFolderChoiceLogic ----

QStringList TFolderChoiceLogic::SplitFilterItems(const QString& text) {
    // Splits on ';' or space outside double quotes; the quotes are dropped and toggle whether
    // separators count. For example, *.txt;"my data.csv" *.dat gives *.txt, my data.csv and *.dat.
    // Empty items are removed at the end, and an unclosed quote keeps the rest of the text,
    // separators included, in the last item.
    QStringList items;
    QString cur;
    bool quoted = false, any = false;
    for (QChar c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ';' || c == ' ')) {
            if (!cur.isEmpty() || any) items << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty() || any) items << cur;
    items.removeAll(QString());
    return items;
}

// A change to the folder, mask or recursion makes the held scan stale, so it is dropped and the
// count texts go back to their bare captions.
void TFolderChoiceLogic::Changed() {
    Scanner.Reset();
    HasScanned = false;
}

// Scans afresh with the current folder, mask and recursion. Returns true when at least one file
// matched.
bool TFolderChoiceLogic::Preview() {
    Scanner.Reset();
    Scanner.SetFolder(DataFolder);
    Scanner.SetMask(Mask);
    Scanner.SetRecursive(Recursive);
    Scanner.Scan();
    HasScanned = true;
    return Scanner.FileCount > 0;
}

// Without a held scan the caption carries no number at all.
std::string TFolderChoiceLogic::FileCountText() const {
    return HasScanned ? "Files : " + std::to_string(Scanner.FileCount) : "Files :";
}

std::string TFolderChoiceLogic::FirstFileText() const {
    return HasScanned ? "First File : " + Scanner.FirstFile : "First File :";
}

// Checks in order that a data folder is given, then, with MoveFiles, that a move-to folder is
// given, exists as a directory and is not the data folder. The error_code forms of is_directory
// and equivalent report an unresolvable path as false instead of throwing. If no scan is held it
// scans; zero files fails with an empty message and focus on the data folder. When every check
// passes it returns an empty check.
TFolderChoiceLogic::TCheck TFolderChoiceLogic::Validate() {
    if (DataFolder.empty()) return {"Please select data folder.", fDataFolder};
    if (MoveFiles) {
        if (MoveToFolder.empty()) return {"Please select Move To Folder.", fMoveToFolder};
        std::error_code ec;
        if (!fs::is_directory(MoveToFolder, ec))
            return {"The Move To Folder \"" + MoveToFolder + "\" not exists.", fMoveToFolder};
        // The same folder written differently (a trailing separator, a link) is the same folder.
        if (MoveToFolder == DataFolder || fs::equivalent(MoveToFolder, DataFolder, ec))
            return {"The Move To Folder can not same to Data Folder.", fMoveToFolder};
    }
    if (!HasScanned) Preview();
    if (Scanner.FileCount == 0) return {"", fDataFolder};
    return {};
}

void TFolderChoiceLogic::SaveTo(TFolderChoiceOptions& o) const {
    o.DataFolder = DataFolder;
    o.Filter = Mask;
    o.Recursive = Recursive;
    o.AddFileNameColumn = AddFileNameColumn;
    o.FileNameWithoutExt = FileNameWithoutExt;
    o.MoveFiles = MoveFiles;
    o.MoveToFolder = MoveToFolder;
    // The file list and first file are written only when a scan result is held. After an edit
    // dropped the scan, the options keep the list they already had. Files are stored relative,
    // through ToRelative.
    if (HasScanned) {
        o.ItemNames.clear();
        for (const auto& f : Scanner.Files)
            o.ItemNames.push_back(o.ToRelative(f));
        o.FirstFile = Scanner.FirstFile;
    }
}

void TFolderChoiceLogic::LoadFrom(const TFolderChoiceOptions& o) {
    DataFolder = o.DataFolder;
    // An empty saved filter loads as "*.*", the same default the combo starts with.
    Mask = o.Filter.empty() ? "*.*" : o.Filter;
    Recursive = o.Recursive;
    AddFileNameColumn = o.AddFileNameColumn;
    FileNameWithoutExt = o.FileNameWithoutExt;
    MoveFiles = o.MoveFiles;
    MoveToFolder = o.MoveToFolder;
    // Rebuilds the scan result from the saved names instead of scanning: the names become full
    // paths again and the count is their number. HasScanned is true only when there is at least
    // one name, so an empty saved list looks unscanned.
    Scanner.Reset();
    HasScanned = !o.ItemNames.empty();
    for (const auto& n : o.ItemNames)
        Scanner.Files.push_back(o.ToFullPath(n));
    Scanner.FileCount = static_cast<std::int64_t>(o.ItemNames.size());
    Scanner.FirstFile = o.FirstFile;
}

// ---- TOpenFolderDlg ----

TOpenFolderDlg::TOpenFolderDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TOpenFolderDlg");
    setWindowTitle("Open Source Set");
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, "Open Source Set", t); };

    auto* form = new QFormLayout;
    auto browseButton = [this](const QString& name, const QString& what) {
        auto* b = new QPushButton("...", this);
        b->setObjectName(name);
        b->setAccessibleName("Browse for the " + what);
        b->setToolTip("Browse for the " + what);
        b->setAutoDefault(false);
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance("....") + 16);
        return b;
    };
    lbl1 = new QLabel("&Data Folder", this);
    lbl1->setObjectName("lbl1");
    edtDataFolder = new QLineEdit(this);
    edtDataFolder->setObjectName("edtDataFolder");
    edtDataFolder->setMinimumWidth(420);
    lbl1->setBuddy(edtDataFolder);
    btnDataFolderBrowse = browseButton("btnDataFolderBrowse", "data folder");
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtDataFolder, 1);
    folderRow->addWidget(btnDataFolderBrowse);
    form->addRow(lbl1, folderRow);

    lbl5 = new QLabel("&Filter", this);
    lbl5->setObjectName("lbl5");
    cbbFilter = new QComboBox(this);
    cbbFilter->setObjectName("cbbFilter");
    cbbFilter->setEditable(true);
    cbbFilter->addItems({"*.*", "*.txt", "*.csv", "*.tsv", "*.dat"});
    cbbFilter->setCurrentText("*.*");
    lbl5->setBuddy(cbbFilter);
    cbbFilter->lineEdit()->setAccessibleName("Filter"); // its text field is read out on its own
    form->addRow(lbl5, cbbFilter);

    chkRecursive = new QCheckBox("&Recursive Folders", this);
    chkRecursive->setObjectName("chkRecursive");
    btnPreview = new QPushButton("&Preview", this);
    btnPreview->setObjectName("btnPreview");
    btnPreview->setAutoDefault(false);
    hintPreview = new QLabel("Click \"Preview\" button to see the chanage", this);
    hintPreview->setObjectName("hintPreview");
    hintPreview->setStyleSheet(
        "QLabel { background: #ffffe1; border: 1px solid #a0a0a0; padding: 2px 6px; }");
    // Hidden until an edit: Edited shows it and HintTimer hides it again.
    hintPreview->hide();
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(chkRecursive);
    previewRow->addStretch(1);
    previewRow->addWidget(hintPreview);
    previewRow->addWidget(btnPreview);
    form->addRow(QString(), previewRow);

    lblFileCount = new QLabel("Files:", this);
    lblFileCount->setObjectName("lblFileCount");
    lblFirstFile = new QLabel("First File: ", this);
    lblFirstFile->setObjectName("lblFirstFile");
    lblFirstFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), lblFileCount);
    form->addRow(QString(), lblFirstFile);

    chkFileNameAsColumn = new QCheckBox("File&Name As Column", this);
    chkFileNameAsColumn->setObjectName("chkFileNameAsColumn");
    chkWithoutExt = new QCheckBox("&Without File Ext", this);
    chkWithoutExt->setObjectName("chkWithoutExt");
    // Disabled at first; UpdateEnabled enables it only while FileName As Column is checked.
    chkWithoutExt->setEnabled(false);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(chkFileNameAsColumn);
    nameRow->addWidget(chkWithoutExt);
    nameRow->addStretch(1);
    form->addRow(QString(), nameRow);

    chkMoveFiles = new QCheckBox("After Converting, &move successful files to another folder", this);
    chkMoveFiles->setObjectName("chkMoveFiles");
    form->addRow(QString(), chkMoveFiles);
    lblMoveToFolder = new QLabel("M&ove To Folder", this);
    lblMoveToFolder->setObjectName("lblMoveToFolder");
    edtMoveToFolder = new QLineEdit(this);
    edtMoveToFolder->setObjectName("edtMoveToFolder");
    lblMoveToFolder->setBuddy(edtMoveToFolder);
    btnMoveToFolderBrowse = browseButton("btnMoveToFolderBrowse", "folder to move converted files to");
    auto* moveRow = new QHBoxLayout;
    moveRow->addWidget(edtMoveToFolder, 1);
    moveRow->addWidget(btnMoveToFolderBrowse);
    form->addRow(lblMoveToFolder, moveRow);

    btnNext = new QPushButton("&Next", this);
    btnNext->setObjectName("btnNext");
    btnNext->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addStretch(1);
    top->addLayout(buttons);

    // Single-shot, and Edited restarts it on every edit, so the hint hides HintMs after the last
    // change.
    HintTimer = new QTimer(this);
    HintTimer->setSingleShot(true);
    connect(HintTimer, &QTimer::timeout, hintPreview, &QWidget::hide);

    // Only the inputs that affect the scan go to Edited. The two option boxes only change which
    // controls are enabled.
    connect(edtDataFolder, &QLineEdit::textChanged, this, &TOpenFolderDlg::Edited);
    connect(cbbFilter, &QComboBox::currentTextChanged, this, &TOpenFolderDlg::Edited);
    connect(chkRecursive, &QCheckBox::toggled, this, &TOpenFolderDlg::Edited);
    connect(chkFileNameAsColumn, &QCheckBox::toggled, this, &TOpenFolderDlg::UpdateEnabled);
    connect(chkMoveFiles, &QCheckBox::toggled, this, &TOpenFolderDlg::UpdateEnabled);
    connect(btnPreview, &QPushButton::clicked, this, &TOpenFolderDlg::Preview);
    connect(btnDataFolderBrowse, &QPushButton::clicked, this, [this] {
        QString d = QFileDialog::getExistingDirectory(this, "Data Folder", edtDataFolder->text());
        if (!d.isEmpty()) edtDataFolder->setText(d);
    });
    connect(btnMoveToFolderBrowse, &QPushButton::clicked, this, [this] {
        QString d = QFileDialog::getExistingDirectory(this, "Move To Folder", edtMoveToFolder->text());
        if (!d.isEmpty()) edtMoveToFolder->setText(d);
    });
    connect(btnNext, &QPushButton::clicked, this, [this] {
        // Next closes the dialog only when Validate passes. Otherwise the dialog stays open, with
        // the message shown and the focus moved.
        if (Validate()) accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(edtDataFolder, btnDataFolderBrowse);
    setTabOrder(btnDataFolderBrowse, cbbFilter);
    setTabOrder(cbbFilter, chkRecursive);
    setTabOrder(chkRecursive, btnPreview);
    setTabOrder(btnPreview, chkFileNameAsColumn);
    setTabOrder(chkFileNameAsColumn, chkWithoutExt);
    setTabOrder(chkWithoutExt, chkMoveFiles);
    setTabOrder(chkMoveFiles, edtMoveToFolder);
    setTabOrder(edtMoveToFolder, btnMoveToFolderBrowse);
    setTabOrder(btnMoveToFolderBrowse, btnNext);
    setTabOrder(btnNext, btnCancel);
    UpdateEnabled();
}

// Replaces the filter choices with the parsed items and selects the first. An empty list leaves
// the combo empty.
void TOpenFolderDlg::SetFilterItems(const QString& text) {
    const QStringList items = TFolderChoiceLogic::SplitFilterItems(text);
    cbbFilter->clear();
    cbbFilter->addItems(items);
    if (!items.isEmpty()) cbbFilter->setCurrentIndex(0);
}

void TOpenFolderDlg::UpdateEnabled() {
    chkWithoutExt->setEnabled(chkFileNameAsColumn->isChecked());
    lblMoveToFolder->setEnabled(chkMoveFiles->isChecked());
    edtMoveToFolder->setEnabled(chkMoveFiles->isChecked());
    btnMoveToFolderBrowse->setEnabled(chkMoveFiles->isChecked());
}

// The folder, mask and move-to folder are trimmed, so " /data " and "/data" are the same folder to
// the logic.
void TOpenFolderDlg::ReadControls() {
    FLogic.DataFolder = edtDataFolder->text().trimmed().toStdString();
    FLogic.Mask = cbbFilter->currentText().trimmed().toStdString();
    FLogic.Recursive = chkRecursive->isChecked();
    FLogic.AddFileNameColumn = chkFileNameAsColumn->isChecked();
    FLogic.FileNameWithoutExt = chkWithoutExt->isChecked();
    FLogic.MoveFiles = chkMoveFiles->isChecked();
    FLogic.MoveToFolder = edtMoveToFolder->text().trimmed().toStdString();
}

void TOpenFolderDlg::Edited() {
    // During ShowLogic each setText, setCurrentText or setChecked can emit a change signal.
    // Returning here keeps those signals from calling Changed, which would drop the file list that
    // LoadFrom rebuilt.
    if (Loading) return;
    ReadControls();
    FLogic.Changed();
    lblFileCount->setText(QString::fromStdString(FLogic.FileCountText()));
    lblFirstFile->setText(QString::fromStdString(FLogic.FirstFileText()));
    hintPreview->show();
    HintTimer->start(HintMs);
}

// Hides the hint, since the change it points to is now being previewed, and scans under a wait
// cursor. A scan that finds no files shows the logic's no-files message.
void TOpenFolderDlg::Preview() {
    hintPreview->hide();
    HintTimer->stop();
    ReadControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool found = FLogic.Preview();
    QApplication::restoreOverrideCursor();
    lblFileCount->setText(QString::fromStdString(FLogic.FileCountText()));
    lblFirstFile->setText(QString::fromStdString(FLogic.FirstFileText()));
    if (!found) ShowMessage(QString::fromStdString(FLogic.NoFilesText()));
}

// Runs the logic's checks under a wait cursor because they may scan the folder, then refreshes the
// count labels with whatever the check left. A failed check shows its message only when there is
// one and moves the focus to the field it names.
bool TOpenFolderDlg::Validate() {
    ReadControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto check = FLogic.Validate();
    QApplication::restoreOverrideCursor();
    lblFileCount->setText(QString::fromStdString(FLogic.FileCountText()));
    lblFirstFile->setText(QString::fromStdString(FLogic.FirstFileText()));
    if (check.Ok()) return true;
    if (!check.Message.empty()) ShowMessage(QString::fromStdString(check.Message));
    if (check.Focus == TFolderChoiceLogic::fDataFolder) edtDataFolder->setFocus();
    if (check.Focus == TFolderChoiceLogic::fMoveToFolder) edtMoveToFolder->setFocus();
    return false;
}

// Sets Loading around the control updates so that Edited ignores them. UpdateEnabled then runs
// anyway, because a check box whose state did not change emits no toggled signal.
void TOpenFolderDlg::ShowLogic() {
    Loading = true;
    edtDataFolder->setText(QString::fromStdString(FLogic.DataFolder));
    cbbFilter->setCurrentText(QString::fromStdString(FLogic.Mask));
    chkRecursive->setChecked(FLogic.Recursive);
    chkFileNameAsColumn->setChecked(FLogic.AddFileNameColumn);
    chkWithoutExt->setChecked(FLogic.FileNameWithoutExt);
    chkMoveFiles->setChecked(FLogic.MoveFiles);
    edtMoveToFolder->setText(QString::fromStdString(FLogic.MoveToFolder));
    lblFileCount->setText(QString::fromStdString(FLogic.FileCountText()));
    lblFirstFile->setText(QString::fromStdString(FLogic.FirstFileText()));
    Loading = false;
    UpdateEnabled();
}

} // namespace quandrel
