/*
 * Supplies the PostgreSQL slots of TTableCreator. Its constructor runs Initialize, so these
 * overrides are the ones used. Names are folded to lower case, and date columns default to the
 * server's clock.
 */
#include "postgres/tables/PostgresTableCreator.h"

#include "postgres/client/DBHelper.h"
#include "postgres/client/PgConnection.h"

#include <cctype>

namespace quandrel {

TPostgresTableCreator::TPostgresTableCreator() {
    Initialize();
}

std::unique_ptr<TDBHelper> TPostgresTableCreator::CreateDBHelper() {
    return std::make_unique<TPostgresDBHelper>();
}

std::string TPostgresTableCreator::GetDefaultClause() {
    std::string type = FieldInfo.DataType;
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Any type containing "timestamp", or exactly "date", in any case, gets now() whatever default
    // text was entered; "Timestamp With Time Zone" qualifies.
    if (type.find("timestamp") != std::string::npos || type == "date") return " DEFAULT now() ";
    return " DEFAULT " + PgQuoteLiteral(FieldInfo.DefaultValue) + " ";
}

std::string TPostgresTableCreator::ApplyNameCase(const std::string& name) {
    // Lower case keeps the names usable without quotes; other letters than ASCII stay as typed.
    std::string r = name;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

} // namespace quandrel
