/*
 * RunInBackground runs the work on a thread and WaitUntilDone hands out a completion callback;
 * both then spin a nested event loop until a shared atomic flag is set, so the window keeps
 * repainting. TBusyScope counts the waits in BusyDepth, which IsBusy reads, and restores the
 * cursor even when an exception leaves the wait.
 */
#include "gui/BackgroundJob.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace quandrel {

namespace {

int BusyDepth = 0;

// Runs the event loop until done is set; the poll covers a quit that came before exec started.
void WaitWithEvents(const std::shared_ptr<std::atomic<bool>>& done, const TBackgroundWait& how) {
    if (done->load()) return;
    QEventLoop loop;
    // The worker thread never touches the loop. This timer on the user-interface thread checks the
    // flag every 20 ms and quits the loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done->load()) loop.quit();
    });
    poll.start(20);
    if (!done->load())
        loop.exec(how.HoldUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

struct TBusyScope {
    bool Cursor;
    explicit TBusyScope(bool cursor) : Cursor(cursor) {
        ++BusyDepth;
        if (Cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusyScope() {
        if (Cursor) QApplication::restoreOverrideCursor();
        --BusyDepth;
    }
};

} // namespace

void RunInBackground(const std::function<void()>& work, TBackgroundWait how) {
    TBusyScope busy(how.BusyCursor);
    std::exception_ptr error;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done->store(true);
    });
    WaitWithEvents(done, how);
    // The thread must be joined before its object is destroyed, and error is read only after the
    // join.
    worker.join();
    if (error) std::rethrow_exception(error);
}

void WaitUntilDone(const std::function<void(std::function<void()> done)>& start, TBackgroundWait how) {
    TBusyScope busy(how.BusyCursor);
    auto done = std::make_shared<std::atomic<bool>>(false);
    start([done] { done->store(true); });
    WaitWithEvents(done, how);
}

bool IsBusy() {
    return BusyDepth > 0;
}

} // namespace quandrel
