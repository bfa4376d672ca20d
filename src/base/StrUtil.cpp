/*
 * Trims from both ends every byte of code 32 or below; bytes are compared unsigned, so UTF-8 bytes
 * above 127 are kept.
 */
#include "StrUtil.h"

namespace quandrel {

std::string TrimText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

} // namespace quandrel
