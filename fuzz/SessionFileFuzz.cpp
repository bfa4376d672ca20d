// Session-file text of any shape must load into the models or fail with an Exception, never crash.
// Folder choices are left out: their loading scans whatever folder the text names.
#include "base/Exception.h"
#include "session/ConvertMiscOptions.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/RdfSourceOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quandrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    TSessionIni ini("fuzz.rif", text);
    std::string section = TDataConvertModel::GetSessionSectionOfText(ini.Text());
    if (section.empty()) section = "Load";
    TFileSourceOptions::TNoDownloadScope noDownload;
    // Models with table structures are costly to make; loading sets every field they hold.
    static TRdfSourceOptions source, source2;
    static TTableDestOptions dest;
    try {
        TConvertTypeOptions type;
        type.LoadFromIni(ini, section);
        (void)type.Clone();
        source.LoadFromIni(ini, section);
        (void)source.GetSourceDescription();
        dest.LoadFromIni(ini, section);
        (void)dest.Describe();
        TConvertRowsSelectOptions rows;
        rows.LoadFromIni(ini, section);
        TConvertMiscOptions misc;
        misc.LoadFromIni(ini, section);
        // What was read writes back and reads again as the same.
        TSessionIni out("fuzz-out.rif", "");
        source.SaveToIni(out, section);
        rows.SaveToIni(out, section);
        source2.LoadFromIni(out, section);
        TConvertRowsSelectOptions rows2;
        rows2.LoadFromIni(out, section);
        if (!rows2.SameAs(rows)) __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
