#pragma once
// Table creation in PostgreSQL's dialect: names folded to lower case and cut at 63 bytes, index
// names carrying the table name, date defaults as now().
#include "postgres/tables/TableCreator.h"

namespace quandrel {

class TPostgresTableCreator : public TTableCreator {
public:
    TPostgresTableCreator();

    std::unique_ptr<TDBHelper> CreateDBHelper() override;
    std::string GetDefaultClause() override;
    bool KeepIndexNames() override { return false; }
    // The server keeps 63 bytes of any name; a longer table name would be cut silently.
    std::size_t GetMaxTableNameLength() override { return 63; }
    std::size_t GetMaxFieldNameLength() override { return 63; }
    std::string ApplyNameCase(const std::string& name) override;
    bool SupportsAutoIncrement() override { return false; }
};

} // namespace quandrel
