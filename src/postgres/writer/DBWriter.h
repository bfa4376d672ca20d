#pragma once
// A data writer whose destination is a database table: the table structure and the statement
// builder. The connection and the write modes come with TUniDBWriter.
#include "base/RttiUtil.h"
#include "engine/DataWriter.h"
#include "postgres/writer/SqlCreator.h"

#include <string>
#include <vector>

namespace quandrel {

class TTableStruct;

class TDBWriter : public TDataWriter, public TObject {
public:
    TDBWriter() = default;
    ~TDBWriter() override = default;

    // The destination structure (not owned); also handed to the statement builder.
    void SetTableStruct(TTableStruct* structure);
    TTableStruct* GetTableStruct() const { return Struct; }
    TSqlCreator& GetSqlCreator() { return Creator; }
    void SetNullMarkerTexts(bool on) override { Creator.NullMarkerTexts = on; }
    std::string GetLoadType() const;

    std::vector<std::string> GetFieldNames() override;
    std::string GetDescription() override;
    bool NeedsSourceTableStruct() override { return false; }
    void InitBySourceTableStruct(TTableStruct&) override {}
    bool NeedsSourceSample() override;
    void ReadSourceSample(const TSampleRows& sample) override;

protected:
    TTableStruct* Struct = nullptr;
    TSqlCreator Creator;
};

} // namespace quandrel
