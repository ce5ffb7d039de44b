/*
 * Checks the app's layout rules and its HoverFill control. Width-based sizes are asked either with
 * a number or with a widget, in which case its top-level window's width decides; the page wrapper
 * caps content at 1120 pixels and centres it at the top. HoverFill runs inside a themed Fixture
 * window over an opaque grey page, so its translucent tint can be read from a grabbed pixel and
 * matched against the same colour composed by QPainter, with any running fade jumped to its end
 * first. The last test follows ViewWidthWatcher through window resizes and a move into another
 * window.
 */
#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVariantAnimation>

#include "app/layout.h"
#include "tavrel/ui/theme/theme.h"

using orvessa::AppLayout;
using orvessa::HoverFill;

namespace {

// Seed of both themes; its RGB part appears in the light tints expected below.
constexpr QRgb kSeed = 0xFF12352F;
constexpr QRgb kBase = 0xFF808080;  // an opaque page under the box, so tints can be read back

// The colour `fill` gives over the base page, composed by QPainter itself.
QRgb over(QRgb fill) {
  // A one-pixel image filled with the base and then painted with the fill in QPainter's default
  // source-over mode gives the expected on-screen colour; a fill with alpha 0 returns kBase
  // unchanged.
  QImage image(1, 1, QImage::Format_ARGB32);
  image.fill(QColor::fromRgba(kBase));
  QPainter p(&image);
  p.fillRect(image.rect(), QColor::fromRgba(fill));
  p.end();
  return image.pixel(0, 0);
}

// Allows one step per channel for rounding differences between this composition and the widget's
// own painting; alpha is not compared.
bool near(QRgb a, QRgb b) {
  return qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1 && qAbs(qBlue(a) - qBlue(b)) <= 1;
}

// A themed window with one HoverFill on an opaque grey page.
struct Fixture {
  // The window owns the ThemeController, the page and the HoverFill, so all are deleted with the
  // Fixture; `dark` picks the starting theme mode.
  explicit Fixture(bool dark, bool selected) {
    auto* controller = new tavrel::ThemeController(&window);
    controller->setThemes(tavrel::Theme::fromSeed(kSeed, false, 0xFFF3F6F4),
                          tavrel::Theme::fromSeed(kSeed, true, 0xFF10211D),
                          dark ? tavrel::ThemeMode::dark : tavrel::ThemeMode::light);
    page = new QWidget(&window);
    // An auto-filled page with an opaque kBase background gives the translucent fill a known
    // colour underneath.
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, QColor::fromRgba(kBase));
    page->setPalette(p);
    page->setGeometry(0, 0, 300, 100);
    fill = new HoverFill(
        new QLabel(QStringLiteral("Home")), [this] { ++taps; }, selected, QMargins(12, 10, 12, 10), page);
    // The box spans x 20 to 220 and y 20 to 68; sample() reads (120, 23), three pixels into the
    // 10-pixel top padding and midway across, clear of the label and the corners.
    fill->setGeometry(20, 20, 200, 48);
    window.resize(300, 100);
    window.show();
  }
  // A pixel inside the padding, away from the label and the rounded corners.
  QRgb sample() const { return page->grab().toImage().pixel(20 + 100, 20 + 3); }
  void finishFade() const {
    // Only a running fade is jumped to its end; a stopped one is left alone so the current colour
    // stays.
    if (fill->fadeAnimation()->state() == QAbstractAnimation::Running) {
      fill->fadeAnimation()->setCurrentTime(fill->fadeAnimation()->duration());
    }
  }
  void hover(bool on) const {
    QEvent leave(QEvent::Leave);
    // Sent straight to the widget, so the hover state changes without moving a real cursor.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(fill, on ? static_cast<QEvent*>(&enter) : &leave);
  }

  // Members are built before the constructor body runs, so `window` exists when everything is
  // parented to it.
  QWidget window;
  QWidget* page;
  HoverFill* fill;
  int taps = 0;
};

}  // namespace

class TestAppLayout : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void widthRules_data();
  void widthRules();
  void rulesReadTheWindowWidth();
  void pageIsCappedAndCentredAtTop_data();
  void pageIsCappedAndCentredAtTop();
  void hoverFillTints_data();
  void hoverFillTints();
  void hoverFillFadesOnLeave();
  void hoverFillTapsInsideRoundedBox();
  void hoverFillShowsHandAndIgnoresFocus();
  void hoverFillIsAnAccessibleButton();
  void viewWidthWatcherFollowsTheWindow();
};

void TestAppLayout::widthRules_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<bool>("wide");
  QTest::addColumn<double>("navIcon");
  QTest::addColumn<double>("tileIcon");
  QTest::addColumn<double>("pagePad");
  QTest::addColumn<double>("sectionGap");
  // Breakpoints read from the rows: navIcon is 22 below 600, 20 from 600 and 18 from 1400;
  // tileIcon is 20 below 600 and 18 from 600; wide mode, pagePad 28 and sectionGap 24 start at
  // 900, below which both are 16.
  QTest::addRow("599") << 599.0 << false << 22.0 << 20.0 << 16.0 << 16.0;
  QTest::addRow("600") << 600.0 << false << 20.0 << 18.0 << 16.0 << 16.0;
  // 899.9 is still narrow, so the width is compared as a double without being rounded up to 900.
  QTest::addRow("899.9") << 899.9 << false << 20.0 << 18.0 << 16.0 << 16.0;
  QTest::addRow("900") << 900.0 << true << 20.0 << 18.0 << 28.0 << 24.0;
  QTest::addRow("1399") << 1399.0 << true << 20.0 << 18.0 << 28.0 << 24.0;
  QTest::addRow("1400") << 1400.0 << true << 18.0 << 18.0 << 28.0 << 24.0;
}

void TestAppLayout::widthRules() {
  QFETCH(double, width);
  QFETCH(bool, wide);
  QFETCH(double, navIcon);
  QFETCH(double, tileIcon);
  QFETCH(double, pagePad);
  QFETCH(double, sectionGap);
  QCOMPARE(AppLayout::isWide(width), wide);
  QCOMPARE(AppLayout::navIcon(width), navIcon);
  QCOMPARE(AppLayout::tileIcon(width), tileIcon);
  QCOMPARE(AppLayout::pagePad(width), pagePad);
  QCOMPARE(AppLayout::sectionGap(width), sectionGap);
}

void TestAppLayout::rulesReadTheWindowWidth() {
  // A widget deep inside a window asks with itself; the window's width decides.
  QWidget window;
  // inner sits two levels down and is only 10 pixels wide; each resize of the window alone moves
  // the answers across the breakpoints.
  auto* inner = new QWidget(new QWidget(&window));
  inner->resize(10, 10);
  window.resize(899, 400);
  QVERIFY(!AppLayout::isWide(inner));
  QCOMPARE(AppLayout::navIcon(inner), 20.0);
  window.resize(900, 400);
  QVERIFY(AppLayout::isWide(inner));
  QCOMPARE(AppLayout::pagePad(inner), 28.0);
  window.resize(1400, 400);
  QCOMPARE(AppLayout::navIcon(inner), 18.0);
  window.resize(599, 400);
  QCOMPARE(AppLayout::tileIcon(inner), 20.0);
  QCOMPARE(AppLayout::sectionGap(inner), 16.0);
}

void TestAppLayout::pageIsCappedAndCentredAtTop_data() {
  QTest::addColumn<int>("space");
  QTest::addColumn<QRect>("expected");
  // With 1500 pixels the 1120-wide content is centred: x = (1500 − 1120) / 2 = 190. At or below
  // the cap it fills the whole width from x 0.
  QTest::addRow("wider space") << 1500 << QRect(190, 0, 1120, 600);
  QTest::addRow("exactly the cap") << 1120 << QRect(0, 0, 1120, 600);
  QTest::addRow("narrower space") << 700 << QRect(0, 0, 700, 600);
}

void TestAppLayout::pageIsCappedAndCentredAtTop() {
  QFETCH(int, space);
  QFETCH(QRect, expected);
  auto* content = new QWidget;
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // The wrapper returned by page() is owned here and shown as its own window; content is laid out
  // inside it.
  std::unique_ptr<QWidget> page(AppLayout::page(content));
  page->resize(space, 600);
  page->show();
  QVERIFY(QTest::qWaitForWindowExposed(page.get()));
  QCOMPARE(content->geometry(), expected);

  // Content that does not grow vertically keeps its own height, at the top.
  auto* fixed = new QWidget;
  fixed->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  fixed->setMinimumHeight(50);
  std::unique_ptr<QWidget> second(AppLayout::page(fixed));
  second->resize(space, 600);
  second->show();
  QVERIFY(QTest::qWaitForWindowExposed(second.get()));
  QCOMPARE(fixed->y(), 0);
  QCOMPARE(fixed->width(), expected.width());
  // Content with a fixed vertical policy and minimum height 50 is not stretched to the 600-pixel
  // height, keeps the capped width and stays at y 0.
  QVERIFY(fixed->height() < 600);
}

void TestAppLayout::hoverFillTints_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<bool>("selected");
  QTest::addColumn<bool>("hovered");
  QTest::addColumn<QRgb>("fill");
  // Plain is fully transparent in both themes; the alpha byte grows from hovered to selected to
  // both, over the seed's RGB in light and white in dark.
  QTest::addRow("light, plain") << false << false << false << QRgb(0x00000000);
  QTest::addRow("light, hovered") << false << false << true << QRgb(0x0F12352F);
  QTest::addRow("light, selected") << false << true << false << QRgb(0x1A12352F);
  QTest::addRow("light, selected and hovered") << false << true << true << QRgb(0x2612352F);
  QTest::addRow("dark, plain") << true << false << false << QRgb(0x00000000);
  QTest::addRow("dark, hovered") << true << false << true << QRgb(0x14FFFFFF);
  QTest::addRow("dark, selected") << true << true << false << QRgb(0x22FFFFFF);
  QTest::addRow("dark, selected and hovered") << true << true << true << QRgb(0x33FFFFFF);
}

void TestAppLayout::hoverFillTints() {
  QFETCH(bool, dark);
  QFETCH(bool, selected);
  QFETCH(bool, hovered);
  QFETCH(QRgb, fill);
  Fixture f(dark, selected);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  if (hovered) {
    f.hover(true);
    // Hovering starts a fade of 160 ms; finishing it lets the sample show the final tint.
    QCOMPARE(f.fill->fadeAnimation()->duration(), 160);
    f.finishFade();
  }
  QCOMPARE(f.fill->hovered(), hovered);
  const QRgb seen = f.sample();
  // On failure the grabbed and expected pixels are printed as 8-digit hex.
  QVERIFY2(near(seen, over(fill)), qPrintable(QStringLiteral("%1 vs %2").arg(seen, 8, 16).arg(over(fill), 8, 16)));
}

void TestAppLayout::hoverFillFadesOnLeave() {
  Fixture f(false, true);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  f.hover(true);
  f.finishFade();
  // Selected and hovered, the sample matches the strongest light tint.
  QVERIFY(near(f.sample(), over(0x2612352F)));

  f.hover(false);
  QVariantAnimation* fade = f.fill->fadeAnimation();
  // Leaving starts a fade from the selected-and-hovered colour back to the plain selected one,
  // over kFadeMs with an OutCubic curve.
  QCOMPARE(fade->state(), QAbstractAnimation::Running);
  QCOMPARE(fade->duration(), HoverFill::kFadeMs);
  QCOMPARE(fade->easingCurve().type(), QEasingCurve::OutCubic);
  QCOMPARE(fade->startValue().value<QColor>().rgba(), QRgb(0x2612352F));
  QCOMPARE(fade->endValue().value<QColor>().rgba(), QRgb(0x1A12352F));
  fade->setCurrentTime(fade->duration());
  QVERIFY(near(f.sample(), over(0x1A12352F)));

  // Unselected: leaving fades out to fully transparent.
  f.fill->setSelected(false);
  // Deselecting may start a fade of its own, so it is finished before hovering again; after the
  // final leave the alpha reaches 0 and the sample equals the bare page exactly.
  f.finishFade();
  f.hover(true);
  f.finishFade();
  f.hover(false);
  f.finishFade();
  QCOMPARE(f.fill->fillColor().alpha(), 0);
  QCOMPARE(f.sample(), over(0x00000000));
}

void TestAppLayout::hoverFillTapsInsideRoundedBox() {
  Fixture f(false, false);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  // (100, 24) lies inside the 200 by 48 box, well away from its rounded edge.
  QTest::mouseClick(f.fill, Qt::LeftButton, {}, QPoint(100, 24));
  QCOMPARE(f.taps, 1);
  // On the label inside the box still counts.
  QTest::mouseClick(f.fill->child(), Qt::LeftButton, {}, QPoint(2, 2));
  QCOMPARE(f.taps, 2);
  // The very corner lies outside the rounded shape.
  QTest::mouseClick(f.fill, Qt::LeftButton, {}, QPoint(1, 1));
  QCOMPARE(f.taps, 2);
}

void TestAppLayout::hoverFillShowsHandAndIgnoresFocus() {
  Fixture f(false, false);
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QCOMPARE(f.fill->cursor().shape(), Qt::PointingHandCursor);
  f.fill->setSelected(true);
  f.finishFade();
  QCOMPARE(f.fill->cursor().shape(), Qt::PointingHandCursor);
  f.fill->setSelected(false);
  f.finishFade();
  // Keyboard focus starts no fade and leaves the fill transparent, yet Space still triggers a tap.
  f.fill->setFocus(Qt::TabFocusReason);
  QCOMPARE(f.fill->fadeAnimation()->state(), QAbstractAnimation::Stopped);
  QCOMPARE(f.fill->fillColor().alpha(), 0);
  QTest::keyClick(f.fill, Qt::Key_Space);
  QCOMPARE(f.taps, 1);
}

void TestAppLayout::hoverFillIsAnAccessibleButton() {
  Fixture fixture(false, true);
  // The window is never shown here; the accessibility interface is queried from the widget
  // directly.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(fixture.fill);
  QVERIFY(accessible != nullptr);
  QCOMPARE(accessible->role(), QAccessible::Button);
  // Named by the texts inside it, unless it has a name of its own.
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Home"));
  fixture.fill->setAccessibleName(QStringLiteral("Go home"));
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Go home"));
  // The checked state tracks setSelected: true for the selected fixture, false after deselecting.
  QVERIFY(accessible->state().checked);
  fixture.fill->setSelected(false);
  QVERIFY(!accessible->state().checked);
  // Its press is a tap.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(fixture.taps, 1);
}

void TestAppLayout::viewWidthWatcherFollowsTheWindow() {
  QWidget window;
  window.resize(1000, 400);
  auto* holder = new QWidget(&window);
  auto* inner = new QWidget(holder);
  QList<double> seen;
  // The callback records viewWidth(inner) each time the watcher reports, so `seen` lists the
  // widths in reporting order.
  auto* watcher = new orvessa::ViewWidthWatcher(inner, [&] { seen << AppLayout::viewWidth(inner); });
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // The window, not the widget, decides: a resize of the widget alone changes nothing.
  inner->resize(10, 10);
  window.resize(899, 400);
  window.resize(899, 500);
  // Only the change to 899 is reported: resizing inner and changing only the window's height add
  // nothing.
  QCOMPARE(seen, QList<double>{899});
  // Moved into another window, it follows that one.
  QWidget other;
  other.resize(420, 800);
  inner->setParent(&other);
  inner->show();
  other.show();
  QVERIFY(QTest::qWaitForWindowExposed(&other));
  // After the move the watcher reads the new window's width, 420.
  QCOMPARE(watcher->width(), 420);
  window.resize(1280, 400);
  // Two entries by now; resizing the old window must not make it a third.
  QCOMPARE(seen.size(), 2);
  other.resize(1400, 800);
  // The new window's resize to 1400 is the last width reported.
  QCOMPARE(seen.last(), 1400);
}

QTEST_MAIN(TestAppLayout)
#include "tst_app_layout.moc"
