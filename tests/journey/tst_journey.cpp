// The whole app as a user meets it: the runner's window with the engine loading the real app.so,
// the real extensions, and a localcloud of the test's own; the link opener and the browser are
// the test's (through the system's URL handlers), and the file dialog is answered as a user
// would answer it. Every step goes through what assistive tools see (names, roles, the press
// action) and is checked on what is shown and on what localcloud stored.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/i18n.h"
#include "linux/tavrel_window.h"
#include "localcloud/rest_client.h"
#include "orvessa_settings.h"
#include "support/google_token.h"
#include "support/localcloud_fixture.h"
#include "tavrel/ui/date_picker/date_picker.h"

using orvessa::I18n;
using orvessa::runner::TavrelWindow;

namespace {

constexpr int kStepMs = 15000;
const QString kEmail = QStringLiteral("noa.journey@example.com");
const QString kPassword = QStringLiteral("secret12");

// The visible widget that assistive tools know by `name` (and `role`, when given).
QWidget* named(const QString& name, std::optional<QAccessible::Role> role = std::nullopt) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible()) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (!node || node->text(QAccessible::Name) != name) continue;
    if (role && node->role() != *role) continue;
    return widget;
  }
  return nullptr;
}

// A visible widget of this object name, if any.
QWidget* shown(const QString& objectName) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->isVisible() && widget->objectName() == objectName) return widget;
  }
  return nullptr;
}

// The action assistive tools use to press a control: press, or toggle for a chip that shows a choice.
QString pressOf(QAccessibleInterface* node) {
  if (!node || !node->actionInterface()) return {};
  const QStringList actions = node->actionInterface()->actionNames();
  for (const QString& action :
       {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
    if (actions.contains(action)) return action;
  }
  return {};
}

// The visible control named `name` that assistive tools can press (a button, a chip, a tile).
QWidget* pressable(const QString& name) {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible()) continue;
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    if (node && node->text(QAccessible::Name) == name && !pressOf(node).isEmpty()) return widget;
  }
  return nullptr;
}

// Presses the control named `name` through its accessible press action, as assistive tools do.
bool press(const QString& name) {
  QWidget* control = nullptr;
  if (!QTest::qWaitFor([&] { return (control = pressable(name)) != nullptr; }, kStepMs)) {
    qWarning("no control named %s is shown", qPrintable(name));
    return false;
  }
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
  node->actionInterface()->doAction(pressOf(node));
  return true;
}

// Presses the button named `name` inside the shown widget `container` (one of several alike).
bool pressIn(const QString& container, const QString& name) {
  QWidget* box = nullptr;
  if (!QTest::qWaitFor([&] { return (box = shown(container)) != nullptr; }, kStepMs)) return false;
  for (auto* button : box->findChildren<QAbstractButton*>()) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    if (button->isVisible() && node && node->text(QAccessible::Name) == name) {
      node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      return true;
    }
  }
  return false;
}

// The date picker has closed, as a user sees it do before going on with the form.
bool pickerClosed() {
  return QTest::qWaitFor(
      [] {
        for (QWidget* widget : QApplication::allWidgets()) {
          if (widget->isVisible() && QByteArray(widget->metaObject()->className()) == "tavrel::DatePickerOverlay")
            return false;
        }
        return true;
      },
      kStepMs);
}

// Types into the text field labelled `label`, replacing what it holds.
bool type(const QString& label, const QString& text) {
  QLineEdit* editor = nullptr;
  const bool found = QTest::qWaitFor(
      [&] {
        editor = qobject_cast<QLineEdit*>(named(label, QAccessible::EditableText));
        return editor != nullptr;
      },
      kStepMs);
  if (!found) {
    qWarning("no field labelled %s is shown", qPrintable(label));
    return false;
  }
  editor->setFocus();
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Delete);
  // One key event per character, carrying its text, as a keyboard of that language sends it.
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  return editor->text() == text;
}

// What is on screen, for a step that did not come: the named widgets shown and their texts.
QString onScreen() {
  QStringList names;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible() || widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
      continue;
    QString entry = widget->objectName();
    if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
      entry += QStringLiteral("=\"") + label->text().left(80) + QLatin1Char('"');
    }
    names << entry;
  }
  names.sort();
  return names.join(QStringLiteral(", "));
}

bool waitShown(const QString& objectName) {
  if (QTest::qWaitFor([&] { return shown(objectName) != nullptr; }, kStepMs)) return true;
  qWarning("%s is not shown; on screen: %s", qPrintable(objectName), qPrintable(onScreen()));
  return false;
}

// What the link opener was asked to open outside the app.
class LinkSink : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.append(url); }
};

// The system browser: loads the Google sign-in page it is sent to, reads its state and posts the
// administrator's Google tokens the way the page does once its popup has signed in.
class BrowserStandIn : public QObject {
  Q_OBJECT

 public:
  QString idToken;
  int tokenStatus = 0;

 public Q_SLOTS:
  void open(const QUrl& url) {
    // The listener runs on this thread: answer later, never from inside the opener's call.
    QMetaObject::invokeMethod(
        this, [this, url] { loadPage(url); }, Qt::QueuedConnection);
  }

 private:
  void loadPage(const QUrl& url) {
    QNetworkReply* page = _network.get(QNetworkRequest(url));
    connect(page, &QNetworkReply::finished, this, [this, page, url] {
      page->deleteLater();
      static const QRegularExpression stateValue(QStringLiteral("\"([0-9a-f]{64})\""));
      const QString state = stateValue.match(QString::fromUtf8(page->readAll())).captured(1);
      QUrl token = url.resolved(QUrl(QStringLiteral("/token")));
      token.setQuery(QStringLiteral("state=") + state);
      QNetworkRequest request(token);
      request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
      const QJsonObject body{{QStringLiteral("idToken"), idToken},
                             {QStringLiteral("accessToken"), QStringLiteral("at")}};
      QNetworkReply* posted = _network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
      connect(posted, &QNetworkReply::finished, this, [this, posted] {
        posted->deleteLater();
        tokenStatus = posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      });
    });
  }

  QNetworkAccessManager _network;
};

// Records which of the gate's pages came on screen, in order.
class PageLog : public QObject {
 public:
  PageLog() { qApp->installEventFilter(this); }
  ~PageLog() override { qApp->removeEventFilter(this); }
  QStringList pages;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      const QString name = watched->objectName();
      static const QStringList gatePages{QStringLiteral("welcomeScreen"), QStringLiteral("splashPage"),
                                         QStringLiteral("loginScreen"), QStringLiteral("signupDetailsScreen"),
                                         QStringLiteral("shell")};
      if (gatePages.contains(name) && (pages.isEmpty() || pages.last() != name)) pages.append(name);
    }
    return false;
  }
};

QString field(const QJsonObject& document, const char* name) {
  return document.value(QStringLiteral("fields"))
      .toObject()
      .value(QLatin1String(name))
      .toObject()
      .value(QStringLiteral("stringValue"))
      .toString();
}

}  // namespace

class TestJourney : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void customerFromFirstStartToRestart();
  void administratorEnrolsAndSeesTheCustomers();

 private:
  bool startApp() {
    _window = std::make_unique<TavrelWindow>(tavrel::EngineProject(QStringLiteral(ORVESSA_RUN_DATA).toStdString()));
    if (!_window->Create(QStringLiteral("Orvessa"), QSize(1280, 720))) return false;
    return QTest::qWaitFor([&] { return _window->isVisible(); }, kStepMs);
  }
  // The customer's profile document as localcloud holds it, read with the customer's own token.
  QJsonObject storedProfile() {
    orvessa::test::RestClient rest(*_localcloud);
    const orvessa::test::RestReply signIn =
        rest.identity(QStringLiteral("accounts:signInWithPassword"), {{QStringLiteral("email"), kEmail},
                                                                      {QStringLiteral("password"), kPassword},
                                                                      {QStringLiteral("returnSecureToken"), true}});
    const QString uid = signIn.json.value(QStringLiteral("localId")).toString();
    return rest.getDocument(QStringLiteral("users/") + uid, signIn.json.value(QStringLiteral("idToken")).toString())
        .json;
  }

  QTemporaryDir _config;
  QTemporaryDir _files;
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<TavrelWindow> _window;
  LinkSink _links;
  BrowserStandIn _browser;
};

void TestJourney::initTestCase() {
  qputenv("XDG_CONFIG_HOME", _config.path().toUtf8());
  QCoreApplication::setOrganizationName(QStringLiteral("Orvessa Journey"));
  QCoreApplication::setApplicationName(QStringLiteral("Orvessa"));
  // The build's own project and administrator, as the app knows them.
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>();
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  qputenv("FIREBASE_AUTH_EMULATOR_HOST", _localcloud->host().toUtf8());
  qputenv("FIRESTORE_EMULATOR_HOST", _localcloud->host().toUtf8());
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &_links, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &_browser, "open");
}

void TestJourney::cleanupTestCase() {
  _window.reset();
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void TestJourney::customerFromFirstStartToRestart() {
  const I18n he(QStringLiteral("he"));
  const I18n ar(QStringLiteral("ar"));
  QVERIFY(startApp());

  // First start: the welcome screen; Hebrew, then start.
  QVERIFY(waitShown(QStringLiteral("welcomeScreen")));
  QVERIFY(press(QStringLiteral("HE")));
  QTRY_VERIFY_WITH_TIMEOUT(pressable(he.t(QStringLiteral("welcomeStart"))), kStepMs);
  PageLog afterWelcome;
  QVERIFY(press(he.t(QStringLiteral("welcomeStart"))));
  QVERIFY(waitShown(QStringLiteral("loginScreen")));
  QCOMPARE(afterWelcome.pages.last(), QStringLiteral("loginScreen"));

  // Register with every detail.
  QVERIFY(press(he.t(QStringLiteral("needAccount"))));
  QVERIFY(type(he.t(QStringLiteral("fullName")), QStringLiteral("נועה לוי")));
  QVERIFY(type(he.t(QStringLiteral("email")), QStringLiteral("  ") + kEmail + QStringLiteral(" ")));
  QVERIFY(type(he.t(QStringLiteral("password")), kPassword));
  QVERIFY(type(he.t(QStringLiteral("phone")), QStringLiteral("050 123 4567")));
  QVERIFY(press(he.t(QStringLiteral("birthday"))));
  QVERIFY(press(tavrel::toolkitButtonText(he.dateLocale(), "OK")));
  QVERIFY(pickerClosed());
  QVERIFY(type(he.t(QStringLiteral("country")), QStringLiteral("ישראל")));
  QVERIFY(type(he.t(QStringLiteral("city")), QStringLiteral("חיפה")));
  QVERIFY(press(he.t(QStringLiteral("register"))));

  // The main frame on Products, right to left, the side navigation at the right edge.
  QVERIFY(waitShown(QStringLiteral("productsTab")));
  QWidget* nav = shown(QStringLiteral("sideNav"));
  QVERIFY(nav);
  QCOMPARE(nav->mapTo(_window.get(), QPoint(nav->width(), 0)).x(), _window->width());
  // What was stored is the registered profile, never the default one.
  QJsonObject stored = storedProfile();
  QCOMPARE(field(stored, "name"), QStringLiteral("נועה לוי"));
  QCOMPARE(field(stored, "email"), kEmail);
  QCOMPARE(field(stored, "phone"), QStringLiteral("050 123 4567"));
  QCOMPARE(field(stored, "birthday"), QStringLiteral("2000-01-01"));
  QCOMPARE(field(stored, "city"), QStringLiteral("חיפה"));

  // A category, and a service request: the chat link, exactly encoded.
  QVERIFY(press(he.catTitle(QStringLiteral("bookkeeping"))));
  QVERIFY(pressIn(QStringLiteral("product-bk-1"), he.t(QStringLiteral("requestService"))));
  QTRY_COMPARE_WITH_TIMEOUT(_links.opened.size(), 1, kStepMs);
  QCOMPARE(
      _links.opened.first().toEncoded(),
      QByteArray(orvessa::settings::kChatBaseUrl) +
          "?text=%D7%A9%D7%9C%D7%95%D7%9D%20%D7%90%D7%95%D7%A8%D7%91%D7%A1%D7%94%2C%20%D7%91%D7%A8%D7%A6%D7%95%D7%A0"
          "%D7%99%20%D7%9C%D7%91%D7%A7%D7%A9%20%D7%90%D7%AA%20%D7%94%D7%A9%D7%99%D7%A8%D7%95%D7%AA%3A%20%D7%A1%D7%A4"
          "%D7%A8%D7%99%D7%9D%20%D7%97%D7%95%D7%93%D7%A9%D7%99%D7%99%D7%9D");

  // Profile: edit and save, then a photo.
  QVERIFY(press(he.t(QStringLiteral("profile"))));
  QVERIFY(waitShown(QStringLiteral("profileTab")));
  QVERIFY(type(he.t(QStringLiteral("phone")), QStringLiteral("050 765 4321")));
  QVERIFY(press(he.t(QStringLiteral("save"))));
  QTRY_COMPARE_WITH_TIMEOUT(field(storedProfile(), "phone"), QStringLiteral("050 765 4321"), kStepMs);
  const QString photoPath = _files.filePath(QStringLiteral("portrait.png"));
  QImage portrait(64, 64, QImage::Format_RGB32);
  portrait.fill(QColor(0x2E7D6B));
  QVERIFY(portrait.save(photoPath));
  QFile photoFile(photoPath);
  QVERIFY(photoFile.open(QIODevice::ReadOnly));
  const QString photoBase64 = QString::fromLatin1(photoFile.readAll().toBase64());
  QVERIFY(press(he.t(QStringLiteral("pickPhoto"))));
  QFileDialog* dialog = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QFileDialog*>(shown(QStringLiteral("tavrel-file-picker")))), kStepMs);
  // The file's path typed into the dialog's name field, then Enter.
  auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(fileName);
  fileName->setFocus();
  fileName->setText(photoPath);
  QTest::keyClick(fileName, Qt::Key_Return);
  QTRY_COMPARE_WITH_TIMEOUT(field(storedProfile(), "photoData"), photoBase64, kStepMs);
  QCOMPARE(field(storedProfile(), "phone"), QStringLiteral("050 765 4321"));

  // Settings: Arabic, then Dark; each time the splash, a new load, the frame on Products.
  QVERIFY(press(he.t(QStringLiteral("settings"))));
  QVERIFY(waitShown(QStringLiteral("settingsPane")));
  PageLog afterArabic;
  QVERIFY(press(QStringLiteral("AR")));
  QVERIFY2(
      QTest::qWaitFor([&] { return shown(QStringLiteral("productsTab")) && named(ar.t(QStringLiteral("products"))); },
                      kStepMs),
      qPrintable(onScreen() + QStringLiteral(" pages: ") + afterArabic.pages.join(QLatin1Char(' '))));
  QVERIFY(afterArabic.pages.contains(QStringLiteral("splashPage")));
  QCOMPARE(afterArabic.pages.last(), QStringLiteral("shell"));
  QVERIFY(press(ar.t(QStringLiteral("settings"))));
  QVERIFY(press(ar.t(QStringLiteral("dark"))));
  QVERIFY(QTest::qWaitFor(
      [&] {
        QWidget* page = shown(QStringLiteral("productsTab"));
        return page && page->palette().color(QPalette::Window) == QColor::fromRgba(0xFF10211D);
      },
      kStepMs));

  // Sign out: the sign-in screen in Arabic, no welcome; then sign in again.
  QVERIFY(press(ar.t(QStringLiteral("settings"))));
  PageLog afterSignOut;
  QVERIFY(press(ar.t(QStringLiteral("signOut"))));
  QVERIFY(waitShown(QStringLiteral("loginScreen")));
  QVERIFY(!afterSignOut.pages.contains(QStringLiteral("welcomeScreen")));
  QVERIFY(named(ar.t(QStringLiteral("loginTitle"))));
  QVERIFY(type(ar.t(QStringLiteral("email")), kEmail));
  QVERIFY(type(ar.t(QStringLiteral("password")), kPassword));
  QVERIFY(press(ar.t(QStringLiteral("signIn"))));
  QVERIFY(waitShown(QStringLiteral("productsTab")));

  // Quit, and start again: the timed splash, then straight to the main frame.
  _window.reset();
  PageLog afterRestart;
  QVERIFY(startApp());
  QVERIFY(waitShown(QStringLiteral("productsTab")));
  QCOMPARE(afterRestart.pages.first(), QStringLiteral("splashPage"));
  QCOMPARE(afterRestart.pages.last(), QStringLiteral("shell"));
  QVERIFY(!afterRestart.pages.contains(QStringLiteral("loginScreen")));
  QVERIFY(!afterRestart.pages.contains(QStringLiteral("welcomeScreen")));
}

void TestJourney::administratorEnrolsAndSeesTheCustomers() {
  const I18n ar(QStringLiteral("ar"));
  if (!_window) QVERIFY(startApp());
  // The customer of the first journey signs out; the administrator comes through Google.
  QVERIFY(press(ar.t(QStringLiteral("settings"))));
  QVERIFY(press(ar.t(QStringLiteral("signOut"))));
  QVERIFY(waitShown(QStringLiteral("loginScreen")));
  _browser.idToken = orvessa::test::administratorIdToken();
  QVERIFY(press(ar.t(QStringLiteral("googleSignIn"))));
  QVERIFY(waitShown(QStringLiteral("signupDetailsScreen")));
  QCOMPARE(_browser.tokenStatus, 200);
  QVERIFY(type(ar.t(QStringLiteral("fullName")), QStringLiteral("Office Admin")));
  QVERIFY(type(ar.t(QStringLiteral("phone")), QStringLiteral("04 000 0000")));
  QVERIFY(press(ar.t(QStringLiteral("birthday"))));
  QVERIFY(press(tavrel::toolkitButtonText(ar.dateLocale(), "OK")));
  QVERIFY(pickerClosed());
  QVERIFY(type(ar.t(QStringLiteral("country")), QStringLiteral("Israel")));
  QVERIFY(type(ar.t(QStringLiteral("city")), QStringLiteral("Haifa")));
  QVERIFY(press(ar.t(QStringLiteral("register"))));
  QVERIFY(waitShown(QStringLiteral("productsTab")));

  // Settings, the console, the enrolment with a code from the shown secret.
  QVERIFY(press(ar.t(QStringLiteral("settings"))));
  QVERIFY(waitShown(QStringLiteral("settingsPane")));
  QWidget* settingsPage = shown(QStringLiteral("settingsPane"));
  QVERIFY(press(ar.t(QStringLiteral("admin"))));
  QVERIFY(waitShown(QStringLiteral("enrolment")));
  auto* secret = qobject_cast<QLabel*>(shown(QStringLiteral("secret")));
  QVERIFY(secret && secret->text().size() == 16);
  // The code comes from an authenticator we did not write.
  QProcess oathtool;
  oathtool.start(QStringLiteral("oathtool"), {QStringLiteral("--totp"), QStringLiteral("-b"), secret->text()});
  QVERIFY(oathtool.waitForFinished(10000));
  const QString code = QString::fromLatin1(oathtool.readAllStandardOutput()).trimmed();
  QCOMPARE(code.size(), 6);
  QVERIFY(type(ar.t(QStringLiteral("adminCode")), code));
  QVERIFY(press(ar.t(QStringLiteral("adminVerify"))));
  QVERIFY(waitShown(QStringLiteral("heading")));
  // The customer of the first journey and the administrator.
  QCOMPARE(qobject_cast<QLabel*>(shown(QStringLiteral("heading")))->text(),
           ar.t(QStringLiteral("adminUsers")) + QStringLiteral(" (2)"));

  // Back to the frame, which kept its state.
  QWidget* back = shown(QStringLiteral("back"));
  QVERIFY(back);
  QVERIFY(press(QAccessible::queryAccessibleInterface(back)->text(QAccessible::Name)));
  QVERIFY(QTest::qWaitFor([] { return shown(QStringLiteral("adminDashboard")) == nullptr; }, kStepMs));
  QVERIFY(waitShown(QStringLiteral("settingsPane")));
  QCOMPARE(shown(QStringLiteral("settingsPane")), settingsPage);
}

QTEST_MAIN(TestJourney)
#include "tst_journey.moc"
