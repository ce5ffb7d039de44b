// The Profile page on real widgets against a real localcloud, with the real file-picker
// extension and its dialog: what the form shows, what a save and a photo store in the
// customer's document, and how bad files and failures end.

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/i18n.h"
#include "app/layout.h"
#include "app/main/palette.h"
#include "app/main/profile_tab.h"
#include "support/cloud_session.h"
#include "support/localcloud_fixture.h"
#include "support/profiles.h"
#include "tavrel/services/cloud/cloud_auth.h"
#include "tavrel/services/cloud/cloud_database.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/controls/list_tile.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/text_field.h"
#include "tavrel/ui/controls/wrap_text.h"
#include "tavrel/ui/date_picker/date_picker.h"
#include "tavrel/ui/theme/theme.h"
#include "tavrel_extensions.h"

using namespace orvessa;
using namespace Qt::StringLiterals;
using tavrel::CloudAuth;
using tavrel::CloudDatabase;
using tavrel::CloudUser;
using tavrel::DocumentData;
using tavrel::testing::await;

namespace {

using Profile = std::shared_ptr<const UserProfile>;

// Wraps the fields in a new shared const profile on every call, so two calls never give the same
// object, and the tab tells a rebuild that keeps edits from one that refills its fields by object
// identity.
Profile profileOf(UserProfile::Fields fields) { return std::make_shared<const UserProfile>(std::move(fields)); }

// Builds a new object on each call, equal in content every time; the tests below read from it the
// name, the address, a birthday shown as 1 Apr 1990, the phone "+972 50 000 0000" and the city
// "Haifa".
Profile complete() {
  return std::make_shared<const UserProfile>(
      orvessa::test::completeProfile(u"Noa Levi"_s, u"noa@example.com"_s, u"1 Herzl St"_s));
}

// Blocks until the customer's profile document arrives from localcloud and returns only its data,
// so a document that does not exist has to be checked through `.exists` instead.
DocumentData stored(const QString& uid) { return await(CloudDatabase::get(ProfileStore::_doc(uid))).data; }

// Reads one stored value as text; tests compare it against QString() to show that a field was
// saved empty.
QString text(const DocumentData& doc, const char* key) { return doc.value(QLatin1String(key)).toString(); }

// A PNG of exactly `size` bytes (zeros after its end, which readers ignore).
QByteArray pictureOf(qsizetype size) {
  // The 4×4 image encodes to far fewer bytes than any size asked for here (the smallest is 300),
  // and `size` must be at least that encoded length.
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::darkGreen);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The zeros pad the PNG to an exact byte count; for example, pictureOf(600001) gives a file one
  // byte over the limit that still decodes, which lets the size test hit the boundary exactly.
  bytes.append(size - bytes.size(), '\0');
  return bytes;
}

// Finds the extension's own dialog by its object name among the visible top-level widgets, and
// gives null once it has closed; choose() waits on both of these states.
QFileDialog* openDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QFileDialog*>(widget);
        dialog && dialog->objectName() == QLatin1String("tavrel-file-picker") && dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

// The page in a themed window as the frame shows it; the frame's side takes every saved profile
// and hands it back as the next configuration.
struct Page {
  // The layout direction follows the language before any child is built, so the Hebrew and Arabic
  // pages lay out right to left; the window is shown and exposed before the constructor returns,
  // so clicks and geometry in the tests are real.
  Page(CloudUser account, Profile profile, const QString& lang = u"en"_s, QSize size = QSize(1280, 720))
      : user(std::move(account)), i18n(lang) {
    window.setLayoutDirection(i18n.isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    auto* controller = new tavrel::ThemeController(&window);
    controller->setThemes(tavrel::Theme::fromSeed(brand::kBrand, false, brand::kLightBackground),
                          tavrel::Theme::fromSeed(brand::kBrand, true, brand::kDarkBackground),
                          tavrel::ThemeMode::light);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tab is built from config() like every later rebuild, so each profile it hands on passes
    // through the same callback.
    tab = new ProfileTab(config(std::move(profile), false));
    layout->addWidget(AppLayout::page(tab, &window));
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  // The callback acts as the frame: it records every handed-on profile in `saved` and rebuilds the
  // tab with it as a new object, which refills the fields with what was stored; once the tab has
  // been deleted, `tab` is null, so the profile is still recorded but no rebuild is tried.
  ProfileTab::Config config(Profile profile, bool loading) {
    return ProfileTab::Config{i18n, user, std::move(profile), loading, [this](Profile p) {
                                saved << p;
                                if (tab) tab->configure(config(p, false));
                              }};
  }
  // Starts a save the way a user does; the save runs asynchronously, so checks made right after it
  // see the busy state.
  void save() { QTest::mouseClick(tab->saveButton(), Qt::LeftButton); }
  // Waits for the operation that is running to end.
  void settle() const { QTRY_VERIFY_WITH_TIMEOUT(!tab || !tab->busy(), 20000); }
  // Waits for a photo that was chosen to be saved or refused.
  void photoSettled(qsizetype savedBefore) const {
    // `savedBefore` is the number of profiles already handed on, so a test that saved once before
    // passes 1 and waits for a new save rather than the earlier one; settle() then waits until the
    // tab is no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(saved.size() > savedBefore || tab->error().has_value(), 20000);
    settle();
  }
  // Chooses `path` in the picture dialog, as a user types a name and presses Open; `removeFirst`
  // removes the file after it was chosen and before it is read.
  void choose(const QString& path, bool removeFirst = false) {
    // Waits for the dialog to open and checks that it offers only the image filter before anything
    // is typed.
    QTest::mouseClick(tab->pickPhotoButton(), Qt::LeftButton);
    QTRY_VERIFY(openDialog() != nullptr);
    QFileDialog* dialog = openDialog();
    QCOMPARE(dialog->nameFilters(),
             QStringList{u"Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)"_s});
    // With `removeFirst`, the file is deleted between the dialog's list announcement and the read
    // by the extension, which makes the read itself fail.
    if (removeFirst) {
      // Selection is announced first as a list, then as the single file the extension reads.
      QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [path] { QFile::remove(path); });
    }
    // The path is typed into the dialog's own file-name box and the dialog is accepted, as
    // pressing Open does, instead of the result being set from outside.
    dialog->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(path);
    static_cast<QDialog*>(dialog)->accept();
    // Waiting for the dialog to close means the extension has taken the selection before the test
    // goes on to wait for the outcome.
    QTRY_VERIFY(openDialog() == nullptr);
  }

  // The signed-in account handed in every Config, whose uid names the stored document.
  CloudUser user;
  I18n i18n;
  QWidget window;
  // A guarded pointer, so it becomes null when a test deletes the tab, which both the callback and
  // settle() check.
  QPointer<ProfileTab> tab;
  // Every profile handed on by the tab, oldest first; it is empty when nothing was saved.
  QList<Profile> saved;
};

// Gives an empty path when the file cannot be created or fully written, so a failed write shows up
// as a file that cannot be chosen.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return QString();
  return path;
}

}  // namespace

// Each test signs up a new account under its own tag, so no test reads a document another test
// wrote.
class TestProfileTab : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanup();
  void readDate_data();
  void readDate();
  void loadingShowsOnlyTheSpinner();
  void emptyStoredEmailShowsTheAccountsAndTheNextSaveStoresIt();
  void sameObjectKeepsEditsAnotherRefillsTheFields();
  void birthdayThatIsNoDateShowsADashAndSavesEmpty();
  void pickedBirthdayIsShownAndSaved();
  void everyFieldBlankSaves();
  void titleFollowsTheNameAtTheNextBuild();
  void photoSizeLimit_data();
  void photoSizeLimit();
  void photoWithUnsavedEditsSavesBoth();
  void badPhotoFiles_data();
  void badPhotoFiles();
  void leavingDuringASaveStillHandsTheProfileOn();
  void failedSaveShowsItsTextAndKeepsTheEdits();
  void failedUploadAfterASaveShowsBothLines();
  void veryLongTextsAreSavedWithoutHarm();
  void storedFieldsOfTheWrongKindAreWrittenAsTexts();
  void avatarShowsThePhotoOrTheIcon();
  void layoutFollowsTheViewWidth();

 private:
  // Started once for the whole run, because every test talks to this one local backend.
  std::unique_ptr<orvessa::test::LocalcloudFixture> _localcloud;
  std::unique_ptr<orvessa::test::CloudSession> _session;
  // One temporary directory is shared by all photo tests, so each chosen file gets a name of its
  // own.
  QTemporaryDir _files;
};

// The file-picker extension is registered with the session's registrar before the session starts,
// and the run then begins signed out, the same state cleanup() restores.
void TestProfileTab::initTestCase() {
  _localcloud = std::make_unique<orvessa::test::LocalcloudFixture>(
      orvessa::test::LocalcloudFixture::Options{u"demo-orvessa-profile-page"_s, {}});
  QVERIFY2(_localcloud->start(), qPrintable(_localcloud->errorString()));
  orvessa::test::pointAt(_localcloud->host(), _localcloud->host());
  _session = std::make_unique<orvessa::test::CloudSession>();
  FilePickerExtensionRegisterWithRegistrar(_session->fixture().registrar(TAVREL_FILE_PICKER_EXTENSION_NAME));
  _session->start(_localcloud->projectId(), _localcloud->apiKey());
  await(CloudAuth::instance().signOut());
}

// Signs out after each test, so a sign-in or sign-out made by one test does not carry over; it is
// skipped when the session never started.
void TestProfileTab::cleanup() {
  if (_session) await(CloudAuth::instance().signOut());
}

// Accepted forms all resolve to 1 April 1990: extended and basic ISO dates, a date with a time,
// and even 23:30 in UTC, which keeps its own calendar day. Blanks around the text are trimmed,
// while an impossible day, words, a slash form or an empty text gives no date.
void TestProfileTab::readDate_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QDate>("date");
  QTest::addRow("stored form") << u"1990-04-01"_s << QDate(1990, 4, 1);
  QTest::addRow("basic form") << u"19900401"_s << QDate(1990, 4, 1);
  QTest::addRow("with a time") << u"1990-04-01T10:30:00"_s << QDate(1990, 4, 1);
  QTest::addRow("with a time and zone") << u"1990-04-01T23:30:00Z"_s << QDate(1990, 4, 1);
  QTest::addRow("blanks around") << u" 1990-04-01 "_s << QDate(1990, 4, 1);
  QTest::addRow("no such day") << u"1990-02-30"_s << QDate();
  QTest::addRow("words") << u"first of April"_s << QDate();
  QTest::addRow("a local form") << u"01/04/1990"_s << QDate();
  QTest::addRow("empty") << u""_s << QDate();
}

void TestProfileTab::readDate() {
  QFETCH(QString, text);
  QFETCH(QDate, date);
  // value_or turns "no date" into an invalid QDate, so both kinds of rows fit one column.
  QCOMPARE(ProfileTab::readDate(text).value_or(QDate()), date);
}

// The tab is built from a finished profile first, then switched to loading, so the spinner is
// checked on a tab that already had a list.
void TestProfileTab::loadingShowsOnlyTheSpinner() {
  const CloudUser user = orvessa::test::signUpNew("loading");
  Page page(user, std::make_shared<const UserProfile>());
  // Loading hides the list completely, so nothing from the earlier profile stays visible behind
  // the spinner.
  page.tab->configure(page.config(std::make_shared<const UserProfile>(), true));
  QVERIFY(page.tab->spinner()->isVisible());
  QVERIFY(!page.tab->list()->isVisible());
  // The load ends with a profile whose e-mail is empty: the field now shows it empty.
  page.tab->configure(page.config(profileOf({.name = u"Loaded"_s}), false));
  QVERIFY(!page.tab->spinner()->isVisible());
  QVERIFY(page.tab->list()->isVisible());
  QCOMPARE(page.tab->nameField()->text(), u"Loaded"_s);
  QCOMPARE(page.tab->emailField()->text(), QString());
}

// An empty stored e-mail is filled from the account for display, and only a save writes that value
// into the document.
void TestProfileTab::emptyStoredEmailShowsTheAccountsAndTheNextSaveStoresIt() {
  const CloudUser user = orvessa::test::signUpNew("email");
  Page page(user, profileOf({.name = u"Noa"_s}));
  QCOMPARE(page.tab->emailField()->text(), user.email);
  // The button state is checked right after the click, before the event loop runs, while the
  // asynchronous save is still in progress.
  page.save();
  // While it runs: the button says so and takes no second save.
  QCOMPARE(page.tab->saveButton()->text(), u"Saving…"_s);
  QVERIFY(!page.tab->saveButton()->isEnabled());
  QVERIFY(!page.tab->pickPhotoButton()->isEnabled());
  page.settle();
  QCOMPARE(page.tab->message(), std::optional(u"Saved."_s));
  QVERIFY(page.tab->messageLine()->isVisible());
  QCOMPARE(page.tab->saveButton()->text(), u"Save"_s);
  QCOMPARE(text(stored(user.uid), "email"), user.email);
  QCOMPARE(page.saved.size(), 1);
  QCOMPARE(page.saved.first()->email(), user.email);
}

// Two kinds of rebuild: the same object keeps what was typed, while a copy equal in content counts
// as new and overwrites the edits.
void TestProfileTab::sameObjectKeepsEditsAnotherRefillsTheFields() {
  const CloudUser user = orvessa::test::signUpNew("configure");
  const Profile shown = complete();
  Page page(user, shown);
  page.tab->nameField()->setText(u"Edited"_s);
  // A rebuild for another language hands the same object: the edit stays, the labels change.
  page.tab->configure(ProfileTab::Config{I18n(u"he"_s), user, shown, false, {}});
  QCOMPARE(page.tab->nameField()->text(), u"Edited"_s);
  QCOMPARE(page.tab->nameField()->label(), I18n(u"he"_s).t(u"fullName"_s));
  // Another object, equal in content, fills the fields again.
  page.tab->configure(page.config(std::make_shared<const UserProfile>(*shown), false));
  QCOMPARE(page.tab->nameField()->text(), u"Noa Levi"_s);
}

// A birthday text that cannot be read as a date is shown as a dash and stored as empty text, not
// kept as it was.
void TestProfileTab::birthdayThatIsNoDateShowsADashAndSavesEmpty() {
  const CloudUser user = orvessa::test::signUpNew("nodate");
  Page page(user, profileOf({.name = u"Noa"_s, .birthday = u"sometime in spring"_s}));
  QCOMPARE(page.tab->birthdayRow()->subtitle(), u"—"_s);
  QCOMPARE(page.tab->birthdayRow()->title(), u"Date of birth"_s);
  page.save();
  page.settle();
  QCOMPARE(text(stored(user.uid), "birthday"), QString());
}

void TestProfileTab::pickedBirthdayIsShownAndSaved() {
  const CloudUser user = orvessa::test::signUpNew("pickdate");
  Page page(user, complete());
  QCOMPARE(page.tab->birthdayRow()->subtitle(), u"1 Apr 1990"_s);
  // The click opens a date-picker overlay inside the window, found among its children once the
  // event loop has shown it.
  QTest::mouseClick(page.tab->birthdayRow(), Qt::LeftButton);
  tavrel::DatePickerOverlay* picker = nullptr;
  QTRY_VERIFY((picker = page.window.findChild<tavrel::DatePickerOverlay*>()) != nullptr);
  QCOMPARE(picker->initialDate(), QDate(1990, 4, 1));
  QVERIFY(picker->select(QDate(1985, 12, 24)));
  picker->confirm();
  QTRY_COMPARE(page.tab->birthday(), std::optional(QDate(1985, 12, 24)));
  QCOMPARE(page.tab->birthdayRow()->subtitle(), u"24 Dec 1985"_s);
  // Nothing is saved yet; the next save takes it.
  QVERIFY(!await(CloudDatabase::get(ProfileStore::_doc(user.uid))).exists);
  page.save();
  page.settle();
  QCOMPARE(text(stored(user.uid), "birthday"), u"1985-12-24"_s);
}

// Every text field is blanked with spaces and a no-break space, which count as empty after
// trimming.
void TestProfileTab::everyFieldBlankSaves() {
  const CloudUser user = orvessa::test::signUpNew("blank");
  Page page(user, complete());
  for (tavrel::TextField* field : {page.tab->nameField(), page.tab->phoneField(), page.tab->emailField(),
                                   page.tab->countryField(), page.tab->cityField()}) {
    field->setText(u" \u00a0 "_s);
  }
  // `saved` is still empty at this point, so a new complete() object is passed in; the rebuild
  // refills every field, and the second loop has to blank them again.
  page.tab->configure(page.config(page.saved.isEmpty() ? complete() : page.saved.last(), false));
  for (tavrel::TextField* field : {page.tab->nameField(), page.tab->phoneField(), page.tab->emailField(),
                                   page.tab->countryField(), page.tab->cityField()}) {
    field->setText(u" \u00a0 "_s);
  }
  page.save();
  page.settle();
  QVERIFY(page.tab->error() == std::nullopt);
  const DocumentData doc = stored(user.uid);
  for (const char* key : {"name", "phone", "email", "country", "city"}) QCOMPARE(text(doc, key), QString());
  // The address is no field of the page: it is carried over as the profile holds it.
  QCOMPARE(text(doc, "address"), u"1 Herzl St"_s);
  // After the blank save, the handed-on profile no longer has its signup details.
  QVERIFY(!page.saved.last()->hasSignupDetails());
  // The save's callback rebuilt the tab, and with no name left the title falls back to the plain
  // page name.
  QCOMPARE(page.tab->title()->text(), u"Profile"_s);
}

void TestProfileTab::titleFollowsTheNameAtTheNextBuild() {
  const CloudUser user = orvessa::test::signUpNew("title");
  const Profile shown = complete();
  Page page(user, shown);
  QCOMPARE(page.tab->title()->text(), u"Welcome, Noa Levi"_s);
  page.tab->nameField()->setText(u"  Dana  "_s);
  // Typing alone does not change it; the next build does.
  QCOMPARE(page.tab->title()->text(), u"Welcome, Noa Levi"_s);
  // The same object keeps the typed text, and the title is rebuilt from it trimmed, so "  Dana  "
  // becomes "Dana".
  page.tab->configure(page.config(shown, false));
  QCOMPARE(page.tab->title()->text(), u"Welcome, Dana"_s);
  // An ideographic space counts as blank too, so the title falls back to the plain page name.
  page.tab->nameField()->setText(u"\u3000"_s);
  page.tab->configure(page.config(shown, false));
  QCOMPARE(page.tab->title()->text(), u"Profile"_s);
}

// The limit is on the file's byte count: 600,000 bytes is accepted and one byte more is refused.
void TestProfileTab::photoSizeLimit_data() {
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("accepted");
  QTest::addRow("600,000 bytes") << 600000 << true;
  QTest::addRow("600,001 bytes") << 600001 << false;
}

void TestProfileTab::photoSizeLimit() {
  QFETCH(int, size);
  QFETCH(bool, accepted);
  const CloudUser user = orvessa::test::signUpNew("photo");
  // The stored photo URL is there to show that an accepted upload clears it.
  const Profile before = profileOf({.name = u"Noa"_s, .photoUrl = u"https://example.com/old.png"_s});
  // Storing the profile first gives a document to compare against, so a refusal can be shown to
  // have written nothing.
  await(ProfileStore().save(user, *before));
  const DocumentData old = stored(user.uid);
  const QByteArray bytes = pictureOf(size);
  // The padded file must still decode, so that a refusal can only come from its size.
  QVERIFY(!QImage::fromData(bytes).isNull());
  Page page(user, before);
  page.choose(writeFile(_files, u"photo-%1.png"_s.arg(size), bytes));
  page.photoSettled(0);
  const DocumentData doc = stored(user.uid);
  if (accepted) {
    QCOMPARE(page.tab->message(), std::optional(u"Saved."_s));
    QCOMPARE(page.tab->error(), std::nullopt);
    QCOMPARE(text(doc, "photoData"), QString::fromLatin1(bytes.toBase64()));
    // 600,000 bytes is divisible by 3, so Base64 gives 600000 / 3 × 4 = 800,000 characters with no
    // padding.
    QCOMPARE(text(doc, "photoData").size(), 800000);
    QCOMPARE(text(doc, "photoUrl"), QString());
    QCOMPARE(page.saved.size(), 1);
    // The avatar image is decoded asynchronously, so the test waits for it.
    QTRY_VERIFY(!page.tab->avatar()->image().isNull());
  } else {
    QCOMPARE(page.tab->error(), std::optional(u"Photo is too large. Pick a smaller image."_s));
    QVERIFY(page.tab->errorLine()->isVisible());
    QCOMPARE(doc, old);
    QVERIFY(page.saved.isEmpty());
  }
  // Whether accepted or refused, the page ends up ready for another save.
  QVERIFY(page.tab->saveButton()->isEnabled());
}

// Choosing a photo saves the unsaved field edits together with it, trimmed, in one write.
void TestProfileTab::photoWithUnsavedEditsSavesBoth() {
  const CloudUser user = orvessa::test::signUpNew("edits");
  Page page(user, complete());
  page.tab->cityField()->setText(u"  Acre "_s);
  page.choose(writeFile(_files, u"edits.png"_s, pictureOf(2000)));
  page.photoSettled(0);
  QCOMPARE(page.tab->error(), std::nullopt);
  const DocumentData doc = stored(user.uid);
  QCOMPARE(text(doc, "city"), u"Acre"_s);
  QCOMPARE(text(doc, "photoData"), QString::fromLatin1(pictureOf(2000).toBase64()));
  // The fields show what was saved: trimmed.
  QCOMPARE(page.tab->cityField()->text(), u"Acre"_s);
}

// An empty file and one that is not a picture give the same line; the file removed after choosing
// gives the system's own error text for the failed read.
void TestProfileTab::badPhotoFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("removed");
  QTest::addColumn<QString>("line");
  QTest::addRow("not a picture") << QByteArray("just some words, not a picture\n") << false
                                 << u"The chosen file is not a picture that can be shown. Pick an image file."_s;
  QTest::addRow("empty file") << QByteArray() << false
                              << u"The chosen file is not a picture that can be shown. Pick an image file."_s;
  QTest::addRow("removed after choosing") << pictureOf(500) << true << u"No such file or directory"_s;
}

void TestProfileTab::badPhotoFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, removed);
  QFETCH(QString, line);
  const CloudUser user = orvessa::test::signUpNew("badfile");
  await(ProfileStore().save(user, *complete()));
  const DocumentData old = stored(user.uid);
  Page page(user, complete());
  // The file is named after the data row, with spaces replaced by dashes; for example "empty file"
  // becomes bad-empty-file.png.
  page.choose(
      writeFile(_files, u"bad-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag())).replace(u' ', u'-'), bytes),
      removed);
  // The error appears before the busy state ends, so the test waits for both before comparing.
  QTRY_VERIFY(page.tab->error().has_value());
  page.settle();
  QCOMPARE(*page.tab->error(), line);
  QVERIFY(page.tab->errorLine()->isVisible());
  // A refused file leaves the stored document exactly as it was, and no profile is handed on.
  QCOMPARE(stored(user.uid), old);
  QVERIFY(page.saved.isEmpty());
  QVERIFY(page.tab->saveButton()->isEnabled());
  QVERIFY(page.tab->pickPhotoButton()->isEnabled());
}

// The tab is deleted while its save is running; the save still completes and the callback still
// records the profile, and only the rebuild is skipped because `tab` is now null.
void TestProfileTab::leavingDuringASaveStillHandsTheProfileOn() {
  const CloudUser user = orvessa::test::signUpNew("leave");
  auto page = std::make_unique<Page>(user, complete());
  QList<Profile>* saved = &page->saved;
  page->tab->nameField()->setText(u"Left"_s);
  page->save();
  QVERIFY(page->tab->busy());
  // The frame shows another page: this one goes while its save runs.
  delete page->tab.data();
  // The page itself stays alive, so the callback's `this` is still valid when the save finishes.
  QTRY_COMPARE_WITH_TIMEOUT(saved->size(), 1, 20000);
  QCOMPARE(saved->first()->name(), u"Left"_s);
  QCOMPARE(text(stored(user.uid), "name"), u"Left"_s);
}

// Signing out after the page is built leaves the tab believing it is signed in, so the failure
// comes from the database write itself.
void TestProfileTab::failedSaveShowsItsTextAndKeepsTheEdits() {
  const CloudUser user = orvessa::test::signUpNew("refused");
  Page page(user, complete());
  page.tab->nameField()->setText(u"Unsaved edit"_s);
  // Signed out, the database refuses the write to the customer's document.
  await(CloudAuth::instance().signOut());
  page.save();
  page.settle();
  QVERIFY(page.tab->error().has_value());
  QVERIFY(!page.tab->error()->isEmpty());
  QVERIFY(page.tab->errorLine()->isVisible());
  QCOMPARE(page.tab->errorLine()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFF44336));
  QCOMPARE(page.tab->message(), std::nullopt);
  // A failed save keeps what was typed and hands nothing on, so the user can try again.
  QCOMPARE(page.tab->nameField()->text(), u"Unsaved edit"_s);
  QVERIFY(page.tab->saveButton()->isEnabled());
  QVERIFY(page.saved.isEmpty());
}

// The first save succeeds and puts one profile in `saved`, so photoSettled(1) waits past it; the
// 700,000-byte photo is over the 600,000 limit and is refused.
void TestProfileTab::failedUploadAfterASaveShowsBothLines() {
  const CloudUser user = orvessa::test::signUpNew("bothlines");
  Page page(user, complete());
  page.save();
  page.settle();
  QCOMPARE(page.tab->message(), std::optional(u"Saved."_s));
  page.choose(writeFile(_files, u"large.png"_s, pictureOf(700000)));
  page.photoSettled(1);
  QCOMPARE(page.tab->error(), std::optional(u"Photo is too large. Pick a smaller image."_s));
  QCOMPARE(page.tab->message(), std::optional(u"Saved."_s));
  QVERIFY(page.tab->errorLine()->isVisible());
  QVERIFY(page.tab->messageLine()->isVisible());
  // Both lines stay visible at once, and the error line sits above the earlier success line.
  QVERIFY(page.tab->errorLine()->y() < page.tab->messageLine()->y());
}

// The narrow 420-pixel window checks that very long texts neither break the save nor widen the
// page.
void TestProfileTab::veryLongTextsAreSavedWithoutHarm() {
  const CloudUser user = orvessa::test::signUpNew("long");
  Page page(user, complete(), u"en"_s, QSize(420, 800));
  // 100,000 copies of a single Arabic letter: a right-to-left name far longer than any real one.
  const QString longName(100000, u'ش');
  page.tab->nameField()->setText(longName);
  page.tab->cityField()->setText(QString(5000, u'x'));
  page.save();
  page.settle();
  QCOMPARE(page.tab->error(), std::nullopt);
  QCOMPARE(text(stored(user.uid), "name"), longName);
  // The title shows the start of it, and the page keeps the window's width.
  QVERIFY(page.tab->title()->width() <= 420);
  QVERIFY(page.tab->title()->text().startsWith(u"Welcome, شش"_s));
  QVERIFY(page.tab->list()->columnWidget()->width() <= 420);
}

// The phone is stored as a number and the city as a map, types that no profile field holds.
void TestProfileTab::storedFieldsOfTheWrongKindAreWrittenAsTexts() {
  const CloudUser user = orvessa::test::signUpNew("kinds");
  await(CloudDatabase::set(ProfileStore::_doc(user.uid),
                           {{u"phone"_s, qint64(5)}, {u"city"_s, QVariantMap{{u"x"_s, 1}}}}, true));
  // Such a document cannot be read as a profile; saving the form replaces both with texts.
  QVERIFY_THROWS_EXCEPTION(ProfileFormatError, UserProfile::fromMap(stored(user.uid), QString()));
  // The page is built from complete(), not from the stored document, so a save replaces both
  // values with its texts.
  Page page(user, complete());
  page.save();
  page.settle();
  const UserProfile readBack = UserProfile::fromMap(stored(user.uid), QString());
  QCOMPARE(readBack.phone(), u"+972 50 000 0000"_s);
  QCOMPARE(readBack.city(), u"Haifa"_s);
}

// With no photo the avatar shows its centre icon on a fixed background colour; a profile carrying
// photo data replaces the icon with the decoded image.
void TestProfileTab::avatarShowsThePhotoOrTheIcon() {
  const CloudUser user = orvessa::test::signUpNew("avatar");
  Page page(user, complete());
  QVERIFY(page.tab->avatar()->image().isNull());
  QVERIFY(page.tab->avatar()->centre()->isVisible());
  QCOMPARE(page.tab->avatar()->background(), QColor::fromRgba(0xFF12352F));
  const QByteArray picture = pictureOf(300);
  // A new object is passed in, so this counts as a rebuild that takes the new photo data.
  page.tab->configure(page.config(
      std::make_shared<const UserProfile>(complete()->copyWith({.photoData = QString::fromLatin1(picture.toBase64())})),
      false));
  // The photo is decoded away from the event loop; it shows once that is done.
  QTRY_VERIFY(!page.tab->avatar()->image().isNull());
  QVERIFY(!page.tab->avatar()->centre()->isVisible());
  // The avatar is a button named like the photo button.
  QCOMPARE(page.tab->avatarButton()->accessibleName(), u"Change photo"_s);
}

// Arabic sets the window right to left; at 1280 pixels wide the avatar is the smaller circle, and
// at 899 it is the larger one.
void TestProfileTab::layoutFollowsTheViewWidth() {
  const CloudUser user = orvessa::test::signUpNew("width");
  Page page(user, complete(), u"ar"_s, QSize(1280, 720));
  // Wide: the smaller circle; narrow: the larger one.
  QCOMPARE(page.tab->avatar()->radius(), 42.0);
  page.window.resize(899, 720);
  QCOMPARE(page.tab->avatar()->radius(), 48.0);
  // The avatar button is sized to the circle: a radius of 48 gives 96 × 96.
  QTRY_COMPARE(page.tab->avatarButton()->size(), QSize(96, 96));
  // Each field's box has 12 below it before the next item begins.
  QTRY_VERIFY(page.tab->phoneField()->y() > page.tab->nameField()->y());
  tavrel::TextField* name = page.tab->nameField();
  // QRect::bottom() is one pixel short of the edge (top + height − 1), so adding 1 gives the first
  // row below the name field's box.
  const int boxBottom = name->y() + name->boxRect().bottom() + 1;
  QCOMPARE(page.tab->phoneField()->y() - boxBottom, 12);
  // Right to left: the calendar icon stands at the row's left end.
  QWidget* icon = page.tab->birthdayRow()->trailing();
  // In a right-to-left row the trailing widget stands at x = 0, the left end.
  QCOMPARE(icon->x(), 0);
}

QTEST_MAIN(TestProfileTab)
#include "tst_profile_tab.moc"
