/*
 * Guards the integers behind a sample of the enumerators declared in core/Vocabulary.h. A single
 * table pairs a printable name with the enumerator cast to int32_t and the literal it must equal,
 * and one loop compares the two numbers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/Vocabulary.h"

namespace bl {
namespace {

// The numbers are shared with remote calls, level files and animators; a reordering would
// break all three silently.
TEST(Vocabulary, EnumerationValues) {
  // The table is a sample. Inserting a value before AiState::startState shifts it from 7 to 8 and
  // fails, but swapping two unlisted neighbours passes, so a new value that leaves the program
  // needs a row here.
  struct Case {
    const char* name;
    // The cast lets enumerators of unrelated types share one column. Equal names do not mean equal
    // numbers: flashed is 9 in AiState but 3 in HostageState.
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {"AiState::goToCover", static_cast<int32_t>(AiState::goToCover), 0},
      {"AiState::startState", static_cast<int32_t>(AiState::startState), 7},
      {"AiState::flashed", static_cast<int32_t>(AiState::flashed), 9},
      {"AIUltimateState::detected", static_cast<int32_t>(AIUltimateState::detected), 5},
      {"AIUltimateState::holdingHostage", static_cast<int32_t>(AIUltimateState::holdingHostage), 7},
      {"AIUltimateState::arrested", static_cast<int32_t>(AIUltimateState::arrested), 10},
      {"HostageState::arrested", static_cast<int32_t>(HostageState::arrested), 2},
      {"HostageState::flashed", static_cast<int32_t>(HostageState::flashed), 3},
      {"HostageUltimateState::surrender", static_cast<int32_t>(HostageUltimateState::surrender), 1},
      {"HostageUltimateState::flashed", static_cast<int32_t>(HostageUltimateState::flashed), 3},
      {"WeaponType::grenade", static_cast<int32_t>(WeaponType::grenade), 1},
      {"WeaponType::healing", static_cast<int32_t>(WeaponType::healing), 2},
      {"ItemType::Healing", static_cast<int32_t>(ItemType::Healing), 0},
      {"ItemType::Throwable", static_cast<int32_t>(ItemType::Throwable), 2},
      {"PlayerMoveStatus::Running", static_cast<int32_t>(PlayerMoveStatus::Running), 3},
      {"PlayerMoveStatus::Reloading", static_cast<int32_t>(PlayerMoveStatus::Reloading), 6},
      {"GrenadeType::gas", static_cast<int32_t>(GrenadeType::gas), 0},
      {"GrenadeType::flash", static_cast<int32_t>(GrenadeType::flash), 1},
      {"InteractionType::Hold", static_cast<int32_t>(InteractionType::Hold), 1},
      {"DoorAxis::y", static_cast<int32_t>(DoorAxis::y), 1},
      {"DoorAxis::z", static_cast<int32_t>(DoorAxis::z), 2},
      {"BodyPartZombie::leftLeg", static_cast<int32_t>(BodyPartZombie::leftLeg), 3},
      {"BodyPartZombie::body", static_cast<int32_t>(BodyPartZombie::body), 5},
  };
  // EXPECT carries on after a mismatch, so one run reports each shifted value, and the printed
  // name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

}  // namespace
}  // namespace bl
