#pragma once
// The file picker channel: one open dialog with one filter, answered with the chosen file's bytes
// or with none when the user cancelled.

#include <QByteArray>
#include <QCborValue>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrel::file_picker_protocol {

inline constexpr QLatin1StringView kChannel{"tavrel/file_picker"};

// Arguments: OpenFileRequest. Answer: the chosen file.
inline constexpr QLatin1StringView kOpenFile{"openFile"};

struct OpenFileRequest {
  // The filter's name ("Images") and its file-name extensions, without dots.
  QString label;
  QStringList extensions;

  friend bool operator==(const OpenFileRequest&, const OpenFileRequest&) = default;
};
QCborValue encodeOpenFile(const OpenFileRequest& request);
// An extension that is not a text is an empty one.
OpenFileRequest decodeOpenFile(const QCborValue& value);

// The bytes unchanged, or none (cancelled).
QCborValue encodeChosenFile(const std::optional<QByteArray>& bytes);
std::optional<QByteArray> decodeChosenFile(const QCborValue& value);

}  // namespace tavrel::file_picker_protocol
