// The virtualised list: only the items in view are built, heights are measured as items are
// built, the item at the top stays put while heights above it become known, and an item that
// changes its size moves the ones after it.

#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "tavrel/ui/virtual_list/virtual_list.h"

using tavrel::VirtualList;

namespace {

// The real height of item i: 20 to 140, in no simple order.
int heightOf(int i) { return 20 + (i * 37 % 7) * 20; }

class Item : public QWidget {
 public:
  explicit Item(int index) : _height(heightOf(index)) { setObjectName(QString::number(index)); }
  QSize sizeHint() const override { return {100, _height}; }
  void grow(int by) {
    _height += by;
    updateGeometry();
  }

 private:
  int _height;
};

constexpr int kSpacing = 8;
constexpr int kTop = 12;

struct Fixture {
  Fixture() {
    list.resize(400, 600);
    list.setMargins(QMargins(16, kTop, 16, 24));
    list.setSpacing(kSpacing);
    list.setItems(10000, [this](int index) {
      ++built;
      return new Item(index);
    });
    list.show();
  }
  // The top of item k when every item above it is measured.
  static int realTop(int k) {
    int y = kTop;
    for (int i = 0; i < k; ++i) y += heightOf(i) + kSpacing;
    return y;
  }
  QScrollBar* bar() { return list.verticalScrollBar(); }

  VirtualList list;
  int built = 0;
};

}  // namespace

class TestVirtualList : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void buildsOnlyTheItemsInView();
  void measuresHeightsAsItemsAreBuilt();
  void topItemStaysWhileHeightsAboveBecomeKnown();
  void itemThatGrowsMovesTheOnesAfterIt();
  void narrowerColumnIsCentredAndAtMostMaxWidth();
};

void TestVirtualList::buildsOnlyTheItemsInView() {
  Fixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.list));
  const int viewport = f.list.viewport()->height();
  auto inView = [&f, viewport] {
    // Every built item lies within the view and its margin of 200 above and below; every item
    // that touches the view is built.
    for (const int i : f.list.builtItems()) {
      QWidget* w = f.list.itemWidget(i);
      if (w->geometry().bottom() < -VirtualList::kOverscan - 1 || w->y() > viewport + VirtualList::kOverscan)
        return false;
    }
    const int first = f.list.builtItems().first();
    const int last = f.list.builtItems().last();
    return (first == 0 || f.list.itemWidget(first)->y() <= 0) &&
           (last == 9999 || f.list.itemWidget(last)->geometry().bottom() >= viewport - 1);
  };
  QVERIFY(inView());
  // At most 600 + 2 x 200 pixels of items of at least 20: far below the 10,000.
  QVERIFY(f.list.builtItems().size() <= (600 + 400) / (20 + kSpacing) + 2);
  QCOMPARE(f.built, f.list.builtItems().size());

  QPointer<QWidget> firstItem = f.list.itemWidget(0);
  f.list.scrollToItem(5000);
  QVERIFY(firstItem.isNull());
  QVERIFY(f.list.itemWidget(5000));
  QCOMPARE(f.list.itemWidget(5000)->y(), 0);
  QVERIFY(inView());

  f.bar()->setValue(f.bar()->maximum());
  QVERIFY(f.list.itemWidget(9999));
  QCOMPARE(f.list.itemWidget(9999)->geometry().bottom() + 1 + 24, f.list.viewport()->height());
  QVERIFY(inView());
  // Items are built when they come into view, not all of them on the way.
  QVERIFY(f.built < 200);
}

void TestVirtualList::measuresHeightsAsItemsAreBuilt() {
  Fixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.list));
  // Walk down a page at a time: every item passed is measured, so the tops are exact.
  while (!f.list.itemWidget(150)) f.bar()->setValue(f.bar()->value() + f.bar()->pageStep());
  for (int k = 0; k <= 150; ++k) {
    QVERIFY(f.list.isMeasured(k) || !f.list.itemWidget(k));
  }
  for (const int k : f.list.builtItems()) {
    QCOMPARE(f.list.itemHeight(k), heightOf(k));
    QCOMPARE(f.list.itemTop(k), Fixture::realTop(k));
    QCOMPARE(f.list.itemWidget(k)->y(), Fixture::realTop(k) - f.bar()->value());
    QCOMPARE(f.list.itemWidget(k)->height(), heightOf(k));
  }
  // Items not yet built count with the average measured height.
  QVERIFY(!f.list.isMeasured(9000));
  QVERIFY(f.list.itemHeight(9000) >= 20 && f.list.itemHeight(9000) <= 140);
}

void TestVirtualList::topItemStaysWhileHeightsAboveBecomeKnown() {
  Fixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.list));
  f.list.scrollToItem(5000);
  QCOMPARE(f.list.itemWidget(5000)->y(), 0);
  QVERIFY(!f.list.isMeasured(4990));
  // Up by 50: items above are built and measured at their real heights, which differ from the
  // estimate, yet item 5000 moves down by exactly the 50 scrolled.
  f.bar()->setValue(f.bar()->value() - 50);
  QVERIFY(f.list.isMeasured(4999));
  QCOMPARE(f.list.itemWidget(5000)->y(), 50);
  QCOMPARE(f.list.itemTop(5000) - f.list.itemTop(4999), heightOf(4999) + kSpacing);
}

void TestVirtualList::itemThatGrowsMovesTheOnesAfterIt() {
  Fixture f;
  QVERIFY(QTest::qWaitForWindowExposed(&f.list));
  auto* item = static_cast<Item*>(f.list.itemWidget(2));
  const int nextTop = f.list.itemWidget(3)->y();
  item->grow(30);
  QTRY_COMPARE(f.list.itemWidget(2)->height(), heightOf(2) + 30);
  QCOMPARE(f.list.itemWidget(3)->y(), nextTop + 30);
}

void TestVirtualList::narrowerColumnIsCentredAndAtMostMaxWidth() {
  Fixture f;
  f.list.setMaxWidth(200);
  QWidget* w = f.list.itemWidget(0);
  QCOMPARE(w->width(), 200);
  QCOMPARE(w->x(), 16 + (f.list.viewport()->width() - 32 - 200) / 2);
  f.list.setMaxWidth(10000);
  QCOMPARE(f.list.itemWidget(0)->width(), f.list.viewport()->width() - 32);
  QCOMPARE(f.list.itemWidget(0)->x(), 16);
}

QTEST_MAIN(TestVirtualList)
#include "tst_virtual_list.moc"
