#pragma once
// Ctrl+C, SIGTERM and SIGHUP during a command-line run. The first asks the run to stop the way the
// window's Stop button does, so the rows written so far are kept and counted; a second one ends
// the process at once. The signal handler only sets a flag and writes to a pipe; a watcher thread
// reads the pipe and calls the stop function of the run going on.
#include <functional>

namespace quandrel {

class TStopSignals {
public:
    // Takes over SIGINT, SIGTERM and SIGHUP for the rest of the process; later calls do nothing.
    static void Install();
    static bool Installed();
    // A stop signal has come (0 when none, else its number).
    static int Received();
    // The run going on: `stop` is called on the watcher thread when a stop signal comes, or at
    // once when one already came. An empty function ends the watch; it returns only once a call
    // in progress has ended, so the run's objects may then go.
    static void SetStopFunction(std::function<void()> stop);
};

// Holds a stop function for a scope.
class TStopSignalScope {
public:
    explicit TStopSignalScope(std::function<void()> stop) { TStopSignals::SetStopFunction(std::move(stop)); }
    ~TStopSignalScope() { TStopSignals::SetStopFunction({}); }
    TStopSignalScope(const TStopSignalScope&) = delete;
    TStopSignalScope& operator=(const TStopSignalScope&) = delete;
};

} // namespace quandrel
