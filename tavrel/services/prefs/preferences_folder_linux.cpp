// On this platform the XDG configuration folder stands for the roaming application-data folder,
// and the application's organisation and application names, which the runner sets from the same
// build settings as the Windows version block, stand for the company and product names.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "tavrel/services/prefs/preferences_folder.h"

namespace tavrel {

namespace {

QString configFolder() {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
  const QString home = qEnvironmentVariable("HOME");
  if (!home.isEmpty() && QDir::isAbsolutePath(home)) return home + QStringLiteral("/.config");
  return {};
}

}  // namespace

PreferencesFolderSource readPreferencesFolderSource() {
  PreferencesFolderSource source;
  source.roamingFolder = configFolder().toStdU16String();
  source.companyName = QCoreApplication::organizationName().toStdU16String();
  source.productName = QCoreApplication::applicationName().toStdU16String();
  source.programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdU16String();
  return source;
}

}  // namespace tavrel
