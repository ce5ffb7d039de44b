/*
 * Checks how Theme turns a seed colour and a page colour into palette roles. It also checks how a
 * ThemeController on a root widget is found from descendants and how it fades the window colour
 * between light and dark. The tests move the controller's QVariantAnimation by hand with
 * setCurrentTime, so colours at exact points can be compared without waiting.
 */
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include "tavrel/ui/theme/theme.h"

using tavrel::Theme;
using tavrel::ThemeController;
using tavrel::ThemeMode;

namespace {
// The page colours are what QPalette::Window must end up as, so the animation tests compare
// against them directly.
constexpr QRgb kSeed = 0xFF12352F;
constexpr QRgb kLightPage = 0xFFF3F6F4;
constexpr QRgb kDarkPage = 0xFF10211D;

Theme lightTheme() { return Theme::fromSeed(kSeed, false, kLightPage); }
Theme darkTheme() { return Theme::fromSeed(kSeed, true, kDarkPage); }

// Reads the background role as ARGB so it compares with the QRgb constants.
QRgb windowOf(const QWidget& w) { return w.palette().color(QPalette::Window).rgba(); }
}  // namespace

class TestTheme : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void paletteMapsRoles();
  void descendantsFindTheController();
  void firstThemesApplyAtOnce();
  void modeChangeAnimates();
  void changeMidwayStartsFromScreen();
};

void TestTheme::paletteMapsRoles() {
  const Theme t = darkTheme();
  const QPalette p = t.palette();
  QCOMPARE(p.color(QPalette::Window).rgba(), kDarkPage);
  QCOMPARE(p.color(QPalette::WindowText).rgba(), t.scheme().onSurface);
  QCOMPARE(p.color(QPalette::Text).rgba(), t.scheme().onSurface);
  QCOMPARE(p.color(QPalette::PlaceholderText).rgba(), t.scheme().onSurfaceVariant);
  QCOMPARE(t.hint().rgba(), t.scheme().onSurfaceVariant);
  QCOMPARE(t.separator().rgba(), t.scheme().outlineVariant);
  QCOMPARE(t.card().rgba(), t.scheme().surfaceContainerLow);
  QCOMPARE(t.surface().rgba(), t.scheme().surface);
  QVERIFY(t.isDark());
  QVERIFY(!lightTheme().isDark());
}

void TestTheme::descendantsFindTheController() {
  QWidget root;
  auto* inner = new QWidget(new QWidget(&root));
  QWidget stranger;
  // With no controller above it, a widget still gets a theme from Theme::of, a light one.
  QVERIFY(!Theme::of(inner).isDark());
  auto* controller = new ThemeController(&root);
  controller->setThemes(lightTheme(), darkTheme(), ThemeMode::dark);
  // The controller is found through inner's ancestors on root, two levels up; stranger has no such
  // ancestor.
  QCOMPARE(ThemeController::of(inner), controller);
  QVERIFY(Theme::of(inner).isDark());
  QCOMPARE(ThemeController::of(&stranger), nullptr);
  QVERIFY(!Theme::of(&stranger).isDark());
}

void TestTheme::firstThemesApplyAtOnce() {
  QWidget root;
  ThemeController controller(&root);
  controller.setThemes(lightTheme(), darkTheme(), ThemeMode::light);
  // The first themes apply at once, with no animation.
  QCOMPARE(controller.animation()->state(), QAbstractAnimation::Stopped);
  QCOMPARE(windowOf(root), kLightPage);
  // The root hands the same themes again on every rebuild: nothing moves.
  QSignalSpy themeSpy(&controller, &ThemeController::themeChanged);
  // The same themes and mode again must neither animate nor emit themeChanged.
  controller.setThemes(lightTheme(), darkTheme(), ThemeMode::light);
  QCOMPARE(controller.animation()->state(), QAbstractAnimation::Stopped);
  QCOMPARE(themeSpy.count(), 0);
}

void TestTheme::modeChangeAnimates() {
  QWidget root;
  auto* child = new QWidget(&root);
  ThemeController controller(&root);
  controller.setThemes(lightTheme(), darkTheme(), ThemeMode::light);
  QSignalSpy themeSpy(&controller, &ThemeController::themeChanged);

  QCOMPARE(controller.duration(), 200);
  controller.setMode(ThemeMode::dark);
  // themeChanged and Theme::of switch at once; only the palette fades.
  QCOMPARE(themeSpy.count(), 1);
  QVERIFY(Theme::of(child).isDark());
  QVariantAnimation* animation = controller.animation();
  QCOMPARE(animation->state(), QAbstractAnimation::Running);
  QCOMPARE(animation->duration(), 200);

  animation->setCurrentTime(0);
  QCOMPARE(windowOf(*child), kLightPage);
  animation->setCurrentTime(100);
  const QColor mid = child->palette().color(QPalette::Window);
  // Half way, each channel is the rounded midpoint: red is (243 + 16 + 1) / 2 = 130.
  QCOMPARE(mid.red(), (qRed(kLightPage) + qRed(kDarkPage) + 1) / 2);
  QCOMPARE(mid.green(), (qGreen(kLightPage) + qGreen(kDarkPage) + 1) / 2);
  animation->setCurrentTime(200);
  QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
  QCOMPARE(windowOf(*child), kDarkPage);
  QCOMPARE(child->palette().color(QPalette::WindowText).rgba(), darkTheme().scheme().onSurface);
}

void TestTheme::changeMidwayStartsFromScreen() {
  QWidget root;
  ThemeController controller(&root);
  controller.setThemes(lightTheme(), darkTheme(), ThemeMode::light);
  controller.setMode(ThemeMode::dark);
  controller.animation()->setCurrentTime(100);
  const QRgb halfway = windowOf(root);
  // Reversing midway starts the new fade from the colour on screen, so time 0 shows the halfway
  // colour, not the dark page.
  controller.setMode(ThemeMode::light);
  controller.animation()->setCurrentTime(0);
  QCOMPARE(windowOf(root), halfway);
  controller.animation()->setCurrentTime(controller.duration());
  QCOMPARE(windowOf(root), kLightPage);
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
