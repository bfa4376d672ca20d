/*
 * Runs TRdfLoader::LoadNextBatch on one reused worker thread, with the loader's table, prefixes
 * and classes swapped for private ones during the run. Start redirects the loader and raises
 * Loading; Run waits for that flag, loads without the lock held and lowers it again. Take, Settle
 * and Drop wait for Loading to fall, and Take or Drop hands the loader its original targets back.
 */
#include "rdf/table/BatchReadAhead.h"

namespace quandrel {

TBatchReadAhead::~TBatchReadAhead() {
    // Drop first lets a running batch finish and restores the loader, so the worker is idle when
    // Quit is set and it is joined.
    Drop();
    if (Worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(M);
            Quit = true;
        }
        Cv.notify_all();
        Worker.join();
    }
}

void TBatchReadAhead::Start(TRdfLoader& loader, std::shared_ptr<TTripleTable> front,
                            std::shared_ptr<TRdfPrefixes> prefixes, std::shared_ptr<TRdfClasses> classes) {
    // Back is kept across batches, so its storage is reused.
    if (!Back) Back = std::make_shared<TTripleTable>("t_spo_ahead");
    Loader = &loader;
    Front = std::move(front);
    Prefixes = std::move(prefixes);
    Classes = std::move(classes);
    // The worker reads the prefixes found so far (names are expanded by them) and collects new
    // classes apart; neither list the caller sees changes until Take.
    AheadPrefixes = std::make_shared<TRdfPrefixes>(*Prefixes);
    AheadClasses = std::make_shared<TRdfClasses>();
    Loader->Table = Back;
    Loader->Prefixes = AheadPrefixes;
    Loader->Classes = AheadClasses;
    {
        std::lock_guard<std::mutex> lock(M);
        // Set under the lock before the worker is started or woken, so its wait cannot miss the
        // request.
        Loading = true;
        Error = nullptr;
    }
    if (!Worker.joinable())
        Worker = std::thread([this] { Run(); });
    else
        Cv.notify_all();
}

void TBatchReadAhead::Run() {
    std::unique_lock<std::mutex> lock(M);
    while (true) {
        Cv.wait(lock, [&] { return Loading || Quit; });
        if (Quit) return;
        // The lock is released while loading, so Wait can block on Cv meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            Loader->LoadNextBatch();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // An exception is carried to the caller's thread and rethrown by Take.
        Error = error;
        Loading = false;
        Cv.notify_all();
    }
}

void TBatchReadAhead::Wait() {
    std::unique_lock<std::mutex> lock(M);
    Cv.wait(lock, [&] { return !Loading; });
}

// Once the worker is done: the loader writes to the shared table and lists again.
void TBatchReadAhead::GiveBack() {
    Wait();
    Loader->Table = Front;
    Loader->Prefixes = Prefixes;
    Loader->Classes = Classes;
    Loader = nullptr;
}

void TBatchReadAhead::Settle() {
    if (Loader) Wait();
}

void TBatchReadAhead::Take() {
    if (!Loader) return;
    GiveBack();
    std::exception_ptr error;
    std::swap(error, Error);
    // Rethrown before the swap: on error the front table keeps its rows, and the batch's prefixes
    // and classes are not merged.
    if (error) std::rethrow_exception(error);
    Front->SwapRows(*Back);
    *Prefixes = *AheadPrefixes;
    for (const auto& c : AheadClasses->Items())
        Classes->Add(c);
}

void TBatchReadAhead::Drop() {
    if (!Loader) return;
    GiveBack();
    Error = nullptr;
    // The dropped batch's rows are discarded; Back itself stays for the next Start.
    Back->Clear();
}

} // namespace quandrel
