#include "wizard/WizardMessages.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

namespace quandrel {

void TWizardMessages::Show(QWidget* parent, const std::string& text) {
    if (Sink) {
        Sink(text);
        return;
    }
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), QString::fromStdString(text));
}

void TWizardMessages::Inform(QWidget* parent, const std::string& text) {
    if (Sink) {
        Sink(text);
        return;
    }
    QMessageBox::information(parent, QApplication::applicationDisplayName(), QString::fromStdString(text));
}

bool TWizardMessages::Ask(QWidget* parent, const std::string& question) {
    if (AskSink) return AskSink(question);
    if (Sink) return false;
    return QMessageBox::question(parent, QApplication::applicationDisplayName(),
                                 QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

namespace {
int BusyDepth = 0;
} // namespace

bool IsBusy() {
    return BusyDepth > 0;
}

void RunBusy(const std::function<void()>& work) {
    ++BusyDepth;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // The quit may arrive before exec starts; the timer re-checks.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(20);
    if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    --BusyDepth;
    if (error) std::rethrow_exception(error);
}

std::string ToStd(const QString& text) {
    return text.trimmed().toStdString();
}

} // namespace quandrel
