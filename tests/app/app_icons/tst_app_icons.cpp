/*
 * Checks that each named app icon, drawn from asset files, paints in one tint: the default tint
 * when no colour is given, or else the colour passed. initTestCase points AppIcon at the source
 * tree's app directory, taken from ORVESSA_SOURCE_DIR, and later tests depend on that. coveredIn
 * counts fully opaque pixels and checks their colour. Further tests check that the widget and the
 * static render follow the requested size, and that an unknown name paints nothing.
 */
#include <QDir>
#include <QTest>

#include "app/app_icons.h"

using orvessa::AppIcon;

namespace {

// Every name here must have an asset file and gets two rows below.
const QStringList kNames = {
    QStringLiteral("home"),    QStringLiteral("products"), QStringLiteral("profile"), QStringLiteral("settings"),
    QStringLiteral("refresh"), QStringLiteral("calendar"), QStringLiteral("book"),    QStringLiteral("tax"),
    QStringLiteral("reports"), QStringLiteral("advisory"),
};

// Every drawn pixel has exactly `color`'s RGB; returns how many pixels are drawn at all.
int coveredIn(const QImage& image, QColor color, bool* sameColour) {
  // Non-premultiplied ARGB32 keeps an opaque pixel's RGB equal to the tint.
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  int covered = 0;
  *sameColour = true;
  for (int y = 0; y < straight.height(); ++y) {
    for (int x = 0; x < straight.width(); ++x) {
      const QRgb px = straight.pixel(x, y);
      // Fully covered pixels must be the tint exactly; edges lose precision to premultiplying.
      if (qAlpha(px) == 255) {
        ++covered;
        // Masking with 0xFFFFFF compares RGB only and ignores alpha.
        if ((px & 0xFFFFFF) != (color.rgb() & 0xFFFFFF)) *sameColour = false;
      }
    }
  }
  return covered;
}

}  // namespace

class TestAppIcons : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void everyIconDrawsInOneColour_data();
  void everyIconDrawsInOneColour();
  void widgetPaintsAtItsSize();
  void missingIconDrawsNothing();
};

void TestAppIcons::initTestCase() {
  const QString source = qEnvironmentVariable("ORVESSA_SOURCE_DIR");
  // An empty variable fails the whole suite here, before any icon is looked up.
  QVERIFY(!source.isEmpty());
  AppIcon::setAssetRootForTesting(QDir(source).filePath(QStringLiteral("app")));
}

void TestAppIcons::everyIconDrawsInOneColour_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<std::optional<QColor>>("color");
  QTest::addColumn<QColor>("expected");
  for (const QString& name : kNames) {
    // Row one gives no colour and expects the default tint. Row two expects the white it passes.
    QTest::addRow("%s, default", qPrintable(name)) << name << std::optional<QColor>() << QColor::fromRgba(0xFF12352F);
    QTest::addRow("%s, white", qPrintable(name))
        << name << std::optional<QColor>(QColor(Qt::white)) << QColor(Qt::white);
  }
}

void TestAppIcons::everyIconDrawsInOneColour() {
  QFETCH(QString, name);
  QFETCH(std::optional<QColor>, color);
  QFETCH(QColor, expected);
  QVERIFY2(!AppIcon::assetFile(name).isEmpty(), qPrintable(name));
  AppIcon icon(name, color, 48);
  QCOMPARE(icon.size(), QSize(48, 48));
  QCOMPARE(icon.effectiveColor(), expected);
  const QImage image = icon.grab().toImage();
  bool same = false;
  // More than 40 opaque pixels out of 48 × 48 = 2304 shows the icon really drew something, so the
  // colour check is not passed by an empty image.
  QVERIFY2(coveredIn(image, expected, &same) > 40, qPrintable(name));
  QVERIFY(same);
}

void TestAppIcons::widgetPaintsAtItsSize() {
  AppIcon icon(QStringLiteral("home"), QColor(Qt::red), 20);
  QCOMPARE(icon.sizeHint(), QSize(20, 20));
  // Changing the size after construction resizes the widget. The static render takes its size
  // separately.
  icon.setIconSize(18);
  QCOMPARE(icon.size(), QSize(18, 18));
  const QImage image = AppIcon::render(QStringLiteral("home"), QColor(Qt::red), 18);
  QCOMPARE(image.size(), QSize(18, 18));
}

void TestAppIcons::missingIconDrawsNothing() {
  QVERIFY(AppIcon::assetFile(QStringLiteral("no-such-icon")).isEmpty());
  AppIcon icon(QStringLiteral("no-such-icon"), std::nullopt, 24);
  bool same = false;
  // With no asset, no pixel is opaque, so the colour passed here is never compared.
  QCOMPARE(coveredIn(icon.grab().toImage(), QColor::fromRgba(AppIcon::kDefaultColor), &same), 0);
}

QTEST_MAIN(TestAppIcons)
#include "tst_app_icons.moc"
