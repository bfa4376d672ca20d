/*
 * Gives each session one worker thread with a QObject living on it. Post queues jobs to that
 * object, so they run one at a time in order, and queues each done callback back to the session's
 * own thread. The connection is opened inside a job whenever it is missing or closed. Its cancel
 * handle is shared with the owner's thread under CancelMutex. PendingJobs counts posted jobs until
 * their done callback has run, and Cancel acts only while it is above zero.
 */
#include "sqlwindow/SqlSession.h"

#include "session/DBObjectFactory.h"
#include "base/AppGlobals.h"
#include "base/Log.h"

#include <QPointer>
#include <QThread>

namespace quandrel {

TSqlSession::TSqlSession(const TPgConnectParams& params, QObject* parent)
    : QObject(parent), Settings(params) {
    Settings.ApplicationName = "Quandrel SQL";
    Thread = new QThread();
    Thread->setObjectName("QuandrelSqlSession");
    Worker = new QObject();
    Worker->moveToThread(Thread);
    Thread->start();
}

TSqlSession::~TSqlSession() {
    // Cancel comes first so a long statement ends and the teardown queued behind it can run; wait
    // then blocks until the thread's loop has quit.
    Cancel();
    // The connection is closed on the worker, after every job already queued; then its loop ends.
    QMetaObject::invokeMethod(
        Worker,
        [this] {
            Connection.reset();
            Worker->deleteLater(); // deleted as the thread finishes
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    Thread->wait();
    delete Thread;
}

void TSqlSession::Post(std::function<void(TPgConnection&)> work, std::function<void(const QString&)> done) {
    // The count rises before the job is queued, so a Cancel right after Post already sees a
    // pending job.
    PendingJobs.fetch_add(1);
    emit PendingChanged(PendingJobs.load());
    QPointer<TSqlSession> self(this);
    QMetaObject::invokeMethod(
        Worker,
        [this, self, work = std::move(work), done = std::move(done)] {
            QString error;
            try {
                // A job that closed the connection, as the script path does after an error, makes
                // the next job open a new one.
                if (!Connection || !Connection->IsOpen()) {
                    {
                        std::lock_guard lock(CancelMutex);
                        // The old cancel handle is dropped under the lock before the new
                        // connection opens, so a Cancel in between finds no handle and returns
                        // false.
                        CancelHandle.reset();
                    }
                    Connection = std::make_unique<TPgConnection>();
                    // Server notices reach the log from this object's thread, not the worker's.
                    QPointer<TSqlSession> owner(this);
                    Connection->OnNotice = [owner](const std::string& text) {
                        if (owner)
                            QMetaObject::invokeMethod(
                                owner.data(), [text] { TLog::GetLogger().Debug(text); },
                                Qt::QueuedConnection);
                    };
                    Connection->Open(Settings);
                    std::lock_guard lock(CancelMutex);
                    CancelHandle = std::make_shared<TPgCancelHandle>(*Connection);
                }
                work(*Connection);
            } catch (const std::exception& e) {
                // A server error gives its server message when it has one; any other exception
                // gives what().
                const auto* pg = dynamic_cast<const EPgError*>(&e);
                error = QString::fromStdString(pg && !pg->ServerMessage().empty() ? pg->ServerMessage()
                                                                                  : e.what())
                            .trimmed();
            } catch (...) {
                error = "Unknown error";
            }
            // Back on the owner's thread; dropped when the owner is gone.
            QMetaObject::invokeMethod(
                this,
                [this, done, error] {
                    // The count falls before done runs, so done already sees its job as no longer
                    // pending.
                    PendingJobs.fetch_sub(1);
                    if (done) done(error);
                    emit PendingChanged(PendingJobs.load());
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

bool TSqlSession::Cancel() {
    std::shared_ptr<TPgCancelHandle> handle;
    {
        std::lock_guard lock(CancelMutex);
        handle = CancelHandle;
    }
    // Nothing is sent while no job is pending or no connection has been opened yet.
    if (!handle || PendingJobs.load() == 0) return false;
    std::string error;
    const bool ok = handle->Cancel(&error);
    if (!ok) TLog::GetLogger().Warn("TSqlSession.Cancel " + error);
    return ok;
}

TPgConnectParams TargetConnectParams() {
    if (auto* f = TAppGlobals::TargetDBObjects())
        if (auto* c = f->GetConnection()) return c->Params();
    return {};
}

bool HasTargetConnection() {
    auto* f = TAppGlobals::TargetDBObjects();
    return f && f->GetConnection() && f->GetConnection()->IsOpen();
}

} // namespace quandrel
