#include "rdf/loaders/XmlLoader.h"

#include "base/Exception.h"
#include "rdf/loaders/RdfProjection.h"
#include "rdf/syntax/RdfUtil.h"
#include "textio/InputStream.h"
#include "textio/TxtFileLineCounter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libxml/tree.h>
#include <sys/stat.h>

namespace quandrel {

namespace {
constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Bytes of XML text: a compressed file counts by what it decompresses to.
std::int64_t FileSize(const std::string& path) {
    if (IsCompressedName(path)) return TFileLineCountCache::GetExtent(path).TextSize;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::int64_t RootChildElements(const TXmlDocument& doc) {
    xmlNodePtr root = xmlDocGetRootElement(static_cast<xmlDocPtr>(doc.Handle()));
    if (!root) return 0;
    std::int64_t n = 0;
    for (xmlNodePtr c = root->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) ++n;
    return n;
}
} // namespace

void TXmlProjection::Statement(const TRdfStatement& st) {
    ++Loader.StatementCount;
    // views of the statement; only a blank node's "_:" label is put together
    const std::string_view subject = TSpoProjection::TermText(st.Subject, Subject);
    std::string_view object, datatype;
    bool literal = false;
    std::uint32_t flags = 0;
    const TRdfTerm& o = st.Object;
    if (o.Kind == TTermKind::Literal) {
        literal = true;
        object = o.Value;
        datatype = !o.Language.empty() ? o.Language : o.Datatype;
        // the predicate keeps its IRI: the relational column adds the tag to its name
        if (!o.Language.empty()) flags |= TTripleTable::rowLanguage;
    } else {
        object = TSpoProjection::TermText(o, Object);
    }
    if (st.Predicate.Value == kRdfType && !literal) {
        if (!Loader.Classes->Contains(object)) Loader.Classes->Add(object);
        flags |= TTripleTable::rowType;
    }
    Loader.AddTriple(subject, st.Predicate.Value, object, {}, datatype, literal, flags);
    ++TriplesAdded;
}

TXmlLoader::TXmlLoader(const std::string& fileName) : TRdfLoader(fileName), Projection(*this) {
    // like every loader, a file that cannot be opened fails at creation
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb"))
        std::fclose(f);
    else
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
}

void TXmlLoader::Open() {
    const std::int64_t size = FileSize(FileName);
    if (size < 0) throw Exception("Cannot open file \"" + FileName + "\"");
    // a large file is streamed even when loaded whole: its document would take several times its size
    Streamed = size > TXmlDocCache::kMaxCachedBytes;
    if (!Streamed) {
        try {
            Document = TXmlDocCache::GetDocument(FileName);
            Reader = TRdfXmlReader::FromDocument(Document, DocumentIri(FileName));
            return;
        } catch (const Exception& e) {
            // Not well-formed: read as a stream, which gives the descriptions before the fault
            // and stops at it with its position.
            DocumentError = e.what();
            Streamed = true;
        }
    }
    Document.reset();
    Reader = TRdfXmlReader::FromFile(FileName, DocumentIri(FileName));
}

void TXmlLoader::Load(bool all) {
    BeginBatch();
    do {
        More = Reader->ReadDescriptions(Guard, all ? 0 : BatchSizeOr(BatchSize));
        // XML that is not well-formed ends the reading where it stands. Its diagnostic (counted
        // with the statements not read) says so; a file of which no description was read whole
        // fails outright.
        if (!Reader->Fatal().empty()) {
            More = false;
            if (Reader->DescriptionsRead() == 0)
                throw Exception(Reader->Fatal() + "; " + TRdfXmlReader::StoppedText);
        } else if (!More && !DocumentError.empty()) {
            // The stream got to the end past what the document parser refused (its limits
            // differ, such as the depth of nesting): the document parser's error stands.
            throw Exception(DocumentError);
        }
    } while (ReadOn(More));
    EndBatch(More);
    // namespaces of the root element are the file's prefixes ("xmlns" for the default one)
    if (Prefixes->Count() == 0)
        for (auto& [prefix, iri] : Reader->RootNamespaces())
            Prefixes->Set(prefix.empty() ? "xmlns" : prefix, iri);
    if (!More) FinishDiagnostics();
}

void TXmlLoader::LoadFirst() {
    Open();
    Projection.TriplesAdded = 0;
    Load(LoadAll);
    ElementsRead = Reader->DescriptionsRead();
    TriplesAdded = Projection.TriplesAdded;
    if (!More) {
        RowEstimate = TriplesAdded;
    } else if (ElementsRead == 0) {
        RowEstimate = 0;
    } else if (Document) {
        RowEstimate = static_cast<std::int64_t>(
            std::nearbyint(static_cast<double>(RootChildElements(*Document)) / ElementsRead * TriplesAdded));
    } else {
        const std::int64_t consumed = Reader->BytesConsumed();
        RowEstimate = consumed > 0 ? static_cast<std::int64_t>(std::nearbyint(
                                         static_cast<double>(FileSize(FileName)) / consumed * TriplesAdded))
                                   : TriplesAdded;
    }
}

bool TXmlLoader::HasMore() {
    return More;
}

void TXmlLoader::LoadNextBatch() {
    if (!Reader) Open();
    Load(false);
}

void TXmlLoader::Restart() {
    // A second pass reports nothing already reported (the fault that stopped the first, say).
    for (const TRdfDiagnostic& d : Diagnostics)
        QuietUntilLine = std::max(QuietUntilLine, d.Line);
    Reader->Rewind();
    ForgetHeld();
    Load(false);
}

} // namespace quandrel
