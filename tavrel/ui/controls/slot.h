#pragma once
// The place of one child that a view swaps when what it shows changes kind: the child fills
// the slot, and a replaced child is hidden at once and deleted on a later turn of the event loop
// (it may be the very widget whose signal asked for the change).

#include <QWidget>

namespace tavrel {

class Slot : public QWidget {
  Q_OBJECT

 public:
  explicit Slot(QWidget* parent = nullptr);

  // Shows `child` (taking it over) in place of the current one; null empties the slot.
  void set(QWidget* child);
  QWidget* current() const { return _current; }
  // The current child as a T, or null when it is none or of another kind.
  template <typename T>
  T* as() const {
    return dynamic_cast<T*>(_current);
  }

 private:
  QWidget* _current = nullptr;
};

}  // namespace tavrel
