#pragma once
// Any RDF file into t_spo for the Quads data mode (see TQuadsProjection for the rows). One loader
// for every syntax: the conformant push reader of the file's syntax runs on a thread of its own
// and is paused after every BatchSize statements, so a file of any size is read batch by batch
// with the memory of one batch, whatever way its reader walks the document (a JSON-LD processor
// hands out a whole document in one call).
#include "rdf/loaders/QuadsProjection.h"
#include "rdf/loaders/RdfLoader.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quandrel {

struct TQuadsOptions {
    // The document's address relative IRIs resolve against; empty: the file's own address
    // (N-Triples and N-Quads keep refusing relative IRIs then, as their grammar asks).
    std::string Base;
    // Local JSON-LD context files, preferred to fetching a remote context.
    std::string ContextsDir;
    bool operator==(const TQuadsOptions&) const = default;
};

class TQuadsLoader : public TRdfLoader {
public:
    static constexpr std::int64_t BatchSize = 8000;

    // Raises "Not supported RDF format" for a syntax without a reader.
    TQuadsLoader(const std::string& fileName, TQuadsOptions options);
    ~TQuadsLoader() override;

    void LoadFirst() override;
    bool HasMore() override;
    void LoadNextBatch() override;
    void Restart() override;

    const std::string Format;
    const TQuadsOptions Options;

private:
    class TBatchSink;
    // The reader's whole pass over the file, pushing to sink; runs on the worker.
    void ReadAll(TRdfSink& sink);
    void ReadJsonLd(TRdfSink& sink);
    std::string Base() const;
    // Lets the worker add up to limit statements (0: all); true while statements remain.
    bool Pump(std::int64_t limit);
    void StopWorker();
    // How much of the file the reader has passed, 0 to 1 (read while the worker is paused).
    double Progress() const;

    TQuadsProjection Projection;
    std::thread Worker;
    std::mutex M;
    std::condition_variable Cv;
    // Statements granted to the worker for its next batch; it runs while Running.
    std::int64_t Grant = 0;
    bool Running = false, Done = false, Abort = false, More = true;
    std::exception_ptr Error;
    // progress of the reader, kept by the worker
    std::function<double()> ProgressOf;
    std::int64_t TextSize = 0;
    std::int64_t DiagnosticLine = 0; // line of the last diagnostic reported
};

} // namespace quandrel
