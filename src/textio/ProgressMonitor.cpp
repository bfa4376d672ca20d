#include "textio/ProgressMonitor.h"

#include <chrono>
#include <thread>

namespace quandrel {

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
double LastRun = -1e18;
// The hook processes the window's messages, which only the thread that installed it may do; work
// running on another thread (a conversion or download off the window's thread) skips it.
std::thread::id HookThread;
std::int64_t IntervalMs = 50;
std::int64_t Runs = 0;
} // namespace

double NowTickMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TProcessMessages::SetHook(std::function<void()> hook) {
    Hook() = std::move(hook);
    HookThread = std::this_thread::get_id();
    LastRun = -1e18;
}

bool TProcessMessages::HasHook() {
    return static_cast<bool>(Hook());
}

void TProcessMessages::Run(bool force) {
    auto& hook = Hook();
    if (!hook || std::this_thread::get_id() != HookThread) return;
    double now = NowTickMs();
    if (!force && now - LastRun < static_cast<double>(IntervalMs)) return;
    LastRun = now;
    ++Runs;
    hook();
}

void TProcessMessages::SetIntervalMs(std::int64_t ms) {
    IntervalMs = ms;
}
std::int64_t TProcessMessages::RunCount() {
    return Runs;
}

} // namespace quandrel
