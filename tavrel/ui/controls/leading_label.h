#pragma once
// A plain, wrapping text label that starts at the leading edge of the layout direction, whatever
// the direction of its own text: a Latin price or name in a right-to-left page still stands at
// the right, where the page's other lines start.

#include <QLabel>

namespace tavrel {

class LeadingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LeadingLabel(const QString& text = {}, QWidget* parent = nullptr);
  // With a font of `pixels` (0: the inherited size) and `weight`.
  LeadingLabel(const QString& text, int pixels, int weight, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void align();
};

}  // namespace tavrel
