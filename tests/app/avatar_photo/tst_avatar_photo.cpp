// A profile's picture in an avatar: a stored picture at once; a picture at an address loaded
// once per address from a real local web host, kept for later avatars, and applied only to
// avatars that still want it.

#include <QBuffer>
#include <QTest>

#include "app/avatar_photo.h"
#include "support/manifest_server.h"
#include "tavrel/ui/controls/avatar.h"

using orvessa::AvatarPhoto;
using orvessa::ProfilePhoto;
using tavrel::CircleAvatar;

namespace {

QByteArray png(QColor colour) {
  QImage image(3, 3, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

ProfilePhoto at(const QUrl& url) { return ProfilePhoto{QImage(), url}; }

}  // namespace

class TestAvatarPhoto : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void cleanup() { AvatarPhoto::clearCacheForTesting(); }
  void storedPictureAndNone();
  void addressIsLoadedOnceAndKept();
  void lateLoadLeavesAnAvatarThatMovedOn();
  void failedLoadShowsNothingAndIsTriedAgain_data();
  void failedLoadShowsNothingAndIsTriedAgain();
};

void TestAvatarPhoto::storedPictureAndNone() {
  CircleAvatar avatar;
  QImage stored(5, 5, QImage::Format_ARGB32);
  stored.fill(Qt::red);
  AvatarPhoto::show(&avatar, ProfilePhoto{stored, QUrl()});
  QCOMPARE(avatar.image(), stored);
  AvatarPhoto::show(&avatar, std::nullopt);
  QVERIFY(avatar.image().isNull());
}

void TestAvatarPhoto::addressIsLoadedOnceAndKept() {
  ManifestServer host;
  host.serveHeld(200, png(Qt::blue));
  const QUrl url(host.baseUrl() + QStringLiteral("me.png"));
  CircleAvatar first;
  CircleAvatar second;
  AvatarPhoto::show(&first, at(url));
  AvatarPhoto::show(&second, at(url));
  // Shown again while loading (a rebuild): still one load.
  AvatarPhoto::show(&first, at(url));
  QTRY_COMPARE(host.targets().size(), 1);
  QVERIFY(first.image().isNull());
  host.release();
  QTRY_VERIFY(!first.image().isNull());
  QTRY_VERIFY(!second.image().isNull());
  QCOMPARE(first.image().pixelColor(1, 1), QColor(Qt::blue));
  // A later avatar of the same address gets it at once, without asking again.
  CircleAvatar third;
  AvatarPhoto::show(&third, at(url));
  QVERIFY(!third.image().isNull());
  QCOMPARE(host.targets().size(), 1);
  QVERIFY(AvatarPhoto::cached(url).has_value());
}

void TestAvatarPhoto::lateLoadLeavesAnAvatarThatMovedOn() {
  ManifestServer host;
  host.serveHeld(200, png(Qt::green));
  const QUrl url(host.baseUrl() + QStringLiteral("late.png"));
  CircleAvatar movedOn;
  auto gone = std::make_unique<CircleAvatar>();
  AvatarPhoto::show(&movedOn, at(url));
  AvatarPhoto::show(gone.get(), at(url));
  QTRY_COMPARE(host.targets().size(), 1);
  // One got a stored picture meanwhile, the other went with its page.
  QImage stored(2, 2, QImage::Format_ARGB32);
  stored.fill(Qt::yellow);
  AvatarPhoto::show(&movedOn, ProfilePhoto{stored, QUrl()});
  gone.reset();
  host.release();
  QTRY_VERIFY(AvatarPhoto::cached(url).has_value());
  QCOMPARE(movedOn.image(), stored);
}

void TestAvatarPhoto::failedLoadShowsNothingAndIsTriedAgain_data() {
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");
  QTest::addRow("not found") << 404 << png(Qt::blue);
  QTest::addRow("not a picture") << 200 << QByteArray("<html>no</html>");
}

void TestAvatarPhoto::failedLoadShowsNothingAndIsTriedAgain() {
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  ManifestServer host;
  host.serve(status, body);
  const QUrl url(host.baseUrl() + QStringLiteral("broken.png"));
  CircleAvatar avatar;
  avatar.setText(QStringLiteral("N"));
  AvatarPhoto::show(&avatar, at(url));
  QTRY_COMPARE(host.targets().size(), 1);
  // Wait until the load has ended: a second show then asks again instead of joining it.
  QTRY_VERIFY_WITH_TIMEOUT(
      [&] {
        CircleAvatar probe;
        AvatarPhoto::show(&probe, at(url));
        return host.targets().size() >= 2;
      }(),
      10000);
  QVERIFY(avatar.image().isNull());
  QCOMPARE(avatar.text(), QStringLiteral("N"));
  QVERIFY(!AvatarPhoto::cached(url).has_value());
}

QTEST_MAIN(TestAvatarPhoto)
#include "tst_avatar_photo.moc"
