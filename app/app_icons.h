#pragma once
// AppIcon: one of the app's vector icons ("assets/icons/<name>.svg"), drawn in one flat colour.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/main/palette.h"

namespace orvessa {

class AppIcon : public QWidget {
  Q_OBJECT

 public:
  static constexpr QRgb kDefaultColor = brand::kBrand;

  AppIcon(QString iconName, std::optional<QColor> color, double size, QWidget* parent = nullptr);

  void setIconName(const QString& iconName);
  void setColor(std::optional<QColor> color);
  void setIconSize(double size);

  QString iconName() const { return _iconName; }
  // The colour drawn: the given one, or the brand colour.
  QColor effectiveColor() const;
  double iconSize() const { return _size; }

  // The file of `iconName`: found through the running engine's assets, else under the folder
  // set with setAssetRootForTesting; empty when neither exists.
  static QString assetFile(const QString& iconName);
  // Tests without an engine: the folder that holds "assets/icons/" (empty clears it).
  static void setAssetRootForTesting(const QString& folder);
  // The icon rendered into an image of `pixels` square, tinted with `color` (source-in).
  static QImage render(const QString& iconName, const QColor& color, int pixels);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _iconName;
  std::optional<QColor> _color;
  double _size;
};

}  // namespace orvessa
