/*
 * Rate-limits attempts per key with token buckets held in one hash. bucket refills a key from the
 * time since its last use, take and giveBack spend or return one token, and prune bounds the table
 * before a new key is added.
 */
#include "localcloud/attempt_limiter.h"

#include <QHostAddress>
#include <algorithm>
#include <vector>

namespace localcloud {

QString clientKey(const QHostAddress& address) {
  bool mapped = false;
  const quint32 ipv4 = address.toIPv4Address(&mapped);
  // Without this mapping, an IPv4-mapped IPv6 address and the same IPv4 address would count as two
  // clients.
  const QHostAddress plain = mapped ? QHostAddress(ipv4) : address;
  return plain.isLoopback() ? QStringLiteral("loopback") : plain.toString();
}

AttemptLimiter::AttemptLimiter(int burst, qint64 windowMs, qsizetype maxKeys)
    : _burst(std::max(1, burst)),
      _perMs(double(std::max(1, burst)) / double(std::max<qint64>(1, windowMs))),
      _maxKeys(std::max<qsizetype>(1, maxKeys)) {}

AttemptLimiter::Bucket& AttemptLimiter::bucket(const QString& key, qint64 nowMs) {
  auto it = _buckets.find(key);
  if (it == _buckets.end()) {
    if (_buckets.size() >= _maxKeys) prune(nowMs);
    // A new key starts full, so its first burst attempts all succeed.
    it = _buckets.insert(key, Bucket{double(_burst), nowMs});
  }
  Bucket& b = *it;
  b.left = std::min(double(_burst), b.left + double(nowMs - b.updatedMs) * _perMs);
  b.updatedMs = nowMs;
  return b;
}

bool AttemptLimiter::take(const QString& key, qint64 nowMs) {
  Bucket& b = bucket(key, nowMs);
  // A refused attempt spends nothing.
  if (b.left < 1) return false;
  b.left -= 1;
  return true;
}

void AttemptLimiter::giveBack(const QString& key, qint64 nowMs) {
  Bucket& b = bucket(key, nowMs);
  b.left = std::min(double(_burst), b.left + 1);
}

void AttemptLimiter::prune(qint64 nowMs) {
  // A bucket that has filled up again says nothing a new one would not.
  _buckets.removeIf([&](const auto& entry) {
    return entry.value().left + double(nowMs - entry.value().updatedMs) * _perMs >= double(_burst);
  });
  if (_buckets.size() < _maxKeys) return;
  // Still full: forget the half touched longest ago.
  std::vector<qint64> times;
  times.reserve(size_t(_buckets.size()));
  for (const Bucket& b : std::as_const(_buckets)) times.push_back(b.updatedMs);
  // Finds the median time without a full sort. Removing every bucket at or below it drops at least
  // half, and more when times tie.
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  const qint64 median = times[times.size() / 2];
  _buckets.removeIf([median](const auto& entry) { return entry.value().updatedMs <= median; });
}

}  // namespace localcloud
