#include "postgres/writer/SqlWriter.h"

#include "base/Exception.h"
#include "engine/TableStruct.h"
#include "postgres/client/DBHelper.h"

#include <algorithm>
#include <cctype>

namespace quandrel {

void TSqlWriter::SetTableStruct(TTableStruct* structure) {
    Struct = structure;
    Creator.SetTableStruct(structure);
    SetOutputFieldNames(structure ? structure->FieldNames : std::vector<std::string>());
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct& structure) {
    TFlatFileWriter::InitBySourceTableStruct(structure);
    Creator.SetNumericOverrides(structure.FieldTypes);
}

void TSqlWriter::ReadSourceSample(const TSampleRows& sample) {
    // Only "auto detect" date formats take anything from the sample.
    if (Struct && Struct->HasAutoDetectDateFormat()) Creator.ReadSample(sample);
}

void TSqlWriter::BeforeWork() {
    if (!Struct || Struct->FieldNames.empty()) throw Exception("FieldNames is not init.");
    // Built before the file is touched: a refused statement leaves the previous script alone.
    Template = Creator.GetWriteSQL() + ";\r\n";
    OpenFile();
    // A script never truncates: delete runs inside whatever transaction the user runs it in.
    if (Struct->WriteLoadType() == TLoadType::Replace) WriteText(Creator.GetDeleteSQL() + ";\r\n");
    Values.assign(Struct->FieldNames.size(), std::nullopt);
}

void TSqlWriter::BeginRecord() {
    std::fill(Values.begin(), Values.end(), std::nullopt);
}

void TSqlWriter::SetValue(std::int64_t column, const std::string& text) {
    Values.at(static_cast<std::size_t>(column)) =
        Creator.ConvertValue(static_cast<std::size_t>(column), text);
}

void TSqlWriter::Write() {
    WriteText(Creator.GetLiteralSQL(Values) + ";\r\n");
}

} // namespace quandrel
