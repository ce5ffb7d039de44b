#include "app/avatar_photo.h"

#include <QCache>
#include <QHash>
#include <QPointer>

#include "tavrel/services/net/http_client.h"
#include "tavrel/ui/controls/avatar.h"
#include "tavrel/ui/image/thumbnail.h"

namespace orvessa {
namespace {

// The address an avatar waits for; another picture given meanwhile clears it.
constexpr char kWantedProperty[] = "_orvessa_photo_url";

QCache<QUrl, QImage>& cache() {
  static QCache<QUrl, QImage> pictures(AvatarPhoto::kCacheKb);
  return pictures;
}

int costKb(const QImage& image) { return std::max(1, static_cast<int>(image.sizeInBytes() / 1024)); }

const QSize kDecoded(AvatarPhoto::kDecodedSide, AvatarPhoto::kDecodedSide);

// Avatars waiting for an address that is being loaded; one load per address.
QHash<QUrl, QList<QPointer<tavrel::CircleAvatar>>>& waiting() {
  static QHash<QUrl, QList<QPointer<tavrel::CircleAvatar>>> avatars;
  return avatars;
}

bool wants(const tavrel::CircleAvatar* avatar, const QUrl& url) {
  return avatar->property(kWantedProperty).toUrl() == url;
}

QCoro::Task<> load(QUrl url) {
  QImage image;
  try {
    const tavrel::HttpResponse response =
        co_await tavrel::HttpClient::get(url, AvatarPhoto::kLoadLimit, AvatarPhoto::kMaxPictureBytes);
    if (response.status >= 200 && response.status < 300) {
      image = co_await tavrel::decodeThumbnail(response.body, tavrel::ImageEncoding::bytes, kDecoded);
    }
  } catch (const std::exception& error) {
    // The avatar keeps its letter or icon; nothing else depends on the picture.
    qInfo("orvessa: the profile picture could not be loaded: %s", error.what());
  }
  // A failed load is not kept, so the next avatar that shows the address tries again.
  if (!image.isNull()) cache().insert(url, new QImage(image), costKb(image));
  const QList<QPointer<tavrel::CircleAvatar>> avatars = waiting().take(url);
  for (const QPointer<tavrel::CircleAvatar>& avatar : avatars) {
    if (avatar && wants(avatar, url)) avatar->setImage(image);
  }
}

// The stored picture of a profile, decoded in the background; the avatar takes it only while it
// still wants that picture.
QCoro::Task<> decodeStored(QPointer<tavrel::CircleAvatar> avatar, QString key, QByteArray base64) {
  const QImage image = co_await tavrel::decodeThumbnail(std::move(base64), tavrel::ImageEncoding::base64, kDecoded);
  if (avatar && avatar->property(kWantedProperty).toString() == key) avatar->setImage(image);
}

}  // namespace

void AvatarPhoto::showProfile(tavrel::CircleAvatar* avatar, const UserProfile& profile) {
  // Without a stored picture, photo() decodes nothing: an address or none.
  if (profile.photoData().isEmpty()) {
    show(avatar, profile.photo());
    return;
  }
  const QString key = QStringLiteral("stored:%1:%2").arg(profile.photoData().size()).arg(qHash(profile.photoData()));
  if (avatar->property(kWantedProperty).toString() == key) return;
  avatar->setProperty(kWantedProperty, key);
  // Nobody awaits the decode; it ends on its own and changes only an avatar that still wants it.
  (void)decodeStored(QPointer<tavrel::CircleAvatar>(avatar), key, profile.photoData().toLatin1());
}

void AvatarPhoto::show(tavrel::CircleAvatar* avatar, const std::optional<ProfilePhoto>& photo) {
  if (!photo) {
    avatar->setProperty(kWantedProperty, QVariant());
    avatar->setImage(QImage());
    return;
  }
  if (!photo->image.isNull() || !photo->url.isValid()) {
    avatar->setProperty(kWantedProperty, QVariant());
    avatar->setImage(photo->image);
    return;
  }
  const QUrl url = photo->url;
  if (wants(avatar, url) && waiting().contains(url)) return;
  avatar->setProperty(kWantedProperty, url);
  if (const QImage* known = cache().object(url)) {
    avatar->setImage(*known);
    return;
  }
  avatar->setImage(QImage());
  auto& list = waiting()[url];
  list.removeAll(nullptr);
  list.append(avatar);
  // Nobody awaits the load; it catches its own failures and ends within its time limit.
  if (list.size() == 1) (void)load(url);
}

std::optional<QImage> AvatarPhoto::cached(const QUrl& url) {
  if (const QImage* known = cache().object(url)) return *known;
  return std::nullopt;
}

void AvatarPhoto::clearCacheForTesting() { cache().clear(); }

}  // namespace orvessa
