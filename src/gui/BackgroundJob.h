#pragma once
// Long work of a window, run off the user-interface thread: while it runs the caller's event loop
// keeps going (the window repaints and, unless held back, takes input), the busy cursor shows
// when asked, and an exception of the work is raised again in the caller. The one way the windows
// wait for something without blocking.
#include <functional>

namespace quandrel {

struct TBackgroundWait {
    bool BusyCursor = true;        // the wait cursor while the work runs
    bool HoldUserInput = true;     // keyboard and mouse wait until the work is done
};

// Runs work on a worker thread and returns when it is done. Calls nest: a second call while one
// runs simply waits for its own work.
void RunInBackground(const std::function<void()>& work, TBackgroundWait how = {});

// Starts an asynchronous operation that calls the function it is given once it is done (a model
// reading its remaining rows, say), and waits for that call with the event loop running.
void WaitUntilDone(const std::function<void(std::function<void()> done)>& start, TBackgroundWait how = {});

// True while a RunInBackground or WaitUntilDone waits (timers still fire then; they must not
// start more work).
bool IsBusy();

} // namespace quandrel
