// The Google button, the or-line and the G mark, measured and painted.

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include "app/main/google_button.h"
#include "tavrel/ui/controls/circular_progress.h"
#include "tavrel/ui/theme/theme.h"

using namespace orvessa;

namespace {

// Adds a "direction" column with one row per layout direction, so each data-driven test that calls
// it runs once left to right and once right to left.
void addDirections() {
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("left to right") << Qt::LeftToRight;
  QTest::addRow("right to left") << Qt::RightToLeft;
}

// The colour at a point of the mark painted into a `size` image, or transparent.
QImage paintedMark(QSize size) {
  // ARGB32 filled with transparent, so every pixel the painter leaves untouched keeps alpha 0 and
  // opaqueBounds sees only what the mark drew.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // The mark is asked to fill a box as large as the whole image; markScalesByWidthAlone relies on
  // this to show that the height of that box is ignored.
  GoogleGPainter().paint(&p, QSizeF(size));
  // Ends the painter before the image is returned, so the returned image holds the finished
  // drawing.
  p.end();
  return image;
}

// Starts from a null rect and unites it with each pixel more than half opaque; a null rect united
// with another gives the other, so the result is the smallest rectangle holding them all, and
// stays null if none is found.
QRect opaqueBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // The threshold of 128 drops faint anti-aliased edge pixels, which is why the callers
      // compare bounds within a small tolerance.
      if (qAlpha(image.pixel(x, y)) > 128) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

// A button alone in a shown window.
struct Shown {
  // The window gets its direction and palette before the button is made, so the button inherits
  // both as its child; with withAction false the action stays an empty std::function, and the
  // tests expect that to disable the button.
  Shown(bool busy, bool withAction, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    // The app's palette: white text on buttons, which the label must not take.
    window.setPalette(tavrel::Theme::fromSeed(0xFF12352F, false, 0xFFF3F6F4).palette());
    window.resize(440, 120);
    std::function<void()> action;
    // Captures this, so a Shown must stay at its address while the button lives; in these tests it
    // is only ever a local variable.
    if (withAction) action = [this] { ++presses; };
    button = new GoogleButton(QStringLiteral("Continue with Google"), busy, action, &window);
    // Only the width is fixed at 400; the height comes from the button's own size hint, so the
    // later check for 54 tests that hint.
    button->setGeometry(20, 20, 400, button->sizeHint().height());
    window.show();
    // QVERIFY returns from the function it is in, so it cannot be used in a constructor; the
    // result is kept in exposed instead.
    exposed = QTest::qWaitForWindowExposed(&window);
  }
  // Maps the child's origin into button coordinates, so the rectangle is relative to the button
  // even when the child sits inside nested widgets.
  QRect inButton(QWidget* child) const { return QRect(child->mapTo(button, QPoint(0, 0)), child->size()); }

  QWidget window;
  GoogleButton* button = nullptr;
  int presses = 0;
  bool exposed = false;
};

}  // namespace

class TestGoogleButton : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsMarkGapAndLabelCentred_data() { addDirections(); }
  void showsMarkGapAndLabelCentred();
  void busyShowsTheSpinnerAlone_data();
  void busyShowsTheSpinnerAlone();
  void withoutActionIsDisabledButKeepsItsFace();
  void orLineSharesTheWidth_data() { addDirections(); }
  void orLineSharesTheWidth();
  void markIsTheFourColourG();
  void markScalesByWidthAlone();
};

void TestGoogleButton::showsMarkGapAndLabelCentred() {
  QFETCH(Qt::LayoutDirection, direction);
  Shown shown(false, true, direction);
  GoogleButton* button = shown.button;
  QCOMPARE(button->height(), 54);
  QVERIFY(button->isEnabled());
  QVERIFY(button->mark()->isVisible());
  QVERIFY(button->labelWidget()->isVisible());
  QVERIFY(!button->spinner()->isVisible());
  QCOMPARE(button->mark()->size(), QSize(20, 20));
  QCOMPARE(button->labelWidget()->text(), QStringLiteral("Continue with Google"));
  QCOMPARE(button->labelWidget()->font().pixelSize(), 16);
  QCOMPARE(button->labelWidget()->font().weight(), QFont::Medium);
  QLabel* label = button->labelWidget();
  QCOMPARE(label->palette().color(label->foregroundRole()), QColor::fromRgba(0xFF1F1F1F));

  // The mark, 12, then the label, from the leading edge; the row centred in the button.
  const QRect mark = shown.inButton(button->mark());
  QRect text = shown.inButton(label);
  // The label can be wider than its text; narrowing the rect to the text's advance measures where
  // the glyphs actually are, counted from the left edge.
  text.setWidth(label->fontMetrics().horizontalAdvance(label->text()));
  // Right to left, the text ends at the label's right edge, so the narrowed rect is moved to end
  // there instead.
  if (direction == Qt::RightToLeft) text.moveRight(shown.inButton(label).right());
  const QRect row = mark | text;
  if (direction == Qt::LeftToRight) {
    // QRect::right() is inclusive, so subtracting one more gives the count of empty pixels between
    // mark and text.
    QCOMPARE(text.left() - mark.right() - 1, 12);
  } else {
    QCOMPARE(mark.left() - text.right() - 1, 12);
  }
  // The row's left and right margins may differ by up to 2 pixels, allowing for rounding when an
  // odd leftover width is split.
  QVERIFY(std::abs(row.left() - (button->width() - row.right() - 1)) <= 2);
  // For a height of 54 this expects 54 / 2 - 1 + 0 = 26: a 20-high mark centred in 54 spans rows
  // 17 to 36, and QRect::center() gives (17 + 36) / 2 = 26.
  QCOMPARE(mark.center().y(), button->height() / 2 - 1 + (button->height() % 2));

  // White face, a border of 0xFFE8E8E8, the soft shadow below.
  const QImage face = button->grab().toImage();
  // Row 27 is mid-height of the 54-high face; row 0 is its top edge, where the border colour is
  // expected.
  QCOMPARE(QColor(face.pixel(30, 27)), QColor(Qt::white));
  QCOMPARE(QColor(face.pixel(200, 0)).rgb(), QColor::fromRgba(0xFFE8E8E8).rgb());
  auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect());
  QVERIFY(shadow);
  QCOMPARE(shadow->color(), QColor::fromRgba(0x26000000));
  QCOMPARE(shadow->offset(), QPointF(0, 8));
  QCOMPARE(shadow->blurRadius(), 18.0);

  // A click on an enabled button with an action must run the action exactly once.
  QTest::mouseClick(button, Qt::LeftButton);
  QCOMPARE(shown.presses, 1);
}

void TestGoogleButton::busyShowsTheSpinnerAlone_data() {
  QTest::addColumn<bool>("withAction");
  QTest::addRow("with an action") << true;
  QTest::addRow("without one") << false;
}

void TestGoogleButton::busyShowsTheSpinnerAlone() {
  QFETCH(bool, withAction);
  Shown shown(true, withAction);
  GoogleButton* button = shown.button;
  QVERIFY(button->isBusy());
  QVERIFY(button->spinner()->isVisible());
  QVERIFY(!button->mark()->isVisible());
  QVERIFY(!button->labelWidget()->isVisible());
  QCOMPARE(button->spinner()->size(), QSize(20, 20));
  QCOMPARE(button->spinner()->strokeWidth(), 2.0);
  QCOMPARE(button->spinner()->color(), QColor::fromRgba(0xFF1F1F1F));
  // The spinner's centre, mapped into the button, must equal the centre of the button's own rect.
  QCOMPARE(shown.inButton(button->spinner()).center(), QRect(QPoint(), button->size()).center());
  // Back from busy: mark and label again.
  button->configure(QStringLiteral("Continue with Google"), false, [] {});
  QVERIFY(!button->spinner()->isVisible());
  QVERIFY(button->mark()->isVisible() && button->labelWidget()->isVisible());
}

void TestGoogleButton::withoutActionIsDisabledButKeepsItsFace() {
  Shown shown(false, false);
  GoogleButton* button = shown.button;
  QVERIFY(!button->isEnabled());
  QVERIFY(button->mark()->isVisible() && button->labelWidget()->isVisible());
  QLabel* label = button->labelWidget();
  // The disabled text colour of the label must match the button's disabled Text colour, so a
  // disabled button greys its label from its own palette.
  QCOMPARE(label->palette().color(QPalette::Disabled, label->foregroundRole()),
           button->palette().color(QPalette::Disabled, QPalette::Text));
  const QImage face = button->grab().toImage();
  QCOMPARE(QColor(face.pixel(30, 27)), QColor(Qt::white));
  QCOMPARE(QColor(face.pixel(200, 0)).rgb(), QColor::fromRgba(0xFFE8E8E8).rgb());
  QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(button->graphicsEffect()));
  QTest::mouseClick(button, Qt::LeftButton);
  // A disabled button receives no click, so the counter stays at 0.
  QCOMPARE(shown.presses, 0);
}

void TestGoogleButton::orLineSharesTheWidth() {
  QFETCH(Qt::LayoutDirection, direction);
  QWidget window;
  window.setLayoutDirection(direction);
  auto* line = new OrLine(QStringLiteral("or with email"), &window);
  // Width fixed at 400 and height taken from the line's own size hint, so the sums below are
  // exact.
  line->setGeometry(0, 0, 400, line->sizeHint().height());
  window.resize(400, 60);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QLabel* label = line->labelWidget();
  QCOMPARE(label->font().pixelSize(), 12);
  QCOMPARE(label->font().weight(), QFont::Medium);
  // Compared as rgba so that the alpha channel counts too, not only the colour.
  QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), 0xB3FFFFFFu);
  QCOMPARE(label->contentsMargins(), QMargins(14, 0, 14, 0));
  QCOMPARE(line->leadingLine()->height(), 1);
  QCOMPARE(line->trailingLine()->height(), 1);
  QCOMPARE(line->leadingLine()->palette().color(QPalette::Window).rgba(), 0x33FFFFFFu);
  // The two lines may differ by one pixel when the width left beside the label is odd.
  QVERIFY(std::abs(line->leadingLine()->width() - line->trailingLine()->width()) <= 1);
  // The parts fill the width with no gap: a label 100 wide would leave 150 for each line.
  QCOMPARE(line->leadingLine()->width() + label->width() + line->trailingLine()->width(), 400);
  // Both lines stand at the label's middle.
  QCOMPARE(line->leadingLine()->geometry().center().y(), label->geometry().center().y());
}

void TestGoogleButton::markIsTheFourColourG() {
  // Drawn 10 times larger than its 24-unit box, so each sample lies well inside one part.
  const QImage image = paintedMark(QSize(240, 240));
  struct Sample {
    QPoint at;
    QRgb colour;
  };
  const Sample samples[] = {
      {{215, 120}, 0xFF4285F4},  // right side
      {{150, 121}, 0xFF4285F4},  // crossbar
      {{120, 215}, 0xFF34A853},  // bottom
      {{30, 120}, 0xFFFBBC05},   // left
      {{120, 30}, 0xFFEA4335},   // top
  };
  // QCOMPARE returns on the first failure, so a report names only the first sample that is wrong.
  for (const Sample& s : samples) QCOMPARE(image.pixel(s.at), s.colour);
  // Open in the middle and at the upper right, between the red arc and the crossbar.
  QCOMPARE(qAlpha(image.pixel(90, 120)), 0);
  QCOMPARE(qAlpha(image.pixel(200, 75)), 0);
  // The outer edge reaches from about 1 to about 23 units.
  const QRect bounds = opaqueBounds(image);
  // Ten times the 24-unit box, so the left edge near 10 is about 1 unit and the right near 225 is
  // about 22.5; the message prints the right edge when the check fails.
  QVERIFY2(std::abs(bounds.left() - 10) <= 2 && std::abs(bounds.right() - 225) <= 3,
           qPrintable(QString::number(bounds.right())));
  // Top near 10 and bottom near 229 put the outer edge at about 1 and 23 units.
  QVERIFY(std::abs(bounds.top() - 10) <= 2 && std::abs(bounds.bottom() - 229) <= 3);
}

void TestGoogleButton::markScalesByWidthAlone() {
  // 48 wide and 120 high: twice the 24-unit box, whatever the height.
  const QRect tall = opaqueBounds(paintedMark(QSize(48, 120)));
  const QRect square = opaqueBounds(paintedMark(QSize(48, 48)));
  QCOMPARE(tall, square);
  QVERIFY(tall.bottom() < 48);
  // Width and height within one pixel of each other show the aspect ratio is kept when the box is
  // taller than wide.
  QVERIFY(std::abs(tall.width() - tall.height()) <= 1);
}

QTEST_MAIN(TestGoogleButton)
#include "tst_google_button.moc"
