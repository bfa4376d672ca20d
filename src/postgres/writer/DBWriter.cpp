/*
 * Answers the writer's questions about its destination from the table structure given to
 * SetTableStruct, with empty answers while none is set, and keeps the statement builder on that
 * same structure.
 */
#include "postgres/writer/DBWriter.h"

#include "base/Exception.h"
#include "engine/TableStruct.h"

namespace quandrel {

void TDBWriter::SetTableStruct(TTableStruct* structure) {
    Struct = structure;
    Creator.SetTableStruct(structure);
}

std::string TDBWriter::GetLoadType() const {
    return Struct ? Struct->LoadType : std::string();
}

std::vector<std::string> TDBWriter::GetFieldNames() {
    return Struct ? Struct->FieldNames : std::vector<std::string>();
}

std::string TDBWriter::GetDescription() {
    return Struct ? "To Table: " + Creator.GetQualifiedTableName() : "To Table: ";
}

// Only an auto-detect date format needs source rows.
bool TDBWriter::NeedsSourceSample() {
    return Struct && Struct->HasAutoDetectDateFormat();
}

void TDBWriter::ReadSourceSample(const TSampleRows& sample) {
    if (Struct) Creator.ReadSample(sample);
}

} // namespace quandrel
