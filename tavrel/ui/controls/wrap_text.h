#pragma once
// A plain text that wraps at word boundaries and, where one word is longer than a line, inside
// the word, so no text can make its column wider than it is. Texts longer than kMaxShown UTF-16
// units are shown cut, with an ellipsis: they could only be scrolled past, never read.

#include <QWidget>

class QTextLayout;

namespace tavrel {

class WrapText : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxShown = 2000;

  explicit WrapText(const QString& text = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return _text; }
  // What is laid out: the text, or its start and an ellipsis.
  QString shownText() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Lays the text out at `width`; returns its height.
  qreal layoutLines(QTextLayout& layout, qreal width) const;

  QString _text;
};

}  // namespace tavrel
