/*
 * Shows WelcomeScreen in a real top-level window of a chosen size, language and layout direction,
 * then checks its callbacks, language buttons and size-dependent layout. Shown builds the screen
 * with three callbacks that record chosen language codes, start clicks and refresh clicks, and
 * waits until the window is exposed. Widgets are found by object name or type, and their positions
 * are mapped into the screen's coordinates so that widgets under different parents can be
 * compared. The layout tests probe one breakpoint each from both sides: a body height of 560 for
 * compact mode, a width of 700 for the inner inset and a width of 900 for the mark size.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "app/main/mark.h"
#include "app/main/palette.h"
#include "app/main/welcome_screen.h"
#include "tavrel/ui/controls/buttons.h"

using namespace orvessa;

namespace {

// The screen height minus this gives the height of welcomeBody, as checked in compactBelow560High.
constexpr int kAppBar = 56;

// A welcome screen alone in a top-level window of the given size.
struct Shown {
  // The direction is set on the window before the screen is created, so the screen inherits it.
  explicit Shown(const QString& lang, QSize size, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    window.resize(size);
    // The callbacks capture this, so a Shown must stay in place while its screen lives. The
    // callbacks are, in order: language chosen, start, refresh.
    screen = new WelcomeScreen(
        I18n(lang), [this](const QString& code) { languages << code; }, [this] { ++starts; }, [this] { ++refreshes; },
        &window);
    // The screen sits in no layout, so it is sized by hand to match the window.
    screen->resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  QAbstractButton* button(const QString& name) const { return screen->findChild<QAbstractButton*>(name); }
  // Positions relative to the screen, so buttons and rows under different parents can be compared.
  QPoint topLeftInScreen(QWidget* widget) const { return widget->mapTo(screen, QPoint(0, 0)); }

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
};

void TestWelcome::buttonsCallBack() {
  Shown shown(QStringLiteral("en"), QSize(800, 700));
  shown.button(QStringLiteral("lang-he"))->click();
  shown.button(QStringLiteral("lang-en"))->click();
  shown.button(QStringLiteral("start"))->click();
  shown.button(QStringLiteral("refresh"))->click();
  // Each click is reported once, in order, and choosing the language already shown still reports
  // its code.
  QCOMPARE(shown.languages, (QStringList{QStringLiteral("he"), QStringLiteral("en")}));
  QCOMPARE(shown.starts, 1);
  QCOMPARE(shown.refreshes, 1);
  QCOMPARE(shown.button(QStringLiteral("refresh"))->toolTip(), QStringLiteral("Refresh"));
  QCOMPARE(shown.button(QStringLiteral("start"))->text(), QStringLiteral("Get started"));
  // The start button spans the full width of the content column.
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
  // Room before the first button and after the last one. The right-hand side uses lang-en's width,
  // on the assumption that all three buttons are equally wide; 1 px of slack allows for an odd
  // leftover pixel.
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
  // A code with no button highlights none of the three.
  QTest::addRow("other code: none") << QStringLiteral("fr") << QString();
}

void TestWelcome::currentLanguageIsHighlighted() {
  QFETCH(QString, lang);
  QFETCH(QString, highlighted);
  Shown shown(lang, QSize(800, 700));
  for (const QString& name : {QStringLiteral("lang-en"), QStringLiteral("lang-ar"), QStringLiteral("lang-he")}) {
    // resolvedLook gives the colours after the button's state is applied, so highlighting is
    // checked without painting.
    auto* button = qobject_cast<tavrel::MaterialButton*>(shown.button(name));
    const tavrel::ButtonLook look = button->resolvedLook();
    if (name == highlighted) {
      QCOMPARE(look.fill->rgba(), brand::kLightTint);
      QCOMPARE(look.label->rgba(), brand::kBrand);
      QCOMPARE(look.border->rgba(), brand::kLightTint);
    } else {
      QCOMPARE(look.fill->alpha(), 0);
      QCOMPARE(look.label->rgba(), QColor(Qt::white).rgba());
      QCOMPARE(look.border->rgba(), brand::whiteAt(0.54).rgba());
    }
    // The label is the code after "lang-" in upper case, so "lang-he" shows "HE".
    QCOMPARE(button->text(), name.mid(5).toUpper());
  }
}

void TestWelcome::compactBelow560High_data() {
  QTest::addColumn<int>("bodyHeight");
  QTest::addColumn<bool>("compact");
  // The breakpoint is strict: a 559 px body is compact, a 560 px body is not.
  QTest::addRow("559 high") << 559 << true;
  QTest::addRow("560 high") << 560 << false;
}

void TestWelcome::compactBelow560High() {
  QFETCH(int, bodyHeight);
  QFETCH(bool, compact);
  Shown shown(QStringLiteral("en"), QSize(800, bodyHeight + kAppBar));
  QCOMPARE(shown.screen->findChild<QWidget*>(QStringLiteral("welcomeBody"))->height(), bodyHeight);
  QCOMPARE(shown.screen->isCompact(), compact);
  auto* languages = shown.screen->findChild<QWidget*>(QStringLiteral("languageRow"));
  auto* mark = shown.screen->findChild<Mark*>();
  auto* start = shown.button(QStringLiteral("start"));
  const int gapAbove = shown.topLeftInScreen(mark).y() - (shown.topLeftInScreen(languages).y() + languages->height());
  if (compact) {
    // In compact mode the gap between the language row and the mark is a fixed 36 px.
    QCOMPARE(gapAbove, 36);
  } else {
    // The content fills the body: the start button sits at the bottom inset (24 + 12).
    const int bottom = shown.topLeftInScreen(start).y() + start->height();
    QCOMPARE(shown.screen->height() - bottom, 36);
    QVERIFY(gapAbove > 36);
  }
}

void TestWelcome::innerInsetFrom700Wide_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("inset");
  // The inner inset is 8 below 700 px of width and 12 from 700 px up.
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
  // The mark is larger below 900 px of width (88/22/42) and smaller from 900 px up (72/18/34).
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
  // The new size reaches the mark only through resize events, hence the retrying comparison.
  QTRY_COMPARE(mark->tileSide(), width == 899 ? 72 : 88);
}

QTEST_MAIN(TestWelcome)
#include "tst_welcome.moc"
