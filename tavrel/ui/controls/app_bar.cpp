#include "tavrel/ui/controls/app_bar.h"

#include <QHBoxLayout>

namespace tavrel {

namespace {
// A replaced widget goes later: it may be the very button whose click asked for the change.
void discard(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}
}  // namespace

AppBar::AppBar(QWidget* parent) : QWidget(parent), _row(new QHBoxLayout(this)) {
  // No background of its own: the page shows through, and nothing paints a shadow.
  setAutoFillBackground(false);
  setAttribute(Qt::WA_NoSystemBackground);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The box layout follows the widget's layout direction, so "first" is the leading edge.
  _row->setContentsMargins(4, 0, 4, 0);
  _row->setSpacing(0);
  _row->addStretch(0);
}

void AppBar::setLeading(QWidget* widget) {
  discard(_leading);
  _leading = widget;
  if (widget) _row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void AppBar::setTitle(QWidget* widget) {
  discard(_title);
  _title = widget;
  // The title takes the free width (stretch 1); without one the spacer after it does, which
  // keeps the actions at the trailing edge either way.
  if (widget) _row->insertWidget(_leading ? 1 : 0, widget, 1, Qt::AlignVCenter);
}

void AppBar::addAction(QWidget* action) {
  _actions.append(action);
  _row->addWidget(action, 0, Qt::AlignVCenter);
}

}  // namespace tavrel
