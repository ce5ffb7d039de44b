#pragma once
// The few parts of the local system that desktop routines reach, behind one replaceable set of
// calls so that tests can stand in for the environment, the file system, process start and the
// link opener.

#include <qcorotask.h>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tavrel {

// A program could not be started.
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DesktopSystem {
  // The value of an environment variable, or none when it is not set (an empty value is a value).
  std::function<std::optional<QString>(const QString& name)> environmentValue;
  // Whether a file exists at `path`. Throws when the test itself fails (other than "not found").
  std::function<bool(const QString& path)> fileExists;
  // Starts `program` with exactly `arguments`, without a shell, and returns once it has started;
  // its output is not read and it is not waited for. Throws ProcessStartError.
  std::function<void(const QString& program, const QStringList& arguments)> startDetached;
  // Hands `url` to the system's handler of its scheme; resumes with whether it was opened.
  std::function<QCoro::Task<bool>(QUrl url)> openLink;

  // The real system, with the link opener extension.
  static DesktopSystem real();
};

}  // namespace tavrel
