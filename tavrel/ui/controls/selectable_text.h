#pragma once
// Text the user can select with the mouse or the keyboard and copy, but not change; it wraps.

#include <QLabel>

namespace tavrel {

class SelectableText : public QLabel {
  Q_OBJECT

 public:
  explicit SelectableText(const QString& text = {}, QWidget* parent = nullptr);
};

}  // namespace tavrel
