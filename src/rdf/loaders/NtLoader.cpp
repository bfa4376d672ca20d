/*
 * Reads N-Triples or N-Quads one line at a time. The block reader yields lines, TNTriplesReader
 * parses each one, TTextColumnGuard drops statements that hold NUL, and the projection writes rows
 * into Table. LoadFirst and LoadNextBatch both go through LoadBatch, which wraps LoadLines in the
 * base class's BeginBatch, ReadOn and EndBatch so that a batch never ends inside a subject.
 * Restart rewinds the reader and rebuilds the parser chain, keeping the base IRI and keeping quiet
 * about diagnostics already reported.
 */
#include "rdf/loaders/NtLoader.h"

#include "rdf/syntax/RdfUtil.h"
#include "textio/CharsetUtil.h"
#include "textio/TxtFileLineCounter.h"

namespace quandrel {

TLineRdfLoader::TLineRdfLoader(const std::string& fileName, bool quads) : TRdfLoader(fileName), Quads(quads) {
    Reader.Open(fileName);
    // These syntaxes are UTF-8; a UTF-16 byte-order mark is still honoured rather than read as
    // garbage.
    const std::string fromBom = EncodingNameFromBom(Reader.ByteOrderMark);
    // Only a UTF-16 mark, in either byte order, picks the encoding; no mark, or any other mark,
    // falls back to UTF-8.
    Reader.SetEncodingName(fromBom == EncUnicode || fromBom == EncUnicodeBigEndian ? fromBom : EncUtf8);
    // reported below as the file's diagnostic, with its line
    Reader.LogInvalidBytes = false;
    MakeParser();
}

// Rebuilds the chain parser, guard, projection. The parser is released first because it refers to
// the guard and projection being replaced. The base IRI is carried over, so a SetBase made before
// a Restart still applies.
void TLineRdfLoader::MakeParser() {
    std::string base = Parser ? Parser->Base : std::string();
    Parser.reset();
    if (Quads)
        Projection = std::make_unique<TNqProjection>(*this);
    else
        Projection = std::make_unique<TNtProjection>(*this);
    Guard = std::make_unique<TTextColumnGuard>(*Projection, FileName);
    Parser = std::make_unique<TNTriplesReader>(*Guard, Quads, FileName);
    Parser->Base = base;
}

void TLineRdfLoader::LoadLines(bool all) {
    BatchStatements = 0;
    std::string_view line;
    const std::int64_t batch = BatchSizeOr(BatchSize);
    // With all set, the batch limit is ignored and the loop runs to the end of the file.
    // BatchStatements counts parsed lines only, so blank and comment lines never fill a batch.
    while ((all || BatchStatements < batch) && Reader.NextLine(line)) {
        // Lines are trimmed of control characters and blanks at both ends.
        // Bytes that are not UTF-8 were read in their single-byte reading: said once per file.
        if (Reader.FirstInvalidLine > 0 && !InvalidBytesReported) {
            InvalidBytesReported = true;
            TRdfDiagnostic d;
            d.File = FileName;
            d.Line = Reader.FirstInvalidLine;
            d.Message = "bytes that are not valid UTF-8 were read as single-byte characters";
            d.Warning = true;
            ReportDiagnostic(d);
        }
        std::string_view t = TrimView(line);
        if (t.empty() || t.front() == '#') continue;
        // The third argument is the offset of the trimmed text within the raw line, e.g. 2 for two
        // leading blanks, so the columns the parser reports match the file.
        Parser->ParseLine(t, Reader.LineNumber, t.data() - line.data());
        ++BatchStatements;
        ++StatementCount;
    }
    // FinishDiagnostics guards itself against logging the overflow count twice.
    if (!Reader.HasMoreLines()) FinishDiagnostics();
}

void TLineRdfLoader::LoadFirst() {
    // This count includes every line of the file, blank and comment lines too.
    RowEstimate = TFileLineCountCache::GetExtent(FileName).Lines;
    LoadBatch(LoadAll);
}

void TLineRdfLoader::LoadBatch(bool all) {
    BeginBatch();
    std::int64_t statements = 0;
    // LoadLines appends without clearing the table, so when ReadOn finds the table is still one
    // subject, another round of lines is added; statements sums these rounds.
    do {
        LoadLines(all);
        statements += BatchStatements;
    } while (ReadOn(HasMore()));
    BatchStatements = statements;
    EndBatch(HasMore());
}

bool TLineRdfLoader::HasMore() {
    return Reader.HasMoreLines();
}

void TLineRdfLoader::LoadNextBatch() {
    LoadBatch(false);
}

void TLineRdfLoader::Restart() {
    // Diagnostics were already reported for lines up to the furthest line reached in any pass, so
    // the new pass keeps quiet about them.
    QuietUntilLine = std::max(QuietUntilLine, Reader.LineNumber);
    Reader.Reset();
    MakeParser();
    // Rows held back from the old pass's last batch must not be put in front of the new first
    // batch.
    ForgetHeld();
    LoadNextBatch();
}

TNtLoader::TNtLoader(const std::string& fileName) : TLineRdfLoader(fileName, false) {}

} // namespace quandrel
