/*
 * A zero-margin single-child container: set() swaps the child in its vertical layout, hiding the
 * previous one and deleting it later.
 */
#include "tavrel/ui/controls/slot.h"

#include <QVBoxLayout>

namespace tavrel {

Slot::Slot(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void Slot::set(QWidget* child) {
  if (child == _current) return;
  if (_current) {
    layout()->removeWidget(_current);
    _current->hide();
    _current->deleteLater();
  }
  _current = child;
  if (child) {
    layout()->addWidget(child);
    child->show();
  }
}

}  // namespace tavrel
