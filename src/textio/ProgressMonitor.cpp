#include "textio/ProgressMonitor.h"

#include <chrono>

namespace quandrel {

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
double LastRun = -1e18;
std::int64_t IntervalMs = 50;
std::int64_t Runs = 0;
} // namespace

double NowTickMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TProcessMessages::SetHook(std::function<void()> hook) {
    Hook() = std::move(hook);
    LastRun = -1e18;
}

bool TProcessMessages::HasHook() {
    return static_cast<bool>(Hook());
}

void TProcessMessages::Run(bool force) {
    auto& hook = Hook();
    if (!hook) return;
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
