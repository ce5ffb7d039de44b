#pragma once
// A tappable row: a title with a subtitle under it taking the free width, and an optional
// trailing widget (an icon, as a rule) at the end. No inner side padding, so it lines up with
// the fields above and below it; a hover and press layer shows that it can be tapped.

#include <QAbstractButton>

class QLabel;

namespace tavrel {

class ListTile : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kMinHeight = 56;
  static constexpr int kTitlePixels = 16;
  static constexpr int kSubtitlePixels = 14;

  explicit ListTile(const QString& title = {}, const QString& subtitle = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return text(); }
  void setSubtitle(const QString& subtitle);
  QString subtitle() const;
  // The widget at the trailing end; owned, a replaced one is deleted (null removes it).
  void setTrailing(QWidget* widget);
  QWidget* trailing() const { return _trailing; }

  QLabel* titleLabel() const { return _title; }
  QLabel* subtitleLabel() const { return _subtitle; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QLabel* _title;
  QLabel* _subtitle;
  QWidget* _trailing = nullptr;
  bool _hovered = false;
};

}  // namespace tavrel
