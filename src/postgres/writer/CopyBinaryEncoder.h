#pragma once
// COPY's binary format: the stream's header and trailer, the form each column's value takes, and
// the binary value of a number or boolean text. A value is put in binary only where that is
// certain to be what the server makes of its text; anything else is left to the server (the
// caller then writes the rows another way).
#include <cstdint>
#include <string_view>

namespace quandrel {

class TCopyBinaryEncoder {
public:
    // How a column's value is put: as its text's bytes, or as the number or boolean the server
    // would read from that text.
    enum TForm : std::uint8_t { bfText, bfInt2, bfInt4, bfInt8, bfFloat4, bfFloat8, bfBool };

    // Signature, flags and header extension length of a binary COPY stream.
    static constexpr std::string_view Header{"PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19};
    // The field count that ends the stream.
    static constexpr std::string_view Trailer{"\377\377", 2};

    // The form of a column of this type (as format_type names it); false when the type has none.
    static bool FormOfType(std::string_view type, TForm& form);
    // The binary value of text for a column of this form (not bfText), in size bytes; false when
    // the server might read the text otherwise.
    static bool Encode(TForm form, std::string_view text, std::uint64_t& bits, int& size);
    // Bytes a set value of this text length reserves at most: length word and value (a number
    // takes up to 8 bytes however short its text).
    static std::size_t FieldBound(std::size_t textSize) { return 4 + (textSize > 8 ? textSize : 8); }
    // v as a big-endian integer of `bytes` bytes at p; returns the position after it.
    static char* Put(char* p, std::uint64_t v, int bytes) {
        for (int b = bytes - 1; b >= 0; --b)
            *p++ = static_cast<char>((v >> (8 * b)) & 0xFF);
        return p;
    }
};

} // namespace quandrel
