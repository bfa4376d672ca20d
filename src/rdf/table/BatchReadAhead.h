#pragma once
// Reading a file in parts, the next batch is parsed on a worker thread while the rows of the
// current one are converted: a batch goes into a second table, whose rows are swapped into t_spo
// when the current rows run out. The worker has the loader to itself meanwhile; the prefixes and
// classes it finds reach the shared lists only when its batch is taken, on the caller's thread.
#include "rdf/loaders/RdfLoader.h"
#include "rdf/store/TripleTable.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace quandrel {

class TBatchReadAhead {
public:
    TBatchReadAhead() = default;
    ~TBatchReadAhead();
    TBatchReadAhead(const TBatchReadAhead&) = delete;
    TBatchReadAhead& operator=(const TBatchReadAhead&) = delete;

    // Starts loading the loader's next batch; the loader must not be in use by the caller until
    // Take, Settle or Drop.
    void Start(TRdfLoader& loader, std::shared_ptr<TTripleTable> front,
               std::shared_ptr<TRdfPrefixes> prefixes, std::shared_ptr<TRdfClasses> classes);
    // A batch was started and not yet taken or dropped.
    bool Pending() const { return Loader != nullptr; }
    // Waits for the batch, puts its rows in the front table and its prefixes and classes in the
    // shared lists, and gives the loader back; the batch's exception, if any, is thrown here.
    void Take();
    // Waits until the worker is done with the loader (its counters can be read); the batch stays
    // pending.
    void Settle();
    // Waits and forgets the batch: only before the loader is restarted or discarded, as its
    // position is past the dropped rows.
    void Drop();

private:
    void Run();
    void Wait();
    void GiveBack();

    TRdfLoader* Loader = nullptr;
    std::shared_ptr<TTripleTable> Front;
    std::shared_ptr<TTripleTable> Back; // made on first use, kept
    std::shared_ptr<TRdfPrefixes> Prefixes, AheadPrefixes;
    std::shared_ptr<TRdfClasses> Classes, AheadClasses;

    std::thread Worker;
    std::mutex M;
    std::condition_variable Cv;
    bool Loading = false, Quit = false;
    std::exception_ptr Error;
};

} // namespace quandrel
