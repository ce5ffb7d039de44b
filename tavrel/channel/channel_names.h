#pragma once
// The names of the channels that the native extensions open, shared by both sides.

#include <QLatin1StringView>

namespace tavrel::channels {

inline constexpr QLatin1StringView kLinkOpener{"tavrel/link_opener"};
inline constexpr QLatin1StringView kFilePicker{"tavrel/file_picker"};
inline constexpr QLatin1StringView kCloudCore{"tavrel/cloud_core"};
inline constexpr QLatin1StringView kCloudAuth{"tavrel/cloud_auth"};
// The sign-in state events that the cloud sign-in extension sends on its own.
inline constexpr QLatin1StringView kCloudAuthState{"tavrel/cloud_auth/state"};
inline constexpr QLatin1StringView kCloudDatabase{"tavrel/cloud_database"};

}  // namespace tavrel::channels
