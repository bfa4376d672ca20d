#pragma once
// Text helpers every subsystem shares.
#include <string>

namespace quandrel {

// Removes the characters with code 32 or below from both ends (what "trim" means throughout).
std::string TrimText(const std::string& text);

} // namespace quandrel
