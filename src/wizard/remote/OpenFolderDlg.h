#pragma once
// The folder step of an N-to-1 conversion: data folder, file mask, recursion, a preview with the
// file count and first file, the file name as a column and moving converted files. The decisions
// (mask list, preview texts, checks) are TFolderChoiceLogic's; TOpenFolderDlg shows them.
#include "textio/FolderScanner.h"

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quandrel {

class TFolderChoiceOptions;

class TFolderChoiceLogic {
public:
    enum TField { fNone, fDataFolder, fMoveToFolder };
    struct TCheck {
        std::string Message; // empty with Focus set: fail without a message
        TField Focus = fNone;
        bool Ok() const { return Message.empty() && Focus == fNone; }
    };

    // The mask list: the text split at ";" and at blanks, double quotes grouping an item that holds
    // either.
    static QStringList SplitFilterItems(const QString& text);

    std::string DataFolder, Mask = "*.*", MoveToFolder;
    bool Recursive = false, AddFileNameColumn = false, FileNameWithoutExt = false, MoveFiles = false;

    // Editing the folder, mask or recursion forgets the last preview.
    void Changed();
    // Scans; true when files were found.
    bool Preview();
    bool Scanned() const { return HasScanned; }
    std::int64_t FileCount() const { return Scanner.FileCount; }
    const std::string& FirstFile() const { return Scanner.FirstFile; }
    const std::vector<std::string>& Files() const { return Scanner.Files; }
    // "Files : n" / "First File : path"; before a preview "Files :" and "First File :".
    std::string FileCountText() const;
    std::string FirstFileText() const;
    // "No <mask> file in this folder." after a preview that found nothing.
    std::string NoFilesText() const { return "No " + Mask + " file in this folder."; }
    TCheck Validate();

    void SaveTo(TFolderChoiceOptions& options) const;
    void LoadFrom(const TFolderChoiceOptions& options);

private:
    TFolderScanner Scanner;
    bool HasScanned = false;
};

class TOpenFolderDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOpenFolderDlg(QWidget* parent = nullptr);
    // The filter combo's items (see SplitFilterItems); the first is selected.
    void SetFilterItems(const QString& text);
    TFolderChoiceLogic& Logic() { return FLogic; }
    // Copies the controls into the logic; shows the check's message and focuses its field.
    bool Validate();
    void Preview();
    // Fills the controls from the logic (after LoadFrom).
    void ShowLogic();

    std::function<void(const QString& text)> ShowMessage;
    static constexpr int HintMs = 5000;

    QLabel *lbl1, *lbl5, *lblFileCount, *lblFirstFile, *lblMoveToFolder, *hintPreview;
    QLineEdit* edtDataFolder;
    QPushButton* btnDataFolderBrowse;
    QComboBox* cbbFilter;
    QCheckBox *chkRecursive, *chkFileNameAsColumn, *chkWithoutExt, *chkMoveFiles;
    QPushButton* btnPreview;
    QLineEdit* edtMoveToFolder;
    QPushButton* btnMoveToFolderBrowse;
    QPushButton *btnNext, *btnCancel;

private:
    void ReadControls();
    void Edited();
    void UpdateEnabled();
    TFolderChoiceLogic FLogic;
    QTimer* HintTimer;
    bool Loading = false;
};

} // namespace quandrel
