#pragma once
// Finds out whether a newer version of the app can be downloaded, and opens the download.

#include <qcorotask.h>

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

#include "tavrel/services/observable/observable_value.h"

namespace orvessa {

class AppUpdate {
 public:
  // The version this build is.
  static constexpr char _currentVersion[] = "1.0.24";

  // True while the manifest last read names a newer version; listeners hear only changes.
  static tavrel::ObservableValue<bool>& available();

  // Reads the update manifest and updates `_latestVersion` and `available`. Never fails: any
  // problem leaves both as they were.
  static QCoro::Task<> check();

  // Opens the installer link outside the app; reports nothing.
  static QCoro::Task<> apply();

  // Whether `remote` is newer than `_currentVersion`, by its first three numbers.
  static bool _isNewer(const QString& remote);

  // The version text the manifest gave last, empty before any.
  static const QString& _latestVersion();

  // Seams for tests. The product reads the build setting, waits 8 s and uses the link opener.
  using LinkOpenerFn = std::function<QCoro::Task<bool>(QUrl)>;
  static void setBaseUrl(QString baseUrl);
  static void setManifestLimit(std::chrono::milliseconds limit);
  static void useProductManifestLimit();
  static void setLinkOpener(LinkOpenerFn open);
};

}  // namespace orvessa
