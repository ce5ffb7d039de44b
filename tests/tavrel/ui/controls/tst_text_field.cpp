// The outlined fields as a user meets them: typing, pasting, focus, the label, the counter,
// hidden and read-only text, the tappable value, right to left and the accessible names.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tavrel/ui/controls/icon_button.h"
#include "tavrel/ui/controls/icons.h"
#include "tavrel/ui/controls/text_field.h"

using namespace tavrel;

namespace {

// A window that records the keys reaching it, so a field that lets Enter through is seen.
class Window : public QWidget {
 public:
  // Counts the Return and Enter presses that reach the window. A key gets here only when the
  // focused field lets it pass to its parent, so enterSubmitsNothing expects the count to stay 0.
  int enters = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ++enters;
  }
};

// Holds a 400 by 300 window whose children stack in one vertical column. add returns the widget it
// placed, so a test can create, place and keep a field in one expression.
struct Page {
  Window window;
  // Declared after window, so the window already exists when the layout is made with it as parent.
  QVBoxLayout* column = new QVBoxLayout(&window);
  Page() { window.resize(400, 300); }
  template <typename T>
  T* add(T* widget) {
    column->addWidget(widget);
    return widget;
  }
  // Focus, clicks and geometry checks need a mapped window. A failed QVERIFY here returns only
  // from show, with the failure recorded.
  void show() {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
};

// Shared data column: each test that uses it runs once left to right and once right to left.
void addDirections() {
  QTest::addColumn<Qt::LayoutDirection>("direction");
  QTest::addRow("ltr") << Qt::LeftToRight;
  QTest::addRow("rtl") << Qt::RightToLeft;
}

}  // namespace

class TestTextField : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void labelFloatsWhenFocusedOrFilled();
  void borderFollowsTheState();
  void maxLengthCutsPasteAndCounts();
  void enterSubmitsNothing();
  void hiddenAndReadOnlyText();
  void inputKindSetsHints_data();
  void inputKindSetsHints();
  void trailingWidgetAtTheTrailingEnd_data() { addDirections(); }
  void trailingWidgetAtTheTrailingEnd();
  void tapFieldTapsAndShowsPlaceholder();
  void accessibleNamesAndPress();
  void longAndControlTextKeepsTheHeight();
};

void TestTextField::labelFloatsWhenFocusedOrFilled() {
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Email")));
  auto* other = page.add(new TextField(QStringLiteral("Other")));
  page.show();
  // Focus goes to the other field first, so the check starts from an empty, unfocused field. QTRY
  // waits because focus changes arrive as events.
  other->editor()->setFocus();
  QTRY_VERIFY(!field->labelFloats());
  field->editor()->setFocus();
  QTRY_VERIFY(field->editor()->hasFocus());
  QVERIFY(field->labelFloats());
  other->editor()->setFocus();
  QTRY_VERIFY(!field->labelFloats());
  // Text alone, with focus elsewhere, keeps the label floated.
  field->setText(QStringLiteral("a@b.c"));
  QVERIFY(field->labelFloats());
}

void TestTextField::borderFollowsTheState() {
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Name")));
  auto* other = page.add(new TextField(QStringLiteral("Other")));
  FieldLook look;
  look.border = QColor(255, 255, 255, 61);
  look.focusedBorder = QColor(255, 255, 255, 178);
  look.error = QColor(0xFF, 0xC9, 0xC9);
  field->setLook(look);
  page.show();
  other->editor()->setFocus();
  // The border takes the look's colour for each state. An error wins over focus while it is set,
  // and clearing it brings back the focused colour because the editor still has focus.
  QTRY_COMPARE(field->borderColor(), *look.border);
  field->editor()->setFocus();
  QTRY_COMPARE(field->borderColor(), *look.focusedBorder);
  field->setErrorText(QStringLiteral("Wrong"));
  QCOMPARE(field->borderColor(), *look.error);
  // The error text's row below the box adds to the size hint.
  QVERIFY(field->sizeHint().height() > field->boxRect().bottom());
  field->setErrorText(QString());
  QCOMPARE(field->borderColor(), *look.focusedBorder);
}

void TestTextField::maxLengthCutsPasteAndCounts() {
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Code")));
  // Without a maximum any length is kept, past the line editor's own default too.
  const QString longText(40000, QLatin1Char('a'));
  field->setText(longText);
  QCOMPARE(field->text(), longText);
  field->setText(QString());
  // With a maximum of 6, pasting "12345678" keeps "123456", and typing a seventh character is
  // refused.
  field->setMaxLength(6);
  page.show();
  field->editor()->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("12345678"));
  field->editor()->paste();
  QCOMPARE(field->text(), QStringLiteral("123456"));
  QTest::keyClicks(field->editor(), QStringLiteral("9"));
  QCOMPARE(field->text(), QStringLiteral("123456"));
  field->setText(QString());
  QTest::keyClicks(field->editor(), QStringLiteral("12"));
  QCOMPARE(field->text(), QStringLiteral("12"));
  // The counter is drawn under the box; its space is part of the field's height.
  QCOMPARE(field->height(), field->sizeHint().height());
  QVERIFY(field->height() > field->boxRect().bottom() + 10);
  // A maximum of 0 means no limit again, so all 40000 characters are kept.
  field->setMaxLength(0);
  field->setText(longText);
  QCOMPARE(field->text(), longText);
}

void TestTextField::enterSubmitsNothing() {
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Email")));
  page.show();
  field->editor()->setFocus();
  QTest::keyClicks(field->editor(), QStringLiteral("x"));
  // Both the main Return and the keypad Enter are tried. The window's count stays 0 and the text
  // is unchanged, so neither key leaks to the parent or edits the field.
  QTest::keyClick(field->editor(), Qt::Key_Return);
  QTest::keyClick(field->editor(), Qt::Key_Enter);
  QCOMPARE(page.window.enters, 0);
  QCOMPARE(field->text(), QStringLiteral("x"));
}

void TestTextField::hiddenAndReadOnlyText() {
  Page page;
  auto* password = page.add(new TextField(QStringLiteral("Password")));
  password->setObscured(true);
  auto* email = page.add(new TextField(QStringLiteral("Email")));
  email->setText(QStringLiteral("a@b.c"));
  email->setReadOnly(true);
  page.show();
  password->editor()->setFocus();
  // Six spaces are kept as typed but are never displayed as spaces. The hidden-text hint tells
  // input methods not to show or learn the text.
  QTest::keyClicks(password->editor(), QStringLiteral("      "));
  QCOMPARE(password->text(), QStringLiteral("      "));
  QVERIFY(!password->editor()->displayText().contains(QLatin1Char(' ')));
  QVERIFY(password->editor()->inputMethodHints() & Qt::ImhHiddenText);

  email->editor()->setFocus();
  // Read-only refuses typing but still lets the text be selected and copied to the clipboard.
  QTest::keyClicks(email->editor(), QStringLiteral("zz"));
  QCOMPARE(email->text(), QStringLiteral("a@b.c"));
  email->editor()->selectAll();
  email->editor()->copy();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a@b.c"));
}

void TestTextField::inputKindSetsHints_data() {
  QTest::addColumn<InputKind>("kind");
  QTest::addColumn<int>("hint");
  // Each kind maps to one input-method hint. The test checks only that this bit is among the
  // editor's hints.
  QTest::addRow("email") << InputKind::email << int(Qt::ImhEmailCharactersOnly);
  QTest::addRow("phone") << InputKind::phone << int(Qt::ImhDialableCharactersOnly);
  QTest::addRow("number") << InputKind::number << int(Qt::ImhDigitsOnly);
}

void TestTextField::inputKindSetsHints() {
  QFETCH(InputKind, kind);
  QFETCH(int, hint);
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Field")));
  field->setInputKind(kind);
  page.show();
  QVERIFY(field->editor()->inputMethodHints() & Qt::InputMethodHints(hint));
  // Only a hint: a physical keyboard types any character.
  field->editor()->setFocus();
  QTest::keyClicks(field->editor(), QStringLiteral("a1"));
  QCOMPARE(field->text(), QStringLiteral("a1"));
}

void TestTextField::trailingWidgetAtTheTrailingEnd() {
  QFETCH(Qt::LayoutDirection, direction);
  Page page;
  page.window.setLayoutDirection(direction);
  auto* field = page.add(new TextField(QStringLiteral("Birthday")));
  auto* icon = new IconButton(refreshIcon(), QStringLiteral("Pick"));
  field->setTrailing(icon);
  page.show();
  const QRect box = field->boxRect();
  const QRect editor = field->editor()->geometry();
  // Left to right, the icon lies right of the editor and within 16 pixels of the box's right edge.
  // Right to left, both checks are mirrored.
  if (direction == Qt::LeftToRight) {
    QVERIFY(icon->geometry().left() > editor.right());
    QVERIFY(box.right() - icon->geometry().right() <= 16);
  } else {
    QVERIFY(icon->geometry().right() < editor.left());
    QVERIFY(icon->geometry().left() - box.left() <= 16);
  }
}

void TestTextField::tapFieldTapsAndShowsPlaceholder() {
  Page page;
  int taps = 0;
  auto* field = page.add(new TapField(QStringLiteral("Date of birth"), [&taps] { ++taps; }));
  // An empty value shows the placeholder text, and the label still floats above it.
  field->setValue(QString(), QStringLiteral("Date of birth"));
  page.show();
  QCOMPARE(field->shownText(), QStringLiteral("Date of birth"));
  QVERIFY(field->labelFloats());
  // Subtracting the button's position turns the box centre from field coordinates into the
  // button's own coordinates, so the click lands there.
  QTest::mouseClick(field->button(), Qt::LeftButton, {}, field->boxRect().center() - field->button()->pos());
  QCOMPARE(taps, 1);
  // A disabled field ignores the click, so taps stays 1. After it is enabled again, Space on the
  // focused button counts as a second tap.
  field->setEnabled(false);
  QTest::mouseClick(field->button(), Qt::LeftButton);
  QCOMPARE(taps, 1);
  field->setEnabled(true);
  field->button()->setFocus();
  QTest::keyClick(field->button(), Qt::Key_Space);
  QCOMPARE(taps, 2);
  field->setValue(QStringLiteral("17 May 1990"), QStringLiteral("Date of birth"));
  QCOMPARE(field->shownText(), QStringLiteral("17 May 1990"));
}

void TestTextField::accessibleNamesAndPress() {
  Page page;
  auto* field = page.add(new TextField(QStringLiteral("Email")));
  int taps = 0;
  auto* tap = page.add(new TapField(QStringLiteral("Date of birth"), [&taps] { ++taps; }));
  page.show();
  QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(field->editor());
  QVERIFY(editor);
  QCOMPARE(editor->role(), QAccessible::EditableText);
  // The editor's accessible name is the field's label, so assistive tools announce the field by
  // it.
  QCOMPARE(editor->text(QAccessible::Name), QStringLiteral("Email"));
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(tap->button());
  QVERIFY(button);
  QCOMPARE(button->role(), QAccessible::Button);
  QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Date of birth"));
  // The press action runs the tap callback. QTRY allows for the action being delivered after the
  // call returns.
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTRY_COMPARE(taps, 1);
}

void TestTextField::longAndControlTextKeepsTheHeight() {
  Page page;
  // A 10000-character label. The height after showing is the baseline for the checks below.
  auto* field = page.add(new TextField(QString(10000, QLatin1Char('L'))));
  page.show();
  const int height = field->height();
  // The text mixes Hebrew letters with a tab, a control character, a right-to-left override and a
  // newline, followed by a 10000-character error. The field must stay within the window's width,
  // grow by at most 24 pixels for the error row, and still render.
  field->setText(QString(10000, QChar(0x05D0)) + QStringLiteral("abc\t\x01\u202Edef\n"));
  field->setErrorText(QString(10000, QLatin1Char('e')));
  QCoreApplication::processEvents();
  QVERIFY(field->width() <= page.window.width());
  QVERIFY(field->sizeHint().height() <= height + 24);
  QCOMPARE(field->grab().isNull(), false);
}

QTEST_MAIN(TestTextField)
#include "tst_text_field.moc"
