#pragma once
// The PostgreSQL database writer: chooses the write mode for the load type and the columns.
#include "postgres/writer/UniDBWriter.h"

namespace quandrel {

class TPostgresWriter : public TUniDBWriter {
public:
    // "one_by_one" for binary large objects and for Update/Upsert; else "batch_operate" (COPY).
    std::string ChooseWriteMode() override;
};

} // namespace quandrel
