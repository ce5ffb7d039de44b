#pragma once
// The process-wide key-value store of the user's choices (language, theme, welcome flag).
//
// The store is one JSON object in one file, "preferences.json", in the folder that
// preferences_folder.h describes. Each key is the member "tavrel." + key; texts are JSON strings
// and flags JSON booleans. Members without that prefix belong to someone else and are written back
// unchanged, in their place. The file is read once, whole, at the first use; every change rewrites
// it whole, as compact JSON, members in the order in which they were first read or added.
//
//   PreferencesStore* store = co_await PreferencesStore::instance();
//   co_await store->setString(QStringLiteral("lang"), QStringLiteral("ar"));
//
// Everything runs on the application's event loop; the store is not for use from other threads.

#include <qcorotask.h>

#include <QString>
#include <optional>

#include "tavrel/services/prefs/preferences_document.h"
#include "tavrel/services/prefs/preferences_error.h"

namespace tavrel {

class PreferencesStore {
 public:
  // The file's name inside the preferences folder.
  static constexpr char kFileName[] = "preferences.json";
  // What stands in front of every key in the file.
  static constexpr char kKeyPrefix[] = "tavrel.";

  // The store, read from its file at the first call. An absent or empty file, or one whose JSON
  // value is not an object, gives no preferences; when no folder can be determined the store keeps
  // its values in memory only. Throws PreferencesException when the file cannot be read, is not
  // UTF-8 or not valid JSON, or the folder lookup fails; a failed first use is not remembered, so
  // the next call reads the file again.
  static QCoro::Task<PreferencesStore*> instance();

  // The text stored under `key`, or none when there is none. Throws PreferencesException when the
  // member holds anything other than a JSON string.
  std::optional<QString> getString(const QString& key) const;

  // The flag stored under `key`, or none when there is none. Throws PreferencesException when the
  // member holds anything other than a JSON boolean.
  std::optional<bool> getBool(const QString& key) const;

  // Stores the text `value` under `key` and rewrites the file. A failed write is not reported: the
  // value stays changed in memory for the rest of the run.
  QCoro::Task<> setString(QString key, QString value);

  // Stores the flag `value` under `key` and rewrites the file; as setString.
  QCoro::Task<> setBool(QString key, bool value);

  // The file's full path, or an empty text when the store keeps memory only.
  QString filePath() const { return _filePath; }

  // Makes the next instance() read the file again, into the same store (pointers to it stay
  // good): for a retry after what was read could not be used, such as a member of the wrong kind.
  // Until then the store serves what it read; a read that fails leaves it so, to be tried again.
  static void readAgainAtNextUse();

  // Forgets the process-wide store, so that the next instance() reads the file again.
  static void resetForTesting();

  PreferencesStore(const PreferencesStore&) = delete;
  PreferencesStore& operator=(const PreferencesStore&) = delete;

 private:
  PreferencesStore(QString folder, PreferencesDocument document);

  // Takes what was read from `folder`.
  void take(QString folder, PreferencesDocument document);
  static QString memberName(const QString& key);
  void write() const;

  QString _folder;
  QString _filePath;
  PreferencesDocument _document;
  bool _readAgain = false;
};

}  // namespace tavrel
