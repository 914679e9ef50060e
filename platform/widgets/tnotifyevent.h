#pragma once

#include <functional>

#include "core/callhandler.h"

class QObject;

// An optional handler that receives the object that raised the event; called only when set,
// through CallHandler. Every control holds its events the same way: a getter OnX() and a setter
// setOnX(handler).
using TNotifyEvent = std::function<void(QObject* sender)>;
