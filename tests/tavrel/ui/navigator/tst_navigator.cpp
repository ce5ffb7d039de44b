// The page navigator: push with the zoom transition, the page underneath kept alive, pop by the
// back button and by Escape deleting the page, and the back arrow mirrored right to left.

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/navigator/navigator.h"

using tavrel::BackButton;
using tavrel::Navigator;

namespace {

// A page with an editor (state that must survive) and a back button.
QWidget* page(const QString& name, QColor fill) {
  auto* w = new QWidget();
  w->setObjectName(name);
  w->setAutoFillBackground(true);
  QPalette palette = w->palette();
  palette.setColor(QPalette::Window, fill);
  w->setPalette(palette);
  auto* layout = new QVBoxLayout(w);
  auto* back = new BackButton(w);
  back->setObjectName(name + QStringLiteral("-back"));
  layout->addWidget(back);
  auto* editor = new QLineEdit(w);
  editor->setObjectName(name + QStringLiteral("-editor"));
  layout->addWidget(editor);
  layout->addStretch(1);
  return w;
}

QColor centreColour(QWidget& window) {
  return window.grab().toImage().pixelColor(window.width() / 2, window.height() - 10);
}

}  // namespace

class TestNavigator : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void pushZoomsInAndKeepsThePageUnderneath();
  void backButtonClosesAndDeletesThePage();
  void escapeClosesOnlyPushedPages();
  void ofFindsTheNearestNavigator();
  void backArrowIsMirroredRightToLeft();
};

void TestNavigator::pushZoomsInAndKeepsThePageUnderneath() {
  Navigator navigator(page(QStringLiteral("home"), Qt::red));
  navigator.resize(400, 300);
  navigator.show();
  QVERIFY(QTest::qWaitForWindowExposed(&navigator));
  auto* homeEditor = navigator.findChild<QLineEdit*>(QStringLiteral("home-editor"));
  QTest::keyClicks(homeEditor, QStringLiteral("kept"));
  QVERIFY(!navigator.canPop());

  QSignalSpy pushed(&navigator, &Navigator::pushed);
  QWidget* second = page(QStringLiteral("second"), Qt::blue);
  navigator.push(second);
  QCOMPARE(pushed.count(), 1);
  QCOMPARE(navigator.top(), second);
  QCOMPARE(navigator.depth(), 1);
  QVERIFY(navigator.isTransitioning());
  QCOMPARE(navigator.transition()->duration(), 300);
  // At the start only the page underneath shows; the new page is not clickable yet.
  QCOMPARE(centreColour(navigator), QColor(Qt::red));
  QVERIFY(!second->isVisible());
  // Half-way the new page has faded in (its fade takes the first quarter) but not grown to full
  // size yet, so the edge still shows the page underneath, grown.
  navigator.transition()->setCurrentTime(150);
  QCOMPARE(centreColour(navigator), QColor(Qt::blue));
  QCOMPARE(navigator.grab().toImage().pixelColor(1, 1), QColor(Qt::red));

  navigator.finishTransition();
  QVERIFY(!navigator.isTransitioning());
  QVERIFY(second->isVisible());
  QCOMPARE(navigator.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));
  // The home page is hidden but alive, with its state.
  QVERIFY(!navigator.home()->isVisible());
  QCOMPARE(homeEditor->text(), QStringLiteral("kept"));
}

void TestNavigator::backButtonClosesAndDeletesThePage() {
  Navigator navigator(page(QStringLiteral("home"), Qt::red));
  navigator.resize(400, 300);
  navigator.show();
  QVERIFY(QTest::qWaitForWindowExposed(&navigator));
  auto* homeEditor = navigator.findChild<QLineEdit*>(QStringLiteral("home-editor"));
  homeEditor->setFocus();
  QTest::keyClicks(homeEditor, QStringLiteral("kept"));
  QPointer<QWidget> second = page(QStringLiteral("second"), Qt::blue);
  navigator.push(second);
  navigator.finishTransition();

  QSignalSpy popped(&navigator, &Navigator::popped);
  auto* back = second->findChild<BackButton*>();
  QCOMPARE(back->toolTip(), QStringLiteral("Back"));
  QCOMPARE(back->accessibleName(), QStringLiteral("Back"));
  QTest::mouseClick(back, Qt::LeftButton);
  QCOMPARE(popped.count(), 1);
  QVERIFY(!navigator.canPop());
  QCOMPARE(navigator.top(), navigator.home());
  // Deleted once the click is over, and with it its state.
  QTRY_VERIFY(second.isNull());
  // The page underneath zooms back in, then takes its focus back.
  QVERIFY(navigator.isTransitioning());
  navigator.finishTransition();
  QVERIFY(navigator.home()->isVisible());
  QCOMPARE(homeEditor->text(), QStringLiteral("kept"));
  QCOMPARE(QApplication::focusWidget(), homeEditor);
  // A second press has nothing left to close.
  navigator.pop();
  QCOMPARE(popped.count(), 1);
}

void TestNavigator::escapeClosesOnlyPushedPages() {
  Navigator navigator(page(QStringLiteral("home"), Qt::red));
  navigator.resize(400, 300);
  navigator.show();
  QVERIFY(QTest::qWaitForWindowExposed(&navigator));
  QSignalSpy popped(&navigator, &Navigator::popped);
  auto* homeEditor = navigator.findChild<QLineEdit*>(QStringLiteral("home-editor"));
  homeEditor->setFocus();
  QTest::keyClick(homeEditor, Qt::Key_Escape);
  QCOMPARE(popped.count(), 0);

  QPointer<QWidget> second = page(QStringLiteral("second"), Qt::blue);
  navigator.push(second);
  navigator.finishTransition();
  // Typing on the page: Escape in its editor closes the page.
  auto* editor = second->findChild<QLineEdit*>(QStringLiteral("second-editor"));
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Escape);
  QCOMPARE(popped.count(), 1);
  QTRY_VERIFY(second.isNull());
}

void TestNavigator::ofFindsTheNearestNavigator() {
  Navigator outer(page(QStringLiteral("home"), Qt::red));
  auto* inner = new Navigator(page(QStringLiteral("inner"), Qt::green));
  outer.push(inner);
  auto* innerEditor = inner->findChild<QLineEdit*>(QStringLiteral("inner-editor"));
  QCOMPARE(Navigator::of(innerEditor), inner);
  QCOMPARE(Navigator::of(inner), inner);
  QCOMPARE(Navigator::of(outer.home()), &outer);
  QLineEdit alone;
  QCOMPARE(Navigator::of(&alone), nullptr);
}

void TestNavigator::backArrowIsMirroredRightToLeft() {
  QImage images[2];
  for (int i = 0; i < 2; ++i) {
    BackButton button;
    button.setLayoutDirection(i == 0 ? Qt::LeftToRight : Qt::RightToLeft);
    button.setColor(QColor(Qt::black));
    button.resize(48, 48);
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    images[i] = image;
  }
  // The same drawing, mirrored (antialiased edges may differ by a rounding step).
  const QImage mirrored = images[0].mirrored(true, false);
  int worst = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x)
      worst = std::max(worst, std::abs(qAlpha(images[1].pixel(x, y)) - qAlpha(mirrored.pixel(x, y))));
  }
  QVERIFY2(worst <= 8, qPrintable(QString::number(worst)));
  // It points to the leading edge: in left to right the tip is at the left.
  int leftmost = 48;
  int rightmost = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      if (qAlpha(images[0].pixel(x, y)) > 128) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
    }
  }
  // The 24-grid drawing fills the 24 x 24 icon box at the centre of the 48 target.
  QVERIFY(leftmost >= 12 + 3 && leftmost <= 12 + 6);
  QVERIFY(rightmost >= 12 + 19 && rightmost <= 12 + 21);
  const QRgb tipRow = images[0].pixel(leftmost, 24);
  QVERIFY(qAlpha(tipRow) > 0);
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
