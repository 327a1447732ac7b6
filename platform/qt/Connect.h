#pragma once

#include "platform/qt/FormLibraryOnly.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <utility>

#include "platform/qt/ErrorBox.h"

namespace vitrine {

// The program's one way to connect a handler to a signal: `handler` runs
// through the one error guard (RunGuarded), in `context`'s thread, and the
// connection goes with `context`. It takes the signal's arguments when it
// takes them, else none. scripts/check-layering refuses a bare connect, a
// bare queued call and a bare timer's call in the program's code, so no
// handler can skip the guard.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection Connect(const Sender* sender, Signal signal, const QObject* context, Handler handler,
                                Qt::ConnectionType type = Qt::AutoConnection) {
  return QObject::connect(sender, signal, context, GuardedHandler<Handler>(std::move(handler)), type);
}

// Runs `handler` at a later turn of `context`'s event loop, unless
// `context` is gone by then, through the same guard.
template <class Handler>
void Queue(QObject* context, Handler handler) {
  QMetaObject::invokeMethod(context, GuardedHandler<Handler>(std::move(handler)), Qt::QueuedConnection);
}

// Runs `handler` once `delay` has passed, in `context`'s event loop, unless
// `context` is gone by then, through the same guard.
template <class Handler>
void QueueAfter(const QObject* context, std::chrono::milliseconds delay, Handler handler) {
  QTimer::singleShot(delay, context, GuardedHandler<Handler>(std::move(handler)));
}

}  // namespace vitrine
