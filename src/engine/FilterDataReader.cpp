/*
 * Describes the wrapper by its class name, then adds the wrapped reader's own description.
 */
#include "engine/FilterDataReader.h"

namespace quandrel {

std::string TFilterDataReader::Description() {
    return "FilterDataReader class " + ClassName() + "\r\n " + Reader->Description();
}

} // namespace quandrel
