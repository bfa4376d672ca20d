#include "postgres/writer/CopyBinaryEncoder.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quandrel {

bool TCopyBinaryEncoder::FormOfType(std::string_view type, TForm& form) {
    // text, varchar and char take the same bytes in both forms (length limits and encoding
    // checks included); integers, floats and booleans have a fixed binary form.
    if (type == "text" || type == "character varying" || type == "character")
        form = bfText;
    else if (type == "smallint")
        form = bfInt2;
    else if (type == "integer")
        form = bfInt4;
    else if (type == "bigint")
        form = bfInt8;
    else if (type == "real")
        form = bfFloat4;
    else if (type == "double precision")
        form = bfFloat8;
    else if (type == "boolean")
        form = bfBool;
    else
        return false;
    return true;
}

// The binary value of a number or boolean, only where it is certain to be what the server makes of
// the text: plain decimal integers in range, floats as strtod/strtof read them (as the server
// does), "true" and "false". Anything else is left to the server (false).
bool TCopyBinaryEncoder::Encode(TForm form, std::string_view v, std::uint64_t& bits, int& size) {
    switch (form) {
    case bfInt2:
    case bfInt4:
    case bfInt8: {
        std::size_t i = v.size() > 0 && (v[0] == '-' || v[0] == '+') ? 1 : 0;
        if (i == v.size() || v.size() - i > 19) return false;
        std::uint64_t magnitude = 0;
        for (std::size_t k = i; k < v.size(); ++k) {
            if (v[k] < '0' || v[k] > '9') return false;
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(v[k] - '0');
        }
        const bool negative = v[0] == '-';
        const int bytes = form == bfInt2 ? 2 : form == bfInt4 ? 4 : 8;
        const std::uint64_t limit = (std::uint64_t{1} << (8 * bytes - 1)) - (negative ? 0 : 1);
        if (magnitude > limit) return false;
        bits = negative ? ~magnitude + 1 : magnitude; // two's complement, cut to `bytes` by put
        size = bytes;
        return true;
    }
    case bfFloat4:
    case bfFloat8: {
        if (v.empty() || v.size() > 400 || std::isspace(static_cast<unsigned char>(v[0]))) return false;
        char buf[401];
        std::memcpy(buf, v.data(), v.size());
        buf[v.size()] = '\0';
        char* end = nullptr;
        errno = 0;
        if (form == bfFloat8) {
            const double d = std::strtod(buf, &end);
            if (errno != 0 || end != buf + v.size()) return false;
            std::memcpy(&bits, &d, 8);
            size = 8;
        } else {
            const float f = std::strtof(buf, &end);
            if (errno != 0 || end != buf + v.size()) return false;
            std::uint32_t b32 = 0;
            std::memcpy(&b32, &f, 4);
            bits = b32;
            size = 4;
        }
        return true;
    }
    case bfBool:
        if (v == "true" || v == "false") {
            bits = v == "true" ? 1 : 0;
            size = 1;
            return true;
        }
        return false;
    case bfText:
        break;
    }
    return false;
}

} // namespace quandrel
