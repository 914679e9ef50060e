#pragma once

#include <QObject>
#include <QTimer>

// The window's timers: 50 ms message timers that keep their period exactly.
inline QTimer* NewMessageTimer(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setInterval(50);
  timer->setTimerType(Qt::PreciseTimer);
  return timer;
}

// Switching on a timer that already runs keeps its phase, as a message timer's Enabled does.
inline void SetTimerEnabled(QTimer* timer, bool on) {
  if (on && !timer->isActive()) timer->start();
  if (!on) timer->stop();
}
