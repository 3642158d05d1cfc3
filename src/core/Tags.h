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
// The loadout a member's character carries, published before it is created, so that the other
// clients build its copy with the same guns, attachments and gear (StartUpInventory).
inline constexpr std::string_view kLoadoutPrimary = "loadout.pGun";
inline constexpr std::string_view kLoadoutSecondary = "loadout.sGun";
inline constexpr std::string_view kLoadoutPrimarySight = "loadout.pSight";
inline constexpr std::string_view kLoadoutSecondarySight = "loadout.sSight";
inline constexpr std::string_view kLoadoutPrimaryFlashLight = "loadout.pFL";
inline constexpr std::string_view kLoadoutPrimarySilencer = "loadout.hPS";
inline constexpr std::string_view kLoadoutSecondaryFlashLight = "loadout.sFL";
inline constexpr std::string_view kLoadoutSecondarySilencer = "loadout.hSS";
inline constexpr std::string_view kLoadoutGasMask = "loadout.gasMask";
inline constexpr std::string_view kLoadoutAntiFlash = "loadout.antiFlash";
inline constexpr std::string_view kLoadoutJacket = "loadout.combatJacket";
inline constexpr std::string_view kLoadoutHeavyVest = "loadout.hv";
}  // namespace props

}  // namespace bl
