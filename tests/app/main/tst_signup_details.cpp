// The sign-up details screen driven like a user does, against localcloud: what it shows, what it
// stored, and how often it updated the account's display name (counted at a proxy).

#include <QScrollBar>
#include <QTest>

#include "app/main/app_dates.h"
#include "app/main/mark.h"
#include "app/main/signup_details_screen.h"
#include "app/profile_store.h"
#include "form_fixture.h"
#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/scroll_column.h"

using namespace orvessa;
using namespace orvessa::testing;
using tavrel::CloudAuth;
using tavrel::CloudUser;
using tavrel::testing::await;

namespace {

// A sign-up details screen alone in a window like the runner's.
struct Shown {
  // Builds the translator and the window from the same language, then puts the screen in the
  // window's layout and shows it. The exposure result is kept in `exposed`, so each test can check
  // it with QVERIFY.
  Shown(const CloudUser& user, const UserProfile& profile, const QString& lang = QStringLiteral("en"),
        QSize size = QSize(800, 1000))
      : i18n(lang), window(formWindow(lang, size)) {
    // The first callback counts refresh presses and the second records each finished profile. Both
    // capture `this`, so a Shown must stay where it was built and must not be copied or moved. The
    // screen's parent is the window, so destroying `window` destroys the screen too.
    screen = new SignupDetailsScreen(
        user, i18n, profile, [this] { ++refreshes; }, [this](const UserProfile& p) { done.append(p); }, window.get());
    window->layout()->addWidget(screen);
    window->show();
    exposed = QTest::qWaitForWindowExposed(window.get());
  }
  // Clicks the same "mainButton" whose text mainText reads, so a test can watch the label change
  // after a save.
  void save() { QTest::mouseClick(button(screen, "mainButton"), Qt::LeftButton); }
  QString mainText() const { return button(screen, "mainButton")->text(); }

  // `i18n` is declared before `window`, and members are destroyed in reverse order. So the window,
  // and the screen that was given `i18n`, are gone before `i18n` is.
  I18n i18n;
  std::unique_ptr<QWidget> window;
  SignupDetailsScreen* screen = nullptr;
  // Gets one entry per profile the screen reports as finished. The tests expect either none or
  // exactly one.
  QList<UserProfile> done;
  int refreshes = 0;
  bool exposed = false;
};

// A profile the gate would load for a new Google account: a name, nothing else.
UserProfile bare(const QString& name, const QString& email = QString()) {
  // The e-mail defaults to empty. The address is always "1 Herzl St", which the first test expects
  // back unchanged in the saved profile.
  return UserProfile(UserProfile::Fields{.name = name, .email = email, .address = QStringLiteral("1 Herzl St")});
}

// Pads phone and city with spaces. The first test expects the saved values trimmed, "050 123 4567"
// and "Haifa". The country is typed without padding.
void fillTheRest(Shown& shown) {
  type(shown.screen, "phone", QStringLiteral(" 050 123 4567 "));
  type(shown.screen, "country", QStringLiteral("Israel"));
  type(shown.screen, "city", QStringLiteral("Haifa "));
}

}  // namespace

// All tests share one CloudForForms. init and cleanup reset its per-test state, so rows can run in
// any order.
class TestSignupDetails : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void savesTheAccountsAddressWhenTheProfileHasNone();
  void missingDetailsWriteNothing_data();
  void missingDetailsWriteNothing();
  void displayNameOnlyWhenItDiffers_data();
  void displayNameOnlyWhenItDiffers();
  void failedSaveShowsItsOwnText();
  void failedDisplayNameLeavesTheProfileSaved();
  void topPadding_data();
  void topPadding();
  void badInputKeepsTheLayout();

 private:
  std::unique_ptr<CloudForForms> _cloud;
};

void TestSignupDetails::initTestCase() {
  // The cloud starts once for the whole run. If it cannot start, the error text becomes the
  // failure message and no test runs.
  _cloud = std::make_unique<CloudForForms>(QStringLiteral("demo-orvessa-signup"));
  QString error;
  QVERIFY2(_cloud->start(&error), qPrintable(error));
}

// Zeroes the proxy's request counts, so each count(kUpdate) covers only the current test.
void TestSignupDetails::init() { _cloud->proxy().resetCounts(); }

// Clears failures injected with failPath so they do not reach the next test, and signs out so the
// next signUp starts fresh.
void TestSignupDetails::cleanup() {
  _cloud->proxy().clearFailures();
  _cloud->signOut();
}

void TestSignupDetails::savesTheAccountsAddressWhenTheProfileHasNone() {
  const QString email = orvessa::test::uniqueEmail("details");
  const CloudUser user = _cloud->signUp(email);
  // Uses Hebrew and a name padded with spaces. The field must show the name untouched, while the
  // save must store it trimmed.
  Shown shown(user, bare(QStringLiteral("  Dana Levi ")), QStringLiteral("he"));
  QVERIFY(shown.exposed);
  tavrel::TextField* emailField = field(shown.screen, "email");
  QCOMPARE(emailField->text(), email);
  QVERIFY(emailField->isReadOnly());
  // Read-only: typing changes nothing, but the text can be selected.
  QTest::keyClicks(emailField->editor(), QStringLiteral("xyz"));
  QCOMPARE(emailField->text(), email);
  emailField->editor()->selectAll();
  QCOMPARE(emailField->editor()->selectedText(), email);
  QCOMPARE(field(shown.screen, "name")->text(), QStringLiteral("  Dana Levi "));
  // Until a date is picked, the birthday field shows the translated "birthday" text as its
  // placeholder.
  QCOMPARE(birthdayField(shown.screen)->shownText(), shown.i18n.t(QStringLiteral("birthday")));

  fillTheRest(shown);
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1988, 11, 30)));
  QCOMPARE(birthdayField(shown.screen)->shownText(), formatAppDate(shown.i18n, QDate(1988, 11, 30)));
  shown.save();
  // Checked right after the click, before the event loop runs. The screen is already busy,
  // labelled "uploading" and disabled, so the save continues asynchronously.
  QVERIFY(shown.screen->isBusy());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("uploading")));
  QVERIFY(!button(shown.screen, "mainButton")->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(shown.done.size(), 1, 20000);

  // The saved profile has name, phone and city trimmed and the birthday in ISO form, for example
  // 30 Nov 1988 becomes "1988-11-30". The address is kept from the loaded profile.
  const UserProfile saved = shown.done.first();
  QCOMPARE(saved.email(), email);
  QCOMPARE(saved.name(), QStringLiteral("Dana Levi"));
  QCOMPARE(saved.phone(), QStringLiteral("050 123 4567"));
  QCOMPARE(saved.city(), QStringLiteral("Haifa"));
  QCOMPARE(saved.birthday(), QStringLiteral("1988-11-30"));
  QCOMPARE(saved.address(), QStringLiteral("1 Herzl St"));
  // The cloud document under the account's uid holds the same trimmed values as the profile passed
  // to the callback.
  const auto stored = _cloud->document(user.uid);
  QVERIFY(stored);
  QCOMPARE(stored->value(QStringLiteral("email")).toString(), email);
  QCOMPARE(stored->value(QStringLiteral("name")).toString(), QStringLiteral("Dana Levi"));
  QCOMPARE(stored->value(QStringLiteral("birthday")).toString(), QStringLiteral("1988-11-30"));
  // The account's display name becomes the trimmed name. After that the screen leaves its busy
  // state with no error shown.
  QCOMPARE(CloudAuth::instance().currentUser()->displayName, QStringLiteral("Dana Levi"));
  QTRY_VERIFY(!shown.screen->isBusy());
  QCOMPARE(shownError(shown.screen), std::optional<QString>());
}

// Each row leaves out one required value: an empty account e-mail, a stored birthday not in ISO
// form, or a city made only of blanks.
void TestSignupDetails::missingDetailsWriteNothing_data() {
  QTest::addColumn<QString>("accountEmail");
  QTest::addColumn<QString>("storedBirthday");
  QTest::addColumn<QString>("blankField");
  QTest::addRow("no e-mail anywhere") << ""
                                      << "1990-05-17"
                                      << "";
  QTest::addRow("a stored birthday that is no date") << "x@example.com"
                                                     << "17/05/1990"
                                                     << "";
  QTest::addRow("a city of blanks") << "x@example.com"
                                    << "1990-05-17"
                                    << "city";
}

void TestSignupDetails::missingDetailsWriteNothing() {
  QFETCH(QString, accountEmail);
  QFETCH(QString, storedBirthday);
  QFETCH(QString, blankField);
  const CloudUser signedIn = _cloud->signUp(orvessa::test::uniqueEmail("missing"));
  // A copy of the signed-in user with the e-mail taken from the row, so the screen sees that row's
  // e-mail for the account.
  CloudUser user = signedIn;
  user.email = accountEmail;
  UserProfile profile = bare(QStringLiteral("Dana")).copyWith({.birthday = storedBirthday});
  // The pending slot is filled under uid "earlier" first, to prove a refused save leaves it
  // unchanged.
  ProfileStore::pendingProfile.fill(QStringLiteral("earlier"), bare(QStringLiteral("Earlier")));
  Shown shown(user, profile);
  QVERIFY(shown.exposed);
  QCOMPARE(field(shown.screen, "email")->text(), accountEmail);
  // "17/05/1990" does not parse as an ISO date, so the screen loads no birthday and shows the
  // placeholder. "1990-05-17" loads.
  const bool validDate = QDate::fromString(storedBirthday, Qt::ISODate).isValid();
  QCOMPARE(shown.screen->birthday().has_value(), validDate);
  if (!validDate) QCOMPARE(birthdayField(shown.screen)->shownText(), shown.i18n.t(QStringLiteral("birthday")));
  type(shown.screen, "phone", QStringLiteral("050"));
  type(shown.screen, "country", QStringLiteral("Israel"));
  // Space, no-break space, space: this must count as blank just like plain spaces.
  type(shown.screen, "city",
       blankField == QLatin1String("city") ? QStringLiteral(" \u00a0 ") : QStringLiteral("Haifa"));
  shown.save();
  // A missing value shows the registerHint text and writes nothing: no callback, no document, no
  // display-name request, and the label returns to "register".
  QTRY_COMPARE(shownError(shown.screen), std::optional<QString>(shown.i18n.t(QStringLiteral("registerHint"))));
  QVERIFY(!shown.screen->isBusy());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("register")));
  QVERIFY(shown.done.isEmpty());
  QVERIFY(!_cloud->document(user.uid));
  QCOMPARE(_cloud->proxy().count(kUpdate), 0);
  // The pending slot keeps what it held.
  QCOMPARE(ProfileStore::pendingProfile.uid(), QStringLiteral("earlier"));
}

// `updates` is how many display-name requests the proxy should see during the save.
void TestSignupDetails::displayNameOnlyWhenItDiffers_data() {
  QTest::addColumn<QString>("accountName");
  QTest::addColumn<QString>("typedName");
  QTest::addColumn<int>("updates");
  QTest::addRow("already equal") << "Dana Levi"
                                 << "Dana Levi" << 0;
  // The typed name equals the account's name once trimmed, so no update is sent.
  QTest::addRow("equal once trimmed") << "Dana Levi"
                                      << " Dana Levi  " << 0;
  QTest::addRow("differs") << "Dana"
                           << "Dana Levi" << 1;
  QTest::addRow("the account has none") << ""
                                        << "Dana Levi" << 1;
}

void TestSignupDetails::displayNameOnlyWhenItDiffers() {
  QFETCH(QString, accountName);
  QFETCH(QString, typedName);
  QFETCH(int, updates);
  _cloud->signUp(orvessa::test::uniqueEmail("name"));
  // An empty row value leaves the new account with no display name, so one update is expected.
  if (!accountName.isEmpty()) await(CloudAuth::instance().updateDisplayName(accountName));
  const CloudUser user = *CloudAuth::instance().currentUser();
  QCOMPARE(user.displayName, accountName);
  // Resets the counts after setup, so the update made here to set up the account is not counted.
  _cloud->proxy().resetCounts();

  Shown shown(user, bare(QString()));
  QVERIFY(shown.exposed);
  type(shown.screen, "name", typedName);
  fillTheRest(shown);
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1990, 5, 17)));
  shown.save();
  QTRY_COMPARE_WITH_TIMEOUT(shown.done.size(), 1, 20000);
  QCOMPARE(_cloud->proxy().count(kUpdate), updates);
  // In every row the account ends up named "Dana Levi", whether or not a request was needed.
  QCOMPARE(CloudAuth::instance().currentUser()->displayName, QStringLiteral("Dana Levi"));
}

void TestSignupDetails::failedSaveShowsItsOwnText() {
  _cloud->signUp(orvessa::test::uniqueEmail("refused"));
  // Another account's document: the access rules refuse the write.
  CloudUser other = *CloudAuth::instance().currentUser();
  other.uid = QStringLiteral("someone-else");
  const UserProfile profile = bare(QStringLiteral("Dana"))
                                  .copyWith({.phone = QStringLiteral("050"),
                                             .birthday = QStringLiteral("1990-05-17"),
                                             .country = QStringLiteral("Israel"),
                                             .city = QStringLiteral("Haifa")});
  // Gets the expected message by running the same refused save directly through ProfileStore. The
  // screen must show exactly this text.
  QString expected;
  try {
    // The e-mail is set to the account's, as the screen's saved profile carries the account's
    // e-mail.
    await(ProfileStore().save(other, profile.copyWith({.email = other.email})));
  } catch (const tavrel::PlatformException& failure) {
    expected = failure.message();
  }
  // If the direct save does not throw, `expected` stays empty and the test stops here.
  QVERIFY(!expected.isEmpty());

  Shown shown(other, profile);
  QVERIFY(shown.exposed);
  shown.save();
  // After the refused write the screen is idle and shows the platform's message. The button is
  // enabled again with its "register" label, and no display-name request was made.
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  QCOMPARE(shownError(shown.screen), std::optional<QString>(expected));
  QVERIFY(button(shown.screen, "mainButton")->isEnabled());
  QCOMPARE(shown.mainText(), shown.i18n.t(QStringLiteral("register")));
  QVERIFY(shown.done.isEmpty());
  QCOMPARE(_cloud->proxy().count(kUpdate), 0);
  // The pending slot holds the profile for the next load.
  QCOMPARE(ProfileStore::pendingProfile.uid(), other.uid);
  QVERIFY(ProfileStore::pendingProfile.profile().has_value());
}

void TestSignupDetails::failedDisplayNameLeavesTheProfileSaved() {
  const CloudUser user = _cloud->signUp(orvessa::test::uniqueEmail("noname"));
  // Every update request now answers 400 with this body until clearFailures. The screen shows the
  // body's message as it is, even in Arabic.
  _cloud->proxy().failPath(kUpdate, 400, R"({"error":{"code":400,"message":"TOO_MANY_ATTEMPTS_TRY_LATER"}})");
  Shown shown(user, bare(QStringLiteral("Dana Levi")), QStringLiteral("ar"));
  QVERIFY(shown.exposed);
  fillTheRest(shown);
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1990, 5, 17)));
  shown.save();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  // One failed attempt and no retry. The document was still written before the name step, and the
  // pending slot holds it.
  QCOMPARE(_cloud->proxy().count(kUpdate), 1);
  QCOMPARE(shownError(shown.screen), std::optional<QString>(QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")));
  QVERIFY(shown.done.isEmpty());
  QVERIFY(button(shown.screen, "mainButton")->isEnabled());
  const auto stored = _cloud->document(user.uid);
  QVERIFY(stored);
  QCOMPARE(stored->value(QStringLiteral("city")).toString(), QStringLiteral("Haifa"));
  QCOMPARE(ProfileStore::pendingProfile.uid(), user.uid);
  QCOMPARE(ProfileStore::pendingProfile.profile()->city(), QStringLiteral("Haifa"));

  // Pressing again repeats the whole save, and now it goes through.
  _cloud->proxy().clearFailures();
  // The counts are not reset, so the second full save brings the update count from 1 to 2.
  shown.save();
  QTRY_COMPARE_WITH_TIMEOUT(shown.done.size(), 1, 20000);
  QCOMPARE(_cloud->proxy().count(kUpdate), 2);
}

// The top padding steps from 48 to 64 at 700 pixels wide.
void TestSignupDetails::topPadding_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("top");
  QTest::addRow("700 wide") << 700 << 64;
  QTest::addRow("699 wide") << 699 << 48;
}

void TestSignupDetails::topPadding() {
  QFETCH(int, width);
  QFETCH(int, top);
  // A user with only a uid and no sign-in is enough, since this test only measures layout and
  // presses refresh.
  CloudUser user;
  user.uid = QStringLiteral("nobody");
  Shown shown(user, bare(QStringLiteral("Dana")), QStringLiteral("en"), QSize(width, 1400));
  QVERIFY(shown.exposed);
  settleLayouts();
  SignupDetailsScreen* s = shown.screen;
  const auto box = [s](QWidget* w) { return visibleBox(w, s); };
  // Measured in the screen's coordinates, the mark starts right under the app bar plus the row's
  // padding.
  QCOMPARE(box(s->findChild<Mark*>()).top(), tavrel::AppBar::kHeight + top);
  QCOMPARE(s->scrollColumn()->columnWidget()->width(), 400);
  // The fields in order, 12 apart, the main button 18 below the last.
  QList<QWidget*> fields{field(s, "name"), field(s, "email"),   field(s, "phone"),
                         birthdayField(s), field(s, "country"), field(s, "city")};
  // QRect::bottom() is top + height - 1, so the extra -1 turns it into the empty gap between
  // widgets.
  for (int i = 1; i < fields.size(); ++i) QCOMPARE(box(fields[i]).top() - box(fields[i - 1]).bottom() - 1, 12);
  QCOMPARE(box(button(s, "mainButton")).top() - box(fields.last()).bottom() - 1, 18);
  // The main button is at least 46 pixels high.
  QVERIFY(box(button(s, "mainButton")).height() >= 16 * 2 + 14);
  // Refresh calls its callback once, and its tooltip is the English text.
  QTest::mouseClick(button(s, "refresh"), Qt::LeftButton);
  QCOMPARE(shown.refreshes, 1);
  QCOMPARE(button(s, "refresh")->toolTip(), QStringLiteral("Refresh"));
}

void TestSignupDetails::badInputKeepsTheLayout() {
  const CloudUser user = _cloud->signUp(orvessa::test::uniqueEmail("long"));
  // Hebrew in a narrow 420 by 800 window.
  Shown shown(user, bare(QString()), QStringLiteral("he"), QSize(420, 800));
  QVERIFY(shown.exposed);
  settleLayouts();
  QWidget* column = shown.screen->scrollColumn()->columnWidget();
  const int columnWidth = column->width();
  const QString longText(10000, QLatin1Char('W'));
  // Mixes Latin, Hebrew, Arabic and digits with control characters, a right-to-left override
  // (U+202E) and a right-to-left mark (U+200F).
  const QString mixed = QString::fromUtf16(u"abc שלום 123 مرحبا\u0001\u0007\u202E\u200F end");
  for (const char* name : {"name", "phone", "country", "city"}) {
    tavrel::TextField* f = field(shown.screen, name);
    f->editor()->setFocus();
    f->editor()->insert(longText + mixed);  // as a paste
  }
  QVERIFY(pickDate(shown.window.get(), shown.screen, QDate(1990, 5, 17)));
  shown.save();
  // Waits for the save to end, however it ends, before measuring again.
  QTRY_VERIFY_WITH_TIMEOUT(!shown.screen->isBusy(), 20000);
  settleLayouts();
  // The long text must not widen the column, cause horizontal scrolling or resize the fields.
  QCOMPARE(column->width(), columnWidth);
  QCOMPARE(shown.screen->scrollColumn()->horizontalScrollBar()->maximum(), 0);
  for (const char* name : {"name", "email", "city"}) QCOMPARE(field(shown.screen, name)->width(), columnWidth);
  // An error label, if one is visible, must also fit within the column.
  if (auto* error = shown.screen->findChild<QLabel*>(QStringLiteral("error")); error->isVisible()) {
    QVERIFY(error->width() <= columnWidth);
  }
  // Whatever the display name's fate, the document holds the long texts.
  const auto stored = _cloud->document(user.uid);
  QVERIFY(stored);
  // The stored city equals the field's whole text, all 10000 W's and the mixed tail.
  QCOMPARE(stored->value(QStringLiteral("city")).toString(), field(shown.screen, "city")->text());
}

QTEST_MAIN(TestSignupDetails)
#include "tst_signup_details.moc"
