#pragma once
// Writes the statements the database writer would run, with literal values, into a script file
// instead of executing them. The literals come from the same conversion as the bound values, and
// each statement is assembled in one pass, so no value can leave its quotes.
#include "engine/FlatFileWriter.h"
#include "postgres/client/PgConnection.h"
#include "postgres/writer/SqlCreator.h"

#include <string>

namespace quandrel {

class TTableStruct;

class TSqlWriter : public TFlatFileWriter {
public:
    // The destination structure (not owned); the written columns become the output field names.
    void SetTableStruct(TTableStruct* structure);
    TSqlCreator& GetSqlCreator() { return Creator; }

    void BeforeWork() override;
    void BeginRecord() override;
    void SetValue(std::int64_t column, const std::string& text) override;
    void Write() override;
    bool IsBatch() override { return false; }
    bool NeedsSourceTableStruct() override { return true; }
    void InitBySourceTableStruct(TTableStruct& structure) override;
    bool NeedsSourceSample() override { return true; }
    void ReadSourceSample(const TSampleRows& sample) override;

    // The write statement with parameter references, as opened (";" and CR LF at its end).
    const std::string& GetTemplate() const { return Template; }

private:
    TTableStruct* Struct = nullptr;
    TSqlCreator Creator;
    std::string Template;
    TPgParams Values;
};

} // namespace quandrel
