/*
 * Registers the two date format parser types with the type registry.
 */
#include "values/ValuesClasses.h"

#include "base/RttiUtil.h"
#include "values/PostgresDateFormatParser.h"

namespace quandrel {

void RegisterValuesClasses() {
    TRttiUtil::RegisterType<TDateFormatParser>();
    TRttiUtil::RegisterType<TPostgresDateFormatParser>();
}

} // namespace quandrel
