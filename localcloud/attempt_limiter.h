#pragma once

#include <QHash>
#include <QString>

namespace localcloud {

// Bounds how often something may happen per key (an account, a client): at most `burst` at
// once, then one more each window / burst. A bucket per key, refilled with time; the table
// of keys is bounded too, so a caller who makes up keys cannot grow it without end.
class AttemptLimiter {
 public:
  AttemptLimiter(int burst, qint64 windowMs, qsizetype maxKeys = 20000);

  // Takes one attempt for `key` at `nowMs` (a monotonic clock); false when none is left.
  bool take(const QString& key, qint64 nowMs);
  // Returns an attempt taken for `key` that turned out not to count (a right password).
  void giveBack(const QString& key, qint64 nowMs);

 private:
  struct Bucket {
    double left = 0;
    qint64 updatedMs = 0;
  };
  Bucket& bucket(const QString& key, qint64 nowMs);
  void prune(qint64 nowMs);

  int _burst;
  double _perMs;
  qsizetype _maxKeys;
  QHash<QString, Bucket> _buckets;
};

}  // namespace localcloud
