/*
 * Loads any supported RDF syntax in the Quads mode by running the syntax's push reader on a worker
 * thread and pausing it after each batch. Pump gives the worker a statement grant and blocks until
 * the worker reports that it has stopped. The worker's TBatchSink forwards statements to
 * TQuadsProjection, which appends rows to Table, and pauses itself once the grant is used up.
 * Grant, Running, Done, Abort and Error are shared under M with Cv. Restart and the destructor
 * stop the worker through Abort, which a paused sink turns into a TStopReading thrown out of the
 * reader.
 */
#include "rdf/loaders/QuadsLoader.h"

#include "base/Exception.h"
#include "base/Places.h"
#include "rdf/syntax/JsonObjectReader.h"
#include "rdf/syntax/NTriplesReader.h"
#include "rdf/syntax/RdfUtil.h"
#include "rdf/syntax/RdfXmlReader.h"
#include "rdf/syntax/TurtleReader.h"
#include "rdf/syntax/XmlDocCache.h"
#include "textio/BlockTextReader.h"
#include "textio/CharsetUtil.h"
#include "textio/FileUtil.h"
#include "textio/TxtFileLineCounter.h"
#if QUANDREL_JSONLD_PROCESSOR
#include "rdf/syntax/JsonLdProcessor.h"
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace quandrel {

namespace {

// Thrown through the reader when the loader stops its worker before the end of the file.
struct TStopReading {};

// Stands for a grant of 0 (load everything): Left would need this many statements to reach zero,
// so the worker reads to the end.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

} // namespace

// Hands statements to the projection and pauses the worker when its batch is full.
class TQuadsLoader::TBatchSink : public TRdfSink {
public:
    explicit TBatchSink(TQuadsLoader& loader) : L(loader) {}
    void Statement(const TRdfStatement& st) override {
        L.Projection.Statement(st);
        // The pause comes after the statement is stored, so a batch holds exactly the granted
        // count. If that statement was the file's last, Pump still reports more, and the next Pump
        // ends with an empty batch and returns false.
        if (--Left == 0) Pause();
    }
    void Diagnostic(const TRdfDiagnostic& d) override {
        L.Projection.Diagnostic(d);
        // Only errors move DiagnosticLine, because Restart uses it to silence lines already
        // reported, and ReportDiagnostic never filters warnings by line.
        if (!d.Warning) L.DiagnosticLine = std::max(L.DiagnosticLine, d.Line);
    }
    void Prefix(std::string_view name, std::string_view iri) override { L.Projection.Prefix(name, iri); }
    // Waits for the next batch's grant; throws TStopReading when the loader stops the worker.
    void Pause() {
        std::unique_lock lock(L.M);
        // Setting Running to false and notifying wakes Pump, which waits for exactly this. The
        // worker then sleeps until Pump grants more or StopWorker sets Abort.
        L.Running = false;
        L.Cv.notify_all();
        L.Cv.wait(lock, [&] { return L.Grant > 0 || L.Abort; });
        // Unwinds the reader from wherever it paused; the worker's catch swallows it and marks
        // Done.
        if (L.Abort) throw TStopReading{};
        Left = L.Grant;
        // Consuming the grant means a later wake without a new grant cannot restart reading.
        L.Grant = 0;
    }
    std::int64_t Left = 0;

private:
    TQuadsLoader& L;
};

TQuadsLoader::TQuadsLoader(const std::string& fileName, TQuadsOptions options)
    : TRdfLoader(fileName), Format(FormatFromExtension(fileName)), Options(std::move(options)),
      Projection(*this) {
    // The format comes from the file extension alone; any name outside these six is refused before
    // anything is read.
    if (Format != "ntriples" && Format != "nquads" && Format != "turtle" && Format != "n3" &&
        Format != "xml" && Format != "jsonld")
        throw Exception("Not supported RDF format");
    // like every loader, a file that cannot be opened fails at creation
    if (std::FILE* f = std::fopen(fileName.c_str(), "rb"))
        std::fclose(f);
    else
        throw Exception("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
    // TextSize is the denominator for the byte-based progress of the Turtle and XML readers and
    // the basis of the fallback row estimate.
    TextSize = TextSizeOf(fileName);
}

TQuadsLoader::~TQuadsLoader() {
    StopWorker();
}

std::string TQuadsLoader::Base() const {
    return Options.Base.empty() ? DocumentIri(FileName) : Options.Base;
}

void TQuadsLoader::ReadAll(TRdfSink& sink) {
    if (Format == "ntriples" || Format == "nquads") {
        TBlockTextReader reader(FileName);
        // UTF-8, though a UTF-16 byte-order mark is still honoured
        const std::string fromBom = EncodingNameFromBom(reader.ByteOrderMark);
        reader.SetEncodingName(fromBom == EncUnicode || fromBom == EncUnicodeBigEndian ? fromBom : EncUtf8);
        TNTriplesReader parser(sink, Format == "nquads", FileName);
        parser.Base = Options.Base;
        const double lines = static_cast<double>(TFileLineCountCache::GetExtent(FileName).Lines);
        ProgressOf = [&reader, lines] { return lines > 0 ? reader.LineNumber / lines : 1.0; };
        std::string_view line;
        while (reader.NextLine(line)) {
            const std::string_view t = TrimView(line);
            if (t.empty() || t.front() == '#') continue;
            parser.ParseLine(t, reader.LineNumber, t.data() - line.data());
        }
    } else if (Format == "turtle" || Format == "n3") {
        auto reader = TTurtleReader::FromFile(FileName, Base());
        ProgressOf = [r = reader.get(), this] {
            return TextSize > 0 ? static_cast<double>(r->BytesRead()) / static_cast<double>(TextSize) : 1.0;
        };
        reader->ReadStatements(sink);
    } else if (Format == "xml") {
        // a document whose tree would be large is streamed
        auto reader = TextSize > TXmlDocCache::kMaxCachedBytes
                          ? TRdfXmlReader::FromFile(FileName, Base())
                          : TRdfXmlReader::FromDocument(TXmlDocCache::GetDocument(FileName), Base());
        ProgressOf = [r = reader.get(), this] {
            return TextSize > 0 ? static_cast<double>(r->BytesConsumed()) / static_cast<double>(TextSize)
                                : 1.0;
        };
        reader->ReadDescriptions(sink);
        // A fatal XML error ends the pass as an exception, which the worker stores and Pump
        // rethrows on the loading thread.
        if (!reader->Fatal().empty()) throw Exception(reader->Fatal());
    } else {
        ReadJsonLd(sink);
    }
}

void TQuadsLoader::ReadJsonLd(TRdfSink& sink) {
#if QUANDREL_JSONLD_PROCESSOR
    TJsonLdOptions opt;
    opt.Base = Options.Base;
    opt.ContextsDir = Options.ContextsDir;
    opt.CacheDir = TPlaces::AppDataFolder() + "/jsonld-contexts";
    TJsonLdProcessor processor(opt);
    if (!TJsonFormatDetector::IsOneObjectPerLine(FileName)) {
        // A single document gives no progress while it is read, so LoadFirst falls back to
        // TextSize / 100 for its estimate.
        ProgressOf = [] { return 0.0; };
        processor.ToRdfFile(FileName, sink);
        return;
    }
    // One document per line: each line's blank nodes are its own.
    TOneLineJsonObjectReader reader(FileName);
    reader.CountObjects();
    // Kept at least 1, so the ratio stays defined for a file with no objects.
    const double objects = static_cast<double>(std::max<std::int64_t>(reader.ObjectCount, 1));
    ProgressOf = [&reader, objects] { return reader.ObjectsRead / objects; };
    std::int64_t bad = 0;
    while (reader.ReadNextObject()) {
        // For example, with ObjectsRead at 3 the prefix is "d3_", and a blank node b0 is written
        // as "_:d3_b0".
        Projection.BlankPrefix = "d" + std::to_string(reader.ObjectsRead) + "_";
        try {
            // the line as the reader parsed it, not parsed again
            processor.ToRdf(*reader.Value, FileName, sink);
        } catch (const Exception& e) {
            // A failing object becomes one diagnostic at the reader's line, and reading goes on
            // with the next object.
            TRdfDiagnostic d;
            d.File = FileName;
            d.Line = reader.LinePosition();
            d.Message = e.what();
            sink.Diagnostic(d);
        }
        // bad counts how many of the reader's BadObjects were already reported, so each new one is
        // reported once; each carries the reader's latest error text and line.
        for (; bad < reader.BadObjects; ++bad) {
            TRdfDiagnostic d;
            d.File = FileName;
            d.Line = reader.LastErrorLine;
            d.Message = reader.LastError;
            sink.Diagnostic(d);
        }
    }
    // Cleared after the last object so that no prefix outlives this pass.
    Projection.BlankPrefix.clear();
#else
    (void)sink;
    throw Exception("JSON-LD documents cannot be read in the Quads data mode by this build: " + FileName);
#endif
}

bool TQuadsLoader::Pump(std::int64_t limit) {
    // Runs on the loading thread and returns only once the worker has paused or finished.
    std::unique_lock lock(M);
    // Once the end of the file is reached, nothing starts again until StopWorker resets Done.
    if (Done) return false;
    Grant = limit > 0 ? limit : kNoLimit;
    Running = true;
    // The first call starts the worker while still holding M, so the worker's read of Grant waits
    // until Pump's Cv.wait releases the lock.
    if (!Worker.joinable()) {
        Worker = std::thread([this] {
            TBatchSink sink(*this);
            std::exception_ptr error;
            {
                std::unique_lock wlock(M);
                sink.Left = Grant;
                Grant = 0;
            }
            try {
                ReadAll(sink);
            } catch (const TStopReading&) {
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard wlock(M);
            // Error, Done and Running are set together under the lock before the final notify, so
            // Pump sees them as one state.
            Error = error;
            Done = true;
            Running = false;
            Cv.notify_all();
        });
    } else {
        // An existing worker waits in TBatchSink::Pause and wakes on the new Grant.
        Cv.notify_all();
    }
    Cv.wait(lock, [&] { return !Running; });
    // Read while the worker is stopped, so Projection.Statements is not changing.
    StatementCount = Projection.Statements;
    if (Error) {
        std::exception_ptr e;
        // Swapped out before rethrowing, so a failure is thrown once; Done stays set, so later
        // calls return false.
        std::swap(e, Error);
        std::rethrow_exception(e);
    }
    return !Done;
}

void TQuadsLoader::StopWorker() {
    if (!Worker.joinable()) return;
    {
        std::lock_guard lock(M);
        // Abort wakes a paused sink, which throws TStopReading out of the reader so that the
        // thread can be joined.
        Abort = true;
        Cv.notify_all();
    }
    Worker.join();
    Worker = std::thread();
    // Resets the handshake so the next Pump starts a fresh worker at the beginning of the file.
    // ProgressOf is dropped because it referred to the stopped pass's reader.
    Abort = Done = Running = false;
    Grant = 0;
    Error = nullptr;
    ProgressOf = nullptr;
}

double TQuadsLoader::Progress() const {
    // Returns 0 until a reader has set ProgressOf.
    return ProgressOf ? std::clamp(ProgressOf(), 0.0, 1.0) : 0.0;
}

void TQuadsLoader::LoadFirst() {
    // With LoadAll the grant is 0, meaning everything in one pass.
    More = Pump(LoadAll ? 0 : BatchSize);
    const std::int64_t rows = Table->RowCount();
    const double progress = More ? Progress() : 1.0;
    // All rows when finished. Otherwise rows are scaled by progress, e.g. 8000 rows at 0.25 give
    // 32000. With no progress the estimate is about 100 bytes a statement, e.g. 5000000 bytes give
    // 50000 unless more rows were already read.
    if (!More)
        RowEstimate = rows;
    else if (progress > 0)
        RowEstimate = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(rows) / progress));
    else
        RowEstimate = std::max<std::int64_t>(rows, TextSize / 100); // about 100 bytes a statement
    if (!More) FinishDiagnostics();
}

bool TQuadsLoader::HasMore() {
    return More;
}

void TQuadsLoader::LoadNextBatch() {
    // Batches here are cut at the statement count alone; no rows are held back for a subject that
    // continues into the next batch.
    Table->Clear();
    More = Pump(BatchSize);
    if (!More) FinishDiagnostics();
}

void TQuadsLoader::Restart() {
    StopWorker();
    // the diagnostics of the pass so far were reported once
    QuietUntilLine = std::max(QuietUntilLine, DiagnosticLine);
    // Counts restart with the pass; Pump copies Projection.Statements into StatementCount.
    Projection.Statements = 0;
    StatementCount = 0;
    Table->Clear();
    More = Pump(BatchSize);
    if (!More) FinishDiagnostics();
}

} // namespace quandrel
