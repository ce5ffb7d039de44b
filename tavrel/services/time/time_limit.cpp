/*
 * Limits run on an installed Clock when one is set, else on a single-shot precise QTimer owned by
 * the limit; either way expire() emits expired() at most once, and a clock-driven limit tells its
 * clock to forget it when destroyed.
 */
#include "tavrel/services/time/time_limit.h"

#include <QTimer>

namespace tavrel {

namespace {

TimeLimit::Clock* g_clock = nullptr;

}  // namespace

void TimeLimit::setClock(Clock* clock) { g_clock = clock; }

// Reads the installed clock at construction, so a later setClock() does not move existing limits.
TimeLimit::TimeLimit(std::chrono::milliseconds length, QObject* parent) : TimeLimit(length, g_clock, parent) {}

TimeLimit::TimeLimit(std::chrono::milliseconds length, Clock* clock, QObject* parent)
    : QObject(parent), _length(length), _clock(clock) {
  if (_clock) {
    _clock->start(this, length);
    return;
  }
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, &TimeLimit::expire);
  timer->start(length);
}

TimeLimit::~TimeLimit() {
  if (_clock) _clock->forget(this);
}

void TimeLimit::expire() {
  if (_expired) return;
  _expired = true;
  Q_EMIT expired();
}

}  // namespace tavrel
