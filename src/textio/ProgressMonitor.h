#pragma once
// Progress reporting that long operations (downloads, conversions) talk to, and the hook through
// which they let a window process its pending messages. Both are free of any window toolkit:
// the GUI supplies a monitor bound to its widgets and installs the hook; the command line
// uses the mock monitor and leaves the hook empty.
#include <cstdint>
#include <functional>
#include <string>

namespace quandrel {

class TProgressMonitor {
public:
    virtual ~TProgressMonitor() = default;
    virtual void SetTotal(std::int64_t count) = 0; // -1: unknown total
    virtual void Progress(std::int64_t count) = 0;
    virtual void Finished(std::int64_t count) = 0;
    virtual void Reset() = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // The work starts now (elapsed and remaining times count from here).
    virtual void Start() {}
};

// A monitor that shows nothing (work without a window).
class TMockProgressMonitor : public TProgressMonitor {
public:
    void SetTotal(std::int64_t) override {}
    void Progress(std::int64_t) override {}
    void Finished(std::int64_t) override {}
    void Reset() override {}
    void ShowMessage(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
};

// Letting the user interface process its pending messages. Processing after every row or every
// network packet costs more than the work itself at millions of rows, so calls are throttled:
// the hook runs at most once per interval (50 ms) unless forced. Without a hook nothing happens.
class TProcessMessages {
public:
    static void SetHook(std::function<void()> hook);
    static bool HasHook();
    // Runs the hook when the interval has passed since the last run (or always when forced).
    static void Run(bool force = false);
    static void SetIntervalMs(std::int64_t ms);
    static std::int64_t RunCount(); // how often the hook really ran (for tests)
};

// Milliseconds of a monotonic clock; only differences are meaningful.
double NowTickMs();

} // namespace quandrel
