/*
 * Turns the file picker's open request and its answer into CBOR values and back. Decoding never
 * fails: bad input falls back to an empty label, no extensions or a cancel.
 */
#include "tavrel/channel/file_picker_protocol.h"

#include <QCborArray>
#include <QCborMap>

namespace tavrel::file_picker_protocol {

namespace {
constexpr QLatin1StringView kLabel{"label"};
constexpr QLatin1StringView kExtensions{"extensions"};
}  // namespace

QCborValue encodeOpenFile(const OpenFileRequest& request) {
  return QCborMap{{kLabel, request.label}, {kExtensions, QCborArray::fromStringList(request.extensions)}};
}

OpenFileRequest decodeOpenFile(const QCborValue& value) {
  const QCborMap map = value.toMap();
  OpenFileRequest request{map.value(kLabel).toString(), {}};
  // A missing or non-array extensions entry gives no extensions.
  for (const QCborValue& extension : map.value(kExtensions).toArray()) request.extensions.append(extension.toString());
  return request;
}

QCborValue encodeChosenFile(const std::optional<QByteArray>& bytes) {
  return bytes ? QCborValue(*bytes) : QCborValue(QCborValue::Null);
}

std::optional<QByteArray> decodeChosenFile(const QCborValue& value) {
  // Null, a text or any other value that is not a byte string reads as a cancel, while an empty
  // byte string stays a chosen, empty file.
  if (!value.isByteArray()) return std::nullopt;
  return value.toByteArray();
}

}  // namespace tavrel::file_picker_protocol
