#pragma once
// The process-wide line-count cache lives beside the counter it caches.
#include "textio/TxtFileLineCounter.h"
