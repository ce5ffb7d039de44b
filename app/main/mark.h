#pragma once
// The brand mark: the light tile with the product name's initial, the product name beneath it
// and an optional tagline; and the splash page that shows it alone on the dark page.

#include <QString>
#include <QWidget>

class QLabel;

namespace tavrel {
class LineHeightLabel;
}

namespace orvessa {

class Mark : public QWidget {
  Q_OBJECT

 public:
  explicit Mark(const QString& tagline, QWidget* parent = nullptr);

  // The tile's side and corner radius and the initial's size for the current view width.
  int tileSide() const { return _tileSide; }
  int tileRadius() const { return _tileRadius; }
  int letterSize() const { return _letterSize; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void watchWindow();
  void applyWidth();

  class Tile;
  Tile* _tile;
  QLabel* _name;
  QLabel* _tagline;
  QObject* _watched = nullptr;
  int _tileSide = 0;
  int _tileRadius = 0;
  int _letterSize = 0;
};

// The dark page with the mark centred both ways and a tagline; no top bar.
class SplashPage : public QWidget {
  Q_OBJECT

 public:
  explicit SplashPage(const QString& tagline, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Fills a widget with the dark page colour.
void paintDarkPage(QWidget* widget);

// A centred, wrapping text of the dark pages: white at `opacity`, `pixelSize` (0: the default
// size) and `weight`.
QLabel* darkPageText(const QString& text, int pixelSize, int weight, double opacity, QWidget* parent);

// A centred, wrapping white heading of the dark pages whose lines are `lineHeight` times
// `pixelSize` apart.
tavrel::LineHeightLabel* darkPageHeading(const QString& text, int pixelSize, int weight, double lineHeight,
                                         QWidget* parent);

}  // namespace orvessa
