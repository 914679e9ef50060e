#pragma once

#include <QCursor>
#include <QGuiApplication>

// Shows the wait cursor over every window of the program for as long as the object lives,
// on every way out of its scope. Override cursors stack, so a wait inside a wait (a decode
// started from another's progress handler) gives back the outer one's cursor, not the arrow.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
