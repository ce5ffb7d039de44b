#pragma once
// A time limit for an awaited step (a download, a sign-in in the browser): it expires once,
// never before its whole length has passed. The system clock's timers are precise ones; the
// coarse kind may fire several percent early, which at 8 s drops answers that came in time.

#include <QObject>
#include <chrono>

namespace tavrel {

class TimeLimit : public QObject {
  Q_OBJECT

 public:
  // Where limits take their time from. Tests install one they advance by hand.
  class Clock {
   public:
    virtual ~Clock() = default;
    // Expires `limit` (calls expire()) once `length` has passed.
    virtual void start(TimeLimit* limit, std::chrono::milliseconds length) = 0;
    // `limit` is going away; it must not be expired any more.
    virtual void forget(TimeLimit* limit) = 0;
  };
  // Null: the system's precise timers.
  static void setClock(Clock* clock);

  // Starts at once, on the installed clock.
  explicit TimeLimit(std::chrono::milliseconds length, QObject* parent = nullptr);
  // Starts at once, on `clock`, or on the system's precise timers when it is null.
  TimeLimit(std::chrono::milliseconds length, Clock* clock, QObject* parent);
  ~TimeLimit() override;

  bool hasExpired() const { return _expired; }
  std::chrono::milliseconds length() const { return _length; }
  // For clocks: the time is up.
  void expire();

 Q_SIGNALS:
  void expired();

 private:
  std::chrono::milliseconds _length;
  Clock* _clock = nullptr;
  bool _expired = false;
};

}  // namespace tavrel
