#pragma once
// What the mission manager asks of a player character. The character class implements it;
// the manager finds it on the objects tagged "Player".
namespace bl {

class MissionCharacter {
 public:
  virtual ~MissionCharacter() = default;
  virtual void DeActivateLoadingScreen() = 0;
  virtual bool IsAlive() const = 0;
  // Shows this character's first-person view to a spectator on this client.
  virtual void ShowToSpectator() = 0;
};

}  // namespace bl
