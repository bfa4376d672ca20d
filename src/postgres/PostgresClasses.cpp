#include "postgres/PostgresClasses.h"

#include "app/RttiUtil.h"
#include "postgres/DBDictionary.h"
#include "postgres/DBHelper.h"
#include "postgres/DBLogonOption.h"
#include "postgres/PostgresTableCreator.h"
#include "postgres/PostgresWriter.h"

namespace quandrel {

void RegisterPostgresClasses() {
    TRttiUtil::RegisterType<TPostgresDBDictionary>();
    TRttiUtil::RegisterType<TPostgresDBHelper>();
    TRttiUtil::RegisterType<TPostgresDBLogonOption>();
    TRttiUtil::RegisterType<TPostgresWriter>();
    TRttiUtil::RegisterType<TPostgresTableCreator>();
}

} // namespace quandrel
