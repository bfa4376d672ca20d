#pragma once
// Hands COPY data to libpq on a thread of its own, so the rows of the next chunk are read and
// converted while the server takes the previous ones. Between Begin() and Drain()/Discard() the
// sender alone calls PQputCopyData on the connection; the caller touches it again only after one of
// those returned. The queue holds a few MiB at most: a slow server makes Put() wait, as a full
// socket makes PQputCopyData wait.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pg_conn;

namespace quandrel {

class TCopySender {
public:
    explicit TCopySender(std::size_t maxQueuedBytes = 4u << 20);
    ~TCopySender();
    TCopySender(const TCopySender&) = delete;
    TCopySender& operator=(const TCopySender&) = delete;

    // The COPY is open on conn: chunks given from now on go to it.
    void Begin(pg_conn* conn);
    // Queues the chunk (the string is left empty, with spare capacity for the next one). False when
    // an earlier chunk was refused: nothing more is sent, Error() says why.
    bool Put(std::string& chunk);
    // Waits until every queued chunk is with libpq; the connection is the caller's again. False when
    // a chunk was refused.
    bool Drain();
    // Drops what is still queued and waits for the chunk in hand; the connection is the caller's.
    void Discard();
    // The libpq message of the refused chunk.
    std::string Error() const;

private:
    const std::size_t MaxBytes;
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    std::deque<std::string> Queue;
    std::vector<std::string> Spare;
    std::size_t QueuedBytes = 0;
    pg_conn* Conn = nullptr;
    bool Busy = false;
    bool Failed = false;
    bool Stopping = false;
    std::string ErrorText;
    std::thread Worker;

    void Run();
    void WaitIdle(std::unique_lock<std::mutex>& lock);
};

} // namespace quandrel
