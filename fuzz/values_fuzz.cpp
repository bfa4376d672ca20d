// Date and number parsing on arbitrary text: no crash, no hang, errors only as exceptions.
#include "base/Exception.h"
#include "values/DefinedValuesParser.h"
#include "values/NumberFormatParser.h"
#include "values/PostgresDateFormatParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process and reused across inputs, so state left by one input can affect the
    // next; choices refers to the parser's own list.
    static TPostgresDateFormatParser parser("C");
    static TNumberFormatParser numbers('.');
    static const std::vector<std::string>& choices = parser.FormatChoices();
    std::string text(reinterpret_cast<const char*>(data), size);

    // The first byte picks a format so that every format's reading is exercised.
    const std::string& format = size ? choices[data[0] % choices.size()] : choices[0];
    // The first byte is dropped only when it picked the format; empty input keeps the empty text
    // and uses the first choice.
    std::string value = size ? text.substr(1) : text;

    // Outside any try: an exception from detection escapes to the fuzzer and counts as a failure.
    parser.Detect(value);
    try {
        parser.ParseDateTime(value, format);
    } catch (const Exception&) {
    }
    try {
        parser.ParseDateTime(value, "detect per record");
    } catch (const Exception&) {
    }
    try {
        parser.PrepareValue(value, format);
    } catch (const Exception&) {
    }
    try {
        // Round trip: a value parsed in a format is written back in that format, and either step
        // may throw.
        parser.FormatDateTime(parser.ParseDateTime(value, format), format);
    } catch (const Exception&) {
    }
    // A user's own format text.
    try {
        // Roles swapped: the input becomes the format text and a fixed date is the value.
        parser.ParseDateTime("2021-03-15", value);
    } catch (const Exception&) {
    }

    // The detected format is tried together with the fixed ones, each under both the "DB" and
    // "TXT" arguments.
    TNumberFormat nf = numbers.DetectNumberFormat(value);
    for (auto column : {nf, nfUndefined, nfNethedland, nfHex, nfDollar, nfBoolean}) {
        try {
            numbers.ConvertNumber(value, column, "DB");
        } catch (const Exception&) {
        }
        try {
            numbers.ConvertNumber(value, column, "TXT");
        } catch (const Exception&) {
        }
    }

    // The input appears bare, after "DEFINE " and after "select &&", so both collecting and
    // applying defines see it; collecting comes before applying.
    std::vector<std::string> lines = {value, "DEFINE " + value, "select &&" + value};
    TDefinedValuesParser defines(lines);
    defines.CollectDefines();
    defines.ApplyDefines();
    return 0;
}
