/*
 * Builds one fixed entry in memory that differs between calls only by the process name given, so a
 * test can publish or serialise one copy and compare the outcome with another built afresh.
 */
#pragma once
// A directory entry with every field set and every kind of lobby property, for round trips.
#include <string>

#include "server/RoomDirectory.h"

namespace bl::test {

inline server::DirectoryEntry FullEntry(const std::string& process) {
  server::DirectoryEntry entry;
  entry.process = process;
  entry.host = "10.0.0.7";
  entry.regions = {"eu", "us"};
  entry.workers = {{.port = 7101, .load = 0.375, .clients = 12, .rooms = 3, .busy = false},
                   {.port = 7102, .load = 0.9, .clients = 4000, .rooms = 1000, .busy = true}};
  server::DirectoryRoom open;
  open.lobby = "1.2.0\neu";
  open.name = open.listing.name = "Alpha";
  open.port = 7101;
  open.listing.memberCount = 3;
  open.listing.maxPlayers = 4;
  open.listing.lobbyProperties = {{"level", std::string("SUBURBAN HOUSE")},
                                  {"round", int32_t{-7}},
                                  {"ranked", true},
                                  {"time", 0.1f},
                                  {"spawn", glm::vec3(1.5f, -2.25f, 1e-7f)},
                                  {"facing", glm::quat(0.5f, -0.5f, 0.5f, -0.5f)}};
  server::DirectoryRoom locked;
  locked.lobby = "1.2.0\nus";
  locked.name = locked.listing.name = "Bravo";
  locked.port = 7102;
  locked.isVisible = false;
  locked.listing.memberCount = 1;
  locked.listing.isOpen = false;
  locked.listing.isPrivate = true;
  // With zero, 0xff and values on both sides of 0x80 among the bytes, a conversion that stops at a
  // zero or mishandles the top bit shows up as a difference.
  locked.passwordCheck = {0x00, 0xff, 0x10, 0x80, 0x7f};
  // Tests index this list, so rooms[0] has to stay the room with lobby properties.
  entry.rooms = {open, locked};
  return entry;
}

}  // namespace bl::test
