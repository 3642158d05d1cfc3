#pragma once
// Names the game compares with what level designers and the lobby wrote: object tags, room
// properties and player properties. A typo in one of these fails silently, so every reader
// uses the constants.
#include <string_view>

namespace bl {

namespace tags {
inline constexpr std::string_view kPlayer = "Player";
inline constexpr std::string_view kEnemy = "enemy";
inline constexpr std::string_view kTerrain = "Terrain";
inline constexpr std::string_view kDoor = "door";
inline constexpr std::string_view kPeekDoor = "peekDoor";
// Hit zones: light, medium, heavy damage, and the plain one.
inline constexpr std::string_view kLDamage = "lDamage";
inline constexpr std::string_view kMDamage = "mDamage";
inline constexpr std::string_view kHDamage = "hDamage";
inline constexpr std::string_view kDamage = "damage";
inline constexpr std::string_view kAudioCollider = "audioCollider";
inline constexpr std::string_view kWarnAudioCollider = "warnAudioCollider";
inline constexpr std::string_view kGetCover = "getCover";
}  // namespace tags

namespace props {
// Room properties, set by the room's creator. "map" is listed in the lobby; "password" is
// only present in a private room and never listed.
inline constexpr std::string_view kMap = "map";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kDefaultMap = "SUBURBAN HOUSE";

// Player properties, each client on its own room member: inventory indices of the weapon in
// hand and the one held before it.
inline constexpr std::string_view kCIndex = "cIndex";
inline constexpr std::string_view kLIndex = "lIndex";
}  // namespace props

}  // namespace bl
