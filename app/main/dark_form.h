#pragma once
// What the two form pages on the dark background share (sign-in and registration, sign-up
// details): the page with its flat app bar and refresh button, the centred scrolling column, the
// fields' look, the date-of-birth field, the title, the error line and the main button.

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/i18n.h"
#include "tavrel/ui/controls/text_field.h"

class QAbstractButton;
class QLabel;

namespace tavrel {
class FilledButton;
class ScrollColumn;
}  // namespace tavrel

namespace orvessa {

// The fields of the dark pages: radius 12, border white at 24 % (70 % while focused), label
// white at 70 %, text white.
tavrel::FieldLook darkFieldLook();

// An outlined text field in the dark pages' look.
tavrel::TextField* darkTextField(const QString& label, tavrel::InputKind kind, QWidget* parent);

// The date-of-birth field: looks like the text fields, with the calendar icon (18, white at 70 %)
// at its trailing end; shows the date in the app's date format in white, or the label again in
// white at 54 % while there is none. A tap anywhere on it runs the action.
class BirthdayField : public tavrel::TapField {
  Q_OBJECT

 public:
  static constexpr int kIconSize = 18;

  BirthdayField(const I18n& i18n, std::function<void()> onTap, QWidget* parent = nullptr);
  void showDate(const I18n& i18n, std::optional<QDate> date);
};

// The page title: white, 28, weight 600.
QLabel* darkTitle(const QString& text, QWidget* parent);
// The one error line, in the dark pages' error colour.
QLabel* darkErrorLine(QWidget* parent);
// The main button: full width, filled in the light tint with its label in the brand colour.
tavrel::FilledButton* darkMainButton(int verticalPadding, QWidget* parent);

// The frame of a dark form page: the dark background, a flat transparent app bar whose only
// action is the refresh button, and a scrolling column centred across, at most 400 wide, inset
// 24 at the sides and the bottom and, on top, 64 from a width of 700 on, else 48.
class DarkFormPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kColumnMaxWidth = 400;
  static constexpr int kMargin = 24;
  static constexpr int kTopWide = 64;
  static constexpr int kTopNarrow = 48;
  static constexpr int kWideTopFrom = 700;

  // One item of the column and the visible gap above it; above a field the gap is measured to
  // its outline, not to the room its floating label takes above the outline.
  struct Item {
    QWidget* widget;
    int gapAbove = 0;
  };

  QAbstractButton* refreshButton() const { return _refresh; }
  tavrel::ScrollColumn* scrollColumn() const { return _scroll; }
  int topMargin() const { return _top; }

 protected:
  DarkFormPage(const I18n& i18n, std::function<void()> onRefresh, QWidget* parent);

  // The width the top margin follows: the page's own unless a page says otherwise.
  virtual int widthForTop() const { return width(); }
  // Lays the column out with `items`, top to bottom; the column's other widgets are hidden (and
  // kept).
  void setItems(const QList<Item>& items);
  // Applies the top margin for the current width.
  void applyTopMargin();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> _onRefresh;
  QAbstractButton* _refresh;
  tavrel::ScrollColumn* _scroll;
  int _top = kTopNarrow;
};

}  // namespace orvessa
