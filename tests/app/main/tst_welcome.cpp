/*
 * Shows the welcome screen and the splash page in top-level windows of a chosen size, direction
 * and language, and measures what a user would see. Shown builds a WelcomeScreen whose three
 * callbacks record chosen language codes, start presses and refresh presses. Tests find children
 * by object name and compare their positions in the screen's or body's coordinates. The data rows
 * sit on each side of the screen's thresholds: compact below a 560-high body, the inner inset and
 * the mark size at set widths, the title's 38.4-pixel lines, and a one-line splash tagline.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/main/mark.h"
#include "app/main/palette.h"
#include "app/main/welcome_screen.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/line_height_label.h"
#include "tavrel/ui/theme/typography.h"

using namespace orvessa;

namespace {

// The window is made this much higher than the wanted body. compactBelow560High then checks that
// the body came out exactly that high.
constexpr int kAppBar = 56;

// A welcome screen alone in a top-level window of the given size.
struct Shown {
  // Direction and size are set on the window before the screen exists. The window has no layout,
  // so the screen is sized by hand to match.
  explicit Shown(const QString& lang, QSize size, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    window.resize(size);
    screen = new WelcomeScreen(
        I18n(lang), [this](const QString& code) { languages << code; }, [this] { ++starts; }, [this] { ++refreshes; },
        &window);
    screen->resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  // Finds a button by object name, or returns null if there is none.
  QAbstractButton* button(const QString& name) const { return screen->findChild<QAbstractButton*>(name); }
  // Maps a widget's origin into the screen's coordinates, so widgets in different nested layouts
  // can be compared.
  QPoint topLeftInScreen(QWidget* widget) const { return widget->mapTo(screen, QPoint(0, 0)); }

  // The screen is a child of this window and is deleted with it. The callbacks capture `this`, so
  // a Shown must not be copied.
  QWidget window;
  WelcomeScreen* screen = nullptr;
  QStringList languages;
  int starts = 0;
  int refreshes = 0;
};

}  // namespace

class TestWelcome : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The faces and size the root gives every screen.
  void initTestCase() { tavrel::applyDefaultFont(); }
  void buttonsCallBack();
  void languageRowFollowsDirection_data();
  void languageRowFollowsDirection();
  void currentLanguageIsHighlighted_data();
  void currentLanguageIsHighlighted();
  void compactBelow560High_data();
  void compactBelow560High();
  void innerInsetFrom700Wide_data();
  void innerInsetFrom700Wide();
  void markSizeFollowsViewWidth_data();
  void markSizeFollowsViewWidth();
  void titleLinesAre38Point4Apart_data();
  void titleLinesAre38Point4Apart();
  void splashTaglineOnOneLine_data();
  void splashTaglineOnOneLine();
};

// The callback fires for every language press, including "en", the language already shown, so both
// codes are recorded in order. The start button spans the content's full width.
void TestWelcome::buttonsCallBack() {
  Shown shown(QStringLiteral("en"), QSize(800, 700));
  shown.button(QStringLiteral("lang-he"))->click();
  shown.button(QStringLiteral("lang-en"))->click();
  shown.button(QStringLiteral("start"))->click();
  shown.button(QStringLiteral("refresh"))->click();
  QCOMPARE(shown.languages, (QStringList{QStringLiteral("he"), QStringLiteral("en")}));
  QCOMPARE(shown.starts, 1);
  QCOMPARE(shown.refreshes, 1);
  QCOMPARE(shown.button(QStringLiteral("refresh"))->toolTip(), QStringLiteral("Refresh"));
  QCOMPARE(shown.button(QStringLiteral("start"))->text(), QStringLiteral("Get started"));
  QCOMPARE(shown.button(QStringLiteral("start"))->width(),
           shown.screen->findChild<QWidget*>(QStringLiteral("welcomeContent"))->width());
}

void TestWelcome::languageRowFollowsDirection_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("english, left to right") << QStringLiteral("en") << Qt::LeftToRight;
  QTest::addRow("arabic, right to left") << QStringLiteral("ar") << Qt::RightToLeft;
  QTest::addRow("hebrew, right to left") << QStringLiteral("he") << Qt::RightToLeft;
}

void TestWelcome::languageRowFollowsDirection() {
  QFETCH(QString, lang);
  QFETCH(Qt::LayoutDirection, direction);
  Shown shown(lang, QSize(800, 700), direction);
  // These are the x positions of the buttons' left edges. Left to right they run en, ar, he, and
  // right to left the order is reversed.
  const int en = shown.topLeftInScreen(shown.button(QStringLiteral("lang-en"))).x();
  const int ar = shown.topLeftInScreen(shown.button(QStringLiteral("lang-ar"))).x();
  const int he = shown.topLeftInScreen(shown.button(QStringLiteral("lang-he"))).x();
  if (direction == Qt::LeftToRight) {
    QVERIFY(en < ar && ar < he);
  } else {
    QVERIFY(en > ar && ar > he);
  }
  // The row is centred: equal room on both sides.
  auto* row = shown.screen->findChild<QWidget*>(QStringLiteral("languageRow"));
  // `first` is the room left of the leftmost button. `last` is the room right of the rightmost,
  // using lang-en's width for that button. They may differ by at most one pixel of rounding.
  const int first = std::min({en, ar, he}) - shown.topLeftInScreen(row).x();
  const int last = shown.topLeftInScreen(row).x() + row->width() - std::max({en, ar, he}) -
                   shown.button(QStringLiteral("lang-en"))->width();
  QVERIFY(std::abs(first - last) <= 1);
}

void TestWelcome::currentLanguageIsHighlighted_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QString>("highlighted");
  QTest::addRow("en") << QStringLiteral("en") << QStringLiteral("lang-en");
  QTest::addRow("ar") << QStringLiteral("ar") << QStringLiteral("lang-ar");
  QTest::addRow("he") << QStringLiteral("he") << QStringLiteral("lang-he");
  // "fr" matches no button, so the empty name is never equal and every button takes the plain
  // look.
  QTest::addRow("other code: none") << QStringLiteral("fr") << QString();
}

void TestWelcome::currentLanguageIsHighlighted() {
  QFETCH(QString, lang);
  QFETCH(QString, highlighted);
  Shown shown(lang, QSize(800, 700));
  for (const QString& name : {QStringLiteral("lang-en"), QStringLiteral("lang-ar"), QStringLiteral("lang-he")}) {
    auto* button = qobject_cast<tavrel::MaterialButton*>(shown.button(name));
    const tavrel::ButtonLook look = button->resolvedLook();
    if (name == highlighted) {
      // The highlighted button has a light-tint fill and border with a brand label. The others
      // have a transparent fill, a white label and a border of white at 0.54.
      QCOMPARE(look.fill->rgba(), brand::kLightTint);
      QCOMPARE(look.label->rgba(), brand::kBrand);
      QCOMPARE(look.border->rgba(), brand::kLightTint);
    } else {
      QCOMPARE(look.fill->alpha(), 0);
      QCOMPARE(look.label->rgba(), QColor(Qt::white).rgba());
      QCOMPARE(look.border->rgba(), brand::whiteAt(0.54).rgba());
    }
    // The label is the code after "lang-" in capitals, for example "lang-he" becomes "HE".
    QCOMPARE(button->text(), name.mid(5).toUpper());
  }
}

// Heights are of the body, without the app bar. 559 and below is compact, 560 is not.
void TestWelcome::compactBelow560High_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("bodyHeight");
  QTest::addColumn<bool>("compact");
  QTest::addRow("559 high") << QStringLiteral("en") << 800 << 559 << true;
  QTest::addRow("496 high") << QStringLiteral("en") << 800 << 496 << true;
  QTest::addRow("530 high, narrow, arabic") << QStringLiteral("ar") << 420 << 530 << true;
  QTest::addRow("530 high, wide, hebrew") << QStringLiteral("he") << 1280 << 530 << true;
  QTest::addRow("560 high") << QStringLiteral("en") << 800 << 560 << false;
}

// Measured on what the user sees: the buttons, the tile and the texts.
void TestWelcome::compactBelow560High() {
  QFETCH(QString, lang);
  QFETCH(int, width);
  QFETCH(int, bodyHeight);
  QFETCH(bool, compact);
  Shown shown(lang, QSize(width, bodyHeight + kAppBar),
              lang == QStringLiteral("en") ? Qt::LeftToRight : Qt::RightToLeft);
  auto* body = shown.screen->findChild<QWidget*>(QStringLiteral("welcomeBody"));
  QCOMPARE(body->height(), bodyHeight);
  QCOMPARE(shown.screen->isCompact(), compact);
  // Both are relative to the body. `bottom` is top + height, one past the last row.
  const auto top = [&](QWidget* w) { return w->mapTo(body, QPoint(0, 0)).y(); };
  const auto bottom = [&](QWidget* w) { return top(w) + w->height(); };
  QList<QAbstractButton*> languages;
  for (const char* name : {"lang-en", "lang-ar", "lang-he"}) languages << shown.button(QString::fromLatin1(name));
  int buttonsBottom = 0;
  // The lowest bottom edge among the three language buttons.
  for (QAbstractButton* button : std::as_const(languages)) buttonsBottom = std::max(buttonsBottom, bottom(button));
  auto* tile = shown.screen->findChild<QWidget*>(QStringLiteral("markTile"));
  auto* title = shown.screen->findChild<QWidget*>(QStringLiteral("welcomeTitle"));
  auto* lead = shown.screen->findChild<QWidget*>(QStringLiteral("welcomeLead"));
  auto* start = shown.button(QStringLiteral("start"));
  // The content starts below the top insets (16 + 12); no button is stretched.
  for (QAbstractButton* button : std::as_const(languages)) {
    // 16 + 12 = 28 from the body's top for each language button, each at its natural height.
    QCOMPARE(top(button), 16 + 12);
    QCOMPARE(button->height(), button->sizeHint().height());
  }
  QCOMPARE(start->height(), start->sizeHint().height());
  QCOMPARE(top(lead) - bottom(title), 10);
  if (compact) {
    QCOMPARE(top(tile) - buttonsBottom, 36);
    QCOMPARE(top(start) - bottom(lead), 36);
    // The content is only as high as it needs: what it does not need stays below it, and
    // what it needs beyond the body scrolls.
    const int overflow = shown.screen->findChild<QScrollArea*>()->verticalScrollBar()->maximum();
    // Whatever passes the 36-pixel bottom gap must scroll. For example, a start button ending at
    // 540 in a 496-high body needs a scroll range of 540 + 36 - 496 = 80. Content that fits needs
    // 0.
    QCOMPARE(std::max(0, bottom(start) + 36 - bodyHeight), overflow);
  } else {
    // The content fills the body: the start button sits at the bottom inset (24 + 12), and the
    // two flexible gaps share the room.
    QCOMPARE(bodyHeight - bottom(start), 36);
    QVERIFY(top(tile) - buttonsBottom > 36);
    // Both flexible gaps exceed 36 and differ by at most one pixel.
    QVERIFY(std::abs((top(tile) - buttonsBottom) - (top(start) - bottom(lead))) <= 1);
  }
}

void TestWelcome::innerInsetFrom700Wide_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("inset");
  // The inner inset is 8 below 700 wide and 12 from 700 up.
  QTest::addRow("699 wide") << 699 << 8;
  QTest::addRow("700 wide") << 700 << 12;
}

void TestWelcome::innerInsetFrom700Wide() {
  QFETCH(int, width);
  QFETCH(int, inset);
  Shown shown(QStringLiteral("en"), QSize(width, 800));
  QCOMPARE(shown.screen->innerSideInset(), inset);
  // Narrower than 440 + insets: the content starts 24 + inset from the side.
  Shown narrow(QStringLiteral("en"), QSize(width == 699 ? 420 : 700, 800));
  auto* content = narrow.screen->findChild<QWidget*>(QStringLiteral("welcomeContent"));
  if (width == 699) {
    QCOMPARE(narrow.topLeftInScreen(content).x(), 24 + 8);
    QCOMPARE(content->width(), 420 - 2 * (24 + 8));
  } else {
    QCOMPARE(content->width(), 440);
    QCOMPARE(narrow.topLeftInScreen(content).x(), (700 - 440) / 2);
  }
}

void TestWelcome::markSizeFollowsViewWidth_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("side");
  QTest::addColumn<int>("radius");
  QTest::addColumn<int>("letter");
  // The mark shrinks from 88 to 72 with its radius and letter at 900 wide, in Arabic and right to
  // left.
  QTest::addRow("899 wide") << 899 << 88 << 22 << 42;
  QTest::addRow("900 wide") << 900 << 72 << 18 << 34;
}

void TestWelcome::markSizeFollowsViewWidth() {
  QFETCH(int, width);
  QFETCH(int, side);
  QFETCH(int, radius);
  QFETCH(int, letter);
  Shown shown(QStringLiteral("ar"), QSize(width, 700), Qt::RightToLeft);
  auto* mark = shown.screen->findChild<Mark*>();
  QCOMPARE(mark->tileSide(), side);
  QCOMPARE(mark->tileRadius(), radius);
  QCOMPARE(mark->letterSize(), letter);
  QCOMPARE(mark->findChild<QWidget*>(QStringLiteral("markTile"))->size(), QSize(side, side));
  // The product name is never translated.
  QCOMPARE(mark->findChild<QLabel*>(QStringLiteral("markName"))->text(), QStringLiteral("Orvessa"));
  // A resize of the view re-measures the mark.
  shown.window.resize(width == 899 ? 900 : 899, 700);
  // QTRY waits for the resize events, after which the tile takes the other row's size.
  QTRY_COMPARE(mark->tileSide(), width == 899 ? 72 : 88);
}

void TestWelcome::titleLinesAre38Point4Apart_data() {
  QTest::addColumn<QString>("lang");
  QTest::addRow("en") << QStringLiteral("en");
  QTest::addRow("ar") << QStringLiteral("ar");
  QTest::addRow("he") << QStringLiteral("he");
}

// Size 32, line height 1.2: each line of the title is 38.4 high.
void TestWelcome::titleLinesAre38Point4Apart() {
  QFETCH(QString, lang);
  const Qt::LayoutDirection direction = lang == QStringLiteral("en") ? Qt::LeftToRight : Qt::RightToLeft;
  Shown wide(lang, QSize(800, 700), direction);
  // At 800 wide the title fits on one line, and at 300 wide it takes two.
  Shown narrow(lang, QSize(300, 700), direction);
  auto* one = wide.screen->findChild<tavrel::LineHeightLabel*>(QStringLiteral("welcomeTitle"));
  auto* two = narrow.screen->findChild<tavrel::LineHeightLabel*>(QStringLiteral("welcomeTitle"));
  QCOMPARE(one->font().pixelSize(), 32);
  QCOMPARE(one->lineCount(one->width()), 1);
  QCOMPARE(two->lineCount(two->width()), 2);
  // Returns empty when the height is within one pixel of the expected value, otherwise the failure
  // text. It serves as both the condition and the message.
  const auto near = [](int height, double expected) {
    return std::abs(height - expected) < 1.0 ? QString() : QStringLiteral("%1 high, not %2").arg(height).arg(expected);
  };
  if (lang != QStringLiteral("ar")) {
    // Latin and Hebrew keep their ink inside their lines: the box is exactly the lines.
    QVERIFY2(near(one->height(), 38.4).isEmpty(), qPrintable(near(one->height(), 38.4)));
    // Two lines are 2 × 38.4 = 76.8 high.
    QVERIFY2(near(two->height(), 76.8).isEmpty(), qPrintable(near(two->height(), 76.8)));
  } else {
    // Arabic's marks reach beyond lines of 38.4: the box grows by that much rather than cut them
    // off, and stays well below the font's own spacing of lines.
    QVERIFY(one->height() >= 38);
    // The font's own height for the text on one line. The Arabic title must stay below it.
    const QRect natural =
        QFontMetrics(one->font()).boundingRect(QRect(0, 0, 2000, 2000), Qt::TextSingleLine, one->text());
    QVERIFY2(one->height() < natural.height(),
             qPrintable(QStringLiteral("%1, %2").arg(one->height()).arg(natural.height())));
    // A second Arabic line adds at most 39 pixels.
    QVERIFY(two->height() <= one->height() + 39);
  }
}

void TestWelcome::splashTaglineOnOneLine_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QSize>("size");
  // Six rows: each language at 1280 by 720 and at 420 by 800, named for example "en 1280x720".
  for (const char* lang : {"en", "ar", "he"}) {
    for (const QSize size : {QSize(1280, 720), QSize(420, 800)}) {
      QTest::addRow("%s %dx%d", lang, size.width(), size.height()) << QString::fromLatin1(lang) << size;
    }
  }
}

// The gate's splash, with its translated tagline: on one line, however narrow the product name.
void TestWelcome::splashTaglineOnOneLine() {
  QFETCH(QString, lang);
  QFETCH(QSize, size);
  QWidget window;
  window.setLayoutDirection(lang == QStringLiteral("en") ? Qt::LeftToRight : Qt::RightToLeft);
  window.resize(size);
  // The splash page is built directly, with the translated splashTag text as its tagline.
  auto* page = new SplashPage(I18n(lang).t(QStringLiteral("splashTag")), &window);
  page->resize(size);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* tagline = page->findChild<QLabel*>(QStringLiteral("markTagline"));
  auto* name = page->findChild<QLabel*>(QStringLiteral("markName"));
  const QFontMetrics metrics(tagline->font());
  // The full text's advance width. A label at least this wide and less than two line spacings high
  // holds the text on one line.
  const int needed = metrics.horizontalAdvance(tagline->text());
  QVERIFY2(tagline->width() >= needed, qPrintable(QStringLiteral("%1 wide for %2").arg(tagline->width()).arg(needed)));
  QVERIFY2(tagline->height() < 2 * metrics.lineSpacing(), qPrintable(QString::number(tagline->height())));
  QVERIFY(tagline->width() > name->width());
  // Still centred under the tile.
  auto* tile = page->findChild<QWidget*>(QStringLiteral("markTile"));
  // The tile's and the tagline's centres are compared in the page's coordinates, within one pixel.
  const int tileCentre = tile->mapTo(page, tile->rect().center()).x();
  const int taglineCentre = tagline->mapTo(page, tagline->rect().center()).x();
  QVERIFY(std::abs(tileCentre - taglineCentre) <= 1);
}

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
