#pragma once

#include <utility>

// Calls an optional event handler, only when it is set, through a copy of it: a handler may
// clear or replace itself, or the event it was stored in, while it runs.
template <typename Handler, typename... Args>
void CallHandler(const Handler& handler, Args&&... args) {
  if (const Handler copy = handler) copy(std::forward<Args>(args)...);
}
