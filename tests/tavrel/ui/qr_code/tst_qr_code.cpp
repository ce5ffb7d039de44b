// The QR-code view: what it draws decodes back to its text with zbar, at every device pixel
// ratio, with whole-pixel modules only.

#include <QPainter>
#include <QTest>

#include "support/qr_decode.h"
#include "tavrel/ui/qr_code/qr_code_view.h"

using tavrel::QrCodeView;

namespace {

const QString kUri = QStringLiteral(
    "otpauth://totp/Orvessa%3Aadmin%40orvessa.local?secret=JBSWY3DPEHPK3PXP&issuer=Orvessa&algorithm=SHA1"
    "&digits=6&period=30");

// The view as the screen shows it at `dpr`: rendered into a transparent picture of that ratio.
QImage drawn(QrCodeView& view, qreal dpr) {
  QImage image((QSizeF(view.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::transparent);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

class TestQrCode : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void decodesAtEveryPixelRatio_data();
  void decodesAtEveryPixelRatio();
  void defaultsAreLevelLowAndSmallestVersion();
  void textTooLongDrawsNothing();
};

void TestQrCode::decodesAtEveryPixelRatio_data() {
  QTest::addColumn<qreal>("dpr");
  QTest::addColumn<QString>("text");
  for (const qreal dpr : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
    QTest::addRow("uri at %.2f", dpr) << dpr << kUri;
  }
  QTest::addRow("digits") << 1.0 << QStringLiteral("0123456789");
  QTest::addRow("non-ASCII") << 1.5 << QStringLiteral("שלום أهلاً");
}

void TestQrCode::decodesAtEveryPixelRatio() {
  QFETCH(qreal, dpr);
  QFETCH(QString, text);
  QrCodeView view(text);
  view.setSide(180);
  const QImage image = drawn(view, dpr);
  QCOMPARE(image.size(), QSize(qRound(180 * dpr), qRound(180 * dpr)));

  // Crisp: every pixel is a module's black or the transparent background, nothing in between,
  // and every dark run along a row is a whole number of modules of one device-pixel size.
  int module = 0;
  for (int y = 0; y < image.height(); ++y) {
    int run = 0;
    for (int x = 0; x <= image.width(); ++x) {
      const QRgb pixel = x < image.width() ? image.pixel(x, y) : 0;
      QVERIFY2(pixel == 0xFF000000 || qAlpha(pixel) == 0, qPrintable(QString::number(pixel, 16)));
      if (pixel == 0xFF000000) {
        ++run;
      } else if (run > 0) {
        if (module == 0 || run < module) module = run;
        QCOMPARE(run % module, 0);
        run = 0;
      }
    }
  }
  QVERIFY(module >= 1);
  QCOMPARE(module,
           (qRound(180 * dpr) - 2 * int(std::ceil(QrCodeView::kDefaultMargin * dpr - 1e-6))) / view.moduleCount());

  QCOMPARE(orvessa::test::decodeQr(image), QStringList{text});
}

void TestQrCode::defaultsAreLevelLowAndSmallestVersion() {
  QrCodeView view(kUri);
  QCOMPARE(view.errorCorrection(), QrCodeView::ErrorCorrection::low);
  // 119 bytes: version 6 holds up to 134 bytes at level L, version 5 only 106.
  QCOMPARE(kUri.toUtf8().size(), 119);
  QCOMPARE(view.version(), 6);
  QCOMPARE(view.moduleCount(), 41);
  view.setErrorCorrection(QrCodeView::ErrorCorrection::high);
  QVERIFY(view.version() > 6);
}

void TestQrCode::textTooLongDrawsNothing() {
  QrCodeView view(QString(8000, QLatin1Char('x')));
  QVERIFY(!view.isValid());
  const QImage image = drawn(view, 1.0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) QCOMPARE(qAlpha(image.pixel(x, y)), 0);
  }
}

QTEST_MAIN(TestQrCode)
#include "tst_qr_code.moc"
