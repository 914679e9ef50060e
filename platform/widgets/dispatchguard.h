#pragma once

#include <QThread>
#include <exception>
#include <vector>

#include "core/exception.h"
#include "widgets/tapplication.h"

// The event-loop level of each handler in progress at one place where the toolkit calls into
// our code, innermost last. The application object keeps one for its event dispatch, the main
// window one for the handlers that its signals run.
using DispatchLevels = std::vector<int>;

// One handler run by the toolkit, registered in its levels for as long as the guard lives. It
// is the outermost when no handler registered there runs at the current loop level or deeper:
// an event sent from inside a handler runs at the same level, nested, while a modal loop (a
// dialog, an error box) dispatches one level deeper, outermost again.
class DispatchGuard {
 public:
  explicit DispatchGuard(DispatchLevels& levels) : levels_(levels) {
    const int level = QThread::currentThread()->loopLevel();
    outermost_ = levels_.empty() || levels_.back() < level;
    levels_.push_back(level);
  }
  ~DispatchGuard() { levels_.pop_back(); }
  DispatchGuard(const DispatchGuard&) = delete;
  DispatchGuard& operator=(const DispatchGuard&) = delete;

  bool Outermost() const { return outermost_; }

 private:
  DispatchLevels& levels_;
  bool outermost_ = false;
};

// Runs a handler as one dispatch registered in `levels`. An exception that leaves the outermost
// dispatch is shown by the application's error display and goes no further, so that it never
// unwinds through the toolkit's frames, and the loop goes on. A nested dispatch lets it pass:
// it ends every handler that called this one synchronously. False when an exception was shown.
template <typename Handler>
bool RunDispatched(DispatchLevels& levels, Handler&& handler) {
  const DispatchGuard guard(levels);
  if (!guard.Outermost()) {
    handler();
    return true;
  }
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    TApplication::ShowException(error);
  } catch (...) {
    TApplication::ShowException(Exception("Unknown exception"));
  }
  return false;
}
