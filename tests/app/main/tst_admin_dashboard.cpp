// The administrator console against a real localcloud: the record admin/totp as the console
// reads and writes it, enrolment with the QR code (decoded with zbar), code entry, the customer
// list in its order, documents that cannot be shown, the access rules, and closing the page.

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

#include "app/admin.h"
#include "app/main/admin_dashboard.h"
#include "orvessa_settings.h"
#include "support/cloud_session.h"
#include "support/google_token.h"
#include "support/localcloud_fixture.h"
#include "support/qr_decode.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/navigator/navigator.h"
#include "tavrel/ui/qr_code/qr_code_view.h"
#include "tavrel/ui/virtual_list/virtual_list.h"

using orvessa::AdminDashboard;
using orvessa::I18n;
using tavrel::CloudAuth;
using tavrel::CloudDatabase;
using tavrel::DocumentData;
using tavrel::Timestamp;
using tavrel::testing::await;

namespace {

// The one-time codes are computed at this instant (2025-06-15 15:06:40 UTC).
constexpr qint64 kNow = 1'750'000'000'000;
// Every code in these tests is taken at kNow: initTestCase installs this as the console's clock,
// and the helpers pass it to totp, so test and console agree on the step.
qint64 fixedClock() { return kNow; }

// The administrator address built into the app; initTestCase checks that the localcloud server was
// started with the same one.
QString adminEmail() { return QString::fromUtf8(orvessa::settings::kAdminEmail); }

// Signs in with the administrator's Google ID token; init calls it before each test because
// signing up another account leaves that account signed in.
void signInAdmin() {
  await(CloudAuth::instance().signInWithGoogleCredential(orvessa::test::administratorIdToken(), QString()));
}

// The record is reached through _totpDoc, the path the console itself uses, so test and page read
// one document.
DocumentData totpRecord() { return await(CloudDatabase::get(AdminDashboard::_totpDoc())).data; }
// Tells whether the document exists at all, which the data alone does not show.
bool totpExists() { return await(CloudDatabase::get(AdminDashboard::_totpDoc())).exists; }
// Puts the console in front of a chosen stored state by writing the record directly.
void writeTotp(const DocumentData& data) { await(CloudDatabase::set(AdminDashboard::_totpDoc(), data)); }

QVariant stamp(qint64 seconds, qint32 nanos = 0) { return QVariant::fromValue(Timestamp{seconds, nanos}); }

// A PNG of noise, as a photo a customer might upload: `side` pixels square, base64.
QString noisePhoto(int side) {
  // Random pixels barely compress, so the PNG stays near three bytes a pixel and its base64 grows
  // with the side squared.
  QImage image(side, side, QImage::Format_RGB32);
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < side; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The alpha byte is forced to 0xFF so every pixel is opaque; only the colour bits come from
    // the generator.
    for (int x = 0; x < side; ++x) line[x] = 0xFF000000u | random->generate();
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // Base64 is plain ASCII, so the Latin-1 conversion keeps every character, giving the text that
  // photoData holds.
  return QString::fromLatin1(bytes.toBase64());
}

// The code view's QR code as the screen shows it at `dpr`, on its white box.
QImage drawnQr(tavrel::QrCodeView* view, qreal dpr) {
  // The buffer has the view's size times dpr in pixels, e.g. 270 by 270 for the 180-pixel view at
  // 1.5; with the ratio set, render draws in logical units at that density.
  QImage image((QSizeF(view->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // A new QImage holds undefined pixels; white gives the decoder a light background around the
  // modules.
  image.fill(Qt::white);
  // Only the view and its children are drawn, at the image's origin.
  view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A code the console must refuse now: valid in form, but not of the accepted steps.
QString wrongCode(const QString& secret) {
  // at(ms) makes a clock frozen at ms, in the form totp takes.
  const auto at = [](qint64 ms) { return [ms] { return ms; }; };
  // Starts five steps, 150 s, after kNow and walks forward; a later step's code could by chance
  // equal an accepted one, so each candidate is checked with the console's own totpOk and the
  // first refused one returned.
  for (int offset = 5;; ++offset) {
    const QString code = orvessa::admin_detail::totp(secret, 0, at(kNow + offset * 30'000));
    if (!orvessa::admin_detail::totpOk(secret, code, fixedClock)) return code;
  }
}

// Card parts are found by object name and read through accessibleName; a missing part gives
// (none), so a comparison fails with a readable value instead of a null pointer.
QString texts(QWidget* card, const char* part) {
  QWidget* w = card->findChild<QWidget*>(QLatin1String(part));
  return w ? w->accessibleName() : QStringLiteral("(none)");
}

}  // namespace

class TestAdminDashboard : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void init();

  void firstOpeningEnrolsAndAcceptedCodeUnlocks();
  void listShowsNewestLoginFirst();
  void recordAsStored_data();
  void recordAsStored();
  void secretOfTheWrongKindFails();
  void nonAdministratorIsRefused();
  void listThatCannotBeReadShowsTheFailure();
  void documentsThatCannotBeShownStillList();
  void closingThePageEndsItsState();

 private:
  // Shown at a fixed size, since the isVisible checks only hold for a shown window.
  std::unique_ptr<AdminDashboard> open(const QString& lang = QStringLiteral("en")) {
    auto dashboard = std::make_unique<AdminDashboard>(I18n(lang));
    dashboard->resize(1280, 720);
    dashboard->show();
    return dashboard;
  }
  void enter(AdminDashboard& dashboard, const QString& code) {
    // Cleared first because a refused code stays in the field; keyClicks then types as a user
    // would, so the field's own limits apply.
    dashboard.codeField()->editor()->clear();
    QTest::keyClicks(dashboard.codeField()->editor(), code);
  }
  // Precondition: the record holds a secret, as the first test leaves it.
  QString codeNow() const { return orvessa::admin_detail::totp(*secretNow(), 0, fixedClock); }
  // An absent secret field gives nullopt; a present value of any kind is converted to text.
  std::optional<QString> secretNow() const {
    const QVariant value = totpRecord().value(QStringLiteral("secret"));
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
  }
  // Creates an account and lets it write its own profile document; returns its uid.
  QString seedUser(const char* stem, const DocumentData& data) {
    // signUpNew leaves the new account signed in, so the write below is made by that account;
    // callers sign the administrator back in afterwards.
    const QString uid = orvessa::test::signUpNew(stem).uid;
    await(CloudDatabase::set(QStringLiteral("users/") + uid, data));
    return uid;
  }

  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<orvessa::test::CloudSession> _session;
};

void TestAdminDashboard::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>();
  // Without a running server no test can pass, so its error text is shown and the run stops here.
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  QCOMPARE(_localcloud->adminEmail(), adminEmail());
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  // Set before any page opens, so every code the console checks is taken at kNow.
  orvessa::AdminSeams::current().clock = fixedClock;
}

void TestAdminDashboard::cleanupTestCase() {
  // Signs out while session and server still exist, then tears them down in the reverse order of
  // creation.
  await(CloudAuth::instance().signOut());
  _session.reset();
  _localcloud.reset();
}

// All test functions share one server and run in declared order: the first needs no record yet,
// and later ones use the enrolled record it leaves.
void TestAdminDashboard::init() { signInAdmin(); }

void TestAdminDashboard::firstOpeningEnrolsAndAcceptedCodeUnlocks() {
  // Needs a fresh server, so this must run before any test that writes the record.
  QVERIFY(!totpExists());
  // Lower bound for the server-written updatedAt, checked with 5 s of slack at each end for clock
  // differences.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  auto dashboard = open();
  // Preparing: the spinner in place of the content.
  QVERIFY(dashboard->busy());
  QVERIFY(dashboard->spinner()->isVisible());
  QVERIFY(!dashboard->codeField()->isVisible());
  // The read, the new secret's write and the reply all go to the server, so the wait allows up to
  // 20 s.
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);

  // A new secret, stored whole with its four fields and the server's time.
  DocumentData record = totpRecord();
  QCOMPARE(QStringList(record.keys()), (QStringList{QStringLiteral("email"), QStringLiteral("enrolled"),
                                                    QStringLiteral("secret"), QStringLiteral("updatedAt")}));
  const QString secret = record.value(QStringLiteral("secret")).toString();
  // Sixteen characters of the base32 alphabet, A to Z and 2 to 7, carry 16 × 5 = 80 bits.
  QVERIFY(QRegularExpression(QStringLiteral("^[A-Z2-7]{16}$")).match(secret).hasMatch());
  QCOMPARE(record.value(QStringLiteral("enrolled")), QVariant(false));
  QCOMPARE(record.value(QStringLiteral("email")), QVariant(adminEmail()));
  const auto written = record.value(QStringLiteral("updatedAt")).value<Timestamp>();
  QVERIFY(written.seconds >= before - 5 && written.seconds <= QDateTime::currentSecsSinceEpoch() + 5);

  // The enrolment block: the QR code of the enrolment URI and the secret itself.
  QCOMPARE(dashboard->secret(), std::optional<QString>(secret));
  QVERIFY(dashboard->enrolmentBlock()->isVisible());
  QVERIFY(dashboard->qrCode()->isVisible());
  // The code keeps a fixed size whatever the window.
  QCOMPARE(dashboard->qrCode()->size(), QSize(180, 180));
  const QString uri = AdminDashboard::_otpauth(secret);
  // In the label, ':' is sent as %3A and '@' as %40; the query fixes SHA1, six digits and a
  // 30-second period.
  QCOMPARE(uri, QStringLiteral("otpauth://totp/Orvessa%3A") +
                    QString(adminEmail()).replace(QLatin1Char('@'), QStringLiteral("%40")) +
                    QStringLiteral("?secret=") + secret +
                    QStringLiteral("&issuer=Orvessa&algorithm=SHA1&digits=6&period=30"));
  // Decoding at ratios 1, 1.5 and 2 checks the code reads at each density, with exactly one symbol
  // found each time.
  for (const qreal dpr : {1.0, 1.5, 2.0}) {
    QCOMPARE(orvessa::test::decodeQr(drawnQr(dashboard->qrCode(), dpr)), QStringList{uri});
  }
  auto* secretText = dashboard->findChild<QLabel*>(QStringLiteral("secret"));
  QCOMPARE(secretText->text(), secret);
  QVERIFY(secretText->textInteractionFlags() & Qt::TextSelectableByMouse);
  QVERIFY(!dashboard->errorLabel()->isVisible());

  // The code field: six characters at most, a paste cut to its first six, digits asked for,
  // the text shown.
  tavrel::TextField* field = dashboard->codeField();
  QCOMPARE(field->label(), QStringLiteral("Authentication code"));
  QCOMPARE(field->inputKind(), tavrel::InputKind::number);
  QVERIFY(!field->isObscured());
  // insert acts as a paste of eight digits, which the field cuts to the first six.
  field->editor()->insert(QStringLiteral("12345678"));
  QCOMPARE(field->text(), QStringLiteral("123456"));
  // A seventh typed digit is dropped once six are there.
  QTest::keyClick(field->editor(), Qt::Key_9);
  QCOMPARE(field->text(), QStringLiteral("123456"));

  // Reopening before a code is accepted offers the same secret and writes nothing.
  {
    // This second page lives only in the block and is destroyed at its end, before the wrong codes
    // go to the first page.
    auto again = open();
    QTRY_VERIFY_WITH_TIMEOUT(!again->busy(), 20000);
    QCOMPARE(again->secret(), std::optional<QString>(secret));
    QVERIFY(again->enrolmentBlock()->isVisible());
    // Equal records, updatedAt included, show the reopening wrote nothing.
    QCOMPARE(totpRecord(), record);
  }

  // A wrong code: the message under the field, the text kept, any number of tries.
  const QString wrong = wrongCode(secret);
  // Two rounds show that a refusal neither locks the page nor clears the field.
  for (int attempt = 0; attempt < 2; ++attempt) {
    enter(*dashboard, wrong);
    QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
    QCOMPARE(dashboard->errorLabel()->text(), QStringLiteral("That code is wrong. Try again."));
    QVERIFY(dashboard->errorLabel()->isVisible());
    QCOMPARE(field->text(), wrong);
    QVERIFY(dashboard->enrolmentBlock()->isVisible());
    QVERIFY(!dashboard->unlocked());
  }
  // Blanks around a code leave it too short; one inside matches nothing.
  const QString right = orvessa::admin_detail::totp(secret, 0, fixedClock);
  // Both entries are six characters, so the field's limit lets them in; the first is five digits
  // without its leading blank, the second has a blank among its digits.
  for (const QString& entry :
       {QStringLiteral(" ") + right.left(5), right.left(3) + QStringLiteral(" ") + right.mid(3, 2)}) {
    enter(*dashboard, entry);
    QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
    QVERIFY(!dashboard->unlocked());
  }
  // Refused codes write nothing.
  QCOMPARE(totpRecord(), record);

  // The code of the step before is accepted: enrolled true, rewritten whole, the list read
  // (still empty), the field cleared.
  enter(*dashboard, orvessa::admin_detail::totp(secret, -1, fixedClock));
  QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
  // busy turns true at the click, before the write and the list read return.
  QVERIFY(dashboard->busy());
  QVERIFY(dashboard->spinner()->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  QVERIFY(dashboard->unlocked());
  QVERIFY(dashboard->enrolled());
  QCOMPARE(field->text(), QString());
  record = totpRecord();
  // Size 4 rules out any field added or left over by the rewrite.
  QCOMPARE(record.size(), 4);
  QCOMPARE(record.value(QStringLiteral("enrolled")), QVariant(true));
  QCOMPARE(record.value(QStringLiteral("secret")), QVariant(secret));
  QCOMPARE(record.value(QStringLiteral("email")), QVariant(adminEmail()));
  const auto enrolledAt = record.value(QStringLiteral("updatedAt")).value<Timestamp>();
  // Pairs compare seconds first, then nanoseconds, so a write within the same second still counts
  // as later.
  QVERIFY(std::pair(enrolledAt.seconds, enrolledAt.nanoseconds) > std::pair(written.seconds, written.nanoseconds));
  // No customers yet: the text of "adminEmpty" and no heading.
  QVERIFY(dashboard->emptyLabel());
  QVERIFY(dashboard->emptyLabel()->isVisible());
  QCOMPARE(dashboard->emptyLabel()->text(), QStringLiteral("No customers yet."));
  // With no customers the list is not created, so its accessor returns null.
  QVERIFY(!dashboard->usersList());

  // A later opening: no enrolment block; the code still asked for.
  auto later = open();
  QTRY_VERIFY_WITH_TIMEOUT(!later->busy(), 20000);
  QVERIFY(later->enrolled());
  QVERIFY(!later->enrolmentBlock()->isVisible());
  QVERIFY(later->codeField()->isVisible());
  QVERIFY(!later->unlocked());
}

// The two lastLoginAt values differ only by 1000 ns, 5000 against 6000, so the order has to use
// nanoseconds as well as seconds.
void TestAdminDashboard::listShowsNewestLoginFirst() {
  const QString older = seedUser("older", {{QStringLiteral("uid"), QStringLiteral("placeholder")},
                                           {QStringLiteral("name"), QStringLiteral("Noa Levi")},
                                           {QStringLiteral("email"), QStringLiteral("noa@example.com")},
                                           {QStringLiteral("phone"), QStringLiteral("+972 50 000 0001")},
                                           {QStringLiteral("provider"), QStringLiteral("password,google.com")},
                                           {QStringLiteral("createdAt"), stamp(1600000000)},
                                           {QStringLiteral("lastLoginAt"), stamp(1700000000, 5000)}});
  // No lastLoginAt: this account sorts after both that have one.
  const QString never = seedUser("never", {{QStringLiteral("email"), QStringLiteral("dana@example.com")},
                                           {QStringLiteral("provider"), QStringLiteral("firebase")}});
  const QString newer =
      seedUser("newer", {{QStringLiteral("name"), QStringLiteral("Eli")},
                         {QStringLiteral("lastLoginAt"), stamp(1700000000, 6000)},
                         {QStringLiteral("photoUrl"), QStringLiteral("https://example.com/eli.png")}});
  // Each seedUser left its new account signed in; the console must be opened as the administrator.
  signInAdmin();
  // Taken before opening, to show the page writes nothing when already enrolled.
  const DocumentData record = totpRecord();

  auto dashboard = open();
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  // The record is the one the first test enrolled, so the current code of its secret unlocks the
  // page.
  enter(*dashboard, codeNow());
  QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  QVERIFY(dashboard->unlocked());
  // Already enrolled: nothing written.
  QCOMPARE(totpRecord(), record);

  QStringList order;
  // users() holds the documents in display order; their ids are the uids seedUser returned.
  for (const auto& doc : dashboard->users()) order << doc.id;
  QCOMPARE(order, (QStringList{newer, older, never}));

  tavrel::VirtualList* list = dashboard->usersList();
  QVERIFY(list && list->isVisible());
  // Four items: the heading at index 0, then one card per customer.
  QCOMPARE(list->count(), 4);
  auto* heading = qobject_cast<QLabel*>(list->itemWidget(0));
  QCOMPARE(heading->text(), QStringLiteral("Customers (3)"));
  QCOMPARE(heading->font().bold(), true);

  QWidget* first = list->itemWidget(1);
  QCOMPARE(texts(first, "cardTitle"), QStringLiteral("Eli"));
  QCOMPARE(first->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("E"));
  // An address photo counts for the photo line, though the avatar shows the letter.
  QCOMPARE(texts(first, "photoLine"), QStringLiteral("Photo: yes"));

  QWidget* second = list->itemWidget(2);
  // Rows come in a fixed order joined by newlines; missing fields show the em dash, User ID shows
  // the stored uid field rather than the document id, and times are formatted with the same _time
  // so the text does not depend on the zone.
  QCOMPARE(texts(second, "rows"),
           QStringList({QStringLiteral("Full name: Noa Levi"), QStringLiteral("Email: noa@example.com"),
                        QStringLiteral("Phone: +972 50 000 0001"), QStringLiteral("Date of birth: \u2014"),
                        QStringLiteral("Country: \u2014"), QStringLiteral("City: \u2014"),
                        QStringLiteral("Full address: \u2014"), QStringLiteral("User ID: placeholder"),
                        QStringLiteral("Sign-in method: Email and password, Google"),
                        QStringLiteral("Created: ") + AdminDashboard::_time(stamp(1600000000)),
                        QStringLiteral("Last login: ") + AdminDashboard::_time(stamp(1700000000)),
                        QStringLiteral("Last update: \u2014")})
               .join(QLatin1Char('\n')));
  // A document without any photo field gives Photo: no.
  QCOMPARE(texts(second, "photoLine"), QStringLiteral("Photo: no"));

  // No name: the e-mail as title and its letter; no uid field: the document id.
  QWidget* third = list->itemWidget(3);
  QCOMPARE(texts(third, "cardTitle"), QStringLiteral("dana@example.com"));
  QCOMPARE(third->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("D"));
  // The trailing newline anchors the match to the whole row, so a longer id would not pass.
  QVERIFY(texts(third, "rows").contains(QStringLiteral("User ID: ") + never + QLatin1Char('\n')));
  // firebase alone gives an empty label, which the row shows as the em dash.
  QVERIFY(texts(third, "rows").contains(QStringLiteral("Sign-in method: \u2014\n")));
}

// Columns: the stored record, whether the console must replace its secret, and whether the
// enrolment block shows.
void TestAdminDashboard::recordAsStored_data() {
  QTest::addColumn<DocumentData>("stored");
  QTest::addColumn<bool>("newSecret");
  QTest::addColumn<bool>("enrolmentShown");
  const QString secret = QStringLiteral("JBFHX9CSUMMI2IFV");
  // Each record carries an old address and an extra field, so a replaced record is told apart by
  // its size and its email.
  const auto record = [](const QVariant& enrolled, const QVariant& storedSecret) {
    DocumentData data{{QStringLiteral("enrolled"), enrolled},
                      {QStringLiteral("email"), QStringLiteral("old@x")},
                      {QStringLiteral("extra"), QStringLiteral("left from elsewhere")}};
    if (storedSecret.isValid()) data.insert(QStringLiteral("secret"), storedSecret);
    return data;
  };
  QTest::addRow("enrolled with a secret") << record(true, secret) << false << false;
  // An empty secret counts as none: a new one is written even though enrolled is true.
  QTest::addRow("enrolled with an empty secret") << record(true, QString()) << true << true;
  // Only the boolean true counts as enrolled: the text true and the number 1 bring back the
  // enrolment block, yet the stored secret is kept and nothing is written.
  QTest::addRow("enrolled as the text true") << record(QStringLiteral("true"), secret) << false << true;
  QTest::addRow("enrolled as 1") << record(1, secret) << false << true;
  QTest::addRow("not enrolled, no secret") << record(false, QVariant()) << true << true;
  // A null secret is treated like a missing one.
  QTest::addRow("not enrolled, null secret") << record(false, QVariant::fromValue(nullptr)) << true << true;
}

void TestAdminDashboard::recordAsStored() {
  QFETCH(DocumentData, stored);
  QFETCH(bool, newSecret);
  QFETCH(bool, enrolmentShown);
  // Written as the administrator, whom init signed in.
  writeTotp(stored);
  const DocumentData before = totpRecord();
  auto dashboard = open();
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  // No row here is an error; wrong kinds of enrolled or secret lead to enrolment, unlike a numeric
  // secret in the next test.
  QVERIFY(!dashboard->error());
  QCOMPARE(dashboard->enrolmentBlock()->isVisible(), enrolmentShown);
  const DocumentData after = totpRecord();
  if (!newSecret) {
    QCOMPARE(after, before);
    // The page offers the stored secret unchanged.
    QCOMPARE(dashboard->secret(), std::optional<QString>(QStringLiteral("JBFHX9CSUMMI2IFV")));
    return;
  }
  // Replaced whole: the four fields only, not enrolled, this deployment's address.
  QCOMPARE(after.size(), 4);
  QCOMPARE(after.value(QStringLiteral("enrolled")), QVariant(false));
  QCOMPARE(after.value(QStringLiteral("email")), QVariant(adminEmail()));
  QCOMPARE(after.value(QStringLiteral("secret")).toString().size(), 16);
  QCOMPARE(dashboard->secret(), std::optional<QString>(after.value(QStringLiteral("secret")).toString()));
  // The code shown carries the new secret, not the stored one.
  QCOMPARE(orvessa::test::decodeQr(drawnQr(dashboard->qrCode(), 1.0)),
           QStringList{AdminDashboard::_otpauth(*dashboard->secret())});
}

void TestAdminDashboard::secretOfTheWrongKindFails() {
  // A number where the secret text belongs makes the page fail instead of replacing the record.
  writeTotp({{QStringLiteral("secret"), 42}, {QStringLiteral("enrolled"), false}});
  const DocumentData before = totpRecord();
  auto dashboard = open();
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  QCOMPARE(dashboard->errorLabel()->text(), QStringLiteral("Could not open the admin page."));
  QVERIFY(dashboard->errorLabel()->isVisible());
  QVERIFY(!dashboard->enrolmentBlock()->isVisible());
  QVERIFY(!dashboard->secret());
  // Verify does nothing, even with the right code for some secret.
  enter(*dashboard, QStringLiteral("123456"));
  QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
  // busy stays false right after the click: the button starts no work while the page shows its
  // load failure.
  QVERIFY(!dashboard->busy());
  QVERIFY(!dashboard->unlocked());
  QCOMPARE(dashboard->errorLabel()->text(), QStringLiteral("Could not open the admin page."));
  QCOMPARE(totpRecord(), before);
}

void TestAdminDashboard::nonAdministratorIsRefused() {
  writeTotp({{QStringLiteral("secret"), QStringLiteral("JBFHX9CSUMMI2IFV")}, {QStringLiteral("enrolled"), true}});
  // The new customer account is now the signed-in one, and the access rules refuse it the record,
  // as the next line shows before the page tries.
  orvessa::test::signUpNew("customer");
  QCOMPARE(orvessa::test::failureOf(CloudDatabase::get(AdminDashboard::_totpDoc())),
           QStringLiteral("permission-denied"));
  auto dashboard = open(QStringLiteral("he"));
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  // The expected text is looked up by key in the Hebrew strings, so the check follows the
  // translation.
  QCOMPARE(dashboard->errorLabel()->text(), I18n(QStringLiteral("he")).t(QStringLiteral("adminLoadFail")));
  QVERIFY(!dashboard->secret());
  QVERIFY(!dashboard->enrolmentBlock()->isVisible());
}

void TestAdminDashboard::listThatCannotBeReadShowsTheFailure() {
  writeTotp({{QStringLiteral("secret"), QStringLiteral("JBFHX9CSUMMI2IFV")}, {QStringLiteral("enrolled"), true}});
  auto dashboard = open();
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  // Loaded as the administrator, so the page already holds the stored secret.
  QVERIFY(!dashboard->error());
  // The account changes under the open page: the right code, but the list is refused.
  orvessa::test::signUpNew("switched");
  // The code is right for the secret loaded earlier; only the list read, now made as the customer,
  // is refused.
  enter(*dashboard, orvessa::admin_detail::totp(QStringLiteral("JBFHX9CSUMMI2IFV"), 0, fixedClock));
  QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  // The page stays locked, with the code field and the load message, and the button stays enabled
  // for another try.
  QVERIFY(!dashboard->unlocked());
  QVERIFY(dashboard->codeField()->isVisible());
  QCOMPARE(dashboard->errorLabel()->text(), QStringLiteral("Could not open the admin page."));
  QVERIFY(dashboard->verifyButton()->isEnabled());
}

void TestAdminDashboard::documentsThatCannotBeShownStillList() {
  // Fields of every wrong kind.
  const QString wrongKinds =
      seedUser("kinds", {{QStringLiteral("name"), 42},
                         {QStringLiteral("phone"), true},
                         {QStringLiteral("email"), QVariantMap{{QStringLiteral("a"), 1}}},
                         {QStringLiteral("birthday"), QVariantList{1, 2}},
                         {QStringLiteral("country"), 1.5},
                         {QStringLiteral("city"), QByteArray("\x01\x02")},
                         {QStringLiteral("address"), stamp(1)},
                         {QStringLiteral("photoData"), 7},
                         {QStringLiteral("uid"), QVariantMap{{QStringLiteral("x"), QStringLiteral("y")}}},
                         {QStringLiteral("provider"), 5},
                         {QStringLiteral("createdAt"), QStringLiteral("garbage")},
                         {QStringLiteral("lastLoginAt"), true},
                         {QStringLiteral("updatedAt"), QVariantMap{}}});
  // Nothing at all.
  const QString empty = seedUser("empty", {});
  // Huge texts, one of them with many line breaks, and a long word.
  const QString huge = seedUser("huge", {{QStringLiteral("name"), QString(200000, QLatin1Char('N'))},
                                         {QStringLiteral("address"), QStringLiteral("line\n").repeated(20000)},
                                         {QStringLiteral("email"), QString(5000, QLatin1Char('e'))},
                                         {QStringLiteral("lastLoginAt"), stamp(1000)}});
  // A photo of about 1 MB in base64 (near the most a document of the database can hold,
  // 1 MiB), photos that are no pictures.
  const QString photo = noisePhoto(505);
  // 505 × 505 = 255,025 pixels at about three bytes each come to some 765,000 bytes, about
  // 1,020,000 characters of base64.
  QVERIFY(photo.size() > 1'000'000);
  const QString withPhoto = seedUser("photo", {{QStringLiteral("name"), QStringLiteral("Pic")},
                                               {QStringLiteral("photoData"), photo},
                                               {QStringLiteral("lastLoginAt"), stamp(2000)}});
  const QString notBase64 = seedUser("notbase64", {{QStringLiteral("name"), QStringLiteral("Bad")},
                                                   {QStringLiteral("photoData"), QStringLiteral("not base64!!")},
                                                   {QStringLiteral("lastLoginAt"), stamp(3000)}});
  const QString notPicture =
      seedUser("notpicture", {{QStringLiteral("name"), QStringLiteral("Zed")},
                              {QStringLiteral("photoData"), QString::fromLatin1(QByteArray("plain text").toBase64())},
                              {QStringLiteral("lastLoginAt"), stamp(4000)}});
  signInAdmin();

  auto dashboard = open();
  // Narrowed after opening, so cards have to wrap and stay within 420 px.
  dashboard->resize(420, 800);
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  enter(*dashboard, codeNow());
  QTest::mouseClick(dashboard->verifyButton(), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!dashboard->busy(), 20000);
  QVERIFY(dashboard->unlocked());
  tavrel::VirtualList* list = dashboard->usersList();
  // The count includes customers seeded by earlier tests.
  const int count = static_cast<int>(dashboard->users().size());
  QCOMPARE(list->count(), count + 1);

  QHash<QString, int> position;
  // Index i + 1, since item 0 is the heading.
  for (int i = 0; i < count; ++i) position.insert(dashboard->users()[i].id, i + 1);
  const auto card = [&](const QString& uid) {
    // Brings the item into view before its widget is read.
    list->scrollToItem(position.value(uid));
    QWidget* w = list->itemWidget(position.value(uid));
    return w;
  };

  // Every card builds, from the top to the bottom and back.
  for (int i = 0; i <= count; ++i) {
    list->scrollToItem(i);
    QVERIFY(list->itemWidget(i));
  }
  list->verticalScrollBar()->setValue(0);

  QWidget* kinds = card(wrongKinds);
  QVERIFY(kinds);
  const QString kindRows = texts(kinds, "rows");
  // Each text field of a wrong kind shows the em dash instead of a converted value.
  QVERIFY(
      kindRows.startsWith(QStringLiteral("Full name: \u2014\nEmail: \u2014\nPhone: \u2014\nDate of birth: \u2014\n"
                                         "Country: \u2014\nCity: \u2014\nFull address: \u2014\n")));
  // A map in uid is shown as compact JSON.
  QVERIFY(kindRows.contains(QStringLiteral("User ID: {\"x\":\"y\"}\n")));
  // A number in provider is shown as its digits.
  QVERIFY(kindRows.contains(QStringLiteral("Sign-in method: 5\n")));
  // Time fields of wrong kinds, here text, a boolean and an empty map, give the em dash.
  QVERIFY(kindRows.endsWith(QStringLiteral("Created: \u2014\nLast login: \u2014\nLast update: \u2014")));
  // name is a number and email a map, so there is no letter to take: a question mark.
  QCOMPARE(kinds->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("?"));

  QWidget* nothing = card(empty);
  QCOMPARE(texts(nothing, "cardTitle"), QString());
  QCOMPARE(nothing->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("?"));
  // An empty document falls back to its document id for User ID.
  QVERIFY(texts(nothing, "rows").contains(QStringLiteral("User ID: ") + empty + QLatin1Char('\n')));

  // Huge texts are cut, so the card stays a card and not a wall.
  QWidget* big = card(huge);
  // The 200,000-character name is cut to 300 characters followed by an ellipsis.
  QCOMPARE(texts(big, "cardTitle"), QString(300, QLatin1Char('N')) + QStringLiteral("\u2026"));
  QCOMPARE(big->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("N"));
  // Line breaks become U+2028 line separators, and the address is cut with an ellipsis.
  QVERIFY(texts(big, "rows").contains(QStringLiteral("Full address: line\u2028line\u2028line\u2026\n")));
  // Height under 1200 px and width within the 420 px window.
  QVERIFY(big->height() < 1200);
  QVERIFY(big->width() <= 420);

  // The stored photo arrives in the avatar; the two that are no pictures keep their letters.
  QWidget* pictured = card(withPhoto);
  auto* avatar = pictured->findChild<tavrel::CircleAvatar*>();
  // The photo is set on the avatar after the card appears, so the check waits up to 10 s; a width
  // of at most 80 shows the 505-pixel image was scaled down.
  QTRY_VERIFY_WITH_TIMEOUT(!avatar->image().isNull(), 10000);
  QVERIFY(avatar->image().width() <= 80);
  QCOMPARE(texts(pictured, "photoLine"), QStringLiteral("Photo: yes"));
  // Text that is not base64 leaves the avatar on the name's letter.
  QCOMPARE(card(notBase64)->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("B"));
  // Photo: yes follows from the field being present, not from it holding a picture.
  QCOMPARE(texts(card(notPicture), "photoLine"), QStringLiteral("Photo: yes"));
  QCOMPARE(card(notPicture)->findChild<tavrel::CircleAvatar*>()->text(), QStringLiteral("Z"));
  // The picture is kept for scrolling back.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  QVERIFY(!card(withPhoto)->findChild<tavrel::CircleAvatar*>()->image().isNull());
}

void TestAdminDashboard::closingThePageEndsItsState() {
  // A record that makes the console write a new secret.
  writeTotp({{QStringLiteral("secret"), QString()}, {QStringLiteral("enrolled"), true}});
  // The console is pushed above this root widget, so there is a page to go back to.
  tavrel::Navigator navigator(new QWidget());
  navigator.resize(1280, 720);
  navigator.show();
  // QPointer turns null when the page is deleted, which is how its closing is seen.
  QPointer<AdminDashboard> dashboard = new AdminDashboard(I18n(QStringLiteral("ar")));
  navigator.push(dashboard);
  // Ends the push transition at once, so the page is in place before back is clicked.
  navigator.finishTransition();
  QCOMPARE(tavrel::Navigator::of(dashboard), &navigator);
  // The back arrow closes the page while its read is still on the way.
  auto* back = dashboard->findChild<tavrel::BackButton*>(QStringLiteral("back"));
  QVERIFY(back->isVisible());
  QVERIFY(dashboard->busy());
  QTest::mouseClick(back, Qt::LeftButton);
  // Closing deletes the page.
  QTRY_VERIFY(dashboard.isNull());
  // Only the root widget remains.
  QVERIFY(!navigator.canPop());
  // The write it started completes all the same.
  QTRY_VERIFY_WITH_TIMEOUT(totpRecord().value(QStringLiteral("secret")).toString().size() == 16, 20000);
  QCOMPARE(totpRecord().value(QStringLiteral("enrolled")), QVariant(false));
}

// QTEST_MAIN creates the QApplication that these widgets need, where the cards test runs without
// one.
QTEST_MAIN(TestAdminDashboard)
#include "tst_admin_dashboard.moc"
