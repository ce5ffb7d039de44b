#pragma once
// The toolkit's vertical scroll bar: slim, and only its thumb is painted (a rounded stroke in
// the text colour at low opacity, stronger under the mouse), so the page shows through the rest
// in both themes and on the dark pages.

#include <QScrollBar>

namespace tavrel {

class SlimScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  static constexpr int kWidth = 10;

  explicit SlimScrollBar(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavrel
