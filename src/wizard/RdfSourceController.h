#pragma once
// The RDF source page: its package (controls by name), its view (loading the file through the
// structure cache, data mode, class choice, previews) and its controller (page <-> RDF source
// options).
#include "wizard/DataConvertController.h"

#include <QTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

namespace quandrel {

class TRdfFileStruct;
class TRdfSourceOptions;

class TSourceUIPackage : public TUIPackage {
public:
    std::string SetType = "SetType1To1";
};

class TRdfSourceUIPackage : public TSourceUIPackage {
public:
    void Bind(QWidget* dialog) override;
    std::string ClassName() const override { return "TRdfSourceUIPackage"; }

    QLabel* LblDataFile = nullptr;
    QLineEdit* EdtDataFile = nullptr;
    QGroupBox* RgDataViewAs = nullptr;
    QLabel* LblRdfClassType = nullptr;
    QComboBox* CbbRdfClassType = nullptr;
    QPlainTextEdit* EdtFileData = nullptr;
    QTableView* GrdData = nullptr;
    QLabel* LblPreviewNote = nullptr;
    QWidget* BtnBrowse = nullptr;
    QWidget* Dialog = nullptr;
};

// Classes of a file with the number of their subjects, most frequent first (ties in order of
// first appearance).
std::vector<std::pair<std::string, long long>> CountClassSubjects(TRdfFileStruct& fs);

class TRdfSourceView : public TDataConvertView {
    Q_OBJECT
public:
    explicit TRdfSourceView(TRdfSourceUIPackage* package);

    int PreviewRowLimit = 20;
    std::shared_ptr<TRdfFileStruct> FileStruct;
    // Quads: the folder of local JSON-LD context files the page reads with (the window's setting,
    // or the one the session names).
    std::string ContextsDir;

    void ClearPage();
    void LoadFile();
    void OpenFile(const std::string& fileName);
    void ApplyDataMode();
    void ApplyClassType();
    void ShowFileText(const std::string& text);
    void ShowPreview();
    std::string GetFileName() const;
    std::string GetDataMode() const;
    std::string GetClassType() const;
    void SelectDataMode(const std::string& mode);
    void SelectClassType(const std::string& classType);
    bool Validate() override;
    // Loads a file name typed but not yet loaded (the edit waits for a pause in typing).
    void FlushPendingLoad();
    std::string LoadedFile() const { return Loaded; }

private:
    void FileEdited();
    void SetRelationalVisible(bool on);
    QButtonGroup* Group() const;

    TRdfSourceUIPackage* P;
    QTimer TypingPause;
    std::string Loaded; // the file the page shows
};

class TRdfSourceController : public TDataConvertController {
    Q_OBJECT
public:
    void SaveToModel() override;
    void LoadFromModel() override;
    void CreateView() override;
    void SetModel(TDataConvertModel* model) override;
    void OpenSourceFile(const std::string& fileName);
    TRdfSourceView* SourceView() const { return static_cast<TRdfSourceView*>(View.get()); }
    TRdfSourceOptions* Options = nullptr;
};

} // namespace quandrel
