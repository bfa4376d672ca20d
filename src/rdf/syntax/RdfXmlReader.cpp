#include "rdf/syntax/RdfXmlReader.h"

#include "rdf/syntax/RdfXmlEventPump.h"
#include "rdf/syntax/RdfXmlGrammar.h"
#include "rdf/syntax/RdfXmlTokenizer.h"
#include "rdf/syntax/XmlDocCache.h"

namespace quandrel {

// The grammar reads the events of the tokenizer while a streamed document keeps to plain XML,
// and those of libxml2 otherwise. Anything beyond plain XML, any doubt about well-formedness,
// and every diagnostic hand the reading over to libxml2 at the last description boundary:
// libxml2 reads the document again from its start, the events up to that boundary are passed
// over, and its messages and positions are the ones reported.
struct TRdfXmlReader::Impl {
    std::int64_t Descriptions = 0;
    std::int64_t Errors = 0;
    std::string Fatal;
    std::vector<std::pair<std::string, std::string>> RootNs;
    std::shared_ptr<const TXmlDocument> Doc;
    std::string Path, Text, Name, InitialBase;
    bool Fast = false;        // the tokenizer is the source
    bool FastRefused = false; // this input needed libxml2 once: every later pass uses it too
    TRdfXmlEventPump Pump{Name, Path, Text, Doc};
    TRdfXmlTokenizer Tokenizer{Path, Text};
    TRdfXmlGrammar Grammar;

    Impl() : Grammar(Name, InitialBase, {Descriptions, Errors, Fatal, RootNs}) {}

    void Open() {
        Pump.Open();
        Tokenizer.Close();
        Grammar.Queue.ForgetNames(); // no event of the last pass is read any more
        Tokenizer.ForgetNames();     // its names point into the queue's
        Grammar.Queue.Clear();
        Fast = !Doc && !FastRefused;
        if (Fast) {
            Tokenizer.Open();
            Grammar.Use(Tokenizer, true);
        } else {
            if (!Doc) Pump.Start();
            Grammar.Use(Pump, false);
        }
        Grammar.Reset();
    }

    // libxml2 takes over at the last description boundary.
    void SwitchToLibxml() {
        Fast = false;
        FastRefused = true;
        const bool rootDelivered = Tokenizer.RootDelivered();
        Grammar.Retract(rootDelivered);
        Tokenizer.Close();
        Pump.Start();
        Pump.PassOver(rootDelivered, Descriptions);
        Grammar.Use(Pump, false);
    }
};

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromFile(const std::string& path, std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P = std::make_unique<Impl>();
    r->P->Path = r->P->Name = path;
    r->P->InitialBase = std::move(base);
    r->P->Open();
    return r;
}

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromDocument(std::shared_ptr<const TXmlDocument> doc,
                                                           std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P = std::make_unique<Impl>();
    r->P->Name = doc->Name();
    r->P->Doc = std::move(doc);
    r->P->InitialBase = std::move(base);
    r->P->Open();
    return r;
}

std::unique_ptr<TRdfXmlReader> TRdfXmlReader::FromString(const std::string& text, std::string displayName,
                                                         std::string base) {
    std::unique_ptr<TRdfXmlReader> r(new TRdfXmlReader());
    r->P = std::make_unique<Impl>();
    r->P->Text = text;
    r->P->Name = std::move(displayName);
    r->P->InitialBase = std::move(base);
    r->P->Open();
    return r;
}

TRdfXmlReader::~TRdfXmlReader() = default;

void TRdfXmlReader::Rewind() {
    P->Open();
}

std::int64_t TRdfXmlReader::BytesConsumed() const {
    const TRdfXmlEvent* at = P->Grammar.Current();
    return P->Fast ? P->Tokenizer.BytesAt(at) : P->Pump.BytesAt(at);
}

std::int64_t TRdfXmlReader::DescriptionsRead() const {
    return P->Descriptions;
}

std::int64_t TRdfXmlReader::ErrorCount() const {
    return P->Errors;
}

const std::string& TRdfXmlReader::Fatal() const {
    return P->Fatal;
}

const std::vector<std::pair<std::string, std::string>>& TRdfXmlReader::RootNamespaces() const {
    return P->RootNs;
}

bool TRdfXmlReader::ReadDescriptions(TRdfSink& sink, std::int64_t maxDescriptions) {
    Impl& p = *P;
    const bool hadFatal = !p.Fatal.empty();
    std::int64_t count = 0;
    for (;;) {
        try {
            p.Grammar.Read(sink, maxDescriptions, count);
        } catch (const TRdfXmlHandOver&) {
            // libxml2 reads on from the last description boundary (the description under way,
            // if any, is read again from its start)
            p.SwitchToLibxml();
            continue;
        }
        break;
    }
    if (!hadFatal && !p.Fatal.empty()) {
        TRdfDiagnostic d;
        d.File = p.Name;
        d.Line = p.Pump.ErrorLine();
        d.Column = p.Pump.ErrorColumn();
        d.Message = (p.Pump.ErrorMessage().empty() ? std::string("not a well-formed XML file")
                                                   : p.Pump.ErrorMessage()) +
                    "; " + StoppedText;
        sink.Diagnostic(d);
        ++p.Errors;
    }
    return p.Grammar.More();
}

} // namespace quandrel
