#pragma once
// The names of the channels that the native extensions open, shared by both sides.

namespace tavrel::channels {

inline constexpr char kLinkOpener[] = "tavrel/link_opener";
inline constexpr char kFilePicker[] = "tavrel/file_picker";
inline constexpr char kCloudCore[] = "tavrel/cloud_core";
inline constexpr char kCloudAuth[] = "tavrel/cloud_auth";
inline constexpr char kCloudAuthState[] = "tavrel/cloud_auth/state";
inline constexpr char kCloudDatabase[] = "tavrel/cloud_database";

}  // namespace tavrel::channels
