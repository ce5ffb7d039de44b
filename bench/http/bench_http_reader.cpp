// The cost of reading a request head of 60 kB (one long field and many short ones) as a slow
// client sends it: whole, in pieces of 1 kB, 16 bytes and one byte. Each byte should be looked
// at about once however the head is split, so the time per byte stays near the same.
//   orvessa_bench_http_reader

#include <QElapsedTimer>
#include <cstdio>

#include "tavrel/services/http/http_reader.h"

namespace {

QByteArray head(bool oneLongField) {
  QByteArray bytes = "GET /v1/bench HTTP/1.1\r\nHost: localhost\r\n";
  if (oneLongField) {
    bytes += "X-Long: " + QByteArray(60 * 1024, 'a') + "\r\n";
  } else {
    for (int i = 0; i < 90; ++i) bytes += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(660, 'b') + "\r\n";
  }
  return bytes + "\r\n";
}

// Nanoseconds per byte of feeding `input` `piece` bytes at a time (0: whole).
double nsPerByte(const QByteArray& input, qsizetype piece) {
  tavrel::http::Limits limits;
  limits.maxHeadBytes = 64 * 1024;
  QElapsedTimer timer;
  timer.start();
  tavrel::http::RequestReader reader(limits);
  QByteArray pending;
  for (qsizetype at = 0; at < input.size();) {
    const qsizetype take = piece == 0 ? input.size() : std::min(piece, input.size() - at);
    pending.append(input.constData() + at, take);
    at += take;
    reader.feed(pending);
  }
  const double ns = double(timer.nsecsElapsed()) / double(input.size());
  if (reader.state() != tavrel::http::RequestReader::State::Complete) std::printf("(the head was not read)\n");
  return ns;
}

}  // namespace

int main() {
  std::printf("%-22s %10s %10s %10s %10s\n", "head of 60 kB", "whole", "1 kB", "16 B", "1 B");
  for (const bool oneLongField : {true, false}) {
    const QByteArray input = head(oneLongField);
    std::printf("%-22s", oneLongField ? "one long field" : "90 fields");
    for (const qsizetype piece : {0, 1024, 16, 1}) std::printf(" %8.1f ns", nsPerByte(input, piece));
    std::printf("  (per byte)\n");
  }
  return 0;
}
