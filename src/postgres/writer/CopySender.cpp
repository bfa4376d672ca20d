#include "postgres/writer/CopySender.h"

#include <algorithm>
#include <libpq-fe.h>
#include <poll.h>

namespace quandrel {

TCopySender::TCopySender(std::size_t maxQueuedBytes) : MaxBytes(maxQueuedBytes) {}

TCopySender::~TCopySender() {
    {
        std::unique_lock lock(Mutex);
        Queue.clear();
        QueuedBytes = 0;
        Stopping = true;
    }
    Changed.notify_all();
    if (Worker.joinable()) Worker.join();
}

void TCopySender::Begin(pg_conn* conn) {
    std::unique_lock lock(Mutex);
    WaitIdle(lock);
    Conn = conn;
    Failed = false;
    ErrorText.clear();
    if (!Worker.joinable()) Worker = std::thread([this] { Run(); });
}

bool TCopySender::Put(std::string& chunk) {
    if (chunk.empty()) return true;
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return Failed || QueuedBytes < MaxBytes; });
    if (Failed) {
        chunk.clear();
        return false;
    }
    QueuedBytes += chunk.size();
    Queue.push_back(std::move(chunk));
    chunk.clear();
    if (!Spare.empty()) {
        chunk.swap(Spare.back());
        Spare.pop_back();
    }
    lock.unlock();
    Changed.notify_all();
    return true;
}

void TCopySender::WaitIdle(std::unique_lock<std::mutex>& lock) {
    Changed.wait(lock, [&] { return Failed ? !Busy : Queue.empty() && !Busy; });
}

bool TCopySender::Drain() {
    std::unique_lock lock(Mutex);
    WaitIdle(lock);
    Conn = nullptr;
    return !Failed;
}

void TCopySender::Discard() {
    std::unique_lock lock(Mutex);
    Queue.clear();
    QueuedBytes = 0;
    WaitIdle(lock);
    Conn = nullptr;
    Failed = false;
}

std::string TCopySender::Error() const {
    std::lock_guard lock(Mutex);
    return ErrorText;
}

void TCopySender::Run() {
    std::unique_lock lock(Mutex);
    for (;;) {
        Changed.wait(lock, [&] { return Stopping || (!Queue.empty() && Conn && !Failed); });
        if (Stopping) return;
        std::string chunk = std::move(Queue.front());
        Queue.pop_front();
        pg_conn* conn = Conn;
        Busy = true;
        lock.unlock();
        // The server sends nothing during a COPY unless it ends it (an error, or the backend
        // being terminated): such words are read as soon as they come, before more data is
        // written to a socket the server may have closed, so they are still there to report.
        pollfd pfd{PQsocket(conn), POLLIN, 0};
        if (pfd.fd >= 0 && ::poll(&pfd, 1, 0) > 0) PQconsumeInput(conn);
        const bool ok = PQputCopyData(conn, chunk.data(), static_cast<int>(chunk.size())) == 1;
        std::string error = ok ? std::string() : std::string(PQerrorMessage(conn));
        lock.lock();
        Busy = false;
        QueuedBytes -= std::min(QueuedBytes, chunk.size());
        if (!ok) {
            // The rest of the stream is not sent: the caller replays the rows.
            Failed = true;
            ErrorText = std::move(error);
            Queue.clear();
            QueuedBytes = 0;
        }
        chunk.clear();
        if (Spare.size() < 4) Spare.push_back(std::move(chunk));
        Changed.notify_all();
    }
}

} // namespace quandrel
