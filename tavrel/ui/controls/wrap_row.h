#pragma once
// A row that wraps: items left to right (right to left in an RTL widget), `spacing` apart,
// continuing on a new run `runSpacing` below when the width is used up; every run is placed by
// the run alignment (centred by default; left/leading and right/trailing follow the reading
// direction).

#include <QLayout>
#include <QList>

namespace tavrel {

class WrapRow : public QLayout {
  Q_OBJECT

 public:
  explicit WrapRow(QWidget* parent = nullptr, int spacing = 0, int runSpacing = 0);
  ~WrapRow() override;

  void setRunSpacing(int spacing);
  int runSpacing() const { return _runSpacing; }
  void setRunAlignment(Qt::Alignment alignment);
  Qt::Alignment runAlignment() const { return _runAlignment; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int doLayout(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> _items;
  int _runSpacing;
  Qt::Alignment _runAlignment = Qt::AlignHCenter;
};

}  // namespace tavrel
