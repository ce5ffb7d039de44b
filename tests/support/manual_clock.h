#pragma once
// A clock for time limits that a test moves by hand, so that a limit's exact edges can be tried
// without waiting for them. Installed while it lives.

#include <QList>
#include <QPointer>
#include <chrono>

#include "tavrel/services/time/time_limit.h"

namespace orvessa::test {

class ManualClock : public tavrel::TimeLimit::Clock {
 public:
  ManualClock() { tavrel::TimeLimit::setClock(this); }
  ~ManualClock() override { tavrel::TimeLimit::setClock(nullptr); }
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void start(tavrel::TimeLimit* limit, std::chrono::milliseconds length) override {
    _pending.append({limit, _now + length});
    _started.append(length);
  }
  void forget(tavrel::TimeLimit* limit) override {
    _pending.removeIf([limit](const Pending& p) { return p.limit == limit; });
  }

  // Moves the time on and expires every limit that is up by then, earliest first.
  void advance(std::chrono::milliseconds by) {
    _now += by;
    for (;;) {
      auto due = std::min_element(_pending.begin(), _pending.end(),
                                  [](const Pending& a, const Pending& b) { return a.due < b.due; });
      if (due == _pending.end() || due->due > _now) return;
      tavrel::TimeLimit* limit = due->limit;
      _pending.erase(due);
      limit->expire();
    }
  }

  // The lengths of the limits started so far, in order.
  const QList<std::chrono::milliseconds>& started() const { return _started; }
  int pending() const { return int(_pending.size()); }

 private:
  struct Pending {
    tavrel::TimeLimit* limit;
    std::chrono::milliseconds due;
  };
  std::chrono::milliseconds _now{0};
  QList<Pending> _pending;
  QList<std::chrono::milliseconds> _started;
};

}  // namespace orvessa::test
