#pragma once
// A convert session: the options objects a session file restores (or the wizard fills), grouped
// so one run converts one or several items, and the convert item that holds one item's objects
// during a run.
#include "engine/BadFileCreator.h"
#include "engine/GridDataConverter.h"
#include "session/ConvertMiscOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace quandrel {

class TDataReader;
class TDataWriter;
class TSourceOptions;
class TDestOptions;
class TSourceSetOptions;
class TDestSetOptions;
class TItemMapOptions;
class TPartRowDataReader;

// The persistence side of a session: file name, kind settings and the recent list.
class TTaskSession {
public:
    virtual ~TTaskSession() = default;
    // Stores the name, keeps an existing file as name + ".bak", adds the name to the recent list.
    virtual void SaveToFile(const std::string& fileName);
    // Stores the name and adds it to the recent list.
    virtual void LoadFromFile(const std::string& fileName);
    virtual bool SameAs(const TTaskSession& other) const = 0;
    virtual void SaveModels(const std::string& fileName) = 0;
    virtual bool IsEmpty() const = 0;
    virtual std::string Describe() const = 0;

    const std::string& GetFileName() const { return FileName; }
    TSessionFileSetting KindSetting;

protected:
    void AddToRecentList();
    std::string FileName;
};

// The objects of one item during a run (referenced, not owned, except the bad-record file).
class TConvertItem : public TConvertItemBase {
public:
    TConvertItem();
    ~TConvertItem() override;
    void Prepare() override;
    void AfterReaderOpen() override;
    TDataReader* GetReader() override { return Reader; }
    TDataWriter* GetWriter() override { return Writer; }
    TBadFileCreator* GetBadFileCreator() override { return &BadFile; }
    std::int64_t GetErrorsToAllow() override;
    bool DestShared() override;
    bool IsFirstItem() override;
    bool IsLastItem() override;

    TConvertTypeOptions* ConvertType = nullptr;
    TSourceOptions* Source = nullptr;
    TDestOptions* Dest = nullptr;
    TConvertRowsSelectOptions* RowsSelect = nullptr;
    TConvertMiscOptions* Misc = nullptr;
    bool MultiItem = false;

private:
    TDataReader* Reader = nullptr;
    TDataWriter* Writer = nullptr;
    std::unique_ptr<TPartRowDataReader> RowRange;
    TBadFileCreator BadFile;
};

class TConvertSession : public TTaskSession {
public:
    // Creates the models for the convert type through the factory.
    TConvertSession(TConvertSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> convertType,
                    TSessionFileSetting setting = {});
    ~TConvertSession() override;

    int ItemCount() const;
    void PrepareItem(int index);
    bool ItemNeedsConvert() const;
    void AfterConvertItem(int index);
    std::string SourceDescription() const;
    std::string DestDescription() const;
    // The current item's source as a user names it: its file or address.
    std::string ItemSourceText() const;

    void SaveModels(const std::string& fileName) override;
    void LoadFromFile(const std::string& fileName) override;
    void SaveToFile(const std::string& fileName) override;
    bool SameAs(const TTaskSession& other) const override;
    // Without a file and with nothing chosen (no source, no table): nothing to offer for saving.
    bool IsEmpty() const override;
    std::string Describe() const override;
    // The section models are kept in ("Convert" when the kind sets none).
    std::string SectionName() const;
    // The six models in their fixed order.
    std::vector<TDataConvertModel*> Models() const;

    TConvertSessionObjectFactory& Factory;
    std::unique_ptr<TConvertTypeOptions> ConvertType;
    std::unique_ptr<TSourceSetOptions> SourceSet;
    std::unique_ptr<TDestSetOptions> DestSet;
    std::unique_ptr<TItemMapOptions> ItemMap;
    TConvertRowsSelectOptions RowsSelect;
    TConvertMiscOptions Misc;
    TConvertItem Item;
};

// A session for the convert-type options, with the file setting of its convert type.
std::unique_ptr<TConvertSession> NewSession(TConvertSessionObjectFactory& factory,
                                            std::unique_ptr<TConvertTypeOptions> options);
// Recognises the file's kind (its own keys, else its extension), creates and loads the session.
std::unique_ptr<TConvertSession> LoadSession(TConvertSessionObjectFactory& factory, const std::string& path);

} // namespace quandrel
