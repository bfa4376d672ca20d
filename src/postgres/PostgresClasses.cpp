/*
 * Registers five PostgreSQL classes (dictionary, helper, logon option, writer and table creator)
 * with TRttiUtil's type registry, one RegisterType call for each.
 */
#include "postgres/PostgresClasses.h"

#include "base/RttiUtil.h"
#include "postgres/catalog/DBDictionary.h"
#include "postgres/client/DBHelper.h"
#include "postgres/logon/DBLogonOption.h"
#include "postgres/tables/PostgresTableCreator.h"
#include "postgres/writer/PostgresWriter.h"

namespace quandrel {

void RegisterPostgresClasses() {
    TRttiUtil::RegisterType<TPostgresDBDictionary>();
    TRttiUtil::RegisterType<TPostgresDBHelper>();
    TRttiUtil::RegisterType<TPostgresDBLogonOption>();
    TRttiUtil::RegisterType<TPostgresWriter>();
    TRttiUtil::RegisterType<TPostgresTableCreator>();
}

} // namespace quandrel
