#pragma once
// The container controllers of the source and destination sides, and the controllers of the
// summary (row selection, miscellaneous), run and folder steps.
#include "wizard/DataConvertController.h"
#include "wizard/DestTableController.h"
#include "wizard/FieldMapController.h"
#include "wizard/RdfSourceController.h"
#include "wizard/run/ConvertRunner.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class QTableWidget;

namespace quandrel {

class TConvertSession;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TFolderChoiceOptions;
class TSourceSetOptions;
class TConvertSessionExecutor;
class TProgressConvertOutputer;

// ---- source and destination sides ----

class TSourceSetController : public TDataConvertController {
    Q_OBJECT
public:
    // The controller of the source options the other steps work from.
    virtual TRdfSourceController* SourceController() const = 0;
    virtual TSourceOptions* CurrentSource() const = 0;
};

class T1ItemSourceSetController : public TSourceSetController {
    Q_OBJECT
public:
    T1ItemSourceSetController();
    void SetModel(TDataConvertModel* model) override;
    void InitSubControllers() override;
    TRdfSourceController* SourceController() const override { return Source.get(); }
    TSourceOptions* CurrentSource() const override;
    std::unique_ptr<TRdfSourceController> Source;
    TSourceSetOptions* Options = nullptr;
};

class TFolderChoiceUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TFolderChoiceUIPackage"; }
    QLineEdit* EdtDataFolder = nullptr;
    QComboBox* CbbFilter = nullptr;
    QCheckBox* ChkRecursive = nullptr;
    QPushButton* BtnPreview = nullptr;
    QLabel* LblFileCount = nullptr;
    QLabel* LblFirstFile = nullptr;
    // Optional controls.
    QCheckBox* ChkFileNameAsColumn = nullptr;
    QCheckBox* ChkWithoutExt = nullptr;
    QCheckBox* ChkMoveFiles = nullptr;
    QLineEdit* EdtMoveToFolder = nullptr;
    QLabel* LblMoveToFolder = nullptr;
    QLabel* HintPreview = nullptr;
};

class TFolderChoiceView : public TDataConvertView {
    Q_OBJECT
public:
    static constexpr int HintMs = 5000; // how long the Preview hint shows
    explicit TFolderChoiceView(TFolderChoiceUIPackage* package);
    bool Validate() override;
    void Preview();
    TFolderChoiceUIPackage* P;
    std::vector<std::string> Files;
    bool Scanned = false;
};

class TFolderChoiceController : public TDataConvertController {
    Q_OBJECT
public:
    void SetModel(TDataConvertModel* model) override;
    void CreateView() override;
    void SaveToModel() override;
    void LoadFromModel() override;
    TFolderChoiceView* FolderView() const { return static_cast<TFolderChoiceView*>(View.get()); }
    TFolderChoiceOptions* Options = nullptr;
};

// The source-set package of an N-to-1 wizard: the folder part and the first file's part.
class TNItemSourceUIPackage : public TUIPackage {
public:
    void Bind(QWidget*) override {}
    std::string ClassName() const override { return "TNItemSourceUIPackage"; }
    TFolderChoiceUIPackage FolderPart;
    TRdfSourceUIPackage FilePart;
};

class TNItemSourceSetController : public TSourceSetController {
    Q_OBJECT
public:
    TNItemSourceSetController();
    void SetModel(TDataConvertModel* model) override;
    void InitSubControllers() override;
    TRdfSourceController* SourceController() const override { return Source.get(); }
    TSourceOptions* CurrentSource() const override;
    // Points the first-file page at the folder's first file.
    void ShowFirstFile();
    std::unique_ptr<TFolderChoiceController> Folder;
    std::unique_ptr<TRdfSourceController> Source;
    TSourceSetOptions* Options = nullptr;
};

class T1ItemDestSetController : public TDataConvertController {
    Q_OBJECT
public:
    T1ItemDestSetController();
    void SetModel(TDataConvertModel* model) override;
    void InitSubControllers() override;
    void SetSourceOptions(TSourceOptions* source);
    void RefreshFromSource();
    std::unique_ptr<TTableDestController> Dest;
};

// ---- summary ----

class TConvertRowsSelectUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TConvertRowsSelectUIPackage"; }
    QComboBox* CbbConvertRows = nullptr;
    QLineEdit* EdtConvertRows = nullptr;
    QLabel* LblSkipRows = nullptr;
    QLineEdit* EdtSkipRows = nullptr;
};

class TConvertRowsSelectController : public TDataConvertController {
    Q_OBJECT
public:
    void CreateView() override;
    void SaveToModel() override;
    void LoadFromModel() override;
    void ShowPart(bool on);
    TConvertRowsSelectUIPackage* P = nullptr;
};

class TConvertMiscUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TConvertMiscUIPackage"; }
    QLineEdit* EdtErrorsToAllow = nullptr;
    QLineEdit* EdtLogFile = nullptr;
    QPlainTextEdit* MemSummary = nullptr;
};

// The default log file of a session begun today: <application data>/yyyymmdd.log.
std::string DefaultLogFile();

class TConvertMiscController : public TDataConvertController {
    Q_OBJECT
public:
    void CreateView() override;
    void SaveToModel() override;
    void LoadFromModel() override;
    TConvertMiscUIPackage* P = nullptr;
};

// ---- run ----

class TExecuteUIPackage : public TPartUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TExecuteUIPackage"; }
    QLabel* LblNotify = nullptr;
    QProgressBar* PbConvert = nullptr;
    QLabel* LblPercent = nullptr;
    QLabel* LblMessage = nullptr;
    QPlainTextEdit* MemOutput = nullptr;
    QLabel* LblRate = nullptr; // optional: rows per second and time left
    // Optional: the progress over the files of a set, and the per-file grid.
    QProgressBar* PbBatch = nullptr;
    QLabel* LblBatchNotify = nullptr;
    QLabel* LblBatchPercent = nullptr;
    QLabel* LblBatchMessage = nullptr;
    QTableWidget* GrdFiles = nullptr;
};

// Runs the session through a TConvertRunner: the rows are copied on a worker thread while the
// page shows the progress.
class TConvertSessionExecuteController : public TDataConvertController {
    Q_OBJECT
public:
    TConvertSessionExecuteController();
    ~TConvertSessionExecuteController() override;
    void CreateView() override;
    // Starts the run; false when it could not start (a run already going, no connection).
    bool Run();
    void Stop();
    bool Running() const { return Runner && Runner->IsRunning(); }
    // The set variant: file progress and the per-file grid.
    bool NTo1 = false;
    TConvertSession* Session = nullptr;
    std::unique_ptr<TConvertRunner> Runner;
};

} // namespace quandrel
