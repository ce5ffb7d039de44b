/*
 * A frameless scroll area whose scrolled widget resizes with the viewport. Inside it, the _outer
 * layout holds a row carrying the column widget, which is capped at maxWidth, above a stretch.
 * Items go into _column inside that widget. The margins live on _outer alone, so setMargins only
 * needs to touch it.
 */
#include "tavrel/ui/controls/scroll_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tavrel/ui/controls/slim_scroll_bar.h"

namespace tavrel {

ScrollColumn::ScrollColumn(int maxWidth, QMargins margins, QWidget* parent)
    : QScrollArea(parent), _maxWidth(maxWidth), _margins(margins) {
  setFrameShape(QFrame::NoFrame);
  // The scrolled widget follows the viewport's width, so only vertical scrolling ever happens.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBar(new SlimScrollBar(this));
  viewport()->setAutoFillBackground(false);

  auto* scrolled = new QWidget();
  _outer = new QVBoxLayout(scrolled);
  _outer->setContentsMargins(margins);
  _outer->setSpacing(0);
  auto* centring = new QHBoxLayout();
  centring->setContentsMargins(0, 0, 0, 0);
  _outer->addLayout(centring);
  // The stretch takes the leftover height when the content is short, keeping the items at the top.
  _outer->addStretch(1);
  _columnWidget = new QWidget(scrolled);
  _columnWidget->setMaximumWidth(maxWidth);
  _columnWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Stretch 1 with an expanding policy lets the column grow with the row until maxWidth stops it.
  centring->addWidget(_columnWidget, 1);
  _column = new QVBoxLayout(_columnWidget);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  setWidget(scrolled);
  // The page shows through (setWidget turns the background filling on).
  scrolled->setAutoFillBackground(false);
}

void ScrollColumn::setMargins(QMargins margins) {
  // Equal margins cause no relayout.
  if (margins == _margins) return;
  _margins = margins;
  _outer->setContentsMargins(margins);
}

}  // namespace tavrel
