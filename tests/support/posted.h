#pragma once
// A later event for tests that must show that something does not happen: a call posted now is
// delivered after everything posted before it, so once it has run, nothing that was already on
// its way can still arrive.

#include <QObject>
#include <QTest>
#include <QTimer>
#include <chrono>

namespace tavrel::testing {

// Runs the event loop until a call posted now has run; false when that took over `limit`.
inline bool deliverPosted(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  QObject context;
  bool reached = false;
  QTimer::singleShot(0, &context, [&reached] { reached = true; });
  return QTest::qWaitFor([&reached] { return reached; }, static_cast<int>(limit.count()));
}

}  // namespace tavrel::testing
