#pragma once
// A window's own database connection, used on a worker thread so that a long statement never blocks
// the user interface and can be cancelled. Jobs run one after the other in the order posted; each
// one's completion comes back on the thread that owns the session.
#include "postgres/client/PgConnection.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace quandrel {

class TSqlSession : public QObject {
    Q_OBJECT
public:
    // The settings of the connection to open (the logon's, so the window reaches the same database).
    explicit TSqlSession(const TPgConnectParams& params, QObject* parent = nullptr);
    ~TSqlSession() override;

    // Runs work on the worker thread with the connection (opened first when needed); then done on
    // this object's thread with the error text of an exception work raised, empty on success.
    void Post(std::function<void(TPgConnection&)> work, std::function<void(const QString& error)> done = {});
    // Asks the server to stop the running statement; false when nothing was asked.
    bool Cancel();
    // Jobs posted and not yet done.
    int Pending() const { return PendingJobs.load(); }
    const TPgConnectParams& Params() const { return Settings; }

signals:
    void PendingChanged(int pending);

private:
    TPgConnectParams Settings;
    QThread* Thread = nullptr;
    QObject* Worker = nullptr;                 // lives on Thread
    std::unique_ptr<TPgConnection> Connection; // used on Thread only
    std::mutex CancelMutex;
    std::shared_ptr<TPgCancelHandle> CancelHandle;
    std::atomic<int> PendingJobs{0};
};

// The connection settings of the application's target database, empty (Host and Database unset)
// when no target is logged on.
TPgConnectParams TargetConnectParams();
bool HasTargetConnection();

} // namespace quandrel
