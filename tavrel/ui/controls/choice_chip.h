#pragma once
// The choice chip: a compact rounded label that shows whether it is the selected one of a set.
// Selected: filled in the secondary container colour with a check mark before the label;
// otherwise outlined. A tap reports itself through clicked(); the chip never changes its own
// selection, the owner sets it (a tap on the selected chip is a tap all the same).

#include <QAbstractButton>

namespace tavrel {

class ChoiceChip : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kHeight = 32;
  static constexpr qreal kRadius = 8;

  explicit ChoiceChip(const QString& label = {}, bool selected = false, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return isChecked(); }

  // The colours painted now.
  QColor fillColor() const;
  QColor labelColor() const;
  QColor borderColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QFont labelFont() const;
  bool _hovered = false;
};

}  // namespace tavrel
