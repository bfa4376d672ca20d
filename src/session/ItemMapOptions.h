#pragma once
// Pairs source items with the destination: every source item of this product goes into the one
// destination table, so the item map walks the source items and tells the destination where the
// run stands (first, last of several).
#include "session/DataConvertModel.h"
#include "session/DestOptions.h"
#include "session/SourceSetOptions.h"

namespace quandrel {

class TItemMapOptions : public TDataConvertModel {
public:
    TSourceSetOptions* SourceSet = nullptr; // not owned
    TDestSetOptions* DestSet = nullptr;     // not owned

    virtual void SetSourceSet(TSourceSetOptions* set) { SourceSet = set; }
    virtual void SetDestSet(TDestSetOptions* set) { DestSet = set; }
    virtual int GetItemCount() const { return SourceSet ? SourceSet->GetItemCount() : 0; }
    virtual void SelectItem(int index) = 0;
    virtual void AfterItem() {}
};

// Item maps of this product have no keys of their own.
class T1To1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToIni(TSessionIni&, const std::string&) override {}
    void LoadFromIni(const TSessionIni&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& other) const override {
        return dynamic_cast<const T1To1ItemMapOptions*>(&other) != nullptr;
    }
    std::string ClassName() const override { return "1To1ItemMapOptions"; }
    void SelectItem(int) override {}
};

class TNTo1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToIni(TSessionIni&, const std::string&) override {}
    void LoadFromIni(const TSessionIni&, const std::string&) override {}
    bool SameAs(const TDataConvertModel& other) const override {
        return dynamic_cast<const TNTo1ItemMapOptions*>(&other) != nullptr;
    }
    std::string ClassName() const override { return "NTo1ItemMapOptions"; }
    // Points the source template at the file and tells the shared destination its position.
    void SelectItem(int index) override {
        SourceSet->SelectItem(index);
        TDestOptions& dest = *DestSet->Dest;
        dest.IsMultiItem = true;
        dest.IsFirstItem = index == 0;
        dest.IsLastItem = index + 1 == GetItemCount();
    }
};

} // namespace quandrel
