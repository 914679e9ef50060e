#pragma once

#include <functional>

class QObject;

// An optional handler that receives the object that raised the event; called only when set.
using TNotifyEvent = std::function<void(QObject* sender)>;
