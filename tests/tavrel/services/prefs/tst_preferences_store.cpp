// The preferences store through its real file on disk: the folder's name and creation, the JSON
// form byte for byte, and what each kind of bad file or failed write leaves behind.

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "tavrel/services/prefs/preferences_folder.h"
#include "tavrel/services/prefs/preferences_store.h"

using tavrel::PreferencesException;
using tavrel::PreferencesStore;

namespace {

// Holds either the store or the error text of the PreferencesException that instance() threw; a
// null store means it threw.
struct Obtained {
  PreferencesStore* store = nullptr;
  QString error;
};

// The exception is caught inside the coroutine and kept as text, so a failed instance() reaches
// the test as a null store instead of an exception escaping waitFor.
QCoro::Task<Obtained> obtainStore() {
  Obtained obtained;
  try {
    obtained.store = co_await PreferencesStore::instance();
  } catch (const PreferencesException& e) {
    obtained.error = QString::fromStdString(e.what());
  }
  co_return obtained;
}

Obtained obtain() { return QCoro::waitFor(obtainStore()); }

// Logs the error text when no store was obtained and returns null, which the callers then check.
PreferencesStore* store() {
  const Obtained obtained = obtain();
  if (!obtained.store) qWarning() << "store not obtained:" << obtained.error;
  return obtained.store;
}

// "key=text" sets a text, "key=true" / "key=false" a flag.
struct Step {
  // The key is the text before the first '=' and the value is everything after it, so a value may
  // itself hold '='. Any value exactly "true" or "false" becomes a flag: "lang=en" sets a text,
  // "welcome_seen=true" sets a flag.
  explicit Step(const QString& step)
      : key(step.section(u'=', 0, 0)), text(step.section(u'=', 1)), isFlag(text == u"true" || text == u"false") {}
  QString key;
  QString text;
  bool isFlag;
};

// Each setter is awaited to its end, so the file reflects this step before the next step runs or
// the file is read.
void apply(PreferencesStore* store, const Step& step) {
  if (step.isFlag) {
    QCoro::waitFor(store->setBool(step.key, step.text == u"true"));
  } else {
    QCoro::waitFor(store->setString(step.key, step.text));
  }
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  // A marker that no expected file content equals, so a missing or unopenable file fails the
  // comparison.
  if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<no file>");
  return file.readAll();
}

}  // namespace

class TestPreferencesStore : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // HOME is taken once before any test runs and restored in init, because some tests point it
  // elsewhere or unset it.
  void initTestCase() { _home = qgetenv("HOME"); }
  void init();
  void cleanup();

  void cleansNames_data();
  void cleansNames();
  void composesFolder_data();
  void composesFolder();
  void findsFolderOfThisPlatform_data();
  void findsFolderOfThisPlatform();
  void createsFolderOnlyBelowPathLimit_data();
  void createsFolderOnlyBelowPathLimit();

  void writesCompactMembersInOrder_data();
  void writesCompactMembersInOrder();
  void readsFileOnlyAtFirstUse();
  void readsNoPreferences_data();
  void readsNoPreferences();
  void failedReadIsTriedAgain_data();
  void failedReadIsTriedAgain();
  void wrongKindThrowsAndKeepsFile_data();
  void wrongKindThrowsAndKeepsFile();
  void readsAgainWhenAsked();

  void failedWriteKeepsValueAndFile_data();
  void failedWriteKeepsValueAndFile();
  void blockedFolderKeepsValueInMemory();
  void keepsMemoryOnlyWithoutFolder_data();
  void keepsMemoryOnlyWithoutFolder();

 private:
  // This folder matches only the organization and application names and the XDG_CONFIG_HOME that
  // init sets; tests that change those build their own paths.
  QString folder() const { return _dir->path() + QStringLiteral("/config/Acme/Tool"); }
  QString file() const { return folder() + QStringLiteral("/preferences.json"); }
  void writeFile(const QByteArray& bytes) const;

  std::unique_ptr<QTemporaryDir> _dir;
  QByteArray _home;
};

// Each test gets a fresh temporary folder whose config subfolder is the XDG configuration home.
// resetForTesting drops any store from an earlier test, so the next instance() starts over from
// the environment and disk.
void TestPreferencesStore::init() {
  _dir = std::make_unique<QTemporaryDir>();
  QVERIFY(_dir->isValid());
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(_dir->path() + QStringLiteral("/config")));
  qputenv("HOME", _home);
  QCoreApplication::setOrganizationName(QStringLiteral("Acme"));
  QCoreApplication::setApplicationName(QStringLiteral("Tool"));
  PreferencesStore::resetForTesting();
}

// The store is dropped before its folder is removed, so no store outlives the files it was
// reading.
void TestPreferencesStore::cleanup() {
  PreferencesStore::resetForTesting();
  _dir.reset();
}

void TestPreferencesStore::writeFile(const QByteArray& bytes) const {
  QVERIFY(QDir().mkpath(folder()));
  QFile out(file());
  QVERIFY(out.open(QIODevice::WriteOnly));
  QCOMPARE(out.write(bytes), bytes.size());
}

// The rows fix the order of the cleaning steps. Reserved characters become '_' first, so "Acme.?"
// keeps its dots as "Acme._". Trailing white space goes before trailing dots, so "Acme.. " becomes
// "Acme". Trailing white space is not looked at again after the dots go, so "Acme ." keeps its
// space. The cut to 255 comes last, so 254 'x' plus " y" ends in a kept space.
void TestPreferencesStore::cleansNames_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("cleaned");

  QTest::addRow("plain") << QStringLiteral("Orvessa Accounting") << QStringLiteral("Orvessa Accounting");
  QTest::addRow("reserved characters") << QStringLiteral("a<b>c:d/e\\f|g?h*i\"j")
                                       << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
  QTest::addRow("trailing white space") << QStringLiteral("Acme \t\n") << QStringLiteral("Acme");
  QTest::addRow("leading white space kept") << QStringLiteral("  Acme") << QStringLiteral("  Acme");
  QTest::addRow("trailing dots") << QStringLiteral("Acme Inc...") << QStringLiteral("Acme Inc");
  QTest::addRow("white space goes before dots") << QStringLiteral("Acme.. ") << QStringLiteral("Acme");
  QTest::addRow("dots go after white space") << QStringLiteral("Acme .") << QStringLiteral("Acme ");
  QTest::addRow("replacement before dots") << QStringLiteral("Acme.?") << QStringLiteral("Acme._");
  QTest::addRow("only dots") << QStringLiteral("...") << QString();
  QTest::addRow("only white space") << QStringLiteral("   ") << QString();
  QTest::addRow("cut to 255") << QString(300, u'x') << QString(255, u'x');
  QTest::addRow("cut comes last") << QString(254, u'x') + QStringLiteral(" y")
                                  << QString(254, u'x') + QStringLiteral(" ");
}

void TestPreferencesStore::cleansNames() {
  QFETCH(QString, name);
  QFETCH(QString, cleaned);
  QCOMPARE(QString::fromStdU16String(tavrel::cleanPreferencesFolderName(name.toStdU16String())), cleaned);
}

// A company that is empty, or empty after cleaning, is left out of the path. An empty product is
// replaced by the fallback name given as the source's fourth member. A trailing separator on the
// roaming folder is not doubled, and no roaming folder gives an empty path.
void TestPreferencesStore::composesFolder_data() {
  QTest::addColumn<QString>("roaming");
  QTest::addColumn<QString>("company");
  QTest::addColumn<QString>("product");
  QTest::addColumn<QString>("folder");

  const QString roaming = QStringLiteral("C:/Users/u/AppData/Roaming");
  QTest::addRow("both names") << roaming << QStringLiteral("Acme") << QStringLiteral("Tool")
                              << roaming + QStringLiteral("/Acme/Tool");
  QTest::addRow("names cleaned") << roaming << QStringLiteral("Acme: Ltd.") << QStringLiteral("Tool?")
                                 << roaming + QStringLiteral("/Acme_ Ltd/Tool_");
  QTest::addRow("no company") << roaming << QString() << QStringLiteral("Tool") << roaming + QStringLiteral("/Tool");
  QTest::addRow("company empty when cleaned")
      << roaming << QStringLiteral("...") << QStringLiteral("Tool") << roaming + QStringLiteral("/Tool");
  QTest::addRow("no product") << roaming << QStringLiteral("Acme") << QString()
                              << roaming + QStringLiteral("/Acme/Orvessa");
  QTest::addRow("product empty when cleaned")
      << roaming << QStringLiteral("Acme") << QStringLiteral("..") << roaming + QStringLiteral("/Acme/Orvessa");
  QTest::addRow("no names") << roaming << QString() << QString() << roaming + QStringLiteral("/Orvessa");
  QTest::addRow("trailing separator") << QStringLiteral("/home/u/.config/") << QStringLiteral("Acme")
                                      << QStringLiteral("Tool") << QStringLiteral("/home/u/.config/Acme/Tool");
  QTest::addRow("no roaming folder") << QString() << QStringLiteral("Acme") << QStringLiteral("Tool") << QString();
}

void TestPreferencesStore::composesFolder() {
  QFETCH(QString, roaming);
  QFETCH(QString, company);
  QFETCH(QString, product);
  QFETCH(QString, folder);
  const tavrel::PreferencesFolderSource source{roaming.toStdU16String(), company.toStdU16String(),
                                               product.toStdU16String(), u"Orvessa"};
  QCOMPARE(QString::fromStdU16String(tavrel::preferencesFolderPath(source)), folder);
}

void TestPreferencesStore::findsFolderOfThisPlatform_data() {
  QTest::addColumn<QString>("xdg");
  QTest::addColumn<QString>("company");
  QTest::addColumn<QString>("product");
  QTest::addColumn<QString>("file");  // below the temporary folder; "~" is HOME there

  QTest::addRow("XDG configuration folder")
      << QStringLiteral("config") << QStringLiteral("Acme") << QStringLiteral("Tool")
      << QStringLiteral("config/Acme/Tool/preferences.json");
  QTest::addRow("names cleaned") << QStringLiteral("config") << QStringLiteral("Acme: Ltd.") << QStringLiteral("Tool?")
                                 << QStringLiteral("config/Acme_ Ltd/Tool_/preferences.json");
  QTest::addRow("no company") << QStringLiteral("config") << QString() << QStringLiteral("Tool")
                              << QStringLiteral("config/Tool/preferences.json");
  QTest::addRow("home when XDG unset") << QString() << QStringLiteral("Acme") << QStringLiteral("Tool")
                                       << QStringLiteral("~/.config/Acme/Tool/preferences.json");
  QTest::addRow("relative XDG ignored") << QStringLiteral("relative") << QStringLiteral("Acme")
                                        << QStringLiteral("Tool")
                                        << QStringLiteral("~/.config/Acme/Tool/preferences.json");
}

void TestPreferencesStore::findsFolderOfThisPlatform() {
  QFETCH(QString, xdg);
  QFETCH(QString, company);
  QFETCH(QString, product);
  QFETCH(QString, file);
  if (xdg.isEmpty()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    // "relative" is passed as it stands so that it stays a relative path, which must be ignored;
    // every other value is made absolute under the temporary folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg == u"relative" ? xdg : _dir->filePath(xdg)));
  }
  // HOME is pointed inside the temporary folder, so the fallback to ~/.config also lands there.
  qputenv("HOME", QFile::encodeName(_dir->filePath(QStringLiteral("home"))));
  QCoreApplication::setOrganizationName(company);
  QCoreApplication::setApplicationName(product);

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  // replace changes the fetched string in place, turning "~" into "home" before it is joined to
  // the temporary folder.
  const QString expected = _dir->filePath(file.replace(u'~', QStringLiteral("home")));
  QCOMPARE(prefs->filePath(), expected);
  QVERIFY(QFileInfo(QFileInfo(expected).path()).isDir());  // the folder is made at the first use
  QVERIFY(!QFileInfo::exists(expected));                   // the file at the first write
  QCoro::waitFor(prefs->setString(QStringLiteral("lang"), QStringLiteral("en")));
  // A key is stored in the file under the "tavrel." prefix: "lang" becomes "tavrel.lang".
  QCOMPARE(readBytes(expected), QByteArrayLiteral("{\"tavrel.lang\":\"en\"}"));
}

void TestPreferencesStore::createsFolderOnlyBelowPathLimit_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<bool>("created");
  QTest::addRow("259") << 259 << true;
  QTest::addRow("260") << 260 << true;
  QTest::addRow("261") << 261 << false;
}

void TestPreferencesStore::createsFolderOnlyBelowPathLimit() {
  QFETCH(int, length);
  QFETCH(bool, created);
  const QString tail = QStringLiteral("/Acme/Tool");
  // The padding makes the folder exactly `length` characters long: the temporary path, plus '/',
  // plus the padding, plus the 10-character tail. For a 20-character temporary path and a length
  // of 259, the padding is 228.
  const qsizetype padding = length - _dir->path().size() - 1 - tail.size();
  // The padding is one path component, so it must be non-empty and no longer than the 255
  // characters a file name may have.
  QVERIFY(padding > 0 && padding < 256);
  const QString config = _dir->path() + u'/' + QString(padding, u'p');
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  const QString folder = config + tail;
  QCOMPARE(folder.size(), length);

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QCOMPARE(QFileInfo(folder).isDir(), created);
  QCoro::waitFor(prefs->setBool(QStringLiteral("welcome_seen"), true));
  QCOMPARE(QFileInfo::exists(folder + QStringLiteral("/preferences.json")), created);
  // Even at 261, where no folder or file is made, the value set is kept and read back from memory.
  QCOMPARE(prefs->getBool(QStringLiteral("welcome_seen")), std::optional<bool>(true));
}

// New members are appended, changed members stay where they were, and setting a key twice to the
// same value leaves one member in its first place.
void TestPreferencesStore::writesCompactMembersInOrder_data() {
  QTest::addColumn<QByteArray>("before");  // empty: no file
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QByteArray>("after");

  QTest::addRow("welcome completed on an English device")
      << QByteArray() << QStringList{QStringLiteral("welcome_seen=true"), QStringLiteral("lang=en")}
      << QByteArrayLiteral("{\"tavrel.welcome_seen\":true,\"tavrel.lang\":\"en\"}");
  QTest::addRow("language chosen before the welcome")
      << QByteArray()
      << QStringList{QStringLiteral("lang=ar"), QStringLiteral("welcome_seen=true"), QStringLiteral("lang=ar")}
      << QByteArrayLiteral("{\"tavrel.lang\":\"ar\",\"tavrel.welcome_seen\":true}");
  QTest::addRow("changed member stays in its place")
      << QByteArrayLiteral("{\"tavrel.theme\":\"dark\",\"tavrel.lang\":\"he\"}")
      << QStringList{QStringLiteral("theme=light"), QStringLiteral("welcome_seen=false")}
      << QByteArrayLiteral("{\"tavrel.theme\":\"light\",\"tavrel.lang\":\"he\",\"tavrel.welcome_seen\":false}");
  // Nested order, a number beyond a double's precision, escapes and spaces inside strings: all as
  // they were, only the white space between tokens goes.
  QTest::addRow("foreign members kept in place")
      << QByteArrayLiteral(
             " {\n  \"window\" : { \"w\" : 800 , \"h\" : [ 1, 2 ] } ,\n"
             "  \"tavrel.theme\" : \"dark\",\r\n\t\"count\": 12345678901234567890 ,\n"
             "  \"note\": \"a  b \\u00e9 \\\" , }\", \"tavrel\": null }\n")
      << QStringList{QStringLiteral("lang=he"), QStringLiteral("theme=light")}
      << QByteArrayLiteral(
             "{\"window\":{\"w\":800,\"h\":[1,2]},\"tavrel.theme\":\"light\","
             "\"count\":12345678901234567890,\"note\":\"a  b \\u00e9 \\\" , }\","
             "\"tavrel\":null,\"tavrel.lang\":\"he\"}");
  // A name repeated in the file collapses to one member, placed where it first appeared and
  // holding its last value: "ar" then "he" leaves "he" first.
  QTest::addRow("repeated name: last value, first place")
      << QByteArrayLiteral("{\"tavrel.lang\":\"ar\",\"x\":1,\"tavrel.lang\":\"he\"}")
      << QStringList{QStringLiteral("theme=dark")}
      << QByteArrayLiteral("{\"tavrel.lang\":\"he\",\"x\":1,\"tavrel.theme\":\"dark\"}");
  // A UTF-8 byte order mark before the object is accepted on reading and not written back.
  QTest::addRow("byte order mark dropped")
      << QByteArrayLiteral("\xEF\xBB\xBF{\"a\":1}") << QStringList{QStringLiteral("lang=en")}
      << QByteArrayLiteral("{\"a\":1,\"tavrel.lang\":\"en\"}");
  QTest::addRow("texts as JSON strings") << QByteArray() << QStringList{QStringLiteral("lang=a\"b\\c\n\u00e9\u05d0")}
                                         << QByteArrayLiteral("{\"tavrel.lang\":\"a\\\"b\\\\c\\n\xC3\xA9\xD7\x90\"}");
}

void TestPreferencesStore::writesCompactMembersInOrder() {
  QFETCH(QByteArray, before);
  QFETCH(QStringList, steps);
  QFETCH(QByteArray, after);
  // An empty before column means the store starts without any file.
  if (!before.isEmpty()) writeFile(before);

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  for (const QString& step : steps) apply(prefs, Step(step));
  QCOMPARE(readBytes(file()), after);

  // What the next run reads back is what was set.
  PreferencesStore::resetForTesting();
  // Each key is checked against its own step's value, so every row must set a key to only one
  // value, even if it sets that value more than once.
  prefs = store();
  QVERIFY(prefs);
  for (const QString& text : steps) {
    const Step step(text);
    if (step.isFlag) {
      QCOMPARE(prefs->getBool(step.key), std::optional<bool>(step.text == u"true"));
    } else {
      QCOMPARE(prefs->getString(step.key), std::optional<QString>(step.text));
    }
  }
}

// A second instance() returns the same store and does not see the rewritten file; only after a
// reset is "he" read.
void TestPreferencesStore::readsFileOnlyAtFirstUse() {
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":\"ar\"}"));
  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":\"he\"}"));
  QCOMPARE(store(), prefs);
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("ar")));

  PreferencesStore::resetForTesting();
  QCOMPARE(store()->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("he")));
}

// No file, an empty file, and any JSON value that is not an object all count as no preferences.
// The first write then replaces the content with a fresh object, discarding for example the array.
void TestPreferencesStore::readsNoPreferences_data() {
  QTest::addColumn<QByteArray>("content");  // "<none>": no file
  QTest::addRow("no file") << QByteArrayLiteral("<none>");
  QTest::addRow("empty file") << QByteArray();
  QTest::addRow("empty object") << QByteArrayLiteral("{}");
  QTest::addRow("array") << QByteArrayLiteral("[{\"tavrel.lang\":\"ar\"}]");
  QTest::addRow("text") << QByteArrayLiteral("\"tavrel.lang\"");
  QTest::addRow("number") << QByteArrayLiteral(" 5 ");
  QTest::addRow("null") << QByteArrayLiteral("null");
}

void TestPreferencesStore::readsNoPreferences() {
  QFETCH(QByteArray, content);
  if (content != "<none>") writeFile(content);

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::nullopt);
  QCOMPARE(prefs->getBool(QStringLiteral("welcome_seen")), std::nullopt);
  QCoro::waitFor(prefs->setString(QStringLiteral("lang"), QStringLiteral("en")));
  QCOMPARE(readBytes(file()), QByteArrayLiteral("{\"tavrel.lang\":\"en\"}"));
}

// Each of these contents makes instance() throw. An empty file counts as no preferences, but a
// file holding only white space is a failure.
void TestPreferencesStore::failedReadIsTriedAgain_data() {
  QTest::addColumn<QByteArray>("content");  // "<folder>": a folder where the file should be
  QTest::addRow("cut short") << QByteArrayLiteral("{\"tavrel.lang\":\"ar\"");
  QTest::addRow("trailing comma") << QByteArrayLiteral("{\"tavrel.lang\":\"ar\",}");
  QTest::addRow("garbage after the object") << QByteArrayLiteral("{\"tavrel.lang\":\"ar\"} x");
  QTest::addRow("two values") << QByteArrayLiteral("1 2");
  QTest::addRow("only white space") << QByteArrayLiteral(" \n");
  QTest::addRow("invalid UTF-8 in a text") << QByteArrayLiteral("{\"tavrel.lang\":\"a\xFF\"}");
  QTest::addRow("encoded surrogate") << QByteArrayLiteral("{\"x\":\"\xED\xA0\x80\"}");
  QTest::addRow("Latin-1 file") << QByteArrayLiteral("{\"tavrel.lang\":\"caf\xE9\"}");
  QTest::addRow("unreadable") << QByteArrayLiteral("<folder>");
}

void TestPreferencesStore::failedReadIsTriedAgain() {
  QFETCH(QByteArray, content);
  if (content == "<folder>") {
    // A folder made at the file's own path cannot be read as a file.
    QVERIFY(QDir().mkpath(file()));
  } else {
    writeFile(content);
  }

  const Obtained failed = obtain();
  QVERIFY(!failed.store);
  QVERIFY(!failed.error.isEmpty());
  // A failed read leaves the file's bytes exactly as they were.
  if (content != "<folder>") QCOMPARE(readBytes(file()), content);
  QVERIFY(!obtain().store);  // still failing, read anew

  if (content == "<folder>") QVERIFY(QDir(file()).removeRecursively());
  // Once the file is valid, the next instance() succeeds, so a failure is not remembered between
  // attempts.
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":\"he\"}"));
  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("he")));
}

// A prefixed member whose JSON type does not match the getter throws on that read, while the store
// itself is still obtained.
void TestPreferencesStore::wrongKindThrowsAndKeepsFile_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("key");
  QTest::addColumn<bool>("flag");  // read with getBool, else getString

  QTest::addRow("text under a flag") << QByteArrayLiteral("{\"x\":1,\"tavrel.welcome_seen\":\"true\"}")
                                     << QStringLiteral("welcome_seen") << true;
  QTest::addRow("number under a flag") << QByteArrayLiteral("{\"tavrel.welcome_seen\":1}")
                                       << QStringLiteral("welcome_seen") << true;
  QTest::addRow("flag under a text") << QByteArrayLiteral("{\"tavrel.lang\":true,\"x\":[1]}") << QStringLiteral("lang")
                                     << false;
  QTest::addRow("null under a text") << QByteArrayLiteral("{\"tavrel.theme\":null}") << QStringLiteral("theme")
                                     << false;
  QTest::addRow("list under a text") << QByteArrayLiteral("{\"tavrel.lang\":[\"ar\"]}") << QStringLiteral("lang")
                                     << false;
}

void TestPreferencesStore::wrongKindThrowsAndKeepsFile() {
  QFETCH(QByteArray, content);
  QFETCH(QString, key);
  QFETCH(bool, flag);
  writeFile(content);

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  if (flag) {
    QVERIFY_THROWS_EXCEPTION(PreferencesException, prefs->getBool(key));
  } else {
    QVERIFY_THROWS_EXCEPTION(PreferencesException, prefs->getString(key));
  }
  QCOMPARE(readBytes(file()), content);

  // The store stays usable, and the member it could not read is written back as it was.
  QCoro::waitFor(prefs->setString(QStringLiteral("other"), QStringLiteral("v")));
  // chopped(1) drops the final '}', so the new member is appended after the unreadable one:
  // {"tavrel.welcome_seen":1} becomes {"tavrel.welcome_seen":1,"tavrel.other":"v"}.
  QCOMPARE(readBytes(file()), content.chopped(1) + QByteArrayLiteral(",\"tavrel.other\":\"v\"}"));
}

// A retry after a member of the wrong kind: the same store, with what the file holds now.
void TestPreferencesStore::readsAgainWhenAsked() {
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":7}"));
  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QVERIFY_THROWS_EXCEPTION(PreferencesException, prefs->getString(QStringLiteral("lang")));

  // Not asked to: the file is not read again.
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":\"ar\"}"));
  QCOMPARE(store(), prefs);
  QVERIFY_THROWS_EXCEPTION(PreferencesException, prefs->getString(QStringLiteral("lang")));

  // A read again that fails leaves the store as it was, to be tried again at the next use.
  writeFile(QByteArrayLiteral("{\"tavrel.lang\":"));
  // Asks for the file to be read again at the next instance(). When that read fails, instance()
  // yields no store, while the existing store keeps its earlier contents, which still throw for
  // "lang".
  PreferencesStore::readAgainAtNextUse();
  QVERIFY(!obtain().store);
  QVERIFY_THROWS_EXCEPTION(PreferencesException, prefs->getString(QStringLiteral("lang")));

  writeFile(QByteArrayLiteral("{\"tavrel.lang\":\"he\",\"x\":1}"));
  // A successful read again returns the same store pointer with the file's new contents, foreign
  // member "x" included.
  QCOMPARE(store(), prefs);
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("he")));
  // Written back from what was read last.
  QCoro::waitFor(prefs->setBool(QStringLiteral("welcome_seen"), true));
  QCOMPARE(readBytes(file()), QByteArrayLiteral("{\"tavrel.lang\":\"he\",\"x\":1,\"tavrel.welcome_seen\":true}"));
}

void TestPreferencesStore::failedWriteKeepsValueAndFile_data() {
  QTest::addColumn<bool>("fullDisk");  // else a read-only folder
  QTest::addRow("read-only folder") << false;
  QTest::addRow("full disk") << true;
}

void TestPreferencesStore::failedWriteKeepsValueAndFile() {
  QFETCH(bool, fullDisk);
  const QByteArray content = QByteArrayLiteral("{\"window\":{\"w\":800,\"h\":600},\"tavrel.lang\":\"ar\"}");
  writeFile(content);
  PreferencesStore* prefs = store();
  QVERIFY(prefs);

  // A file size limit of 8 bytes makes the write fail part-way. SIGXFSZ is ignored so the process
  // is not killed and the write reports an error instead; the limit and handler are restored right
  // after the set.
  if (fullDisk) {
    // A file size limit fails the write part-way, as a full disk does.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QCoro::waitFor(prefs->setString(QStringLiteral("lang"), QStringLiteral("he")));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
  } else {
    // The super-user ignores folder permissions, so this case cannot fail the write and is
    // skipped.
    if (geteuid() == 0) QSKIP("the super-user writes into read-only folders");
    // Read and search only: no file can be created or replaced in the folder. The guard gives
    // write back so the temporary folder can be removed afterwards.
    QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard(
        [this] { QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    QCoro::waitFor(prefs->setString(QStringLiteral("lang"), QStringLiteral("he")));
  }

  // The new value stays in memory, the file keeps its old bytes, and no other file is left in the
  // folder.
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("he")));
  QCOMPARE(readBytes(file()), content);
  QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
}

void TestPreferencesStore::blockedFolderKeepsValueInMemory() {
  // A file stands where the company's folder should be, so the folder can never be made.
  QVERIFY(QDir().mkpath(_dir->filePath(QStringLiteral("config"))));
  // An empty file at the organization folder's path means mkpath can never make the folder.
  QFile blocker(_dir->filePath(QStringLiteral("config/Acme")));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QCoro::waitFor(prefs->setBool(QStringLiteral("welcome_seen"), true));
  QCOMPARE(prefs->getBool(QStringLiteral("welcome_seen")), std::optional<bool>(true));
  // The blocking file is left in place rather than removed or replaced.
  QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TestPreferencesStore::keepsMemoryOnlyWithoutFolder_data() {
  QTest::addColumn<QByteArray>("xdg");  // empty: unset
  QTest::addRow("nothing set") << QByteArray();
  QTest::addRow("relative XDG only") << QByteArrayLiteral("relative");
}

// With no usable XDG_CONFIG_HOME and no HOME, no folder can be found, so the store works from
// memory alone with an empty file path.
void TestPreferencesStore::keepsMemoryOnlyWithoutFolder() {
  QFETCH(QByteArray, xdg);
  if (xdg.isEmpty()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", xdg);
  }
  qunsetenv("HOME");
  const QString current = QDir::currentPath();
  const auto restore = qScopeGuard([current] { QDir::setCurrent(current); });
  // The current directory is the temporary folder, so any write through a relative path would show
  // up in the listing checked below; the guard restores the old current directory.
  QVERIFY(QDir::setCurrent(_dir->path()));

  PreferencesStore* prefs = store();
  QVERIFY(prefs);
  QCOMPARE(prefs->filePath(), QString());
  QCoro::waitFor(prefs->setString(QStringLiteral("lang"), QStringLiteral("he")));
  QCOMPARE(prefs->getString(QStringLiteral("lang")), std::optional<QString>(QStringLiteral("he")));
  QCOMPARE(QDir(_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

  PreferencesStore::resetForTesting();
  // After a reset the value is gone, because it was never written anywhere.
  QCOMPARE(store()->getString(QStringLiteral("lang")), std::nullopt);
}

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
