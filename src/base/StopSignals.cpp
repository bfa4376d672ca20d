/*
 * Turns SIGINT, SIGTERM and SIGHUP into a request to stop. The handler records the first signal
 * and writes one byte to a pipe; a detached watcher thread reads that byte and calls the stop
 * function outside signal context. A second signal restores the default action and raises it
 * again, ending the process at once. SetStopFunction runs the new function immediately if a signal
 * has already arrived.
 */
#include "base/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace quandrel {

namespace {

// Zero means no signal yet; otherwise it holds the number of the first signal.
std::atomic<int> Signal{0};
std::atomic<bool> IsInstalled{false};
int Pipe[2] = {-1, -1};

std::mutex& StopMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& StopFunction() {
    // Never destroyed, so the detached watcher can still reach it while the process exits.
    static auto* f = new std::function<void()>();
    return *f;
}

void WriteAll(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        // Partial writes continue from where they stopped; an interrupted write is retried, and
        // any other failure gives up quietly.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe calls here.
extern "C" void OnStopSignal(int sig) {
    const int saved = errno;
    int expected = 0;
    // Only the first signal can replace the zero; every later one takes the immediate-exit path.
    if (!Signal.compare_exchange_strong(expected, sig)) {
        // The second signal: the user wants out now, whatever is left uncounted.
        WriteAll(2, "\nquandrel: stopped at once; the rows written so far are not counted\n");
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        errno = saved;
        return;
    }
    WriteAll(2, "\nquandrel: stopping: the rows written so far are kept (a second signal ends at once)\n");
    // The stop function is not async-signal-safe to call here, so the byte wakes Watch, which
    // calls it instead.
    char c = static_cast<char>(sig);
    (void)!::write(Pipe[1], &c, 1);
    errno = saved;
}

void Watch() {
    for (;;) {
        char c;
        ssize_t n = ::read(Pipe[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // The thread ends when the pipe reports an error or end of file.
        if (n <= 0) return;
        std::lock_guard<std::mutex> g(StopMutex());
        if (StopFunction()) StopFunction()();
    }
}

} // namespace

void TStopSignals::Install() {
    // exchange makes Install run only once even across threads; a failed pipe resets the flag so a
    // later call can try again.
    if (IsInstalled.exchange(true)) return;
    if (::pipe(Pipe) != 0) {
        IsInstalled = false;
        return;
    }
    for (int fd : Pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::thread(Watch).detach();
    // The pipe and the watcher exist before any handler is set, so a handler never writes to an
    // unopened descriptor.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

bool TStopSignals::Installed() {
    return IsInstalled;
}

int TStopSignals::Received() {
    return Signal;
}

void TStopSignals::SetStopFunction(std::function<void()> stop) {
    std::lock_guard<std::mutex> g(StopMutex());
    StopFunction() = std::move(stop);
    // Covers a signal that arrived before any stop function was set, when Watch found nothing to
    // call.
    if (StopFunction() && Signal != 0) StopFunction()();
}

} // namespace quandrel
