#pragma once
// What the network service and the room server talk about: properties, members, rooms.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace bl::net {

// Values of room and member properties.
using PropertyValue = std::variant<int32_t, float, bool, std::string, glm::vec3, glm::quat>;
using Properties = std::map<std::string, PropertyValue, std::less<>>;

enum class RpcTarget : uint8_t { All = 0, Others = 1, Member = 2 };

// Bounds of everything that crosses the wire; the decoder refuses anything larger.
namespace limits {
constexpr size_t kName = 64;             // room names, nick names, method and template names, keys
constexpr size_t kText = 256;            // text property values, versions, reasons
constexpr size_t kProperties = 32;       // entries in one property set
constexpr size_t kLobbyKeys = 8;
constexpr size_t kMembers = 16;          // members in one room
constexpr size_t kListedRooms = 512;     // rooms in one list report
constexpr size_t kRpcArgs = 2;
constexpr size_t kStatePayload = 512;    // bytes of one state stream update
constexpr size_t kViewIds = 1024;        // view ids in one destroy notice
constexpr size_t kMessage = 256 * 1024;  // bytes of one encoded message (a room of 16 full members fits)
constexpr size_t kRoomsPerReport = 64;   // a long room list goes out in several reports
constexpr size_t kServerKey = 32;        // the server's public key
constexpr size_t kChallenge = 16;        // a connection's challenge
constexpr size_t kSealedPassword = 48 + kChallenge + kName;  // the sealed box's overhead, challenge, password
constexpr size_t kTicket = 512;          // a join ticket
constexpr size_t kToken = 64;            // a resume token
}  // namespace limits

// Created objects take view ids from their owner's range; ids below the first range are the
// scene's own, numbered by the scene file.
constexpr int32_t kViewIdsPerActor = 100000;
constexpr int32_t kMaxActor = 20000;  // so that every id fits in 31 bits

struct MemberInfo {
  int32_t actor = 0;
  std::string nickName;
  Properties properties;
  bool operator==(const MemberInfo&) const = default;
};

struct RoomListing {
  std::string name;
  int32_t memberCount = 0;
  int32_t maxPlayers = 0;  // 0: no limit of the service's own
  bool isOpen = true;
  bool isPrivate = false;
  bool removedFromList = false;
  Properties lobbyProperties;  // only the keys the room publishes
  bool operator==(const RoomListing&) const = default;
};

struct RoomOptions {
  int32_t maxPlayers = 0;  // 0: no limit
  bool isOpen = true;
  bool isVisible = true;
  Properties properties;  // never holds the password on the wire
  std::vector<std::string> lobbyKeys;
  bool operator==(const RoomOptions&) const = default;
};

}  // namespace bl::net
