#pragma once
// The file picker's open dialog, through the file-picker extension.

#include <qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrel {

class FilePicker {
 public:
  // Shows one open dialog with one filter (`label` with the file-name `extensions`, without
  // dots) and resumes with the chosen file's bytes unchanged, or none when the user cancelled.
  static QCoro::Task<std::optional<QByteArray>> openFile(QString label, QStringList extensions);
};

}  // namespace tavrel
