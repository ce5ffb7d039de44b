// libFuzzer target: the HTTP request reader (fed whole and in pieces, which must agree) and
// the document value checks of localcloud (field maps, field paths, times, sizes).

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "localcloud/values.h"
#include "tavrel/services/http/http_reader.h"

namespace {

using tavrel::http::RequestReader;

// The result of reading one input: the last state, the refusal status (0 if none), and each
// complete request's method, target and body, joined with newlines, with their count.
struct Read {
  RequestReader::State state;
  int status;
  QByteArray method;
  QByteArray target;
  QByteArray body;
  int requests;
};

// Reads every request of `input`, `piece` bytes arriving at a time (0: all at once).
Read readAll(const QByteArray& input, qsizetype piece) {
  // Small limits let short fuzz inputs reach every refusal.
  tavrel::http::Limits limits;
  limits.maxHeadBytes = 4096;
  limits.maxRequestLineBytes = 1024;
  limits.maxHeaderFields = 20;
  limits.maxBodyBytes = 4096;
  RequestReader reader(limits);
  QByteArray pending;
  qsizetype offered = 0;
  Read out{RequestReader::State::Head, 0, {}, {}, {}, 0};
  for (;;) {
    // With piece 0 the rest comes at once. For example, 10 bytes in pieces of 7 arrive as 7, then
    // 3, then 0. The final empty take feeds the reader once more with no new bytes.
    const qsizetype take = piece == 0 ? input.size() - offered : std::min(piece, input.size() - offered);
    pending += input.mid(offered, take);
    offered += take;
    const RequestReader::State state = reader.feed(pending);
    out.state = state;
    if (state == RequestReader::State::Refused) {
      out.status = reader.refusal().status;
      // A refusal must carry a 4xx or 5xx status.
      if (out.status < 400 || out.status > 599) std::abort();
      return out;
    }
    if (state == RequestReader::State::Complete) {
      const tavrel::http::Request& request = reader.request();
      // Each complete request must hold exactly the body length the reader reports and a target
      // that starts with '/'.
      if (request.body.size() != reader.bodyLength() || !request.target.startsWith('/')) std::abort();
      out.method += request.method + '\n';
      out.target += request.target + '\n';
      out.body += request.body + '\n';
      ++out.requests;
      // next() readies the reader for a following request. The loop continues without new bytes,
      // so requests already buffered behind this one are read too.
      reader.next();
      continue;
    }
    // Stops once every byte is offered and either a feed brought nothing new or the input came
    // whole.
    if (offered >= input.size() && (take == 0 || piece == 0)) return out;
  }
}

void fuzzHttp(const QByteArray& input) {
  const Read whole = readAll(input, 0);
  // Pieces of 1 and 7 bytes make every head and body split at many points. The final state is not
  // compared, only what was read.
  for (const qsizetype piece : {1, 7}) {
    const Read pieces = readAll(input, piece);
    // Where the bytes break must not change what is read.
    if (pieces.requests != whole.requests || pieces.status != whole.status || pieces.method != whole.method ||
        pieces.target != whole.target || pieces.body != whole.body)
      std::abort();
  }
}

void fuzzValues(const QByteArray& input) {
  const QJsonDocument document = QJsonDocument::fromJson(input);
  QJsonObject fields;
  if (!localcloud::checkFields(document.object(), QStringLiteral("fields"), &fields)) {
    // What passed the checks is in its normal form: checking it again changes nothing.
    QJsonObject again;
    if (localcloud::checkFields(fields, QStringLiteral("fields"), &again) || again != fields) std::abort();
    if (localcloud::documentSize({QStringLiteral("users"), QStringLiteral("u")}, fields) < 0) std::abort();
  }
  const QString text = QString::fromUtf8(input);
  // A parsed field path is never empty. Setting a null value at it must make it readable there,
  // and it is then removed again.
  if (const auto path = localcloud::parseFieldPath(text)) {
    if (path->isEmpty()) std::abort();
    QJsonObject map;
    localcloud::setValueAt(map, *path, QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}});
    if (!localcloud::valueAt(map, *path)) std::abort();
    localcloud::removeValueAt(map, *path);
  }
  qint64 seconds = 0;
  int nanos = 0;
  // A parsed timestamp, formatted and parsed again, must give the same seconds and nanoseconds.
  if (localcloud::parseTimestamp(text, &seconds, &nanos)) {
    qint64 again = 0;
    int againNanos = 0;
    if (!localcloud::parseTimestamp(localcloud::formatTimestamp(seconds, nanos), &again, &againNanos) ||
        again != seconds || againNanos != nanos)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The low bit of the first byte picks the target, and the remaining bytes are its input. An
  // empty input is skipped.
  if (size == 0) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  if (data[0] & 1)
    fuzzHttp(input);
  else
    fuzzValues(input);
  return 0;
}
