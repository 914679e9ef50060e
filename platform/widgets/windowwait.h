#pragma once

#include <QObject>
#include <exception>
#include <functional>

// Long work (a decode) runs on a worker thread while the window's thread waits for it. The
// waiting thread repaints and answers the window system, and does nothing else: timers and user
// input stay queued by the toolkit until the wait is over, and a handler that some other event
// would run meanwhile is held (HoldUntilWaitEnds) and run from the event loop afterwards. So
// the program behaves as if the work had run on the window's thread, only without a frozen
// window.

// Runs `work` on a worker thread and returns once it has ended, rethrowing what it threw.
// Waits nest: work may run steps on the window's thread that start a wait of their own.
void WaitForWorker(const std::function<void()>& work);

// Called from the worker of a wait: runs `step` on the window's thread, between the events
// that the wait handles, and returns when it has ended; an exception leaving `step` is rethrown
// here, in the worker. Handlers that `step` runs are not held. Called from any other thread,
// it runs `step` at once.
void RunOnWindowThread(const std::function<void()>& step);

// While a wait handles events on this thread, keeps `handler` to run after the wait, from the
// event loop and only while `context` still exists, and returns true. Otherwise returns false
// and the caller runs it now.
bool HoldUntilWaitEnds(QObject* context, const std::function<void()>& handler);

// True while a wait handles events on this thread, outside the steps of its worker.
bool WaitHandlesEvents();

// While a wait handles events, keeps an error that leaves one of them to be shown by the
// application's error display once the wait is over, and returns true.
bool HoldErrorUntilWaitEnds(std::exception_ptr error);
