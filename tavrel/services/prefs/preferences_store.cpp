#include "tavrel/services/prefs/preferences_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <memory>

#include "tavrel/services/prefs/preferences_folder.h"

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "tavrel.prefs")

std::unique_ptr<PreferencesStore>& storeSlot() {
  static std::unique_ptr<PreferencesStore> slot;
  return slot;
}

void createFolderWhenMissing(const QString& folder) {
  if (QFileInfo::exists(folder) || !mayCreatePreferencesFolder(folder.toStdU16String())) return;
  if (!QDir().mkpath(folder)) qCWarning(lcPreferences) << "cannot create the folder" << folder;
}

QString preferencesFolder() {
  try {
    return QString::fromStdU16String(preferencesFolderPath(readPreferencesFolderSource()));
  } catch (const PreferencesFolderError& e) {
    throw PreferencesException(
        QStringLiteral("Cannot find the preferences folder: %1").arg(QString::fromUtf8(e.what())));
  }
}

PreferencesDocument readDocument(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  // A file that is there but cannot be read is a failure, not an empty store: the first write
  // would otherwise replace what is in it.
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreferencesException(QStringLiteral("Cannot read the preferences file %1: %2").arg(path, file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw PreferencesException(QStringLiteral("Cannot read the preferences file %1: %2").arg(path, file.errorString()));
  }
  return PreferencesDocument::parse(bytes);
}

}  // namespace

PreferencesStore::PreferencesStore(QString folder, PreferencesDocument document) {
  take(std::move(folder), std::move(document));
}

void PreferencesStore::take(QString folder, PreferencesDocument document) {
  _folder = std::move(folder);
  _filePath = _folder.isEmpty() ? QString() : _folder + u'/' + QLatin1String(kFileName);
  _document = std::move(document);
  _readAgain = false;
}

QCoro::Task<PreferencesStore*> PreferencesStore::instance() {
  std::unique_ptr<PreferencesStore>& slot = storeSlot();
  if (!slot || slot->_readAgain) {
    const QString folder = preferencesFolder();
    PreferencesDocument document;
    if (!folder.isEmpty()) {
      createFolderWhenMissing(folder);
      document = readDocument(folder + u'/' + QLatin1String(kFileName));
    }
    if (slot) {
      slot->take(folder, std::move(document));
    } else {
      slot.reset(new PreferencesStore(folder, std::move(document)));
    }
  }
  co_return slot.get();
}

void PreferencesStore::readAgainAtNextUse() {
  if (storeSlot()) storeSlot()->_readAgain = true;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const std::optional<QJsonValue> value = _document.value(memberName(key));
  if (!value) return std::nullopt;
  if (!value->isString()) {
    throw PreferencesException(QStringLiteral("The preference \"%1\" does not hold a text").arg(key));
  }
  return value->toString();
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
  const std::optional<QJsonValue> value = _document.value(memberName(key));
  if (!value) return std::nullopt;
  if (!value->isBool()) {
    throw PreferencesException(QStringLiteral("The preference \"%1\" does not hold a flag").arg(key));
  }
  return value->toBool();
}

QCoro::Task<> PreferencesStore::setString(QString key, QString value) {
  _document.set(memberName(key), QJsonValue(value));
  write();
  co_return;
}

QCoro::Task<> PreferencesStore::setBool(QString key, bool value) {
  _document.set(memberName(key), QJsonValue(value));
  write();
  co_return;
}

void PreferencesStore::resetForTesting() { storeSlot().reset(); }

QString PreferencesStore::memberName(const QString& key) { return QLatin1String(kKeyPrefix) + key; }

void PreferencesStore::write() const {
  if (_filePath.isEmpty()) return;
  createFolderWhenMissing(_folder);
  // Written beside the old file and renamed over it, so that a crash or a full disk leaves the old
  // file or the new one, never half of one.
  // A short write (a full disk) does not mark the file as failed, so it is cancelled here:
  // committing it would put the cut text in the place of the old file.
  const QByteArray json = _document.toJson();
  QSaveFile file(_filePath);
  if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    if (file.write(json) == json.size() && file.commit()) return;
    file.cancelWriting();
  }
  qCWarning(lcPreferences) << "cannot write" << _filePath << file.errorString();
}

}  // namespace tavrel
