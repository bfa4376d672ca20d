#pragma once
// Heads every session: what kind of conversion it is and which item types it pairs.
#include "session/DataConvertModel.h"

#include <memory>
#include <string>

namespace quandrel {

class TConvertTypeOptions : public TDataConvertModel {
public:
    std::string ConvertType;     // "RdfToTable", "RdfSetToTable"
    std::string SourceType;      // "Rdf", "RdfSet"
    std::string DestType;        // "Table"
    std::string SourceStoreType; // "File", "Url"; empty for N-to-1

    static std::unique_ptr<TConvertTypeOptions> CreateForType(const std::string& convertType);
    // None when the file has no session section or its SourceType or DestType is empty.
    static std::unique_ptr<TConvertTypeOptions> CreateFromFile(const std::string& fileName);
    void ReadSourceStoreType(const std::string& fileName);
    std::unique_ptr<TConvertTypeOptions> Clone() const;

    static bool IsSetType(const std::string& itemType);
    static std::string StripSet(const std::string& itemType);
    static std::string ItemsNoun(const std::string& itemType);

    bool Is1To1() const;
    bool IsNTo1() const;
    bool IsNToN() const;
    std::string GetDescription() const;

    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string ClassName() const override { return "ConvertTypeOptions"; }

private:
    void FillTypesFromConvertType();
};

} // namespace quandrel
