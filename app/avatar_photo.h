#pragma once
// Shows a profile's picture in a round avatar: a picture stored in the profile, or one at an
// http(s) address once it has been loaded (one GET with a time limit and a size cap, kept per
// address). Pictures are decoded off the event loop and scaled to what an avatar paints, so a
// large photo neither holds up a frame nor fills the memory. A decode or load that ends after the
// avatar was given another picture, or was deleted, changes nothing.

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
  // The decoded pictures kept by address, in kilobytes; the oldest goes first.
  static constexpr int kCacheKb = 16 * 1024;
  // A picture is decoded at most this many pixels on its longer side (an avatar of radius 48 at
  // twice the pixel density needs 192).
  static constexpr int kDecodedSide = 256;

  // Puts `photo` (UserProfile::photo) into `avatar`: the stored picture, the loaded one when
  // its address was loaded before, else none until the load has ended. None shows the avatar's
  // letter or centred widget.
  static void show(tavrel::CircleAvatar* avatar, const std::optional<ProfilePhoto>& photo);
  // The same for a profile, without decoding its stored picture on the event loop: that is
  // decoded in the background at the avatar's size, and shows once it is ready.
  static void showProfile(tavrel::CircleAvatar* avatar, const UserProfile& profile);

  // The picture loaded from `url` so far, if any.
  static std::optional<QImage> cached(const QUrl& url);
  // Tests: forgets every loaded picture.
  static void clearCacheForTesting();
};

}  // namespace orvessa
