#pragma once
// The Google account that the stand-in browser signs in with.

namespace standin {

inline constexpr char kSub[] = "104729000000000000042";
inline constexpr char kEmail[] = "stand.in@example.com";
inline constexpr char kName[] = "Stand In";
inline constexpr char kPicture[] = "https://example.com/stand-in.png";
inline constexpr char kAccessToken[] = "stand-in-access-token";

}  // namespace standin
