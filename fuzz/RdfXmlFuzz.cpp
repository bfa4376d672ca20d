// Any bytes through the RDF/XML reader, streamed in small batches and walked from a parsed
// document: no crash, no hang.
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/XmlDocCache.h"

#include <cstdint>
#include <string>

using namespace quandrel;

namespace {
// Counts only statements whose object value is non-empty and ignores diagnostics; the count is
// never checked, so the sink exists only to receive what the reader produces.
class CountSink : public TRdfSink {
public:
    std::uint64_t Statements = 0;
    void Statement(const TRdfStatement& st) override { Statements += st.Object.Value.size() > 0; }
    void Diagnostic(const TRdfDiagnostic&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CountSink sink;
    try {
        auto streamed = TRdfXmlReader::FromString(text, "fuzz.rdf", "http://base.example/x");
        // At most two descriptions per call until the reader reports no more, so batch boundaries
        // fall at many points; the rewind and one unbounded pass then read the same text again
        // from the start.
        while (streamed->ReadDescriptions(sink, 2)) {
        }
        streamed->Rewind();
        streamed->ReadDescriptions(sink);
    } catch (const std::exception&) {
    }
    try {
        // A second route: the text is parsed into a document first and the reader walks that, so a
        // parse error throws here and is swallowed.
        auto doc = TXmlDocument::ParseText(text, "fuzz.rdf");
        auto walked = TRdfXmlReader::FromDocument(doc);
        walked->ReadDescriptions(sink);
    } catch (const std::exception&) {
    }
    return 0;
}
