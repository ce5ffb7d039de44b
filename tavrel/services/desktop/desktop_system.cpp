/*
 * Builds the DesktopSystem whose calls reach the real process environment, file system and process
 * launcher, with links going to LinkOpener::open.
 */
#include "tavrel/services/desktop/desktop_system.h"

#include <QProcess>
#include <filesystem>
#include <system_error>

#include "tavrel/services/platform/link_opener.h"

namespace tavrel {

namespace {

std::optional<QString> realEnvironmentValue(const QString& name) {
  const QByteArray key = name.toLocal8Bit();
  // The isSet check tells an unset variable (nullopt) apart from one set to an empty string.
  if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
  return qEnvironmentVariable(key.constData());
}

bool realFileExists(const QString& path) {
  std::error_code error;
  // The error_code overload makes a missing file simply false, while any other failure throws.
  const bool exists = std::filesystem::exists(std::filesystem::path(path.toStdU16String()), error);
  if (error) throw std::filesystem::filesystem_error("cannot test whether a file exists", error);
  return exists;
}

void realStartDetached(const QString& program, const QStringList& arguments) {
  // A false return from QProcess is turned into ProcessStartError.
  if (!QProcess::startDetached(program, arguments)) throw ProcessStartError("cannot start " + program.toStdString());
}

}  // namespace

DesktopSystem DesktopSystem::real() {
  return DesktopSystem{realEnvironmentValue, realFileExists, realStartDetached, &LinkOpener::open};
}

}  // namespace tavrel
