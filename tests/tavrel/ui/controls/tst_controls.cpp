/*
 * Checks the tavrel controls by laying them out or rendering them off screen, then probing
 * geometry and single pixels. Layout tests run once left to right and once right to left through
 * addDirections, and leadingX mirrors x so the same expected numbers serve both directions.
 * Painting tests render onto transparent images, so only a control's own painting shows and pixels
 * outside a rounded shape keep alpha 0. A few tests show a real window and send input, which the
 * full application from QTEST_MAIN allows.
 */
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tavrel/ui/controls/app_bar.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/selectable_text.h"
#include "tavrel/ui/controls/wrap_row.h"

using namespace tavrel;

namespace {

// The fixed size keeps layouts from stretching or shrinking the box, so expected positions follow
// directly from w and h.
QWidget* box(QWidget* parent, int w, int h) {
  auto* b = new QWidget(parent);
  b->setFixedSize(w, h);
  return b;
}

// Shared by the _data slot of each layout test, so every such test runs twice.
void addDirections() {
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("ltr") << Qt::LeftToRight;
  QTest::addRow("rtl") << Qt::RightToLeft;
}

// The widget drawn over transparency, without the window background a top-level widget gets.
QImage drawn(QWidget& widget) {
  // Filled with transparency first, so any pixel the widget leaves alone reads alpha 0.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // DrawChildren alone omits DrawWindowBackground, so no background is painted under the widget.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The x of `rect` measured from the leading edge of a `width`-wide parent.
int leadingX(const QRect& rect, int width, Qt::LayoutDirection direction) {
  // Right to left, the leading edge is the right one: a 60-wide rect at x = 300 in a 400-wide
  // parent lies 400 − 300 − 60 = 40 from it.
  return direction == Qt::LeftToRight ? rect.x() : width - rect.x() - rect.width();
}

}  // namespace

class TestControls : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void appBarPutsActionsAtTrailingEdge_data() { addDirections(); }
  void appBarPutsActionsAtTrailingEdge();
  void wrapRowCentresAndWraps_data() { addDirections(); }
  void wrapRowCentresAndWraps();
  void buttonsPaintTheirLook_data();
  void buttonsPaintTheirLook();
  void buttonVerticalPaddingGrowsHeight();
  void refreshIconIsOneColourRing();
  void iconButtonShowsTooltipAndClicks();
  void avatarCoversTheCircleWithItsPicture();
  void cardFollowsThePaletteAndDrawsItsBorder();
  void selectableTextIsPlainAndCopies();
  void calendarIconIsAnOutline();
  void progressArcHasTheStrokeWidth_data();
  void progressArcHasTheStrokeWidth();
};

void TestControls::appBarPutsActionsAtTrailingEdge() {
  QFETCH(Qt::LayoutDirection, direction);
  QWidget page;
  page.setLayoutDirection(direction);
  page.resize(400, 200);
  auto* bar = new AppBar(&page);
  bar->setGeometry(0, 0, 400, AppBar::kHeight);
  auto* first = new IconButton(refreshIcon(), QStringLiteral("first"));
  auto* second = new IconButton(refreshIcon(), QStringLiteral("second"));
  auto* title = box(nullptr, 100, 20);
  // box fixed the width at 100; lifting both limits lets the title take whatever room is left
  // between the leading edge and the actions.
  title->setMaximumWidth(QWIDGETSIZE_MAX);
  title->setMinimumWidth(0);
  bar->setTitle(title);
  bar->addAction(first);
  bar->addAction(second);
  // Shown and exposed so the layout really runs and the geometries read below are final.
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  // The bar paints no background of its own.
  QVERIFY(!bar->autoFillBackground());

  // Reading order: title, first, second; the last action ends at the trailing edge.
  const int w = bar->width();
  // The second action's far side, measured from the leading edge; at most 8 px may remain before
  // the trailing edge.
  const int secondEnd = leadingX(second->geometry(), w, direction) + second->width();
  QVERIFY2(w - secondEnd <= 8, qPrintable(QString::number(w - secondEnd)));
  QVERIFY(leadingX(first->geometry(), w, direction) < leadingX(second->geometry(), w, direction));
  QVERIFY(leadingX(title->geometry(), w, direction) < leadingX(first->geometry(), w, direction));
  QVERIFY(leadingX(title->geometry(), w, direction) <= 8);
}

void TestControls::wrapRowCentresAndWraps() {
  QFETCH(Qt::LayoutDirection, direction);
  QWidget host;
  host.setLayoutDirection(direction);
  // The expected numbers below show 8 as the gap between items and 4 as the gap between runs.
  auto* row = new WrapRow(&host, 8, 4);
  QWidget* items[] = {box(&host, 60, 30), box(&host, 60, 30), box(&host, 60, 30)};
  for (QWidget* item : items) row->addWidget(item);

  // One run, centred: 3 * 60 + 2 * 8 = 196 wide in a 400-wide row.
  host.resize(400, 100);
  // Setting the layout's geometry arranges the items at once, without showing the host.
  row->setGeometry(QRect(0, 0, 400, 100));
  // (400 − 196) / 2 = 102 for the first item; each next one starts 60 + 8 = 68 further on.
  QCOMPARE(leadingX(items[0]->geometry(), 400, direction), 102);
  QCOMPARE(leadingX(items[1]->geometry(), 400, direction), 170);
  QCOMPARE(leadingX(items[2]->geometry(), 400, direction), 238);
  // A single run is as tall as its items, 30.
  QCOMPARE(row->heightForWidth(400), 30);

  // 140 wide: two runs, the second one centred on its own.
  row->setGeometry(QRect(0, 0, 140, 100));
  // Two items need 60 + 8 + 60 = 128 and a third would need 196, so the first run holds two,
  // centred at (140 − 128) / 2 = 6 and then 74.
  QCOMPARE(leadingX(items[0]->geometry(), 140, direction), 6);
  QCOMPARE(leadingX(items[1]->geometry(), 140, direction), 74);
  QCOMPARE(items[1]->y(), 0);
  // The lone third item centres at (140 − 60) / 2 = 40 and sits at y = 30 + 4 = 34.
  QCOMPARE(leadingX(items[2]->geometry(), 140, direction), 40);
  QCOMPARE(items[2]->y(), 34);
  // Two 30-high runs and the 4 between them give 64.
  QCOMPARE(row->heightForWidth(140), 64);

  // Leading alignment drops the centring, so the run starts at the leading edge whichever side
  // that is.
  row->setRunAlignment(Qt::AlignLeading);
  row->setGeometry(QRect(0, 0, 400, 100));
  QCOMPARE(leadingX(items[0]->geometry(), 400, direction), 0);
}

void TestControls::buttonsPaintTheirLook_data() {
  QTest::addColumn<bool>("filled");
  QTest::addColumn<QColor>("fill");
  QTest::addColumn<QColor>("border");
  QTest::addColumn<qreal>("borderWidth");
  // QColor() in the filled row is invalid, so no border is written into the look below.
  QTest::addRow("outlined, tinted") << false << QColor(0xF4, 0xF7, 0xF5) << QColor(0xF4, 0xF7, 0xF5) << 1.0;
  QTest::addRow("outlined, clear") << false << QColor(Qt::transparent) << QColor(255, 255, 255, 138) << 1.0;
  QTest::addRow("filled") << true << QColor(0xF4, 0xF7, 0xF5) << QColor() << 0.0;
}

void TestControls::buttonsPaintTheirLook() {
  QFETCH(bool, filled);
  QFETCH(QColor, fill);
  QFETCH(QColor, border);
  QFETCH(qreal, borderWidth);
  const QColor label(0x12, 0x35, 0x2F);
  // static_cast gives both branches of the conditional the common type MaterialButton*.
  MaterialButton* button = filled ? static_cast<MaterialButton*>(new FilledButton(QStringLiteral("EN")))
                                  : new OutlinedButton(QStringLiteral("EN"));
  // The button has no parent, so the unique_ptr deletes it when the test returns.
  std::unique_ptr<MaterialButton> owner(button);
  ButtonLook look;
  look.fill = fill;
  look.label = label;
  // Only a valid colour is written, so the filled row keeps the look's default border.
  if (border.isValid()) look.border = border;
  look.borderWidth = borderWidth;
  look.labelWeight = QFont::Bold;
  button->setLook(look);
  button->resize(button->sizeHint());
  // With default padding the size hint is exactly the minimum height.
  QCOMPARE(button->height(), MaterialButton::kMinHeight);

  // Only the button's own painting, on transparency (no window background).
  QImage image(button->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  button->render(&image, {}, {}, QWidget::DrawChildren);
  const int midX = image.width() / 2;
  // Stadium: the corner itself is outside the shape.
  QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  // Just inside the outline, above the label: the fill.
  QCOMPARE(QColor::fromRgba(image.pixel(midX, 4)).rgba(), fill.rgba());
  // Only outlined rows have a border; its top row is matched within 2 on alpha and red, leaving
  // room for antialiasing.
  if (borderWidth > 0) {
    const QColor top = QColor::fromRgba(image.pixel(midX, 0));
    QVERIFY2(qAbs(top.alpha() - border.alpha()) <= 2 && qAbs(top.red() - border.red()) <= 2,
             qPrintable(top.name(QColor::HexArgb)));
  }
  // Somewhere the label reaches its own colour.
  bool labelSeen = false;
  // Scans the middle row; glyph edges are antialiased, so a pixel within 3 of the label on red and
  // green at full alpha counts, and the scan stops at the first.
  for (int x = 0; x < image.width() && !labelSeen; ++x) {
    const QColor c = QColor::fromRgba(image.pixel(x, image.height() / 2));
    labelSeen = qAbs(c.red() - label.red()) <= 3 && qAbs(c.green() - label.green()) <= 3 && c.alpha() == 255;
  }
  QVERIFY(labelSeen);
}

void TestControls::buttonVerticalPaddingGrowsHeight() {
  FilledButton button(QStringLiteral("Start"));
  ButtonLook look;
  look.verticalPadding = 16;
  button.setLook(look);
  const int labelHeight = static_cast<int>(QFontMetricsF(button.font()).height());
  // 16 above and below make 32; the bound counts at most 14 of the label's height, so small fonts
  // still pass, and the hint must exceed the default minimum.
  QVERIFY(button.sizeHint().height() >= 32 + std::min(labelHeight, 14));
  QVERIFY(button.sizeHint().height() > MaterialButton::kMinHeight);
}

void TestControls::refreshIconIsOneColourRing() {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintRefreshIcon(&p, QRectF(0, 0, 48, 48), QColor(200, 10, 20));
  p.end();
  // More than 60 fully covered pixels shows a real ring was drawn, not a few stray dots.
  int covered = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      // Edge pixels lose colour precision to their low alpha; fully covered ones are exact.
      const QRgb px = image.pixel(x, y);
      if (qAlpha(px) != 255) continue;
      ++covered;
      QCOMPARE(px, QColor(200, 10, 20).rgba());
    }
  }
  QVERIFY(covered > 60);
  QCOMPARE(qAlpha(image.pixel(24, 24)), 0);         // the middle of the ring is open
  QCOMPARE(qAlpha(image.pixel(24, 24 + 14)), 255);  // the ring at the bottom
}

void TestControls::iconButtonShowsTooltipAndClicks() {
  IconButton button(refreshIcon(), QStringLiteral("Refresh"));
  button.setColor(QColor(Qt::white));
  QCOMPARE(button.toolTip(), QStringLiteral("Refresh"));
  // The hint is the fixed 48 × 48 used for the pixel probe below.
  QCOMPARE(button.sizeHint(), QSize(48, 48));
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  button.resize(button.sizeHint());
  button.show();
  QVERIFY(QTest::qWaitForWindowExposed(&button));
  QTest::mouseClick(&button, Qt::LeftButton);
  // One mouse click on the shown button emits clicked exactly once.
  QCOMPARE(clicked.count(), 1);
  // Near-white at the ring's bottom shows setColor reached the icon; 250 leaves slack for blending
  // at the edge.
  const QColor bottom = QColor::fromRgba(button.grab().toImage().pixel(24, 31));  // the ring's bottom
  QVERIFY2(bottom.red() >= 250 && bottom.green() >= 250 && bottom.blue() >= 250, qPrintable(bottom.name()));
}

void TestControls::avatarCoversTheCircleWithItsPicture() {
  // 20 yields a 40 × 40 hint, so it acts as the radius.
  CircleAvatar avatar(20);
  avatar.resize(avatar.sizeHint());
  QCOMPARE(avatar.size(), QSize(40, 40));
  avatar.setBackground(QColor(0xFF12352F));
  // The 80 × 20 picture is four times wider than tall; red at rows 2 and 37 of the middle column
  // shows it is scaled to the circle's height.
  QImage wide(80, 20, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  avatar.setImage(wide);
  const QImage withPicture = drawn(avatar);
  // A wide picture still covers the circle from top to bottom, and nothing outside it is drawn.
  QCOMPARE(withPicture.pixelColor(20, 2), QColor(Qt::red));
  QCOMPARE(withPicture.pixelColor(20, 37), QColor(Qt::red));
  QCOMPARE(withPicture.pixelColor(1, 1).alpha(), 0);

  auto* icon = new QWidget;
  avatar.setCentre(icon);
  // The centre widget hides while a picture shows, reappears once an empty QImage clears it, and
  // hides again for text.
  QVERIFY(!icon->isVisibleTo(&avatar));
  avatar.setImage(QImage());
  QVERIFY(icon->isVisibleTo(&avatar));
  avatar.setText(QStringLiteral("D"));
  QVERIFY(!icon->isVisibleTo(&avatar));
  const QImage withLetter = drawn(avatar);
  // (20, 4) lies inside the circle above the letter, so it shows the background colour.
  QCOMPARE(withLetter.pixelColor(20, 4), QColor(0xFF12352F));
}

void TestControls::cardFollowsThePaletteAndDrawsItsBorder() {
  Card card;
  card.resize(100, 60);
  QPalette palette = card.palette();
  // The card fills with the palette's AlternateBase role, so changing the palette alone recolours
  // it.
  palette.setColor(QPalette::AlternateBase, QColor(0xFFEEF2EF));
  card.setPalette(palette);
  card.setBorder(QColor(Qt::black), 1);
  const QImage image = drawn(card);
  QCOMPARE(image.pixelColor(50, 30), QColor(0xFFEEF2EF));
  // A 1 px black border covers the top row, while the corner (0, 0) stays transparent, so the
  // border follows rounded corners.
  QCOMPARE(image.pixelColor(50, 0), QColor(Qt::black));
  QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

void TestControls::selectableTextIsPlainAndCopies() {
  // The markup is passed in to check that it stays literal text.
  SelectableText text(QStringLiteral("<b>JBSWY3DPEHPK3PXP</b>"));
  QCOMPARE(text.textFormat(), Qt::PlainText);
  QVERIFY(text.textInteractionFlags() & Qt::TextSelectableByMouse);
  // Selecting the whole length returns the string verbatim, tags included.
  text.setSelection(0, int(text.text().size()));
  QCOMPARE(text.selectedText(), QStringLiteral("<b>JBSWY3DPEHPK3PXP</b>"));
}

void TestControls::calendarIconIsAnOutline() {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // calendarIcon() returns a callable taking painter, rect and colour, whereas paintRefreshIcon
  // paints directly.
  calendarIcon()(&p, QRectF(0, 0, 48, 48), QColor(Qt::white));
  p.end();
  // The page's edges and the band under the rings are drawn; the page itself is open.
  QCOMPARE(qAlpha(image.pixel(24, 14)), 255);  // the band
  QCOMPARE(qAlpha(image.pixel(7, 30)), 255);   // left edge
  QCOMPARE(qAlpha(image.pixel(40, 30)), 255);  // right edge
  QCOMPARE(qAlpha(image.pixel(24, 40)), 255);  // bottom edge
  QCOMPARE(qAlpha(image.pixel(24, 18)), 255);  // the line under the band
  QCOMPARE(qAlpha(image.pixel(24, 30)), 0);    // inside the page
  QCOMPARE(qAlpha(image.pixel(15, 5)), 255);   // a ring
  QCOMPARE(qAlpha(image.pixel(24, 5)), 0);     // between the rings
}

void TestControls::progressArcHasTheStrokeWidth_data() {
  QTest::addColumn<qreal>("stroke");
  QTest::addColumn<int>("deepestRow");  // the last row the arc covers at the top of a 20 x 20 ring
  // A 0 stroke leaves the default, whose 4 px width covers rows 0 to 3; a 2 px stroke covers rows
  // 0 and 1.
  QTest::addRow("default 4") << qreal(0) << 3;
  QTest::addRow("2") << qreal(2) << 1;
}

void TestControls::progressArcHasTheStrokeWidth() {
  QFETCH(qreal, stroke);
  QFETCH(int, deepestRow);
  CircularProgress progress;
  // setStrokeWidth is called only for non-zero rows, so the first row tests the default width.
  if (stroke > 0) progress.setStrokeWidth(stroke);
  progress.setColor(QColor(Qt::black));
  progress.resize(20, 20);
  // Not shown, so not turning: the arc starts at the top of the ring.
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  progress.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // Dense at the deepest row and faint two rows further, leaving one row for the antialiased fade.
  QVERIFY(qAlpha(image.pixel(10, deepestRow)) > 200);
  QVERIFY(qAlpha(image.pixel(10, deepestRow + 2)) < 60);
}

// A full application is needed because these tests create widgets and show windows.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
