#pragma once
// The flat app bar: lies transparent over its page (no background, no shadow), an optional
// leading widget and title, and the actions at the trailing edge. Follows the layout direction.

#include <QWidget>

class QHBoxLayout;

namespace tavrel {

class AppBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 56;

  explicit AppBar(QWidget* parent = nullptr);

  // The bar owns what it is given; a replaced widget is hidden and deleted later.
  // Places `widget` at the leading edge (replacing any earlier one; null removes it).
  void setLeading(QWidget* widget);
  // Places `widget` after the leading widget, taking the free width (null removes it).
  void setTitle(QWidget* widget);
  // Appends an action; actions run from the leading side of their group to the trailing edge.
  void addAction(QWidget* action);

  QWidget* leading() const { return _leading; }
  QWidget* title() const { return _title; }
  QList<QWidget*> actions() const { return _actions; }

 private:
  QHBoxLayout* _row;
  QWidget* _leading = nullptr;
  QWidget* _title = nullptr;
  QList<QWidget*> _actions;
};

}  // namespace tavrel
