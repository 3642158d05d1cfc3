#pragma once
// What the mission manager asks of a player character. The character class implements it;
// the manager finds it on the objects tagged "Player".
namespace bl {

class MissionCharacter {
 public:
  virtual ~MissionCharacter() = default;
  virtual void DeActivateLoadingScreen() = 0;
  virtual bool IsAlive() const = 0;
  // This client drives it: the character whose screen this client shows.
  virtual bool IsMine() const = 0;
  // Shows this character's first-person view to a spectator on this client.
  virtual void ShowToSpectator() = 0;
  // Takes the first-person view back and shows the body: a copy nobody follows any more, or
  // this client's own dead character while its player follows a teammate.
  virtual void HideFromSpectator() = 0;
  // The spectate control's answer when no teammate is alive to follow.
  virtual void NobodyToSpectate() = 0;
};

}  // namespace bl
