#pragma once
// A round avatar: a filled circle showing a picture (cut to the circle, covering it), else a
// letter, else a widget centred in it (an icon, for instance).

#include <QColor>
#include <QImage>
#include <QWidget>
#include <optional>

namespace tavrel {

class CircleAvatar : public QWidget {
  Q_OBJECT

 public:
  explicit CircleAvatar(qreal radius = 20, QWidget* parent = nullptr);

  void setRadius(qreal radius);
  qreal radius() const { return _radius; }
  // The circle's fill; none follows the palette's primary colour.
  void setBackground(std::optional<QColor> color);
  QColor background() const;
  // The letter's colour; none follows on-primary.
  void setForeground(std::optional<QColor> color);
  QColor foreground() const;

  // The picture shown; a null image shows the letter or the centred widget instead.
  void setImage(const QImage& image);
  const QImage& image() const { return _image; }
  // The text shown when there is no picture (a letter, as a rule).
  void setText(const QString& text);
  QString text() const { return _text; }
  // A widget centred in the circle when there is neither a picture nor a text; owned, a replaced
  // one is deleted.
  void setCentre(QWidget* widget);
  QWidget* centre() const { return _centre; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCentre();

  qreal _radius;
  std::optional<QColor> _background;
  std::optional<QColor> _foreground;
  QImage _image;
  QString _text;
  QWidget* _centre = nullptr;
};

}  // namespace tavrel
