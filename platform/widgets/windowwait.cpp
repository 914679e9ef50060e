#include "widgets/windowwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "widgets/dispatchguard.h"

namespace {

// One wait: what its worker asks of the window's thread, and the handlers held meanwhile.
struct Wait {
  QAbstractEventDispatcher* dispatcher = nullptr;  // the window's thread's, woken by the worker
  std::mutex mutex;
  std::condition_variable stepDone;
  // Guarded by the mutex: a step asked for and not yet taken, its outcome, the work's end.
  const std::function<void()>* step = nullptr;
  bool stepServed = false;
  std::exception_ptr stepError;
  bool workDone = false;

  // The window's thread's own.
  Wait* outer = nullptr;
  bool runningStep = false;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> held;

  void Wake() { dispatcher->wakeUp(); }
};

// The waits in progress on this thread, innermost first; a worker's own wait.
thread_local Wait* innermost = nullptr;
thread_local Wait* workersWait = nullptr;

// Expose and paint events, and the window system's own messages (a ping, a drop offered); not
// user input, which the toolkit keeps for later, nor timers, whose ticks come once it is over.
constexpr QEventLoop::ProcessEventsFlags kWhileWaiting = QEventLoop::ExcludeUserInputEvents |
                                                         QEventLoop::X11ExcludeTimers |
                                                         QEventLoop::WaitForMoreEvents;

void RunStep(Wait& wait, const std::function<void()>& step) {
  std::exception_ptr error;
  wait.runningStep = true;
  try {
    step();
  } catch (...) {
    error = std::current_exception();
  }
  wait.runningStep = false;
  const std::lock_guard lock(wait.mutex);
  wait.step = nullptr;
  wait.stepError = error;
  wait.stepServed = true;
  wait.stepDone.notify_one();
}

// Runs the steps the worker asks for and the window's events until the work has ended.
void Serve(Wait& wait) {
  std::unique_lock lock(wait.mutex);
  for (;;) {
    if (const std::function<void()>* step = wait.step) {
      lock.unlock();
      RunStep(wait, *step);
      lock.lock();
      continue;
    }
    if (wait.workDone) return;
    lock.unlock();
    // A wake-up that comes before the dispatcher sleeps is kept, so none is missed. Nothing
    // leaves here before the worker ends, which uses this wait.
    try {
      QCoreApplication::processEvents(kWhileWaiting);
    } catch (...) {
      HoldErrorUntilWaitEnds(std::current_exception());
    }
    lock.lock();
  }
}

// Held handlers go to the event loop in the order they came, each as a queued call.
void Release(std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& held) {
  for (auto& [context, handler] : held)
    if (context) QMetaObject::invokeMethod(context, std::move(handler), Qt::QueuedConnection);
  held.clear();
}

}  // namespace

void WaitForWorker(const std::function<void()>& work) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return work();  // no event loop that could wait
  Wait wait;
  wait.dispatcher = dispatcher;
  wait.outer = innermost;
  innermost = &wait;
  std::exception_ptr workError;
  std::thread worker([&wait, &work, &workError] {
    workersWait = &wait;
    try {
      work();
    } catch (...) {
      workError = std::current_exception();
    }
    // Woken under the lock: once it is released, the waiting thread may end the wait.
    const std::lock_guard lock(wait.mutex);
    wait.workDone = true;
    wait.Wake();
  });
  Serve(wait);
  worker.join();
  innermost = wait.outer;
  Release(wait.held);
  if (workError) std::rethrow_exception(workError);
}

void RunOnWindowThread(const std::function<void()>& step) {
  Wait* wait = workersWait;
  if (!wait) return step();
  std::unique_lock lock(wait->mutex);
  wait->step = &step;
  wait->stepServed = false;
  wait->Wake();
  wait->stepDone.wait(lock, [wait] { return wait->stepServed; });
  if (std::exception_ptr error = std::exchange(wait->stepError, nullptr))
    std::rethrow_exception(error);
}

bool WaitHandlesEvents() {
  return innermost && !innermost->runningStep;
}

bool HoldUntilWaitEnds(QObject* context, const std::function<void()>& handler) {
  if (!WaitHandlesEvents()) return false;
  innermost->held.emplace_back(context ? context : QCoreApplication::instance(), handler);
  return true;
}

bool HoldErrorUntilWaitEnds(std::exception_ptr error) {
  return HoldUntilWaitEnds(nullptr, [error] {
    DispatchLevels outermost;
    RunDispatched(outermost, [&error] { std::rethrow_exception(error); });
  });
}
