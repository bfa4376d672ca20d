/*
 * Supplies the defaults of the reader's optional slots. The position comes from FRecNo, both open
 * variants just call Open, FilteredValue returns Value unchanged, and a reader is not streamed.
 */
#include "engine/DataReader.h"

namespace quandrel {

std::int64_t TDataReader::RecNo() {
    return FRecNo;
}

std::string TDataReader::PositionDesc() {
    return " Row " + std::to_string(RecNo());
}

bool TDataReader::HasHeader() {
    return FHasHeader;
}

std::string TDataReader::Description() {
    return "DataReader class " + ClassName() + "\r\n Desc: " + SourceDesc();
}

bool TDataReader::OpenAll() {
    Open();
    return true;
}

// The row count is ignored, so the whole source is opened.
void TDataReader::OpenFirst(std::int64_t /*rowCount*/) {
    Open();
}

std::string TDataReader::FilteredValue(int index) {
    return Value(index);
}

bool TDataReader::IsStreamed() {
    return false;
}

} // namespace quandrel
