// The controls the main frame's pages are made of: the choice chip, the section header, the
// page list's smooth scrolling, the list tile, the separator, the wrapping and leading texts,
// and the button and card looks they need.

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "support/posted.h"
#include "tavrel/ui/controls/buttons.h"
#include "tavrel/ui/controls/card.h"
#include "tavrel/ui/controls/choice_chip.h"
#include "tavrel/ui/controls/leading_label.h"
#include "tavrel/ui/controls/list_tile.h"
#include "tavrel/ui/controls/page_list.h"
#include "tavrel/ui/controls/section_header.h"
#include "tavrel/ui/controls/separator.h"
#include "tavrel/ui/controls/wrap_text.h"
#include "tavrel/ui/theme/theme.h"

using namespace tavrel;

namespace {

constexpr QRgb kSeed = 0xFF12352F;
// How far one arrow key scrolls a page list, and how much of the previous page a page step keeps
// in view.
constexpr int kArrowStep = 40;
constexpr int kPageKept = 40;

// A themed top-level window, as the app's root makes one.
struct Themed {
  explicit Themed(bool dark = false, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window.setLayoutDirection(direction);
    controller = new ThemeController(&window);
    controller->setThemes(Theme::fromSeed(kSeed, false, 0xFFF3F6F4), Theme::fromSeed(kSeed, true, 0xFF10211D),
                          dark ? ThemeMode::dark : ThemeMode::light);
    layout = new QVBoxLayout(&window);
  }
  void show(QSize size) {
    window.resize(size);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  ThemeController* controller;
  QVBoxLayout* layout;
};

QImage drawn(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The painted pixels' vertical extent in column x, or {-1, -1}.
std::pair<int, int> paintedRows(const QImage& image, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    if (qAlpha(image.pixel(x, y)) > 128) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  return {top, bottom};
}

void finish(QVariantAnimation* animation) {
  if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->duration());
}

}  // namespace

class TestPageControls : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void chipReportsEveryTapAndKeepsItsSelection();
  void chipPaintsSelectionFromTheScheme_data();
  void chipPaintsSelectionFromTheScheme();
  void sectionHeaderChevronFollowsExpanded();
  void pageListScrollsInEasedSteps();
  void pageListKeys_data();
  void pageListKeys();
  void pageListKeysReachItFromAFocusedChild();
  void pageListKeepsPositionWhenItemsAreReplaced();
  void listTileIsAButtonWithReadableTexts();
  void buttonLookMinHeightAndDisabledColours();
  void separatorInsetFollowsDirection_data();
  void separatorInsetFollowsDirection();
  void cardSeparatorBorderFollowsThePalette();
  void wrapTextBreaksAWordLongerThanTheLine();
  void leadingLabelStartsAtTheLeadingEdge();
};

void TestPageControls::chipReportsEveryTapAndKeepsItsSelection() {
  Themed themed;
  auto* selected = new ChoiceChip(QStringLiteral("EN"), true);
  auto* other = new ChoiceChip(QStringLiteral("AR"), false);
  themed.layout->addWidget(selected);
  themed.layout->addWidget(other);
  themed.show(QSize(300, 200));
  QSignalSpy selectedTaps(selected, &QAbstractButton::clicked);
  QSignalSpy otherTaps(other, &QAbstractButton::clicked);
  QTest::mouseClick(selected, Qt::LeftButton);
  QTest::mouseClick(other, Qt::LeftButton);
  QCOMPARE(selectedTaps.size(), 1);
  QCOMPARE(otherTaps.size(), 1);
  // The owner decides: a tap changes neither chip.
  QVERIFY(selected->isSelected());
  QVERIFY(!other->isSelected());
  QCOMPARE(selected->height(), 32);
  // Assistive tools read the selection and press the chip.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(selected);
  QVERIFY(accessible->state().checked);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("EN"));
  QVERIFY(!QAccessible::queryAccessibleInterface(other)->state().checked);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_COMPARE(selectedTaps.size(), 2);
  QVERIFY(selected->isSelected());
  // Every action a tool is offered is a tap too: none changes the selection behind the owner.
  QAccessibleInterface* otherAccessible = QAccessible::queryAccessibleInterface(other);
  const QStringList actions = otherAccessible->actionInterface()->actionNames();
  QVERIFY(!actions.isEmpty());
  for (const QString& action : actions) {
    const qsizetype before = otherTaps.size();
    otherAccessible->actionInterface()->doAction(action);
    QTRY_COMPARE(otherTaps.size(), before + 1);
    QVERIFY(!other->isSelected());
  }
}

void TestPageControls::chipPaintsSelectionFromTheScheme_data() {
  QTest::addColumn<bool>("dark");
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("light, ltr") << false << Qt::LeftToRight;
  QTest::addRow("dark, rtl") << true << Qt::RightToLeft;
}

void TestPageControls::chipPaintsSelectionFromTheScheme() {
  QFETCH(bool, dark);
  QFETCH(Qt::LayoutDirection, direction);
  Themed themed(dark, direction);
  auto* chip = new ChoiceChip(QStringLiteral("Light"), false);
  themed.layout->addWidget(chip);
  themed.show(QSize(300, 100));
  const ColorScheme scheme = ColorScheme::fromSeed(kSeed, dark);
  QCOMPARE(chip->fillColor(), QColor(Qt::transparent));
  QCOMPARE(chip->borderColor(), QColor::fromRgba(scheme.outlineVariant));
  const int unselectedWidth = chip->sizeHint().width();

  chip->setSelected(true);
  QCOMPARE(chip->fillColor(), QColor::fromRgba(scheme.secondaryContainer));
  QCOMPARE(chip->labelColor(), QColor::fromRgba(scheme.onSecondaryContainer));
  QVERIFY(chip->sizeHint().width() > unselectedWidth);
  chip->resize(chip->sizeHint());
  // The check mark stands at the leading edge: its pixels differ from the fill there.
  const QImage image = drawn(*chip);
  const QColor fill = chip->fillColor();
  const int leadingX = direction == Qt::LeftToRight ? 14 : chip->width() - 15;
  bool markFound = false;
  for (int y = 8; y < 24; ++y) markFound |= image.pixelColor(leadingX, y) != fill;
  QVERIFY(markFound);
}

void TestPageControls::sectionHeaderChevronFollowsExpanded() {
  Themed themed;
  auto* header = new SectionHeader(QStringLiteral("Tax"), QStringLiteral("Filings · 2 products"));
  header->setChevronColor(QColor(Qt::black));
  themed.layout->addWidget(header);
  themed.show(QSize(300, 100));
  const auto apex = [&] {
    const QImage image = drawn(*header->chevron());
    const int centre = image.width() / 2;
    // The apex column reaches further down (closed) or further up (open) than the arms.
    return std::pair{paintedRows(image, centre), paintedRows(image, 8)};
  };
  const auto [closedCentre, closedArm] = apex();
  QVERIFY(closedCentre.second > closedArm.second);
  header->setExpanded(true);
  const auto [openCentre, openArm] = apex();
  QVERIFY(openCentre.first < openArm.first);
  QCOMPARE(header->titleLabel()->text(), QStringLiteral("Tax"));
  QCOMPARE(header->titleLabel()->font().weight(), QFont::Bold);
  QCOMPARE(header->subtitleLabel()->foregroundRole(), QPalette::PlaceholderText);
}

namespace {

// A list with `items` boxes of 100 high in a window of the given height.
struct LongList {
  LongList(int items, int height) {
    themed.window.resize(400, height);
    list = new PageList(QMargins(16, 8, 16, 28));
    themed.layout->setContentsMargins(0, 0, 0, 0);
    themed.layout->addWidget(list);
    fill(items);
    themed.show(QSize(400, height));
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
  }
  void fill(int items) {
    for (int i = 0; i < items; ++i) {
      auto* item = new QWidget();
      item->setFixedHeight(100);
      list->addWidget(item);
    }
  }
  QScrollBar* bar() const { return list->verticalScrollBar(); }
  Themed themed;
  PageList* list;
};

}  // namespace

void TestPageControls::pageListScrollsInEasedSteps() {
  LongList page(30, 400);
  QWheelEvent notch(QPointF(200, 200), page.list->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(page.list->viewport(), &notch);
  // One notch: the system's wheel lines of the bar's single step, reached over a short animation.
  const int step = QApplication::wheelScrollLines() * page.bar()->singleStep();
  QVariantAnimation* animation = page.list->smoothScroll()->animation();
  QCOMPARE(animation->state(), QAbstractAnimation::Running);
  QCOMPARE(animation->duration(), 180);
  QCOMPARE(page.list->smoothScroll()->target(), step);
  animation->setCurrentTime(45);  // a quarter of the way
  QVERIFY(page.bar()->value() > 0 && page.bar()->value() < step);
  // A second notch during the animation adds to where it was going.
  QApplication::sendEvent(page.list->viewport(), &notch);
  QCOMPARE(page.list->smoothScroll()->target(), 2 * step);
  finish(animation);
  QCOMPARE(page.bar()->value(), 2 * step);

  // Up past the top stops at the top.
  for (int i = 0; i < 5; ++i) {
    QWheelEvent up(QPointF(200, 200), page.list->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page.list->viewport(), &up);
  }
  finish(animation);
  QCOMPARE(page.bar()->value(), 0);

  // A touchpad's pixel steps are followed as they come.
  QWheelEvent pixels(QPointF(200, 200), page.list->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(0, -37),
                     QPoint(0, -40), Qt::NoButton, Qt::NoModifier, Qt::ScrollUpdate, false);
  QApplication::sendEvent(page.list->viewport(), &pixels);
  QCOMPARE(page.bar()->value(), 37);
}

void TestPageControls::pageListKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<QString>("expected");  // "step", "page", "end", "back"
  QTest::addRow("down") << int(Qt::Key_Down) << int(Qt::NoModifier) << "step";
  QTest::addRow("page down") << int(Qt::Key_PageDown) << int(Qt::NoModifier) << "page";
  QTest::addRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << "page";
  QTest::addRow("end") << int(Qt::Key_End) << int(Qt::NoModifier) << "end";
  QTest::addRow("up from the middle") << int(Qt::Key_Up) << int(Qt::NoModifier) << "back";
  QTest::addRow("shift space from the middle") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << "backPage";
  QTest::addRow("home from the middle") << int(Qt::Key_Home) << int(Qt::NoModifier) << "home";
}

void TestPageControls::pageListKeys() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(QString, expected);
  LongList page(30, 400);
  const int middle = 1000;
  const bool fromMiddle =
      expected == QLatin1String("back") || expected == QLatin1String("backPage") || expected == QLatin1String("home");
  if (fromMiddle) page.bar()->setValue(middle);
  page.list->setFocus();
  QTest::keyClick(page.list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  const int pageStep = page.list->viewport()->height() - kPageKept;
  const QHash<QString, int> targets{
      {QStringLiteral("step"), kArrowStep},           {QStringLiteral("page"), pageStep},
      {QStringLiteral("end"), page.bar()->maximum()}, {QStringLiteral("back"), middle - kArrowStep},
      {QStringLiteral("backPage"), middle - pageStep}, {QStringLiteral("home"), 0}};
  QCOMPARE(page.list->smoothScroll()->target(), targets.value(expected));
  QCOMPARE(page.list->smoothScroll()->animation()->state(), QAbstractAnimation::Running);
  finish(page.list->smoothScroll()->animation());
  QCOMPARE(page.bar()->value(), targets.value(expected));
}

void TestPageControls::pageListKeysReachItFromAFocusedChild() {
  LongList page(30, 400);
  // A field or a button inside holds the focus; the keys they do not use still scroll the page
  // (a button keeps its arrows for moving the focus).
  auto* field = new QLineEdit();
  auto* button = new FilledButton(QStringLiteral("Save"));
  page.list->column()->insertWidget(0, field);
  page.list->column()->insertWidget(1, button);
  field->setFocus();
  QTRY_VERIFY(field->hasFocus());
  QTest::keyClick(field, Qt::Key_Down);
  QCOMPARE(page.list->smoothScroll()->target(), kArrowStep);
  finish(page.list->smoothScroll()->animation());
  button->setFocus();
  QTRY_VERIFY(button->hasFocus());
  QTest::keyClick(button, Qt::Key_PageDown);
  QCOMPARE(page.list->smoothScroll()->target(), kArrowStep + page.list->viewport()->height() - kPageKept);
}

void TestPageControls::pageListKeepsPositionWhenItemsAreReplaced() {
  LongList page(30, 400);
  page.bar()->setValue(1200);
  QLabel* probe = nullptr;
  // The same items made anew in one go, as a page rebuilds from a new configuration.
  page.list->clear();
  page.fill(15);
  probe = new QLabel(QStringLiteral("probe"));
  page.list->addWidget(probe);
  page.fill(15);
  QTRY_VERIFY(probe->isVisible());
  QVERIFY(tavrel::testing::deliverPosted());
  QCOMPARE(page.bar()->value(), 1200);
  // The replaced items go too.
  QTRY_COMPARE(page.list->columnWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 31);
}

void TestPageControls::listTileIsAButtonWithReadableTexts() {
  Themed themed;
  auto* tile = new ListTile(QStringLiteral("Date of birth"), QStringLiteral("—"));
  auto* icon = new QWidget();
  icon->setFixedSize(18, 18);
  tile->setTrailing(icon);
  themed.layout->addWidget(tile);
  themed.show(QSize(400, 200));
  QSignalSpy taps(tile, &QAbstractButton::clicked);
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(10, tile->height() / 2));
  QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, icon->geometry().center());
  QCOMPARE(taps.size(), 2);
  QVERIFY(tile->height() >= 56);
  // The texts read in the page's text colours, not in the button's label colour.
  const Theme theme = themed.controller->theme();
  QCOMPARE(tile->titleLabel()->palette().color(tile->titleLabel()->foregroundRole()), theme.onSurface());
  QCOMPARE(tile->subtitleLabel()->palette().color(tile->subtitleLabel()->foregroundRole()), theme.hint());
  // The trailing widget sits at the trailing end, flush with the tile's edge.
  QCOMPARE(icon->geometry().right(), tile->width() - 1);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
  QCOMPARE(accessible->role(), QAccessible::Button);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Date of birth"));
}

void TestPageControls::buttonLookMinHeightAndDisabledColours() {
  Themed themed;
  auto* button = new FilledButton(QStringLiteral("Request this service"));
  ButtonLook look;
  look.fill = QColor(0x12, 0x35, 0x2F);
  look.label = QColor(Qt::white);
  look.minHeight = 36;
  look.disabledLabel = QColor(255, 255, 255, 178);
  button->setLook(look);
  themed.layout->addWidget(button);
  themed.show(QSize(400, 100));
  QCOMPARE(button->sizeHint().height(), 36);
  button->setEnabled(false);
  button->resize(button->sizeHint());
  const QImage image = drawn(*button);
  // The fill stays; the label dims to the given colour (so some pixel is lighter than the fill
  // but not white).
  QCOMPARE(image.pixelColor(4, button->height() / 2), QColor(0x12, 0x35, 0x2F));
  QCOMPARE(button->resolvedLook().disabledFill, look.fill);
  QCOMPARE(button->resolvedLook().disabledLabel, look.disabledLabel);
  // Without a look the theme's defaults hold.
  auto* plain = new FilledButton(QStringLiteral("Back to Home"));
  themed.layout->addWidget(plain);
  QCOMPARE(plain->sizeHint().height(), 40);
}

void TestPageControls::separatorInsetFollowsDirection_data() {
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("ltr") << Qt::LeftToRight;
  QTest::addRow("rtl") << Qt::RightToLeft;
}

void TestPageControls::separatorInsetFollowsDirection() {
  QFETCH(Qt::LayoutDirection, direction);
  Themed themed(false, direction);
  auto* line = new Separator(0.4, 16, 4);
  themed.layout->setContentsMargins(0, 0, 0, 0);
  themed.layout->addWidget(line);
  themed.show(QSize(200, 50));
  QCOMPARE(line->height(), 1);
  const QRect expected = direction == Qt::LeftToRight ? QRect(16, 0, 180, 1) : QRect(4, 0, 180, 1);
  QCOMPARE(line->lineRect(), expected);
  QColor colour = themed.controller->theme().separator();
  colour.setAlphaF(0.4f);
  QCOMPARE(line->color(), colour);
}

void TestPageControls::cardSeparatorBorderFollowsThePalette() {
  Themed themed;
  auto* card = new Card();
  card->setSeparatorBorder(0.5);
  themed.layout->addWidget(card);
  themed.show(QSize(200, 100));
  QColor light = themed.controller->light().separator();
  light.setAlphaF(0.5f);
  QCOMPARE(card->border(), std::optional<QColor>(light));
  themed.controller->setMode(ThemeMode::dark);
  finish(themed.controller->animation());
  QColor dark = themed.controller->dark().separator();
  dark.setAlphaF(0.5f);
  QCOMPARE(card->border(), std::optional<QColor>(dark));
}

void TestPageControls::wrapTextBreaksAWordLongerThanTheLine() {
  Themed themed;
  auto* text = new WrapText(QString(500, QLatin1Char('W')));
  themed.layout->addWidget(text);
  themed.show(QSize(300, 600));
  // The window keeps its width and the text grows down instead.
  QVERIFY(text->width() <= 300);
  QVERIFY(text->heightForWidth(text->width()) > 3 * text->fontMetrics().height());
  QVERIFY(text->minimumSizeHint().width() <= 300);
  // A text no one could read to its end is shown cut: its first 2000 units and an ellipsis.
  text->setText(QString(100000, QLatin1Char('a')));
  QCOMPARE(text->shownText(), QString(2000, QLatin1Char('a')) + QChar(0x2026));
  QCOMPARE(text->text().size(), 100000);
}

void TestPageControls::leadingLabelStartsAtTheLeadingEdge() {
  Themed themed(false, Qt::RightToLeft);
  auto* label = new LeadingLabel(QStringLiteral("From ₪350"));
  themed.layout->addWidget(label);
  themed.show(QSize(300, 100));
  QCOMPARE(label->alignment() & (Qt::AlignLeft | Qt::AlignRight), Qt::AlignRight);
  // The painted text stands at the right in a right-to-left window, though it reads left to right.
  const QImage image = drawn(*label);
  int leftmost = image.width();
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qAlpha(image.pixel(x, y)) > 128) leftmost = std::min(leftmost, x);
    }
  }
  QVERIFY2(leftmost > image.width() / 2, qPrintable(QString::number(leftmost)));
  label->setLayoutDirection(Qt::LeftToRight);
  QCOMPARE(label->alignment() & (Qt::AlignLeft | Qt::AlignRight), Qt::AlignLeft);
}

QTEST_MAIN(TestPageControls)
#include "tst_page_controls.moc"
