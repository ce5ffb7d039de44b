#pragma once
// Shows a profile's picture in a round avatar: a picture stored in the profile at once; a picture
// at an http(s) address once it has been loaded (one GET with a time limit, kept per address for
// the rest of the process). A load that ends after the avatar was given another picture, or was
// deleted, changes nothing.

#include <QImage>
#include <QUrl>
#include <chrono>
#include <optional>

#include "app/profile_store.h"

namespace tavrel {
class CircleAvatar;
}

namespace orvessa {

class AvatarPhoto {
 public:
  AvatarPhoto() = delete;

  static constexpr std::chrono::seconds kLoadLimit{10};
  // The largest picture taken from an address; a profile photo of the app is at most 600,000 bytes.
  static constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;
  // Pictures kept by address at most; the oldest goes first.
  static constexpr int kCacheEntries = 64;

  // Puts `photo` (UserProfile::photo) into `avatar`: the stored picture, the loaded one when
  // its address was loaded before, else none until the load has ended. None shows the avatar's
  // letter or centred widget.
  static void show(tavrel::CircleAvatar* avatar, const std::optional<ProfilePhoto>& photo);

  // The picture loaded from `url` so far, if any.
  static std::optional<QImage> cached(const QUrl& url);
  // Tests: forgets every loaded picture.
  static void clearCacheForTesting();
};

}  // namespace orvessa
