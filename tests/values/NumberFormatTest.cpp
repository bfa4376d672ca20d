// Number forms and defined values.
#include <gtest/gtest.h>

#include "app/Exception.h"
#include "values/DefinedValuesParser.h"
#include "values/NumberFormatParser.h"

using namespace quandrel;
