#pragma once

#include <QHash>
#include <QString>

class QHostAddress;

namespace localcloud {

// The key a client's attempts are counted under: its address, an IPv4 address mapped into IPv6
// as that IPv4 address, and every loopback address (127.0.0.0/8, ::1) as one client, since any
// program on this machine can send from all of them.
QString clientKey(const QHostAddress& address);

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
